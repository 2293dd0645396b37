/*
 * Holds descriptions of how IP blocks are wired, and looks them up by SAS name and then by exact
 * SAS version. The constructors take texts and containers by value and move them into the members,
 * so a caller that passes temporaries hands its data over without copying the elements. The map
 * takes its keys from the description itself, so the name and version must be final before an
 * insert; changing them later would leave the entry under its old key. Ownership is shared between
 * the map and whoever holds a found pointer.
 */
#include "devicedb/views/ipconnectivity.h"

#include <utility>

namespace norda::config_toolkit::devicedb::viewstudio {

ZvIpConnectivityInclude::ZvIpConnectivityInclude(QString refName, qint32 refVer, bool subBlock, QString count,
                                                 QHash<QString, ZvIpConnectivityConnection> connections,
                                                 std::vector<ZvIpConnectivityVariable> variables)
    : refName(std::move(refName))
    , refVer(refVer)
    , subBlock(subBlock)
    , count(std::move(count))
    , connections(std::move(connections))
    , variables(std::move(variables))
{}

ZvIpConnectivity::ZvIpConnectivity(QString type, QString displayName, QString displayPath, QString sasName,
                                   qint32 sasVersion, std::vector<ZvIpConnectivityRegister> registers,
                                   std::vector<ZvIpConnectivityPort> ports, std::vector<ZvIpConnectivityWire> wires,
                                   std::vector<ZvIpConnectivityMux> muxes,
                                   std::vector<ZvIpConnectivitySwitch> switches,
                                   std::vector<ZvIpConnectivityBlock> blocks,
                                   std::vector<ZvIpConnectivityInclude> includes, QString requiredState,
                                   std::vector<ZvIpConnectivityVariable> variables, QStringList dependentBlocks,
                                   qint32 mode)
    : type(std::move(type))
    , displayName(std::move(displayName))
    , displayPath(std::move(displayPath))
    , sasName(std::move(sasName))
    , sasVersion(sasVersion)
    , registers(std::move(registers))
    , ports(std::move(ports))
    , wires(std::move(wires))
    , muxes(std::move(muxes))
    , switches(std::move(switches))
    , blocks(std::move(blocks))
    , includes(std::move(includes))
    , requiredState(std::move(requiredState))
    , variables(std::move(variables))
    , dependentBlocks(std::move(dependentBlocks))
    , mode(mode)
{}

std::shared_ptr<ZvIpConnectivity> ZvIpConnectivityMap::find(const QString &name, qint32 version) const
{
    const auto versions = m_descriptions.constFind(name);
    if (versions == m_descriptions.cend())
        return nullptr;
    // An unheld version yields a default-constructed, null pointer, the same answer as an unknown
    // name.
    return versions->value(version);
}

bool ZvIpConnectivityMap::insertIfAbsent(std::shared_ptr<ZvIpConnectivity> description)
{
    // The description is dereferenced at once, so it must not be null. The subscript creates an
    // empty version table for a new name.
    Versions &versions = m_descriptions[description->sasName];
    if (versions.contains(description->sasVersion))
        return false;
    versions.insert(description->sasVersion, std::move(description));
    return true;
}

void ZvIpConnectivityMap::insertOrReplace(std::shared_ptr<ZvIpConnectivity> description)
{
    Versions &versions = m_descriptions[description->sasName];
    // Other versions of the name stay. A caller still holding the replaced description keeps it
    // alive through its own pointer.
    versions.insert(description->sasVersion, std::move(description));
}

} // namespace norda::config_toolkit::devicedb::viewstudio
