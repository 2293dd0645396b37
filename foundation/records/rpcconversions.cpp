/*
 * Converts routing and location values between Qt types and the Thrift records of the protocol.
 * Records coming in are copied field by field into Qt strings and lists, and outgoing ones are
 * built from them. A route update nests the route resources conversion, so both share one way of
 * filling the lists.
 */
#include "foundation/records/rpcconversions.h"

#include "foundation/records/devicerecord.h"
#include "foundation/records/stringlists.h"
#include "protocol/configurator_server_types.h"

#include <utility>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

// Inside the initializers the plain names mean the parameters, which hide the members of the same
// name.
ZvRouteResources::ZvRouteResources(QStringList switches, QStringList wires)
    : switches(std::move(switches))
    , wires(std::move(wires))
{}

ZvRouteUpdate::ZvRouteUpdate(QString id, ZvRouteResources resources)
    : m_id(std::move(id))
    , m_resources(std::move(resources))
{}

ZvDynamicSwitchGroup::ZvDynamicSwitchGroup(QString groupAlias, QList<ZvDynamicSwitch> switches)
    : groupAlias(std::move(groupAlias))
    , switches(std::move(switches))
{}

rpc::LocationInfo makeLocationInfo(const ZvDeviceRecord &device, const QString &locationId)
{
    // Plain assignment raises no Thrift presence flag, which keeps the optional fields marked as
    // absent.
    rpc::LocationInfo location;
    location.deviceId = device.deviceId.toStdString();
    location.id = locationId.toStdString();
    return location;
}

ZvRouteResources fromRpcRouteResources(const rpc::RouteResources &record)
{
    return ZvRouteResources(toQStringList(record.switches), toQStringList(record.wires));
}

rpc::RouteResources toRpcRouteResources(const ZvRouteResources &resources)
{
    rpc::RouteResources record;
    // The Thrift setters also raise the presence flag of an optional field; with plain assignment
    // such a field would be left out when the record is written.
    record.__set_switches(toStdStringVector(resources.switches));
    record.__set_wires(toStdStringVector(resources.wires));
    return record;
}

rpc::RouteUpdate toRpcRouteUpdate(const ZvRouteUpdate &update)
{
    rpc::RouteUpdate record;
    record.__set_id(update.id().toStdString());
    record.__set_locked(toRpcRouteResources(update.resources()));
    return record;
}

ZvDynamicSwitchGroup fromRpcDynamicSwitchGroup(const rpc::DynamicSwitchGroupInfo &record)
{
    QList<ZvDynamicSwitch> switches;
    switches.reserve(qsizetype(record.switches.size()));
    for (const rpc::DynamicSwitchInfo &entry : record.switches)
        switches.append({QString::fromStdString(entry.switchAlias), QString::fromStdString(entry.id)});
    return ZvDynamicSwitchGroup(QString::fromStdString(record.groupAlias), std::move(switches));
}

} // namespace norda::config_toolkit
