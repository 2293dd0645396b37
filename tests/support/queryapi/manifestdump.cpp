/*
 * Renders manifest groups and items as plain text, so that a test can compare two of them as
 * strings and see the differing line. The getters' values pass through one line collector, whose
 * overloads turn each value type into a string. The fields common to all kinds come first, then
 * those of the concrete kind, and a group ends with its items, dumped by the item function at a
 * deeper indent. The order of the calls is the order of the lines, so moving one changes the text.
 */
#include "support/queryapi/manifestdump.h"

#include "queryapi/manifestdb/appgroup.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/libgroup.h"

#include <QStringList>

#include <algorithm>

using namespace varentek::lvx::lvxqueryapi;

namespace lvxtest {

namespace {

// Collects the lines of one dump. The typed overloads only format their value and pass it on,
// directly or through the string list overload, to the QString overload, which alone adds the
// indent and the key.
class DumpLines
{
public:
    explicit DumpLines(int indent)
        : m_indent(indent, QLatin1Char(' '))
    {
    }

    void add(const char *key, const QString &value)
    {
        m_lines.append(m_indent + QLatin1String(key) + QLatin1String(": ") + value);
    }
    // A plain int converts equally well to qint64 and to bool, so passing one would be ambiguous;
    // that is why callers wrap enum and int values in qint64().
    void add(const char *key, qint64 value) { add(key, QString::number(value)); }
    void add(const char *key, bool value)
    {
        // The value has to be a QString here: a bare string literal would convert to bool before
        // QString and call this overload again without end.
        add(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Keeps the order of the list and puts it in brackets: "a" and "b" give "[a, b]", and an empty
    // list gives "[]".
    void add(const char *key, const QStringList &values)
    {
        add(key, QLatin1Char('[') + values.join(QLatin1String(", ")) + QLatin1Char(']'));
    }
    void add(const char *key, const QList<qint32> &values)
    {
        // Not sorted, so the flow versions 2, 1 and 1, 2 give different dumps.
        QStringList texts;
        for (qint32 value : values)
            texts.append(QString::number(value));
        add(key, texts);
    }
    void add(const char *key, const QUrl &url) { add(key, url.toString()); }
    void add(const char *key, const Version &version)
    {
        // A negative major number marks a version that was not set; it gets a word of its own so
        // that it can't be mistaken for a real version.
        add(key, version.major < 0 ? QStringLiteral("<absent>") : version.toString(true));
    }
    void add(const char *key, const Capabilities &capabilities)
    {
        // Required and provided entries go into one list. Sorting it makes the text independent of
        // the order in which the two containers are walked.
        QStringList entries(capabilities.required().cbegin(), capabilities.required().cend());
        for (const QString &entry : capabilities.provided())
            entries.append(entry);
        std::sort(entries.begin(), entries.end());
        add(key, entries);
    }
    void add(const char *key, const CapabilityDefinitions &definitions)
    {
        QStringList texts;
        for (const CapabilityDefinition &d : definitions) {
            // The call with several arguments fills all places in one pass, so a percent sign in a
            // description is not taken for a place marker. A result looks like
            // {Radio|cap_radio|Connectivity|Has a radio|board}.
            texts.append(QStringLiteral("{%1|%2|%3|%4|%5}")
                             .arg(d.name, d.token, d.category, d.description,
                                  d.types.join(QLatin1Char(','))));
        }
        add(key, texts);
    }
    // Takes finished text as it is, without key or indent. The text may span several lines, as a
    // nested item dump does.
    void append(const QString &text) { m_lines.append(text); }

    // Lines are joined, not terminated, so a nested dump adds no blank line to the outer one.
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    QString m_indent;
    QStringList m_lines;
};

// The first flag that is set wins, in the order app, bsp, lib.
QString kindOf(bool app, bool bsp, bool lib)
{
    return app   ? QStringLiteral("app")
           : bsp ? QStringLiteral("bsp")
           : lib ? QStringLiteral("lib")
                 : QStringLiteral("none");
}

} // namespace

QString dumpManifestItem(const ManifestItem &item, int indent)
{
    DumpLines out(indent);
    out.add("kind", kindOf(item.isApp(), item.isBsp(), item.isLib()));
    out.add("id", item.id());
    out.add("name", item.name());
    out.add("uri", item.uri());
    out.add("description", item.description());
    out.add("versionNum", item.versionNum());
    out.add("commit", item.commit());
    out.add("prefix", item.prefix());
    out.add("notForLocking", item.isNotForLocking());
    out.add("versionDescription", item.versionDescription());
    out.add("flowVersions", item.flowVersions());
    out.add("toolsMinVersion", item.toolsMinVersion());
    out.add("toolsMaxVersion", item.toolsMaxVersion());
    out.add("availability", qint64(item.availability()));
    out.add("requiredCapabilitiesText", item.requiredCapabilitiesText());
    out.add("providedCapabilitiesText", item.providedCapabilitiesText());
    out.add("requiredCapabilitiesPerVersion", item.requiredCapabilitiesPerVersion());
    out.add("providedCapabilitiesPerVersion", item.providedCapabilitiesPerVersion());
    out.add("tokens", item.tokens());
    out.add("manifestUrl", item.manifestUrl());
    out.add("packId", item.packId());
    out.add("precedence", qint64(item.precedence()));
    out.add("capabilityDefinitions", item.capabilityDefinitions());
    out.add("sourceLocation", item.sourceLocation());
    out.add("sourceKind", qint64(item.sourceKind()));
    out.add("defaultLocation", qint64(item.defaultLocation()));
    out.add("providedCapabilities", item.providedCapabilities());
    out.add("requiredCapabilities", item.requiredCapabilities());
    out.add("requiredCapabilitiesV2", item.requiredCapabilitiesV2());
    if (item.isBsp()) {
        // The cast is unchecked: each branch relies on the kind test above it agreeing with the
        // real class of the object. The same holds for the group casts below.
        const auto &bsp = static_cast<const BspItem &>(item);
        out.add("category", bsp.category());
        // The slash stays when one part is empty, so an empty radio gives "mcu/" and an empty mcu
        // "/radio".
        out.add("chips", bsp.chips().mcu + QLatin1Char('/') + bsp.chips().radio);
        out.add("documentationUrl", bsp.documentationUrl());
        out.add("summary", bsp.summary());
        out.add("groupDefaultLocation", qint64(bsp.groupDefaultLocation()));
        out.add("versionDefaultLocation", qint64(bsp.versionDefaultLocation()));
    } else if (item.isLib()) {
        const auto &lib = static_cast<const LibItem &>(item);
        out.add("category", lib.category());
        out.add("mutexGroup", lib.mutexGroup());
        out.add("reqCapabilitiesPerVersionV2", lib.reqCapabilitiesPerVersionV2());
        out.add("libType", qint64(lib.libType()));
        out.add("hidden", lib.isHidden());
    } else if (item.isApp()) {
        const auto &app = static_cast<const AppItem &>(item);
        out.add("reqCapabilitiesPerVersionV2", app.reqCapabilitiesPerVersionV2());
        out.add("keywords", app.keywords());
    }
    return out.text();
}

QString dumpManifestGroup(const ManifestGroup &group)
{
    DumpLines out(0);
    out.add("kind", kindOf(group.isApp(), group.isBsp(), group.isLib()));
    out.add("id", group.id());
    out.add("name", group.name());
    out.add("uri", group.uri());
    out.add("lvxFileUrl", group.lvxFileUrl());
    out.add("description", group.description());
    out.add("category", group.category());
    out.add("requiredCapabilitiesText", group.requiredCapabilitiesText());
    out.add("providedCapabilitiesText", group.providedCapabilitiesText());
    out.add("packId", group.packId());
    out.add("availability", qint64(group.availability()));
    out.add("precedence", qint64(group.precedence()));
    out.add("capabilityDefinitions", group.capabilityDefinitions());
    if (group.isBsp()) {
        const auto &bsp = static_cast<const BspGroup &>(group);
        out.add("chips", bsp.chips().mcu + QLatin1Char('/') + bsp.chips().radio);
        out.add("documentationUrl", bsp.documentationUrl());
        out.add("summary", bsp.summary());
        out.add("defaultLocation", qint64(bsp.defaultLocation()));
    } else if (group.isLib()) {
        const auto &lib = static_cast<const LibGroup &>(group);
        out.add("mutexGroup", lib.mutexGroup());
        out.add("requiredCapabilitiesV2", lib.requiredCapabilitiesV2());
        out.add("libType", qint64(lib.libType()));
        out.add("defaultLocation", qint64(lib.defaultLocation()));
        out.add("hidden", lib.isHidden());
    } else if (group.isApp()) {
        const auto &app = static_cast<const AppGroup &>(group);
        out.add("keywords", app.keywords());
        out.add("reqCapabilitiesV2", app.reqCapabilitiesV2());
    }
    const ManifestItemList &items = group.sortedItems();
    // The count comes before the items, so a missing or extra version shows up in one line ahead
    // of the longer differences.
    out.add("items", qint64(items.size()));
    for (const ManifestItemPtr &item : items) {
        out.append(QStringLiteral("- item"));
        // Two spaces set the item's fields below the "- item" marker and apart from the group's
        // own keys, many of which have the same names.
        out.append(dumpManifestItem(*item, 2));
    }
    return out.text();
}

} // namespace lvxtest
