#pragma once

#include "design/designchanges.h"
#include "design/diagramdata.h"
#include "design/locationrecord.h"
#include "design/memoryregion.h"
#include "design/routedata.h"
#include "foundation/records/notice.h"
#include "foundation/records/devicerecord.h"
#include "foundation/records/paramview.h"
#include "foundation/records/personality.h"
#include "foundation/records/personalitytemplate.h"
#include "foundation/records/selectableitem.h"
#include "foundation/resultorerror.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QMimeData;

namespace norda::config_hw::rpcapi {
class ConfiguratorServerThriftIf;
class DiagramShapesAndText;
class Response;
}

namespace norda::config_toolkit {

namespace devicedb {
class ZvDcCatalog;
}
class ZvDesignFileManager;
class ZvDesignFileUndoCommand;
class ZvDesignFileUserPrompts;
class ZvLocation;
class ZvRouteUpdate;
class ZvFixitChange;
struct ZvClipboardPersonality;

// Why a location is locked: the protocol's lock kinds (UNKNOWN 0, ENABLED 1,
// DISABLED 2, CONTENTS 4) to their reasons.
using ZvLockReasons = std::map<int, QStringList>;

// The per-device view of the open design, as its users see it.
class ILvxDesignFileDeviceModifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ILvxDesignFileDeviceModifier() override;

