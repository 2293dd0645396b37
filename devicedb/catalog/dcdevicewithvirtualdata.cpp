/*
 * Builds device copies that carry virtual resource groups and keeps one such copy per device name.
 * A copy is made from the source's views, component and already computed caches, then given its
 * groups, which the base class getters consult when they compute IP blocks and connectivity. The
 * groups have to be in place before those getters first run, because their results are cached.
 */
#include "devicedb/catalog/dcdevicewithvirtualdata.h"
#include "devicedb/catalog/dcdevicecaches.h"

#include <utility>

namespace norda::config_toolkit::devicedb {

ZvDcDeviceWithVirtualData::ZvDcDeviceWithVirtualData(QString name, const QDir &dir,
                                                     viewstudio::ZvStudioView *studioView,
                                                     viewhobto::ZvHobtoView *hobtoView,
                                                     const viewmodule::ZvModuleComponent *component,
                                                     const TakenCaches &caches,
                                                     viewstudio::ZvResourceDefinitionGroups groups)
    : ZvDcDevice(std::move(name), dir, studioView, hobtoView, component, caches)
{
    // The groups are a member of the base class, so they cannot be set in the initializer list.
    m_virtualGroups = std::move(groups);
}

ZvDcDeviceWithVirtualData::~ZvDcDeviceWithVirtualData() = default;

std::unique_ptr<ZvDcDeviceWithVirtualData> makeDeviceWithVirtualData(const ZvDcDevice &source,
                                                                     viewstudio::ZvResourceDefinitionGroups groups)
{
    return std::make_unique<ZvDcDeviceWithVirtualData>(source.name(), source.dir(), source.studioView(),
                                                       source.hobtoView(), source.moduleComponent(),
                                                       source.takenCaches(), std::move(groups));
}

std::unique_ptr<ZvDcDeviceWithVirtualData> ZvDcDevice::makeWithVirtualData(viewstudio::ZvResourceDefinitionGroups groups) const
{
    return makeDeviceWithVirtualData(*this, std::move(groups));
}

ZvVirtualDataDevices::ZvVirtualDataDevices() = default;
ZvVirtualDataDevices::~ZvVirtualDataDevices() = default;

ZvDcDeviceWithVirtualData *ZvVirtualDataDevices::deviceFor(const ZvDcDevice &device)
{
    std::unique_ptr<ZvDcDeviceWithVirtualData> &copy = m_devices[device.name()];
    // The reference points at the map's own slot, which the lookup creates as null for a new name,
    // so the assignment stores the copy. Devices are told apart by name alone: a second device
    // with the same name gets the first one's copy.
    if (!copy)
        copy = device.makeWithVirtualData({});
    return copy.get();
}

} // namespace norda::config_toolkit::devicedb
