/*
 * Turns the full view of a manifest database into XML and JSON documents and saves them as one
 * set. Each document is built in memory before its bytes go to saveFile(), so a failed save costs
 * one file and does not stop the next. The XML functions share ManifestXml, which opens the root
 * when constructed and closes it in finish(), and VersionWriter, which ends a version's attributes
 * and adds its source. The stream writer takes attributes only right after a start element, so an
 * element's attributes are written before its children.
 */
#include "queryapi/manifests/manifestwriter.h"

#include "queryapi/manifestdb/appgroup.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/manifestdb/manifestgroupview.h"
#include "queryapi/manifests/capabilitiesmanifest.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefilewrite.h"

#include <QDir>
#include <QSet>
#include <QXmlStreamWriter>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The coded values as the manifests spell them; a code without a word gives
// an empty text, which leaves its attribute out.
QString precedenceWord(qint32 precedence)
{
    switch (precedence) {
    case 0: return QStringLiteral("system");
    case 1: return QStringLiteral("pack");
    case 2: return QStringLiteral("local");
    default: return {};
    }
}

QString defaultLocationWord(int code)
{
    switch (code) {
    case 1: return QStringLiteral("shared");
    case 2: return QStringLiteral("local");
    default: return {};
    }
}

QString libraryTypeWord(int code)
{
    switch (code) {
    case 1: return QStringLiteral("device_data");
    case 2: return QStringLiteral("device_support");
    default: return {};
    }
}

// Early-access kinds have no word: they read back as unknown.
QString sourceKindWord(int kind)
{
    // A kind without a word loses only its `type` attribute; writeSource() still writes the
    // `source` element with its id.
    switch (kind) {
    case ManifestSource::System: return QStringLiteral("system");
    case ManifestSource::Pack: return QStringLiteral("pack");
    case ManifestSource::User: return QStringLiteral("user");
    case ManifestSource::Other: return QStringLiteral("unknown");
    default: return {};
    }
}

// Asks for each known version in turn, so the text has a fixed order and no repeats: {2, 1, 2}
// gives "1.0,2.0" and {2} gives "2.0". Other numbers are dropped; with neither 1 nor 2 the text is
// empty and the attribute is left out.
QString flowVersionText(const QList<qint32> &flowVersions)
{
    QStringList parts;
    if (flowVersions.contains(1))
        parts.append(QStringLiteral("1.0"));
    if (flowVersions.contains(2))
        parts.append(QStringLiteral("2.0"));
    return parts.join(QLatin1Char(','));
}

// A bound of 0.0 (or none) means no bound and is left out.
QString toolsVersionText(const Version &version)
{
    // One positive part is enough to count as a bound: 0.0.1 is written, 0.0.0 is not.
    if (version.major > 0 || version.minor > 0 || version.patch > 0)
        return version.toString(true);
    return {};
}

// Percent-encodes the URL, so a space in a path is written as %20. Escaping for XML is left to the
// stream writer.
QString encodedUrl(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// One XML manifest being written: the declaration, the root with version
// "2.0", and helpers for the "written only when not empty" rule.
class ManifestXml
{
public:
    // Leaves the root element open, so whatever the caller writes next becomes its content until
    // finish() closes it.
    explicit ManifestXml(const QString &root)
        : m_xml(&m_bytes)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(2);
        m_xml.writeStartDocument();
        m_xml.writeStartElement(root);
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    }

    QXmlStreamWriter &xml() { return m_xml; }

    // Call it before any text or child is written to the current element. The helpers that return
    // an empty text for an unknown code rely on the check here to leave the attribute out.
    void attributeIfSet(const QString &name, const QString &value)
    {
        if (!value.isEmpty())
            m_xml.writeAttribute(name, value);
    }
    // A flag is either "1" or absent; a false one is not written as "0".
    void flagIfSet(const QString &name, bool set)
    {
        if (set)
            m_xml.writeAttribute(name, QStringLiteral("1"));
    }
    void element(const QString &name, const QString &text) { m_xml.writeTextElement(name, text); }
    void elementIfSet(const QString &name, const QString &text)
    {
        if (!text.isEmpty())
            m_xml.writeTextElement(name, text);
    }

    // Closes every element still open, the root included, and returns the bytes. Nothing may be
    // written to the document after this.
    QByteArray finish()
    {
        m_xml.writeEndDocument();
        return m_bytes;
    }

private:
    // Declared before m_xml because members are constructed in this order and destroyed in
    // reverse: the writer keeps a pointer to these bytes for its whole life.
    QByteArray m_bytes;
    QXmlStreamWriter m_xml;
};