    virtual const ZvDeviceRecord &device() const = 0;
    virtual ZvResultOrError<QList<ZvMemoryRegion>> getMemoryRegions() = 0;
    virtual ZvStatus changeMemoryRegions(std::unique_ptr<ZvLocation> location, QList<ZvMemoryRegion> regions) = 0;
    virtual ZvLocationRecord getMemoryLocation() = 0;
    virtual ZvStatus resetParameters(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                     const QString &displayName) = 0;
    // Shows a failure.
    virtual bool changeRoute(std::unique_ptr<ZvLocation> location, const ZvRouteUpdate &update) = 0;
    virtual bool changeRoute(std::unique_ptr<ZvLocation> location, const ZvRouteUpdate &update, bool showErrors) = 0;
    virtual ZvStatus pastePersonality(std::unique_ptr<ZvLocation> location, const QString &text,
                                      const QString &locationId, const QString &displayName,
                                      const QMimeData *data) = 0;
    // Chooses the template: the only one offered, or the user's choice.
    virtual ZvStatus enableLocation(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                    const QString &displayName) = 0;
    virtual ZvStatus enableLocation(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                    const QString &displayName, const QString &templateId) = 0;
    virtual ZvStatus disableLocation(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                     const QString &displayName) = 0;
    virtual ZvStatus changeAliases(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                   const QString &displayName, QStringList aliases) = 0;
    // Another template at the location, keeping its instance.
    virtual ZvStatus changePersonality(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                       const QString &displayName, const QString &templateId) = 0;
    virtual ZvStatus changeParameter(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                     const QString &locationDisplay, const QString &paramId,
                                     const QString &paramDisplay, const QString &value) = 0;
    virtual ZvStatus changeParameters(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                      const QString &displayName, std::map<std::string, std::string> parameters) = 0;
    virtual QString parentLocationId(const QString &locationId) = 0;
    virtual QString rootLocationId(const QString &locationId) = 0;
    virtual bool hasInstantiatedPersonality(const QString &locationId) = 0;
    virtual bool hasPersonalityTemplates(const QString &locationId) = 0;
    // Whether the location offers the template the data were copied from.
    virtual bool canPaste(const QMimeData *data, const QString &locationId) = 0;
    // The location's personality as clipboard data; the caller owns it.
    virtual QMimeData *createMimeData(const QString &locationId) = 0;
    virtual std::vector<ZvLocationRecord> getAvailableLocations() = 0;
    virtual ZvResultOrError<ZvLocationRecord> getLocation(const QString &locationId) = 0;
    virtual ZvRouteData getRouteData() = 0;
    virtual QString getCodePreview(const QString &locationId) = 0;
    virtual std::vector<LvxParamView> getParameters(const QString &locationId) = 0;
    virtual QStringList getAliases(const QString &locationId) = 0;
    virtual QString getDefaultName(const QString &locationId) = 0;
    virtual ZvLockReasons getLockReason(const QString &locationId) = 0;
    virtual QString getPersonalityTemplateId(const QString &locationId) = 0;
    virtual QString getPersonalityTemplateFile(const QString &locationId) = 0;
    virtual std::vector<ZvPersonalityTemplate> getPersonalityTemplates(const QString &locationId) = 0;
    virtual QList<ZvSelectableItem> getPersonalityTemplateItems(const QString &locationId) = 0;
    virtual ZvResultOrError<ZvPersonality> getInstantiatedPersonality(const QString &locationId) = 0;
    virtual QString getParameterValue(const QString &locationId, const QString &paramId) = 0;
    virtual QString getExposedMember(const QString &locationId, const QString &name) = 0;
    // Appends the locations, nested ones after all of the level above, that
    // offer a template of one of the families (compared in upper case).
    virtual void findLocations(const QStringList &families, std::vector<ZvLocationRecord> &out) = 0;
    // With checkLocks, locations locked for contents or enabling are left
    // out, and the user is told why when only such ones were found.
    virtual void findLocations(const QStringList &families, std::vector<ZvLocationRecord> &out, bool checkLocks) = 0;
    virtual void findLocations(const QString &family, std::vector<ZvLocationRecord> &out) = 0;
    virtual void findLocations(const QString &family, std::vector<ZvLocationRecord> &out, bool checkLocks) = 0;
    // The design's own notices, then this device's own.
    virtual ZvNotices getDeviceNotices(const ZvNotices &notices) = 0;
    virtual ZvNotices getDeviceNotices() = 0;
    // The notices of the locations findLocations finds, in its order.
    virtual ZvNotices getLocationNotices(const ZvNotices &notices, const QStringList &families) = 0;
    virtual ZvNotices getLocationNotices(const ZvNotices &notices, const QString &family) = 0;
    virtual ZvNotices getLocationNotices(const QString &family) = 0;
    // Kept for the interface's users; always empty.
    virtual QStringList reservedListQuery(bool first, bool second, const QString &argument) = 0;
    // Null when nothing could be read.
    virtual std::shared_ptr<ZvDiagramShapeData> getDiagramShapeData(const QString &resourceId,
                                                                    const QString &diagramType,
                                                                    bool requiresRoutingData) = 0;
    virtual ZvDiagramJson getDiagramJSON(const QString &resourceId, const QString &diagramType,
                                         bool requiresRoutingData) = 0;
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
    ZvLockReasons lockReasons;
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
    ZvResultOrError<QList<ZvMemoryRegion>> getMemoryRegions() override;
    ZvStatus changeMemoryRegions(std::unique_ptr<ZvLocation> location, QList<ZvMemoryRegion> regions) override;
    ZvLocationRecord getMemoryLocation() override;
    ZvStatus resetParameters(std::unique_ptr<ZvLocation> location, const QString &locationId,
                             const QString &displayName) override;
    bool changeRoute(std::unique_ptr<ZvLocation> location, const ZvRouteUpdate &update) override;
    bool changeRoute(std::unique_ptr<ZvLocation> location, const ZvRouteUpdate &update, bool showErrors) override;
    ZvStatus pastePersonality(std::unique_ptr<ZvLocation> location, const QString &text, const QString &locationId,
                              const QString &displayName, const QMimeData *data) override;
    ZvStatus enableLocation(std::unique_ptr<ZvLocation> location, const QString &locationId,
                            const QString &displayName) override;
    ZvStatus enableLocation(std::unique_ptr<ZvLocation> location, const QString &locationId,
                            const QString &displayName, const QString &templateId) override;
    ZvStatus disableLocation(std::unique_ptr<ZvLocation> location, const QString &locationId,
                             const QString &displayName) override;
    ZvStatus changeAliases(std::unique_ptr<ZvLocation> location, const QString &locationId,
                           const QString &displayName, QStringList aliases) override;
    ZvStatus changePersonality(std::unique_ptr<ZvLocation> location, const QString &locationId,
                               const QString &displayName, const QString &templateId) override;
    ZvStatus changeParameter(std::unique_ptr<ZvLocation> location, const QString &locationId,
                             const QString &locationDisplay, const QString &paramId, const QString &paramDisplay,
                             const QString &value) override;
    ZvStatus changeParameters(std::unique_ptr<ZvLocation> location, const QString &locationId,
                              const QString &displayName, std::map<std::string, std::string> parameters) override;
    QString parentLocationId(const QString &locationId) override;
    QString rootLocationId(const QString &locationId) override;
    bool hasInstantiatedPersonality(const QString &locationId) override;
    bool hasPersonalityTemplates(const QString &locationId) override;
    bool canPaste(const QMimeData *data, const QString &locationId) override;
    QMimeData *createMimeData(const QString &locationId) override;
    std::vector<ZvLocationRecord> getAvailableLocations() override;
    ZvResultOrError<ZvLocationRecord> getLocation(const QString &locationId) override;
    ZvRouteData getRouteData() override;
    QString getCodePreview(const QString &locationId) override;
    std::vector<LvxParamView> getParameters(const QString &locationId) override;
    QStringList getAliases(const QString &locationId) override;
    QString getDefaultName(const QString &locationId) override;
    ZvLockReasons getLockReason(const QString &locationId) override;
    QString getPersonalityTemplateId(const QString &locationId) override;
    QString getPersonalityTemplateFile(const QString &locationId) override;
    std::vector<ZvPersonalityTemplate> getPersonalityTemplates(const QString &locationId) override;
    QList<ZvSelectableItem> getPersonalityTemplateItems(const QString &locationId) override;
    ZvResultOrError<ZvPersonality> getInstantiatedPersonality(const QString &locationId) override;
    QString getParameterValue(const QString &locationId, const QString &paramId) override;
    QString getExposedMember(const QString &locationId, const QString &name) override;
    void findLocations(const QStringList &families, std::vector<ZvLocationRecord> &out) override;
    void findLocations(const QStringList &families, std::vector<ZvLocationRecord> &out, bool checkLocks) override;
    void findLocations(const QString &family, std::vector<ZvLocationRecord> &out) override;
    void findLocations(const QString &family, std::vector<ZvLocationRecord> &out, bool checkLocks) override;
    ZvNotices getDeviceNotices(const ZvNotices &notices) override;
    ZvNotices getDeviceNotices() override;
    ZvNotices getLocationNotices(const ZvNotices &notices, const QStringList &families) override;
    ZvNotices getLocationNotices(const ZvNotices &notices, const QString &family) override;
    ZvNotices getLocationNotices(const QString &family) override;
    QStringList reservedListQuery(bool first, bool second, const QString &argument) override;
    std::shared_ptr<ZvDiagramShapeData> getDiagramShapeData(const QString &resourceId, const QString &diagramType,
                                                            bool requiresRoutingData) override;
    ZvDiagramJson getDiagramJSON(const QString &resourceId, const QString &diagramType,
                                 bool requiresRoutingData) override;
    devicedb::ZvDcCatalog *catalog() override;
    ZvDesignFileUserPrompts *prompts() override;

