/*
 * Lets the driver, the undo commands and the shell read and change a design's devices through one
 * object, with the device id as the key to each operation. The manager looks the id up among its
 * device modifiers and passes the call on, so callers keep ids and not modifier pointers, which
 * are deleted whenever a design is opened or closed. Between designs there are no modifiers, and a
 * device operation then meets the same case as an unknown id. Changes travel the other way as
 * well: a modifier reports changed locations, and the manager sends them on as locationChanged
 * with the device id added.
 */
#pragma once

#include "design/devicemodifier.h"
#include "design/filemanager.h"
#include "design/locationrecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace norda::config_toolkit {

namespace devicedb {
class ZvDcCatalog;
}
class ZvDesignFileUserPrompts;
// The incomplete type is enough to declare the functions below, but a source that calls them with
// a unique_ptr<ZvLocation> needs the full definition, because destroying the pointer deletes the
// object.
class ZvLocation;
class ZvRouteUpdate;

// How the driver, the device modifiers, the undo commands and the shell use
// the design-file manager.
class ILvxDesignFileManager : public ZvFileManager
{
    Q_OBJECT

public:
    using ZvFileManager::ZvFileManager;
    // Declared without a body, so one source file must define it. As an override of a virtual
    // destructor it also runs when the manager is deleted through a ZvFileManager pointer.
    ~ILvxDesignFileManager() override;