// The version attributes that every kind shares, in the order they come.
void writeToolsVersions(ManifestXml &out, const ManifestItem &item)
{
    // Each bound stands alone: a version with a minimum of 3.1 and no maximum gets only
    // tools_min_version.
    out.attributeIfSet(QStringLiteral("tools_min_version"), toolsVersionText(item.toolsMinVersion()));
    out.attributeIfSet(QStringLiteral("tools_max_version"), toolsVersionText(item.toolsMaxVersion()));
}

// Writes what application, board and middleware versions have in common. It holds only a reference
// to the document, so the ManifestXml must outlive it.
class VersionWriter
{
public:
    VersionWriter(ManifestXml &out, int mode)
        : m_out(out)
        , m_mode(mode)
    {
    }

    // Ends the attributes of a version: its precedence, then num and commit.
    void finishAttributes(const ManifestItem &item)
    {
        // This is the version's last attribute. Writing num closes the start tag, so attributes
        // that only some kinds have must come before this call, and elements such as desc after
        // it.
        m_out.attributeIfSet(QStringLiteral("precedence"), precedenceWord(item.precedence()));
        m_out.element(QStringLiteral("num"), item.versionNum());
        m_out.element(QStringLiteral("commit"), item.commit());
    }

    // Expects an open version element whose attributes are done. The `type` attribute lands on
    // `source`, since that is the element just started. Any mode other than SourceMode writes
    // nothing.
    void writeSource(const ManifestItem &item)
    {
        if (m_mode != ManifestWriter::SourceMode)
            return;
        QXmlStreamWriter &xml = m_out.xml();
        xml.writeStartElement(QStringLiteral("source"));
        m_out.attributeIfSet(QStringLiteral("type"), sourceKindWord(item.sourceKind()));
        m_out.element(QStringLiteral("id"), item.sourceLocation());
        xml.writeEndElement();
    }

private:
    ManifestXml &m_out;
    int m_mode;
};

// Picks the groups of one kind out of the mixed view, in view order. A group of another kind casts
// to null and is skipped.
template<class Kind> QList<std::shared_ptr<Kind>> groupsOfKind(const ManifestGroupView &view)
{
    QList<std::shared_ptr<Kind>> result;
    for (const ManifestGroupPtr &group : view.groups()) {
        if (std::shared_ptr<Kind> typed = std::dynamic_pointer_cast<Kind>(group))
            result.append(std::move(typed));
    }
    return result;
}