    // need: the personality (8), plus its parameters (16) when asked.
    ZvResultOrError<ZvPersonality> getInstantiatedPersonality(const QString &locationId, bool includeParameters);
    std::set<std::string> getEnabledLocationIds();
    // One item per family: the template of the naturally greatest version.
    QList<ZvSelectableItem> latestTemplateItems(const QString &locationId);
    std::vector<ZvPersonality> getInstantiatedPersonalities(const std::set<QString> &locationIds);
    // The found locations by id; of two with one id, the first.
    std::map<QString, ZvLocationRecord> locationsById(const QStringList &families);
    // Fills both diagram caches from one reply.
    void storeDiagramData(const ZvDiagramKey &key, const ::norda::config_hw::rpcapi::DiagramShapesAndText &reply);

    // The reasons of one lock kind, each once, separated by a blank line.
    static QString lockReasonText(const ZvLockReasons &reasons, int lockType);

    // Drops what the changed locations cached, then tells the listeners.
    virtual void notifyLocationsChanged(const std::set<QString> &ids);
    void emitDesignChanges(const ZvDesignChanges &changes);

    // Changes made at once, without undo or snapshot; each names what
    // changed, including locations the change enabled or disabled.
    ZvDesignChanges setAliases(const QString &locationId, const QString &displayName, const QStringList &aliases);
    ZvDesignChanges setParameter(const QString &locationId, const QString &locationDisplay, const QString &paramId,
                                 const QString &paramDisplay, const QString &value);
    // Only disabling (an empty template id) is implemented: any other id
    // throws std::runtime_error "not implemented".
    ZvDesignChanges updateInstantiatedPersonality(const QString &locationId, const QString &displayName,
                                                  const QString &templateId);
    ZvDesignChanges applyFixitDirect(const ZvFixitChange &fixit);
    ZvStatus updateRoute(const ZvRouteUpdate &update);
    void invalidateLocations(const std::set<QString> &ids);
    // The entry of the id, inserted empty when missing.
    ZvLocationCacheEntry &locationCacheEntry(const QString &locationId);
    bool hasCacheEntry(const QString &locationId) const { return m_locationCache.contains(locationId); }

signals:
    void paramValueChanged(const std::set<std::pair<QString, QString>> &paramIds);
    void pollServerNotifications();

private:
    bool designOpen() const;
    // Runs the command as the change protocol says, then has the manager
    // poll the server's messages.
    ZvStatus pushOrRun(std::unique_ptr<ZvDesignFileUndoCommand> command);
    ZvDesignChanges changeDirectly(const char *operation,
                                   const std::function<void(ZvDesignChanges &)> &record,
                                   const std::function<void(::norda::config_hw::rpcapi::ConfiguratorServerThriftIf &,
                                                            ::norda::config_hw::rpcapi::Response &)> &call,
                                   const QString &errorTitle, bool showWithoutClient);

    ZvDesignFileManager *m_manager;
    ZvDeviceRecord m_device;
    std::vector<ZvLocationRecord> m_availableLocations;
    QHash<QString, int> m_locationIndex;
    std::map<QString, ZvLocationCacheEntry> m_locationCache;
    std::map<ZvDiagramKey, std::shared_ptr<ZvDiagramShapeData>> m_diagramShapeCache;
    std::map<ZvDiagramKey, ZvDiagramJson> m_diagramJsonCache;
};

} // namespace norda::config_toolkit
