#pragma once

#include "foundation/records/protocolrecords.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norda::config_toolkit {

struct ZvDeviceRecord;

// The switches and wires a route uses.
struct ZvRouteResources
{
    ZvRouteResources() = default;
    ZvRouteResources(QStringList switches, QStringList wires);

    QStringList switches;
    QStringList wires;
};

// The resources to lock for one route.
class ZvRouteUpdate
{
public:
    ZvRouteUpdate(QString id, ZvRouteResources resources);

    QString id() const { return m_id; }
    ZvRouteResources resources() const { return m_resources; }

private:
    QString m_id;
    ZvRouteResources m_resources;
};

struct ZvDynamicSwitch
{
    QString switchAlias;
    QString id;
};

struct ZvDynamicSwitchGroup
{
    ZvDynamicSwitchGroup() = default;
    ZvDynamicSwitchGroup(QString groupAlias, QList<ZvDynamicSwitch> switches);

    QString groupAlias;
    QList<ZvDynamicSwitch> switches;
};

// A location of a design device by its id; every optional field absent.
::norda::config_hw::rpcapi::LocationInfo makeLocationInfo(const ZvDeviceRecord &device, const QString &locationId);

ZvRouteResources fromRpcRouteResources(const ::norda::config_hw::rpcapi::RouteResources &record);
::norda::config_hw::rpcapi::RouteResources toRpcRouteResources(const ZvRouteResources &resources);
// The resources are always sent as the locked ones, also when empty.
::norda::config_hw::rpcapi::RouteUpdate toRpcRouteUpdate(const ZvRouteUpdate &update);
ZvDynamicSwitchGroup fromRpcDynamicSwitchGroup(const ::norda::config_hw::rpcapi::DynamicSwitchGroupInfo &record);

} // namespace norda::config_toolkit