    // The device's operations by device id, forwarded to its modifier. An
    // id that names no device of the design gives the empty result (a
    // status or result fails with "Device id not found: %1."); the memory
    // operations say so in their own words, the memory location is empty.
    virtual ZvResultOrError<QList<ZvMemoryRegion>> getMemoryRegions(const QString &deviceId) = 0;
    // The location is taken by value, here and in the other changing operations: the caller moves
    // it in and is left with a null pointer, even if the call fails. A retry needs a new location
    // object.
    virtual ZvStatus setMemoryRegions(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                      QList<ZvMemoryRegion> regions) = 0;
    // A record with an empty id means there is no memory location. The manager tests this itself
    // when a design opens, to skip such devices.
    virtual ZvLocationRecord getMemoryLocation(const QString &deviceId) = 0;
    virtual QString devicePartNumber(const QString &deviceId) = 0;
    virtual ZvStatus resetParameters(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                     const QString &locationId, const QString &displayName) = 0;
    // The bool answer is false for an unknown device too, so it cannot tell that case from a route
    // that was not updated; the operations that return a status carry a message instead.
    virtual bool updateRoute(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                             const ZvRouteUpdate &update) = 0;
    virtual bool updateRoute(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                             const ZvRouteUpdate &update, bool showErrors) = 0;
    virtual ZvStatus updateLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location, const QString &text,
                                    const QString &locationId, const QString &displayName, const QMimeData *data) = 0;
    virtual ZvStatus enableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                    const QString &locationId, const QString &displayName) = 0;
    virtual ZvStatus enableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                    const QString &locationId, const QString &displayName,
                                    const QString &templateId) = 0;
    virtual ZvStatus disableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                     const QString &locationId, const QString &displayName) = 0;
    virtual ZvStatus setAliases(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                const QString &locationId, const QString &displayName, QStringList aliases) = 0;
    virtual ZvStatus setPersonalityTemplate(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                            const QString &locationId, const QString &displayName,
                                            const QString &templateId) = 0;
    virtual ZvStatus setParameter(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                  const QString &locationId, const QString &locationDisplay, const QString &paramId,
                                  const QString &paramDisplay, const QString &value) = 0;
    // Keys and values are std::string here, unlike the QString of setParameter, so callers convert
    // first. The map holds one value per key and is visited in key order, not in the order of
    // insertion.
    virtual ZvStatus setParameters(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                   const QString &locationId, const QString &displayName, std::map<std::string,
                                   std::string> parameters) = 0;
    virtual QString parentLocationId(const QString &deviceId, const QString &locationId) = 0;
    virtual QString rootLocationId(const QString &deviceId, const QString &locationId) = 0;
    // False covers both a disabled location and an unknown device, so it is no proof that the
    // location exists.
    virtual bool isLocationEnabled(const QString &deviceId, const QString &locationId) = 0;
    virtual bool hasPersonalityTemplates(const QString &deviceId, const QString &locationId) = 0;
    virtual bool canPaste(const QString &deviceId, const QMimeData *data, const QString &locationId) = 0;
    // The pointer is null for an unknown device; check it before handing it to a clipboard or a
    // drag.
    virtual QMimeData *createMimeData(const QString &deviceId, const QString &locationId) = 0;
    virtual std::vector<ZvLocationRecord> getAvailableLocations(const QString &deviceId) = 0;
    // Unlike getAvailableLocations, whose empty vector gives no reason, a failure here carries a
    // message that can be shown.
    virtual ZvResultOrError<ZvLocationRecord> getLocation(const QString &deviceId, const QString &locationId) = 0;
    virtual QStringList getEnabledLocationsWithBehavior(const QString &deviceId, const QString &behaviorType) = 0;
    virtual ZvRouteData getRouteData(const QString &deviceId) = 0;
    virtual QString getCodePreview(const QString &deviceId, const QString &locationId) = 0;
    virtual std::vector<LvxParamView> getParameters(const QString &deviceId, const QString &locationId) = 0;
    virtual QStringList getAliases(const QString &deviceId, const QString &locationId) = 0;
    virtual QString getDefaultName(const QString &deviceId, const QString &locationId) = 0;
    virtual ZvLockReasons getLockReason(const QString &deviceId, const QString &locationId) = 0;
    virtual QString personalityTemplateId(const QString &deviceId, const QString &locationId) = 0;
    virtual QString personalityTemplateDisplayName(const QString &deviceId, const QString &locationId) = 0;
    virtual std::vector<ZvPersonalityTemplate> getPersonalityTemplates(const QString &deviceId,
        const QString &locationId) = 0;
    virtual QList<ZvSelectableItem> personalityTemplateItems(const QString &deviceId, const QString &locationId) = 0;
    virtual ZvResultOrError<ZvPersonality> getInstantiatedPersonality(const QString &deviceId,
                                                                      const QString &locationId) = 0;
    virtual QString parameterValue(const QString &deviceId, const QString &locationId, const QString &paramId) = 0;
    virtual QString parameterDisplayValue(const QString &deviceId, const QString &locationId, const QString &name) = 0;
    virtual QString getParameterChoiceDisplayName(const QString &deviceId, const QString &locationId,
                                                  const QString &paramId, const QString &choiceId) = 0;
    // The answer arrives in out and nothing is returned, so an unknown device cannot be noticed
    // from the call. Pass an empty vector if earlier entries must not be taken for results.
    virtual void locationsWithBehaviors(const QString &deviceId, const QStringList &behaviorTypes,
                                        std::vector<ZvLocationRecord> &out) = 0;
    virtual void locationsWithBehaviors(const QString &deviceId, const QStringList &behaviorTypes,
                                        std::vector<ZvLocationRecord> &out, bool checkLocks) = 0;
    virtual void locationsWithBehavior(const QString &deviceId, const QString &behaviorType,
                                       std::vector<ZvLocationRecord> &out) = 0;
    virtual void locationsWithBehavior(const QString &deviceId, const QString &behaviorType,
                                       std::vector<ZvLocationRecord> &out, bool checkLocks) = 0;
    // For an unknown device the answer is empty; the notices passed in are not handed back.
    virtual ZvNotices deviceNotices(const QString &deviceId, const ZvNotices &notices) = 0;
    virtual ZvNotices deviceNotices(const QString &deviceId) = 0;
    virtual ZvNotices behaviorNotices(const QString &deviceId, const ZvNotices &notices,
                                      const QStringList &behaviorTypes) = 0;
    virtual ZvNotices behaviorNotices(const QString &deviceId, const ZvNotices &notices,
                                      const QString &behaviorType) = 0;
    virtual ZvNotices behaviorNotices(const QString &deviceId, const QString &behaviorType) = 0;
    virtual QStringList reservedListQuery(const QString &deviceId, bool first, bool second,
                                          const QString &argument) = 0;
    // The shared pointer is null for an unknown device and must be tested before use.
    virtual std::shared_ptr<ZvDiagramShapeData> getDiagramShapeData(const QString &deviceId, const QString &resourceId,
                                                                    const QString &diagramType,
                                                                    bool requiresRoutingData) = 0;
    virtual ZvDiagramJson getDiagramJSON(const QString &deviceId, const QString &resourceId,
                                         const QString &diagramType, bool requiresRoutingData) = 0;
    // The open design's catalog; null while no design is open.
    virtual devicedb::ZvDcCatalog *catalog() = 0;
    virtual ZvDesignFileUserPrompts *prompts() = 0;

signals:
    // The modifier's own signal has only the location ids, which do not say which device they
    // belong to. Receivers compare deviceId first; the set holds each changed id once.
    void locationChanged(const QString &deviceId, const std::set<QString> &ids);
};

} // namespace norda::config_toolkit
