/*
 * Resolves steps of a resource path to connectivity descriptions: physical entries are looked up,
 * virtual ones are added. Descriptions live in a map under a name and version, and a parent refers
 * to a child through an include with the same pair, so code that adds a child location updates
 * both. Even a lookup may change the map and the current entry, when it moves a block out. A
 * virtual definition's check belongs before its createEntry, since on the same map it would
 * afterwards report the created entry as a collision.
 */
#include "devicedb/views/virtualresources.h"

#include "devicedb/readers/ipblocksreader.h"
#include "devicedb/views/ipconnectivity.h"
#include "devicedb/views/studioprofiles.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <utility>

namespace norda::config_toolkit::devicedb::viewstudio {

namespace {

QString virtualResourceText(const char *text)
{
    return QCoreApplication::translate("IZvResourceDefinition", text);
}

// Folds any mode but 1 to 0: 1 stays 1, while 2 or -1 becomes 0.
qint32 virtualMode(qint32 mode)
{
    return mode == 1 ? 1 : 0;
}

// A description with no records of its own.
ZvIpConnectivityPointer emptyDescription(QString type, QString displayName, QString displayPath, QString sasName,
                                         qint32 sasVersion, QStringList dependentBlocks, qint32 mode)
{
    return std::make_shared<ZvIpConnectivity>(std::move(type), std::move(displayName), std::move(displayPath),
                                              std::move(sasName), sasVersion, std::vector<ZvIpConnectivityRegister>{},
                                              std::vector<ZvIpConnectivityPort>{}, std::vector<ZvIpConnectivityWire>{},
                                              std::vector<ZvIpConnectivityMux>{}, std::vector<ZvIpConnectivitySwitch>{},
                                              std::vector<ZvIpConnectivityBlock>{},
                                              std::vector<ZvIpConnectivityInclude>{}, QStringLiteral("NONE"),
                                              std::vector<ZvIpConnectivityVariable>{}, std::move(dependentBlocks), mode);
}

// The first include of the entry whose description in the map has the type.
const ZvIpConnectivityInclude *includeOfType(const ZvIpConnectivity &entry, const ZvIpConnectivityMap &map,
                                             const QString &type, ZvIpConnectivityPointer *description = nullptr)
{
    // An include whose description is not in the map is passed over. The pointer returned points
    // into entry.includes, so it is valid only until that vector changes.
    for (const ZvIpConnectivityInclude &include : entry.includes) {
        ZvIpConnectivityPointer found = map.find(include.refName, include.refVer);
        if (found && found->type == type) {
            if (description)
                *description = std::move(found);
            return &include;
        }
    }
    return nullptr;
}

// Turns the block held in place into a description of its own that the
// entry includes instead.
ZvIpConnectivityPointer moveBlockOut(ZvIpConnectivityMap &map, ZvIpConnectivity &current,
                                     std::vector<ZvIpConnectivityBlock>::iterator block)
{
    const QString sasName = childConnectivityName(current, block->type);
    QHash<QString, ZvIpConnectivityConnection> connections;
    std::vector<ZvIpConnectivityPort> ports;
    // Each term becomes a port of the new description and a connection from its wire to that port.
    // insert replaces an equal key, so of two terms on one wire the later stays in the
    // connections, while both get ports.
    for (const ZvIpConnectivityTerm &term : block->terms) {
        connections.insert(term.wire, ZvIpConnectivityConnection{term.name, QStringLiteral("true")});
        ZvIpConnectivityPort port;
        port.name = term.name;
        port.displayName = term.displayName;
        port.width = wireWidthText(term.wire);
        port.direction = term.direction;
        port.signalType = term.signalType;
        port.routable = false;
        port.cost = 50;
        ports.push_back(std::move(port));
    }
    auto description = std::make_shared<ZvIpConnectivity>(
        block->type, block->displayName, block->displayPath, sasName, 1, std::vector<ZvIpConnectivityRegister>{},
        std::move(ports), std::vector<ZvIpConnectivityWire>{}, std::vector<ZvIpConnectivityMux>{},
        std::vector<ZvIpConnectivitySwitch>{}, std::vector<ZvIpConnectivityBlock>{},
        std::vector<ZvIpConnectivityInclude>{}, block->requiredState, block->variables, block->dependentBlocks,
        block->mode);
    map.insertOrReplace(description);
    // Name and version 1 must match the description just put in the map, because later lookups
    // resolve the include through that pair.
    current.includes.emplace_back(sasName, 1, true, block->count, std::move(connections), block->variables);
    // Must come last: block is an iterator into this vector, and its count and variables are read
    // above.
    current.blocks.erase(block);
    return description;
}

} // namespace

IZvResourceDefinition::~IZvResourceDefinition() = default;

// --- IP block chain link

ZvResourceDefinitionIpBlock::ZvResourceDefinitionIpBlock(QString name, qint32 version)
    : m_name(std::move(name))
    , m_version(version)
{}

// Gives the description's type, not m_name; the result is empty when the map has no such name and
// version.
QString ZvResourceDefinitionIpBlock::resourceName(const ZvIpConnectivityMap &map) const
{
    const ZvIpConnectivityPointer description = map.find(m_name, m_version);
    return description ? description->type : QString();
}

ZvStatus ZvResourceDefinitionIpBlock::check(const ZvIpConnectivityMap &, ZvIpConnectivityPointer &) const
{
    return successStatus();
}

ZvIpConnectivityPointer ZvResourceDefinitionIpBlock::findEntry(ZvIpConnectivityMap &map, ZvIpConnectivityPointer &) const
{
    return map.find(m_name, m_version);
}

// A physical block is only looked up, so there is nothing to create when findEntry comes back
// empty.
ZvIpConnectivityPointer ZvResourceDefinitionIpBlock::createEntry(ZvIpConnectivityMap &, ZvIpConnectivityPointer &,
                                                                 const QStringList &, const QStringList &) const
{
    return nullptr;
}

bool ZvResourceDefinitionIpBlock::applyToProfiles(const QStringList &, ZvStudioProfiles &) const
{
    return false;
}

// --- location chain link

ZvResourceDefinitionLocation::ZvResourceDefinitionLocation(QString name)
    : m_name(std::move(name))
{}

QString ZvResourceDefinitionLocation::resourceName(const ZvIpConnectivityMap &) const
{
    return m_name;
}

ZvStatus ZvResourceDefinitionLocation::check(const ZvIpConnectivityMap &, ZvIpConnectivityPointer &) const
{
    return successStatus();
}

// Tries the includes first, then the blocks held in place. Finding a block has a side effect: it
// moves into the map and an include in current takes its place, so a second call succeeds by the
// first route. Null means no current entry or no match.
ZvIpConnectivityPointer ZvResourceDefinitionLocation::findEntry(ZvIpConnectivityMap &map,
                                                                ZvIpConnectivityPointer &current) const
{
    if (!current)
        return nullptr;
    ZvIpConnectivityPointer included;
    if (includeOfType(*current, map, m_name, &included))
        return included;
    const auto block = std::find_if(current->blocks.begin(), current->blocks.end(),
                                    [this](const ZvIpConnectivityBlock &b) { return b.type == m_name; });
    if (block == current->blocks.end())
        return nullptr;
    return moveBlockOut(map, *current, block);
}

ZvIpConnectivityPointer ZvResourceDefinitionLocation::createEntry(ZvIpConnectivityMap &, ZvIpConnectivityPointer &,
                                                                  const QStringList &, const QStringList &) const
{
    return nullptr;
}

bool ZvResourceDefinitionLocation::applyToProfiles(const QStringList &, ZvStudioProfiles &) const
{
    return false;
}

// --- virtual location

ZvVirtualResourceDefinitionLocation::ZvVirtualResourceDefinitionLocation(Fields fields)
    : m_fields(std::move(fields))
{}

QString ZvVirtualResourceDefinitionLocation::resourceName(const ZvIpConnectivityMap &) const
{
    return m_fields.name;
}

// Looks only at the children of current: an include whose description has this type, or a block
// held in place. Without a current entry there is nothing to compare, so it succeeds.
ZvStatus ZvVirtualResourceDefinitionLocation::check(const ZvIpConnectivityMap &viewMap,
                                                    ZvIpConnectivityPointer &current) const
{
    if (!current)
        return successStatus();
    if (const ZvIpConnectivityInclude *include = includeOfType(*current, viewMap, m_fields.name)) {
        return failureStatus(
            virtualResourceText("A virtual location is defined that collides with a physical location, %1-%2."),
            include->refName, QString::number(include->refVer));
    }
    for (const ZvIpConnectivityBlock &block : current->blocks) {
        if (block.type == m_fields.name) {
            return failureStatus(
                virtualResourceText("A virtual location is defined that collides with a physical location, %1."),
                block.type);
        }
    }
    return successStatus();
}

// Searches by the composed name that createEntry uses, so an entry made earlier for the same
// parent, name and version is found again.
ZvIpConnectivityPointer ZvVirtualResourceDefinitionLocation::findEntry(ZvIpConnectivityMap &map,
                                                                       ZvIpConnectivityPointer &current) const
{
    if (!current)
        return nullptr;
    return map.find(childConnectivityName(*current, m_fields.name), m_fields.version);
}

ZvIpConnectivityPointer ZvVirtualResourceDefinitionLocation::createEntry(ZvIpConnectivityMap &map,
                                                                         ZvIpConnectivityPointer &current,
                                                                         const QStringList &names,
                                                                         const QStringList &paths) const
{
    if (!current)
        return nullptr;
    const QString sasName = childConnectivityName(*current, m_fields.name);
    // Only the display texts are expanded against the ancestors; the type keeps the plain name,
    // which is what includeOfType compares.
    ZvIpConnectivityPointer description = emptyDescription(
        m_fields.name, expandAncestorPlaceholders(m_fields.displayName, names, paths),
        expandAncestorPlaceholders(m_fields.displayPath, names, paths), sasName, m_fields.version,
        m_fields.dependentBlocks, virtualMode(m_fields.mode));
    map.insertOrReplace(description);
    // Repeats the description's name and version so that the include resolves through the map. The
    // connections are empty, as the new description has no ports.
    current->includes.emplace_back(sasName, m_fields.version, true, QString::number(m_fields.count),
                                   QHash<QString, ZvIpConnectivityConnection>{},
                                   std::vector<ZvIpConnectivityVariable>{});
    return description;
}

bool ZvVirtualResourceDefinitionLocation::applyToProfiles(const QStringList &names, ZvStudioProfiles &profiles) const
{
    if (!m_fields.profile)
        return false;
    // For names A and B this gives "A[0].B[0]": the first instance on each level stands for the
    // whole resource when the covering profile is sought.
    const QString resourceName = names.join(QStringLiteral("[0].")) + QStringLiteral("[0]");
    const ZvStudioProfiles::Entry &covering = profiles.profileFor(resourceName);
    if (covering.first.fileName == *m_fields.profile)
        return false;
    // Copies the covering profile before the list changes and replaces only the file name, so its
    // other settings carry over.
    ZvStudioProfile profile = covering.first;
    profile.fileName = *m_fields.profile;
    // For A and B the pattern is ^A(\[\d+\])\.B(\[\d+\])$, with one capture per level. It matches
    // A[3].B[12] but, through the end anchor, not A[3].B[12].C[0].
    const QRegularExpression pattern(
        QStringLiteral("^%1(\\[\\d+\\])$").arg(names.join(QStringLiteral("(\\[\\d+\\])\\."))));
    profiles.insertBefore(std::move(profile), pattern, resourceName);
    return true;
}

// --- virtual IP block

ZvVirtualResourceDefinitionIpBlock::ZvVirtualResourceDefinitionIpBlock(Fields fields)
    : m_fields(std::move(fields))
{}

QString ZvVirtualResourceDefinitionIpBlock::resourceName(const ZvIpConnectivityMap &) const
{
    return m_fields.type;
}

ZvStatus ZvVirtualResourceDefinitionIpBlock::check(const ZvIpConnectivityMap &viewMap, ZvIpConnectivityPointer &) const
{
    if (viewMap.find(m_fields.name, m_fields.version)) {
        return failureStatus(virtualResourceText("A virtual IpBlock is defined that collides with a physical one, %1-%2."),
                             m_fields.name, QString::number(m_fields.version));
    }
    return successStatus();
}

ZvIpConnectivityPointer ZvVirtualResourceDefinitionIpBlock::findEntry(ZvIpConnectivityMap &map,
                                                                      ZvIpConnectivityPointer &) const
{
    return map.find(m_fields.name, m_fields.version);
}

// Unlike a virtual location, the block is not included in current and its display texts are not
// expanded: it is reached through the map by name and version.
ZvIpConnectivityPointer ZvVirtualResourceDefinitionIpBlock::createEntry(ZvIpConnectivityMap &map,
                                                                        ZvIpConnectivityPointer &, const QStringList &,
                                                                        const QStringList &) const
{
    ZvIpConnectivityPointer description =
        emptyDescription(m_fields.type, m_fields.displayName, m_fields.displayPath, m_fields.name, m_fields.version,
                         m_fields.dependentBlocks, virtualMode(m_fields.mode));
    map.insertOrReplace(description);
    return description;
}

bool ZvVirtualResourceDefinitionIpBlock::applyToProfiles(const QStringList &, ZvStudioProfiles &) const
{
    return false;
}

void ZvVirtualResourceDefinitionIpBlock::addToIpBlocks(viewhobto::ZvHwIpBlocks &ipBlocks,
                                                       const QHash<QString, qint32> &variables) const
{
    // Starts at the present number of instances: with keys 0 and 1 and a count of 4, it adds 2 and
    // 3. Instances already there keep their own variables, and a count at or below the present
    // size adds none.
    viewhobto::ZvHwIpBlockInstances &instances = ipBlocks.blocks[m_fields.name];
    for (qint32 n = qint32(instances.size()); n < m_fields.count; ++n) {
        if (!instances.contains(n))
            instances.insert(n, viewhobto::ZvHwIpBlock{m_fields.name, m_fields.version, variables});
    }
}

// --- texts

QString childConnectivityName(const ZvIpConnectivity &current, const QString &name)
{
    // "A" and "B" give "A;B". Storing and lookup both build their key here, so the two stay in
    // step.
    return QStringLiteral("%1;%2").arg(current.sasName, name);
}

QString wireWidthText(const QString &wire)
{
    // Embedded expressions become string concatenation inside one outer expression: a`${n}`b turns
    // into `${calcWireWidth("a" . (n) . "b")}`. The replacements run before the wrapping, or they
    // would also hit the outer markers.
    QString quoted = wire;
    quoted.replace(QStringLiteral("`${"), QStringLiteral("\" . ("));
    quoted.replace(QStringLiteral("}`"), QStringLiteral(") . \""));
    return QStringLiteral("`${calcWireWidth(%1)}`").arg(u'"' + quoted + u'"');
}

QString shiftRepeatIndices(const QString &text, quint32 shift)
{
    static const QRegularExpression bareIndex(QStringLiteral("\\$idx(?!\\{)"));
    static const QRegularExpression instance(QStringLiteral("\\$inst"));
    static const QRegularExpression numbered(QStringLiteral("\\$idx\\{([0-9]+)\\}"));
    QString shifted = text;
    // Both short forms get numbers before the numbers are collected, so they shift too: with shift
    // 2, "$idx $idx{3} $inst" ends as "$idx{2} $idx{5} $idx{3}".
    shifted.replace(bareIndex, QStringLiteral("$idx{0}"));
    shifted.replace(instance, QStringLiteral("$idx{1}"));
    // Every number up to the largest would be tried in turn; only those in
    // the text can change anything, so only they are, largest first so that
    // a shifted index is never shifted again. A number beyond 32 bits counts
    // as 0.
    std::set<qint64, std::greater<>> present;
    for (const QRegularExpressionMatch &match : numbered.globalMatch(shifted)) {
        bool fits = false;
        const qint32 number = match.captured(1).toInt(&fits, 10);
        present.insert(fits ? number : 0);
    }
    for (const qint64 number : present) {
        // With 0 and 1 present and shift 1, 1 becomes 2 before 0 becomes 1; the reverse order
        // would turn both into 2. The sum is 64-bit, so a number near the 32-bit maximum does not
        // overflow.
        shifted.replace(QStringLiteral("$idx{%1}").arg(number), QStringLiteral("$idx{%1}").arg(number + qint64(shift)));
    }
    return shifted;
}

QString expandAncestorPlaceholders(const QString &text, const QStringList &names, const QStringList &paths)
{
    QString expanded = text;
    const qsizetype levels = std::min(names.size(), paths.size());
    for (qsizetype i = 0; i < levels; ++i) {
        // Counts back from the end: with three names the last has distance 1 and the first 3. If
        // paths is shorter, the last names are left out while distances still follow names.
        const qsizetype distance = names.size() - i;
        // The ancestor's own indices shift by its distance, so an $idx in a name at distance 2
        // arrives as $idx{2} and stays apart from the $idx of the text it lands in. Placeholders
        // with no matching level remain as they are.
        expanded.replace(QStringLiteral("$display_name{%1}").arg(distance),
                         shiftRepeatIndices(names[i], quint32(distance)));
        expanded.replace(QStringLiteral("$display_path{%1}").arg(distance),
                         shiftRepeatIndices(paths[i], quint32(distance)));
    }
    return expanded;
}

} // namespace norda::config_toolkit::devicedb::viewstudio
