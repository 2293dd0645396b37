#pragma once

#include "design/locationrecord.h"
#include "foundation/records/devicerecord.h"
#include "foundation/records/personality.h"
#include "foundation/records/personalitytemplate.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace norda::config_toolkit {

namespace devicedb {
class ZvDcCatalog;
}
class ZvDesignFileManager;
class ZvDesignFileUserPrompts;

// The per-device view of the open design, as its users see it.
class ILvxDesignFileDeviceModifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ILvxDesignFileDeviceModifier() override;

    virtual const ZvDeviceRecord &device() const = 0;
    virtual ZvLocationRecord getMemoryLocation() = 0;
    virtual devicedb::ZvDcCatalog *catalog() = 0;
    virtual ZvDesignFileUserPrompts *prompts() = 0;

signals:
    void locationChanged(const std::set<QString> &ids);
    void paramValueChanged(const std::set<std::pair<QString, QString>> &paramIds);
};

// What the modifier has read of one location; flags say which members hold
// data.
struct ZvLocationCacheEntry
{
    enum Flag : std::int32_t {
        AliasesCached = 1,
        LockReasonsCached = 2,
        TemplatesCached = 4,
        PersonalityCached = 8,
        PersonalityWithParametersCached = 16,
    };
    std::int32_t flags = 0;
    QStringList aliases;
    std::map<QString, QStringList> lockReasons;
    std::vector<ZvPersonalityTemplate> templates;
    std::unique_ptr<ZvPersonality> personality;
    std::string errorMessage;
};

// One device of the open design: reads and changes it through the manager's
// service client and caches what it read until told which locations
// changed. The manager owns it.
class ZvDesignFileDeviceModifier : public ILvxDesignFileDeviceModifier
{
    Q_OBJECT

public:
    ZvDesignFileDeviceModifier(ZvDesignFileManager *manager, const ZvDeviceRecord &device, QObject *parent = nullptr);
    ~ZvDesignFileDeviceModifier() override;

    const ZvDeviceRecord &device() const override { return m_device; }
    ZvLocationRecord getMemoryLocation() override;
    devicedb::ZvDcCatalog *catalog() override;
    ZvDesignFileUserPrompts *prompts() override;

    // Drops what the changed locations cached, then tells the listeners.
    virtual void notifyLocationsChanged(const std::set<QString> &ids);
    void invalidateLocations(const std::set<QString> &ids);
    // The entry of the id, inserted empty when missing.
    ZvLocationCacheEntry &locationCacheEntry(const QString &locationId);
    bool hasCacheEntry(const QString &locationId) const { return m_locationCache.contains(locationId); }

signals:
    void paramValueChanged(const std::set<std::pair<QString, QString>> &paramIds);
    void pollServerNotifications();

private:
    ZvDesignFileManager *m_manager;
    ZvDeviceRecord m_device;
    std::vector<ZvLocationRecord> m_availableLocations;
    QHash<QString, int> m_locationIndex;
    std::map<QString, ZvLocationCacheEntry> m_locationCache;
};

} // namespace norda::config_toolkit
