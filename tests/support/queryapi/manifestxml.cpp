/*
 * Serializes group and version specs to the XML of application, board and middleware manifests,
 * and dependency pairs to a dependencies manifest. The three item manifests share one path: a
 * public function picks the kind, itemManifestXml writes the root, writeGroup the group and
 * writeVersion each version. The kind decides which fields are written and under which names, so a
 * spec field that a kind lacks is dropped silently. Each function closes the elements it opens,
 * and attributes have to be written before any child of their element.
 */
#include "support/queryapi/manifestxml.h"

#include <QXmlStreamWriter>

using namespace varentek::lvx::lvxqueryapi;

namespace lvxtest {

namespace {

enum class XmlKind { App, Board, Middleware };

// Leaves the attribute out when the value is empty, so a test can tell absent from present. It
// must run straight after the start of the element, before text or children.
void optionalAttribute(QXmlStreamWriter &xml, const QString &name, const QString &value)
{
    if (!value.isEmpty())
        xml.writeAttribute(name, value);
}

// Code 2 becomes "2.0" and any other code "1.0", so the codes 1 and 2 give "1.0,2.0". An empty
// list gives an empty string, and the attribute is still written.
QString flowVersionText(const QList<qint32> &codes)
{
    QStringList parts;
    for (qint32 code : codes)
        parts.append(code == 2 ? QStringLiteral("2.0") : QStringLiteral("1.0"));
    return parts.join(QLatin1Char(','));
}

// Codes other than 1 and 2, zero among them, become "none".
QString locationWord(int code)
{
    return code == 1 ? QStringLiteral("shared") : code == 2 ? QStringLiteral("local") : QStringLiteral("none");
}

// Other codes give an empty string, which optionalAttribute then drops: an ordinary library has no
// type attribute.
QString libTypeWord(int code)
{
    return code == 1 ? QStringLiteral("device_data") : code == 2 ? QStringLiteral("device_support") : QString();
}

// Prefix, provided capabilities and the locking flag are for boards and middleware, required
// capabilities for applications and middleware. All attributes come before the first text element,
// since the stream writer can't add one to an element that already has content.
void writeVersion(QXmlStreamWriter &xml, XmlKind kind, const ItemSpec &spec)
{
    xml.writeStartElement(QStringLiteral("version"));
    xml.writeAttribute(QStringLiteral("flow_version"), flowVersionText(spec.flowVersions));
    optionalAttribute(xml, QStringLiteral("tools_min_version"), spec.toolsMin);
    optionalAttribute(xml, QStringLiteral("tools_max_version"), spec.toolsMax);
    if (kind != XmlKind::App)
        optionalAttribute(xml, QStringLiteral("prefix"), spec.prefix);
    if (kind != XmlKind::Board) {
        optionalAttribute(xml, QStringLiteral("req_capabilities_per_version"), spec.requiredPerVersion);
        optionalAttribute(xml, QStringLiteral("req_capabilities_per_version_v2"),
                          spec.requiredPerVersionV2);
    }
    if (kind != XmlKind::App) {
        optionalAttribute(xml, QStringLiteral("prov_capabilities_per_version"), spec.providedPerVersion);
        // Written only when set; a version that may be locked has no such attribute instead of one
        // saying "false".
        if (spec.notForLocking)
            xml.writeAttribute(QStringLiteral("not-for-locking"), QStringLiteral("true"));
    }
    // Code 0 means that the version has no location of its own, so nothing is written. The board's
    // own default_location is written even for 0, as "none".
    if (kind == XmlKind::Board && spec.versionDefaultLocation != 0)
        xml.writeAttribute(QStringLiteral("default_location_per_version"),
                           locationWord(spec.versionDefaultLocation));
    xml.writeTextElement(QStringLiteral("num"), spec.num);
    xml.writeTextElement(QStringLiteral("commit"), spec.commit);
    if (kind != XmlKind::App && !spec.versionDescription.isEmpty())
        xml.writeTextElement(QStringLiteral("desc"), spec.versionDescription);
    xml.writeEndElement();
}

void writeGroup(QXmlStreamWriter &xml, XmlKind kind, const ManifestGroupXml &entry)
{
    const GroupSpec &g = entry.group;
    // Unlike the optional attributes, these elements are written even when the value is empty.
    const auto text = [&](const char *name, const QString &value) {
        xml.writeTextElement(QLatin1String(name), value);
    };
    // Each case opens the group's element and leaves it open for the versions that follow the
    // switch. The names differ by kind: a board has board_uri where the others have uri, and
    // middleware has desc where the others have description.
    switch (kind) {
    case XmlKind::App:
        xml.writeStartElement(QStringLiteral("app"));
        optionalAttribute(xml, QStringLiteral("req_capabilities_v2"), g.requiredCapabilitiesV2);
        // Joining an empty list gives an empty string, so a group without keywords gets no
        // attribute.
        optionalAttribute(xml, QStringLiteral("keywords"), g.keywords.join(QLatin1Char(',')));
        text("name", g.name);
        text("id", g.id);
        text("uri", g.uri);
        text("description", g.description);
        text("req_capabilities", g.requiredCapabilities);
        text("category", g.category);
        break;
    case XmlKind::Board:
        xml.writeStartElement(QStringLiteral("board"));
        xml.writeAttribute(QStringLiteral("default_location"), locationWord(g.defaultLocation));
        text("id", g.id);
        text("board_uri", g.uri);
        text("category", g.category);
        text("name", g.name);
        text("summary", g.summary);
        text("prov_capabilities", g.providedCapabilities);
        text("description", g.description);
        text("documentation_url", g.documentationUrl);
        xml.writeStartElement(QStringLiteral("chips"));
        text("mcu", g.chips.mcu);
        text("radio", g.chips.radio);
        // Closes only the chips element; without it the versions would end up inside the chips.
        xml.writeEndElement();
        break;
    case XmlKind::Middleware:
        xml.writeStartElement(QStringLiteral("middleware"));
        optionalAttribute(xml, QStringLiteral("req_capabilities_v2"), g.requiredCapabilitiesV2);
        optionalAttribute(xml, QStringLiteral("type"), libTypeWord(g.libType));
        xml.writeAttribute(QStringLiteral("default_location"), locationWord(g.defaultLocation));
        if (g.hidden)
            xml.writeAttribute(QStringLiteral("hidden"), QStringLiteral("true"));
        text("name", g.name);
        text("id", g.id);
        text("uri", g.uri);
        text("desc", g.description);
        text("category", g.category);
        text("mutex_group", g.mutexGroup);
        text("req_capabilities", g.requiredCapabilities);
        text("prov_capabilities", g.providedCapabilities);
        break;
    }
    xml.writeStartElement(QStringLiteral("versions"));
    for (const ItemSpec &version : entry.versions)
        writeVersion(xml, kind, version);
    // The first call closes the versions, the second the element opened in the switch.
    xml.writeEndElement();
    xml.writeEndElement();
}

QByteArray itemManifestXml(XmlKind kind, const QList<ManifestGroupXml> &groups,
                           const QString &rootVersion)
{
    QByteArray bytes;
    // The writer appends to the byte array as it goes, encoded as UTF-8, so the array is complete
    // only after the document has been ended.
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // For middleware the root element and the group elements inside it have the same name.
    xml.writeStartElement(kind == XmlKind::App     ? QStringLiteral("apps")
                          : kind == XmlKind::Board ? QStringLiteral("boards")
                                                   : QStringLiteral("middleware"));
    xml.writeAttribute(QStringLiteral("version"), rootVersion);
    for (const ManifestGroupXml &group : groups)
        writeGroup(xml, kind, group);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

} // namespace

QByteArray appManifestXml(const QList<ManifestGroupXml> &groups, const QString &rootVersion)
{
    return itemManifestXml(XmlKind::App, groups, rootVersion);
}

QByteArray boardManifestXml(const QList<ManifestGroupXml> &groups, const QString &rootVersion)
{
    return itemManifestXml(XmlKind::Board, groups, rootVersion);
}

QByteArray middlewareManifestXml(const QList<ManifestGroupXml> &groups, const QString &rootVersion)
{
    return itemManifestXml(XmlKind::Middleware, groups, rootVersion);
}

// Groups the flat list by depender id, then by commit. Only neighbouring pairs are merged: a
// depender that returns after another one gets a second element, so callers keep its pairs
// together.
QByteArray dependenciesManifestXml(const QList<DependencyPair> &pairs)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("dependencies"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    // The loop has no step of its own, because the innermost loop moves the index. Each pass takes
    // at least one pair, as the pair at the index matches the id and key just read from it. For
    // app-1 to mw-4, app-1 to board-1 and mw-5 to mw-1, the first pass takes two pairs under one
    // version and the second pass takes the last.
    for (qsizetype i = 0; i < pairs.size();) {
        const QString id = pairs[i].first.first;
        xml.writeStartElement(QStringLiteral("depender"));
        xml.writeTextElement(QStringLiteral("id"), id);
        xml.writeStartElement(QStringLiteral("versions"));
        while (i < pairs.size() && pairs[i].first.first == id) {
            const ItemKeyPair depender = pairs[i].first;
            xml.writeStartElement(QStringLiteral("version"));
            xml.writeTextElement(QStringLiteral("commit"), depender.second);
            xml.writeStartElement(QStringLiteral("dependees"));
            // Compares id and commit together, so another commit of the same depender ends this
            // list and opens a new version element.
            for (; i < pairs.size() && pairs[i].first == depender; ++i) {
                xml.writeStartElement(QStringLiteral("dependee"));
                xml.writeTextElement(QStringLiteral("id"), pairs[i].second.first);
                xml.writeTextElement(QStringLiteral("commit"), pairs[i].second.second);
                xml.writeEndElement();
            }
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// Builds a middleware manifest of any size with predictable content: the same two counts give the
// same bytes. A count of zero gives no groups, or groups without versions.
QByteArray generatedMiddlewareManifestXml(int groups, int versions)
{
    QList<ManifestGroupXml> entries;
    entries.reserve(groups);
    for (int g = 0; g < groups; ++g) {
        ManifestGroupXml entry;
        const QString id = QStringLiteral("lib-%1").arg(g);
        entry.group = GroupSpec()
                          .withId(id)
                          .withName(QStringLiteral("Library %1").arg(g))
                          .withUri(QStringLiteral("https://example.com/repos/%1.git").arg(id))
                          .withDescription(QStringLiteral("Middleware library number %1").arg(g))
                          .withRequiredCapabilities(QStringLiteral("[cap_a,cap_b] cap_c"))
                          .withProvidedCapabilities(QStringLiteral("lib_%1").arg(g));
        for (int v = 0; v < versions; ++v) {
            // Four minor versions make up each major one: 0 gives 1.0.0, 3 gives 1.3.0 and 5 gives
            // 2.1.0. No two versions of a group share a commit, and the number below has to use
            // the same formula to match it.
            ItemSpec version = commitSpec(QStringLiteral("release-v%1.%2.0").arg(v / 4 + 1).arg(v % 4));
            version.num = QStringLiteral("%1.%2.0").arg(v / 4 + 1).arg(v % 4);
            version.versionDescription = QStringLiteral("Release %1").arg(version.num);
            version.toolsMin = QStringLiteral("3.1");
            // Contains both indexes, so each version provides a capability of its own, such as
            // lib_3_v5.
            version.providedPerVersion = QStringLiteral("lib_%1_v%2").arg(g).arg(v);
            entry.versions.append(version);
        }
        entries.append(entry);
    }
    return middlewareManifestXml(entries);
}

} // namespace lvxtest
