#pragma once

#include "devicedb/catalog/dcdevice.h"
#include "devicedb/views/virtualresources.h"

#include <QString>

#include <map>
#include <memory>

namespace norda::config_toolkit::devicedb {

// A copy of a catalog device that applies virtual resource definition
// groups to its IP blocks, IP connectivity and profiles. It takes over what
// its source had computed of 40 caches (a taken-over result that points into
// the source's own copies needs the source alive) and computes the rest
// itself from the same views.
class ZvDcDeviceWithVirtualData : public ZvDcDevice
{
public:
    ZvDcDeviceWithVirtualData(QString name, const QDir &dir, viewstudio::ZvStudioView *studioView,
                              viewhobto::ZvHobtoView *hobtoView, const viewmodule::ZvModuleComponent *component,
                              const TakenCaches &caches, viewstudio::ZvResourceDefinitionGroups groups);
    ~ZvDcDeviceWithVirtualData() override;

    const viewstudio::ZvResourceDefinitionGroups &virtualResourceGroups() const { return m_virtualGroups; }
};

// The definitions are shared with the source's groups, not cloned.
std::unique_ptr<ZvDcDeviceWithVirtualData> makeDeviceWithVirtualData(const ZvDcDevice &source,
                                                                     viewstudio::ZvResourceDefinitionGroups groups);

// Copies with virtual data by device name, each made once.
class ZvVirtualDataDevices
{
public:
    ZvVirtualDataDevices();
    ZvVirtualDataDevices(const ZvVirtualDataDevices &) = delete;
    ZvVirtualDataDevices &operator=(const ZvVirtualDataDevices &) = delete;
    ~ZvVirtualDataDevices();

    // The cached copy of the device, made without groups on the first call.
    ZvDcDeviceWithVirtualData *deviceFor(const ZvDcDevice &device);

private:
    std::map<QString, std::unique_ptr<ZvDcDeviceWithVirtualData>> m_devices;
};

} // namespace norda::config_toolkit::devicedb