// Writes one `app` per application group, its versions in the order of sortedItems(). Without such
// groups the result is still a complete document with an empty root.
QByteArray appManifest(const ManifestGroupView &view, int mode)
{
    ManifestXml out(QStringLiteral("apps"));
    QXmlStreamWriter &xml = out.xml();
    VersionWriter versions(out, mode);
    for (const std::shared_ptr<AppGroup> &group : groupsOfKind<AppGroup>(view)) {
        xml.writeStartElement(QStringLiteral("app"));
        out.attributeIfSet(QStringLiteral("req_capabilities_v2"), group->reqCapabilitiesV2());
        out.attributeIfSet(QStringLiteral("keywords"), group->keywords().join(QLatin1Char(',')));
        out.attributeIfSet(QStringLiteral("precedence"), precedenceWord(group->precedence()));
        out.element(QStringLiteral("name"), group->name());
        out.element(QStringLiteral("id"), group->id());
        out.element(QStringLiteral("uri"), encodedUrl(group->uri()));
        out.elementIfSet(QStringLiteral("description"), group->description());
        out.elementIfSet(QStringLiteral("req_capabilities"), group->requiredCapabilitiesText());
        out.elementIfSet(QStringLiteral("category"), group->category());
        xml.writeStartElement(QStringLiteral("versions"));
        for (const ManifestItemPtr &item : group->sortedItems()) {
            xml.writeStartElement(QStringLiteral("version"));
            out.attributeIfSet(QStringLiteral("flow_version"), flowVersionText(item->flowVersions()));
            writeToolsVersions(out, *item);
            out.attributeIfSet(QStringLiteral("req_capabilities_per_version"),
                               item->requiredCapabilitiesPerVersion());
            // When toAppItem() gives null, the version is written without this attribute rather
            // than skipped.
            if (const std::shared_ptr<AppItem> app = toAppItem(item))
                out.attributeIfSet(QStringLiteral("req_capabilities_per_version_v2"),
                                   app->reqCapabilitiesPerVersionV2());
            versions.finishAttributes(*item);
            versions.writeSource(*item);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    }
    return out.finish();
}

// Takes the same steps as appManifest() with the fields of a board, and adds each version's
// description as a child element.
QByteArray boardManifest(const ManifestGroupView &view, int mode)
{
    ManifestXml out(QStringLiteral("boards"));
    QXmlStreamWriter &xml = out.xml();
    VersionWriter versions(out, mode);
    for (const std::shared_ptr<BspGroup> &group : groupsOfKind<BspGroup>(view)) {
        xml.writeStartElement(QStringLiteral("board"));
        out.attributeIfSet(QStringLiteral("default_location"),
                           defaultLocationWord(group->defaultLocation()));
        out.attributeIfSet(QStringLiteral("precedence"), precedenceWord(group->precedence()));
        out.element(QStringLiteral("id"), group->id());
        out.element(QStringLiteral("board_uri"), encodedUrl(group->uri()));
        out.elementIfSet(QStringLiteral("category"), group->category());
        out.element(QStringLiteral("name"), group->name());
        out.elementIfSet(QStringLiteral("summary"), group->summary());
        out.elementIfSet(QStringLiteral("prov_capabilities"), group->providedCapabilitiesText());
        out.elementIfSet(QStringLiteral("description"), group->description());
        // A default-constructed QUrl is not valid, so a board without a documentation URL gets no
        // element instead of an empty one.
        if (group->documentationUrl().isValid())
            out.element(QStringLiteral("documentation_url"), encodedUrl(group->documentationUrl()));
        xml.writeStartElement(QStringLiteral("chips"));
        out.element(QStringLiteral("mcu"), group->chips().mcu);
        out.elementIfSet(QStringLiteral("radio"), group->chips().radio);
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("versions"));
        for (const ManifestItemPtr &item : group->sortedItems()) {
            xml.writeStartElement(QStringLiteral("version"));
            out.attributeIfSet(QStringLiteral("flow_version"), flowVersionText(item->flowVersions()));
            out.attributeIfSet(QStringLiteral("prefix"), item->prefix());
            writeToolsVersions(out, *item);
            out.attributeIfSet(QStringLiteral("prov_capabilities_per_version"),
                               item->providedCapabilitiesPerVersion());
            // A version states its location only where it differs from its board's: under a board
            // with code 1 ("shared"), a version with code 2 gets "local" and one with code 1 gets
            // nothing.
            if (item->defaultLocation() != group->defaultLocation())
                out.attributeIfSet(QStringLiteral("default_location_per_version"),
                                   defaultLocationWord(item->defaultLocation()));
            out.flagIfSet(QStringLiteral("not-for-locking"), item->isNotForLocking());
            versions.finishAttributes(*item);
            out.elementIfSet(QStringLiteral("desc"), item->versionDescription());
            versions.writeSource(*item);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    }
    return out.finish();
}

// The root and its entries are both named `middleware`, unlike `apps` and `app`, so a reader can
// tell them apart only by depth.
QByteArray middlewareManifest(const ManifestGroupView &view, int mode)
{
    ManifestXml out(QStringLiteral("middleware"));
    QXmlStreamWriter &xml = out.xml();
    VersionWriter versions(out, mode);
    for (const std::shared_ptr<LibGroup> &group : groupsOfKind<LibGroup>(view)) {
        xml.writeStartElement(QStringLiteral("middleware"));
        out.attributeIfSet(QStringLiteral("req_capabilities_v2"), group->requiredCapabilitiesV2());
        out.attributeIfSet(QStringLiteral("type"), libraryTypeWord(group->libType()));
        out.attributeIfSet(QStringLiteral("default_location"),
                           defaultLocationWord(group->defaultLocation()));
        out.flagIfSet(QStringLiteral("hidden"), group->isHidden());
        out.attributeIfSet(QStringLiteral("precedence"), precedenceWord(group->precedence()));
        out.element(QStringLiteral("name"), group->name());
        out.element(QStringLiteral("id"), group->id());
        out.element(QStringLiteral("uri"), encodedUrl(group->uri()));
        out.elementIfSet(QStringLiteral("desc"), group->description());
        out.elementIfSet(QStringLiteral("category"), group->category());
        out.elementIfSet(QStringLiteral("mutex_group"), group->mutexGroup());
        out.elementIfSet(QStringLiteral("req_capabilities"), group->requiredCapabilitiesText());
        out.elementIfSet(QStringLiteral("prov_capabilities"), group->providedCapabilitiesText());
        xml.writeStartElement(QStringLiteral("versions"));
        for (const ManifestItemPtr &item : group->sortedItems()) {
            xml.writeStartElement(QStringLiteral("version"));
            out.attributeIfSet(QStringLiteral("flow_version"), flowVersionText(item->flowVersions()));
            out.attributeIfSet(QStringLiteral("prefix"), item->prefix());
            writeToolsVersions(out, *item);
            out.attributeIfSet(QStringLiteral("req_capabilities_per_version"),
                               item->requiredCapabilitiesPerVersion());
            if (const std::shared_ptr<LibItem> lib = toLibItem(item))
                out.attributeIfSet(QStringLiteral("req_capabilities_per_version_v2"),
                                   lib->reqCapabilitiesPerVersionV2());
            out.attributeIfSet(QStringLiteral("prov_capabilities_per_version"),
                               item->providedCapabilitiesPerVersion());
            out.flagIfSet(QStringLiteral("not-for-locking"), item->isNotForLocking());
            versions.finishAttributes(*item);
            out.elementIfSet(QStringLiteral("desc"), item->versionDescription());
            versions.writeSource(*item);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    }
    return out.finish();
}

// Covers groups of every kind in one document, so it walks view.groups() directly. The view
// supplies the dependers; their dependees are looked up in the database by id and commit.
QByteArray dependenciesManifest(const ManifestDb &db, const ManifestGroupView &view)
{
    ManifestXml out(QStringLiteral("dependencies"));
    QXmlStreamWriter &xml = out.xml();
    for (const ManifestGroupPtr &group : view.groups()) {
        // Set once the group's `depender` and `versions` elements are open. They are opened at the
        // first version that has dependees, so a group without dependencies leaves nothing in the
        // file.
        bool dependerOpen = false;
        for (const ManifestItemPtr &item : group->sortedItems()) {
            QList<ItemKeyPair> dependees = db.dependencies(ItemKeyPair(item->id(), item->commit()));
            if (dependees.isEmpty())
                continue;
            // Sorts this local list so that the output does not hang on the order in which the
            // database gives the dependees.
            std::stable_sort(dependees.begin(), dependees.end());
            if (!dependerOpen) {
                xml.writeStartElement(QStringLiteral("depender"));
                // The id is written once and the versions below it carry only commits, so the
                // items of a group need to share one id.
                out.element(QStringLiteral("id"), item->id());
                xml.writeStartElement(QStringLiteral("versions"));
                dependerOpen = true;
            }
            xml.writeStartElement(QStringLiteral("version"));
            out.element(QStringLiteral("commit"), item->commit());
            xml.writeStartElement(QStringLiteral("dependees"));
            for (const ItemKeyPair &dependee : std::as_const(dependees)) {
                xml.writeStartElement(QStringLiteral("dependee"));
                out.element(QStringLiteral("id"), dependee.first);
                out.element(QStringLiteral("commit"), dependee.second);
                xml.writeEndElement();
            }
            xml.writeEndElement();
            xml.writeEndElement();
        }
        // Closes `versions` and `depender`. Without the check, a group that opened nothing would
        // close the root here and the next depender would land outside it.
        if (dependerOpen) {
            xml.writeEndElement();
            xml.writeEndElement();
        }
    }
    return out.finish();
}

// Merges the definitions of the groups and the caller's extra ones into one list without repeated
// tokens, in the order they are first met.
QByteArray capabilitiesManifest(const ManifestGroupView &view,
                                const CapabilityDefinitions &moreDefinitions)
{
    CapabilityDefinitions collected;
    QSet<QString> tokens;
    // The first definition of a token wins: when two groups define `x`, the one earlier in the
    // view is written. Tokens are compared exactly, so `X` and `x` are two.
    const auto collect = [&](const CapabilityDefinitions &definitions) {
        for (const CapabilityDefinition &definition : definitions) {
            if (tokens.contains(definition.token))
                continue;
            tokens.insert(definition.token);
            collected.append(definition);
        }
    };
    for (const ManifestGroupPtr &group : view.groups())
        collect(group->capabilityDefinitions());
    // Collected after the groups, so an extra definition counts only for a token that no group
    // defines.
    collect(moreDefinitions);
    return capabilitiesManifestToJson(collected);
}

} // namespace

ManifestWriter::ManifestWriter(int mode)
    : m_mode(mode)
{
}

ManifestWriter::~ManifestWriter() = default;

// `db` is dereferenced and must not be null. `errors` is appended to and not cleared first, so
// entries from before the call stay in it.
void ManifestWriter::writeManifests(const std::shared_ptr<const ManifestDb> &db,
                                    const CapabilityDefinitions &moreDefinitions,
                                    const QDir &directory, QueryAPIErrorList &errors)
{
    // The full view whatever view is current: a copy filtered by an SDK
    // would lose every group and definition outside it.
    const ManifestGroupView &view = db->fullView();
    saveFile(directory.filePath(QStringLiteral("app-manifest.xml")), appManifest(view, m_mode),
             errors);
    saveFile(directory.filePath(QStringLiteral("board-manifest.xml")), boardManifest(view, m_mode),
             errors);
    saveFile(directory.filePath(QStringLiteral("middleware-manifest.xml")),
             middlewareManifest(view, m_mode), errors);
    saveFile(directory.filePath(QStringLiteral("dependencies-manifest.xml")),
             dependenciesManifest(*db, view), errors);
    saveFile(directory.filePath(QStringLiteral("capabilities-manifest.json")),
             capabilitiesManifest(view, moreDefinitions), errors);
    // Written after the files it names, and even if one of them failed. Those names are fixed in
    // superManifestText(), so renaming a file here means renaming it there too.
    saveFile(directory.filePath(QStringLiteral("super-manifest-fv2.xml")), superManifestText(),
             errors);
}

void ManifestWriter::saveFile(const QString &path, const QByteArray &bytes,
                              QueryAPIErrorList &errors)
{
    const WholeFileResult result = writeWholeFile(path, bytes);
    if (!result.ok())
        errors.append(QueryAPIError(LoggingLevels::ERROR, result.describe(path)));
}

// Nothing in the text varies with the database or the mode. The three kinds name the same
// dependency and capability files, because those two documents cover groups of every kind. The
// names are relative, so the files must stay side by side.
QByteArray ManifestWriter::superManifestText()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<super-manifest version=\"2.0\">\n"
        "  <app-manifest-list>\n"
        "    <app-manifest dependency-url=\"dependencies-manifest.xml\" "
        "capability-url=\"capabilities-manifest.json\">\n"
        "      <uri>app-manifest.xml</uri>\n"
        "    </app-manifest>\n"
        "  </app-manifest-list>\n"
        "  <board-manifest-list>\n"
        "    <board-manifest dependency-url=\"dependencies-manifest.xml\" "
        "capability-url=\"capabilities-manifest.json\">\n"
        "      <uri>board-manifest.xml</uri>\n"
        "    </board-manifest>\n"
        "  </board-manifest-list>\n"
        "  <middleware-manifest-list>\n"
        "    <middleware-manifest dependency-url=\"dependencies-manifest.xml\" "
        "capability-url=\"capabilities-manifest.json\">\n"
        "      <uri>middleware-manifest.xml</uri>\n"
        "    </middleware-manifest>\n"
        "  </middleware-manifest-list>\n"
        "</super-manifest>\n");
}

} // namespace varentek::lvx::lvxqueryapi
