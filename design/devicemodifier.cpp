/*
 * Gives one device's view of the open design, passing server calls, the catalog and prompts
 * through the manager. What was read stays cached until invalidateLocations is told which
 * locations changed.
 */
#include "design/devicemodifier.h"

#include "design/designfilemanager.h"
#include "design/designfileuserprompts.h"
#include "design/servicecalls.h"

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

ILvxDesignFileDeviceModifier::~ILvxDesignFileDeviceModifier() = default;

ZvDesignFileDeviceModifier::ZvDesignFileDeviceModifier(ZvDesignFileManager *manager, const ZvDeviceRecord &device,
                                                       QObject *parent)
    : ILvxDesignFileDeviceModifier(parent)
    , m_manager(manager)
    , m_device(device)
{}

ZvDesignFileDeviceModifier::~ZvDesignFileDeviceModifier() = default;

ZvLocationRecord ZvDesignFileDeviceModifier::getMemoryLocation()
{
    if (!m_manager->isConnected())
        return {};
    // TApplicationException derives from TException, so it must be caught first: it only shows an
    // error, while other Thrift exceptions take the manager's fatal path. Both end in an empty
    // record.
    try {
        rpc::LocationInfo location;
        const std::string deviceId = m_device.deviceId.toStdString();
        m_manager->callServer(
            [&](rpc::ConfiguratorServerThriftIf &server) { server.getMemoryLocation(location, deviceId); });
        return ZvLocationRecord::fromRpc(location);
    } catch (const apache::thrift::TApplicationException &exception) {
        m_manager->prompts()->showError(QString::fromUtf8(exception.what()));
    } catch (const apache::thrift::TException &exception) {
        m_manager->onFatalServerException(exception);
    }
    return {};
}

devicedb::ZvDcCatalog *ZvDesignFileDeviceModifier::catalog()
{
    return m_manager->catalog();
}

ZvDesignFileUserPrompts *ZvDesignFileDeviceModifier::prompts()
{
    return m_manager->prompts();
}

void ZvDesignFileDeviceModifier::notifyLocationsChanged(const std::set<QString> &ids)
{
    // Must precede the signal, or listeners reading again would get stale data.
    invalidateLocations(ids);
    emit locationChanged(ids);
}

void ZvDesignFileDeviceModifier::invalidateLocations(const std::set<QString> &ids)
{
    m_availableLocations.clear();
    m_locationIndex.clear();
    for (const QString &id : ids)
        m_locationCache.erase(id);
    // Entries of unchanged locations survive but lose their parameters flag: flags 24 (8 + 16)
    // become 8, so the personality still counts as cached.
    for (auto &[id, entry] : m_locationCache)
        entry.flags &= ~ZvLocationCacheEntry::PersonalityWithParametersCached;
    m_diagramShapeCache.clear();
    m_diagramJsonCache.clear();
}

ZvLocationCacheEntry &ZvDesignFileDeviceModifier::locationCacheEntry(const QString &locationId)
{
    // The reference stays valid until this id is invalidated, as map insertions do not move
    // entries.
    return m_locationCache[locationId];
}

} // namespace norda::config_toolkit
