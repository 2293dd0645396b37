// The manager's per-device reads, each answered by the device's modifier,
// and the look-ups of devices and locations across the design.
#include "design/designfilemanager.h"

#include "design/designfilemanagerinternal.h"
#include "design/designfileuserprompts.h"
#include "design/devicemodifier.h"
#include "design/modifierreads.h"
#include "foundation/chiplocation.h"
#include "foundation/records/location.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "toolkit/logcategories.h"

#include <QLoggingCategory>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

// Per-device operations ------------------------------------------------------

ZvDesignFileDeviceModifier *ZvDesignFileManager::findModifier(const QString &deviceId, const char *operation) const
{
    // The look-up gives a null pointer for an id that has no modifier and adds no entry, so asking
    // about an unknown device leaves the map as it was. Callers get that null back and must allow
    // for it. The operation text serves only to name the asking method in the warning.
    if (ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId))
        return modifier;
    // The shell asks with ids of its own; a wrong one must not end it.
    qCWarning(loggingCategoryLocal).noquote()
        << QStringLiteral("%1: Device id not found: %2.").arg(QString::fromLatin1(operation), deviceId);
    return nullptr;
}

// Looks the id up directly and not through findModifier, so a wrong id logs no warning here. The
// returned status carries the reason and the id instead.
ZvResultOrError<QList<ZvMemoryRegion>> ZvDesignFileManager::getMemoryRegions(const QString &deviceId)
{
    if (ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId))
        return modifier->getMemoryRegions();
    return failureStatus(tr("Unable to read memory regions. Device id not found: %1.").arg(deviceId));
}

// A wrong id gives a default-constructed record, again without a warning. The return type has no
// room for an error, so a caller that needs the reason must check the device id by other means.
ZvLocationRecord ZvDesignFileManager::getMemoryLocation(const QString &deviceId)
{
    ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId);
    return modifier ? modifier->getMemoryLocation() : ZvLocationRecord();
}

ZvResultOrError<ZvLocationRecord> ZvDesignFileManager::getLocation(const QString &deviceId, const QString &locationId)
{
    // Tested before findModifier so that an empty id gets its own message and is not logged as a
    // device that was not found. The text is looked up under the "QObject" translation context,
    // not this class's as tr() would do, so changing the call to tr() would miss translations
    // stored under that context.
    if (deviceId.isEmpty())
        return failureStatus(QCoreApplication::translate("QObject", "Location not found. Device id not provided."));
    // The not-found result is built before forwardToModifier is entered, whether or not the device
    // exists, because it is an ordinary argument. It is typed as ZvResultOrError so that it
    // matches what the method returns.
    return forwardToModifier(
        findModifier(deviceId, "getLocation"),
        [&](ZvDesignFileDeviceModifier &modifier) { return modifier.getLocation(locationId); },
        ZvResultOrError<ZvLocationRecord>(deviceNotFound(deviceId)));
}

QStringList ZvDesignFileManager::getAliases(const QString &deviceId, const QString &locationId)
{
    // An empty id counts as "no device chosen" and gives an empty list without the warning that
    // findModifier would log.
    if (deviceId.isEmpty())
        return {};
    return forwardToModifier(findModifier(deviceId, "getAliases"),
                             [&](ZvDesignFileDeviceModifier &modifier) { return modifier.getAliases(locationId); });
}

// Asks the connected server and not the device's modifier, so the id is never checked against
// m_deviceModifiers. An empty list can mean an empty id, no connection, a read that did not
// complete, or simply no matching location.
QStringList ZvDesignFileManager::getEnabledLocationsWithBehavior(const QString &deviceId, const QString &behaviorType)
{
    QStringList ids;
    if (deviceId.isEmpty() || !isConnected())
        return ids;
    // Thrift hands back containers and strings through the first argument of the call, so the
    // reply lives out here and the lambda fills it by reference.
    std::set<std::string> reply;
    const ReadEnd end =
        readThroughServer(*this, "getEnabledLocationsWithBehavior", [&](rpc::ConfiguratorServerThriftIf &server) {
            server.getEnabledLocationsWithBehavior(reply, deviceId.toStdString(), behaviorType.toStdString());
        });
    // The reply is used only after a completed read. After any other end, whatever it holds is
    // dropped and the caller gets an empty list, not part of an answer.
    if (!readCompleted(end))
        return ids;
    // The set is walked in the byte order of its strings, and the returned list keeps that order.
    // The ids "b2" and "b10" come out as "b10", "b2", so a caller that wants numeric order must
    // sort again.
    for (const std::string &id : reply)
        ids.append(QString::fromStdString(id));
    return ids;
}

// Another read answered by the server. The ids are not checked here, not even for being empty. No
// connection and an incomplete read both give an empty string, which looks the same as an empty
// name sent by the server.
QString ZvDesignFileManager::getParameterChoiceDisplayName(const QString &deviceId, const QString &locationId,
                                                           const QString &paramId, const QString &choiceId)
{
    if (!isConnected())
        return {};
    // Only the device id and the location id are filled in; the other fields keep the defaults
    // that the record's constructor gives them.
    rpc::LocationInfo location;
    location.deviceId = deviceId.toStdString();
    location.id = locationId.toStdString();
    std::string reply;
    const ReadEnd end =
        readThroughServer(*this, "getParameterChoiceDisplayName", [&](rpc::ConfiguratorServerThriftIf &server) {
            server.getParameterChoiceDisplayName(reply, location, paramId.toStdString(), choiceId.toStdString());
        });
    if (!readCompleted(end))
        return {};
    return QString::fromStdString(reply);
}

QString ZvDesignFileManager::devicePartNumber(const QString &deviceId)
{
    return forwardToModifier(findModifier(deviceId, "devicePartNumber"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 // The lambda names QString as its return type, so the part number
                                 // leaves as a value of its own and stays valid for the caller
                                 // even if the modifier is removed later.
                                 return modifier.device().partNumber;
                             });
}

QString ZvDesignFileManager::parentLocationId(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "parentLocationId"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.parentLocationId(locationId);
                             });
}

QString ZvDesignFileManager::rootLocationId(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "rootLocationId"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.rootLocationId(locationId);
                             });
}

bool ZvDesignFileManager::isLocationEnabled(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "isLocationEnabled"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 // A location counts as enabled when a personality is instantiated
                                 // on it. The answer comes from the modifier, whereas
                                 // getEnabledLocationsWithBehavior asks the server, so the two do
                                 // not share a source.
                                 return modifier.hasInstantiatedPersonality(locationId);
                             });
}

bool ZvDesignFileManager::hasPersonalityTemplates(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "hasPersonalityTemplates"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 return modifier.hasPersonalityTemplates(locationId);
                             });
}

// The data pointer is passed on exactly as it came, null included, so the decision about missing
// or foreign data lies with the modifier.
bool ZvDesignFileManager::canPaste(const QString &deviceId, const QMimeData *data, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "canPaste"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 return modifier.canPaste(data, locationId);
                             });
}

// Returns the modifier's raw pointer as it is. The manager neither stores nor deletes it, so
// nothing here ends the object's life.
QMimeData *ZvDesignFileManager::createMimeData(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "createMimeData"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QMimeData * {
                                 return modifier.createMimeData(locationId);
                             });
}

// These records are the starting points of a tree: findPersonalityLocation begins with the
// modifier's same list and reaches deeper locations through children(). A caller that wants nested
// locations has to descend in the same way.
std::vector<ZvLocationRecord> ZvDesignFileManager::getAvailableLocations(const QString &deviceId)
{
    return forwardToModifier(findModifier(deviceId, "getAvailableLocations"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> std::vector<ZvLocationRecord> {
                                 return modifier.getAvailableLocations();
                             });
}

ZvRouteData ZvDesignFileManager::getRouteData(const QString &deviceId)
{
    return forwardToModifier(findModifier(deviceId, "getRouteData"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvRouteData {
                                 return modifier.getRouteData();
                             });
}

QString ZvDesignFileManager::getCodePreview(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getCodePreview"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getCodePreview(locationId);
                             });
}

std::vector<LvxParamView> ZvDesignFileManager::getParameters(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getParameters"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> std::vector<LvxParamView> {
                                 return modifier.getParameters(locationId);
                             });
}

QString ZvDesignFileManager::getDefaultName(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getDefaultName"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getDefaultName(locationId);
                             });
}

ZvLockReasons ZvDesignFileManager::getLockReason(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getLockReason"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvLockReasons {
                                 return modifier.getLockReason(locationId);
                             });
}

QString ZvDesignFileManager::personalityTemplateId(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "personalityTemplateId"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getPersonalityTemplateId(locationId);
                             });
}

// The text shown for a template is what the modifier gives as the template's file, not its id;
// personalityTemplateId returns the id. Code that has to identify a template should use the id.
QString ZvDesignFileManager::personalityTemplateDisplayName(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "personalityTemplateDisplayName"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getPersonalityTemplateFile(locationId);
                             });
}

std::vector<ZvPersonalityTemplate> ZvDesignFileManager::getPersonalityTemplates(const QString &deviceId,
    const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getPersonalityTemplates"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> std::vector<ZvPersonalityTemplate> {
                                 return modifier.getPersonalityTemplates(locationId);
                             });
}

QList<ZvSelectableItem> ZvDesignFileManager::personalityTemplateItems(const QString &deviceId,
                                                                      const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "personalityTemplateItems"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QList<ZvSelectableItem> {
                                 return modifier.getPersonalityTemplateItems(locationId);
                             });
}

// Passes a typed not-found result along, so a wrong device id can reach the caller as an error
// with a message. findPersonalityLocation asks the modifier directly and treats an error there as
// "nothing on this location".
ZvResultOrError<ZvPersonality> ZvDesignFileManager::getInstantiatedPersonality(const QString &deviceId,
    const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getInstantiatedPersonality"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvResultOrError<ZvPersonality> {
                                 return modifier.getInstantiatedPersonality(locationId);
                             },
                             ZvResultOrError<ZvPersonality>(deviceNotFound(deviceId)));
}

QString ZvDesignFileManager::parameterValue(const QString &deviceId, const QString &locationId, const QString &paramId)
{
    return forwardToModifier(findModifier(deviceId, "parameterValue"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getParameterValue(locationId, paramId);
                             });
}

// Reads an exposed member of the location by its name, while parameterValue reads a parameter by
// its id. The last argument of one is therefore not interchangeable with that of the other,
// although both are plain strings.
QString ZvDesignFileManager::parameterDisplayValue(const QString &deviceId, const QString &locationId,
                                                   const QString &name)
{
    return forwardToModifier(findModifier(deviceId, "parameterDisplayValue"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getExposedMember(locationId, name);
                             });
}

// Results go into the caller's vector, which is not cleared here. Anything it held before is left
// for findLocations to treat, so pass an empty vector when the content must belong to this one
// query.
void ZvDesignFileManager::locationsWithBehaviors(const QString &deviceId, const QStringList &behaviorTypes,
                                                 std::vector<ZvLocationRecord> &out)
{
    forwardCallToModifier(findModifier(deviceId, "locationsWithBehaviors"),
                          [&](ZvDesignFileDeviceModifier &modifier) { modifier.findLocations(behaviorTypes, out); });
}

// The lock check is forwarded as given. The overload without it calls findLocations without the
// argument, which leaves that choice to the modifier; adding a default here instead would make the
// calls ambiguous.
void ZvDesignFileManager::locationsWithBehaviors(const QString &deviceId, const QStringList &behaviorTypes,
                                                 std::vector<ZvLocationRecord> &out, bool checkLocks)
{
    forwardCallToModifier(findModifier(deviceId, "locationsWithBehaviors"),
                          [&](ZvDesignFileDeviceModifier &modifier) {
                              modifier.findLocations(behaviorTypes, out, checkLocks);
                          });
}

// Takes a single behavior type and uses the modifier's single-type search, so no list has to be
// built for the common case of one type.
void ZvDesignFileManager::locationsWithBehavior(const QString &deviceId, const QString &behaviorType,
                                                std::vector<ZvLocationRecord> &out)
{
    forwardCallToModifier(findModifier(deviceId, "locationsWithBehavior"),
                          [&](ZvDesignFileDeviceModifier &modifier) { modifier.findLocations(behaviorType, out); });
}

void ZvDesignFileManager::locationsWithBehavior(const QString &deviceId, const QString &behaviorType,
                                                std::vector<ZvLocationRecord> &out, bool checkLocks)
{
    forwardCallToModifier(findModifier(deviceId, "locationsWithBehavior"),
                          [&](ZvDesignFileDeviceModifier &modifier) {
                              modifier.findLocations(behaviorType, out, checkLocks);
                          });
}

// Hands the caller's own notices to the modifier, while the overload below passes none. Use this
// one when the caller already holds the set that the answer should be drawn from.
ZvNotices ZvDesignFileManager::deviceNotices(const QString &deviceId, const ZvNotices &notices)
{
    return forwardToModifier(findModifier(deviceId, "deviceNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getDeviceNotices(notices);
                             });
}

ZvNotices ZvDesignFileManager::deviceNotices(const QString &deviceId)
{
    return forwardToModifier(findModifier(deviceId, "deviceNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getDeviceNotices();
                             });
}

// Narrows by several behavior types at once. The overloads that follow take one type, with or
// without the caller's notices, and each goes to the matching getLocationNotices call.
ZvNotices ZvDesignFileManager::behaviorNotices(const QString &deviceId, const ZvNotices &notices,
                                               const QStringList &behaviorTypes)
{
    return forwardToModifier(findModifier(deviceId, "behaviorNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getLocationNotices(notices, behaviorTypes);
                             });
}

ZvNotices ZvDesignFileManager::behaviorNotices(const QString &deviceId, const ZvNotices &notices,
                                               const QString &behaviorType)
{
    return forwardToModifier(findModifier(deviceId, "behaviorNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getLocationNotices(notices, behaviorType);
                             });
}

ZvNotices ZvDesignFileManager::behaviorNotices(const QString &deviceId, const QString &behaviorType)
{
    return forwardToModifier(findModifier(deviceId, "behaviorNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getLocationNotices(behaviorType);
                             });
}

// The two flags sit side by side and have the same type, so swapping them would still compile.
// Keep their order the same here and in the modifier's call.
QStringList ZvDesignFileManager::reservedListQuery(const QString &deviceId, bool first, bool second,
                                                   const QString &argument)
{
    return forwardToModifier(findModifier(deviceId, "reservedListQuery"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QStringList {
                                 return modifier.reservedListQuery(first, second, argument);
                             });
}

// Returns a shared pointer, so the shape data lives as long as any holder keeps it. The pointer
// can be null and should be tested before use. getDiagramJSON takes the same arguments and yields
// the JSON form.
std::shared_ptr<ZvDiagramShapeData> ZvDesignFileManager::getDiagramShapeData(const QString &deviceId,
    const QString &resourceId, const QString &diagramType, bool requiresRoutingData)
{
    return forwardToModifier(findModifier(deviceId, "getDiagramShapeData"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> std::shared_ptr<ZvDiagramShapeData> {
                                 return modifier.getDiagramShapeData(resourceId, diagramType, requiresRoutingData);
                             });
}

ZvDiagramJson ZvDesignFileManager::getDiagramJSON(const QString &deviceId, const QString &resourceId,
                                                  const QString &diagramType, bool requiresRoutingData)
{
    return forwardToModifier(findModifier(deviceId, "getDiagramJSON"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvDiagramJson {
                                 return modifier.getDiagramJSON(resourceId, diagramType, requiresRoutingData);
                             });
}

ZvResultOrError<QString> ZvDesignFileManager::promptForSpecificDeviceId(const QStringList &behaviorTypes)
{
    // An empty file name stands for "no design open". This is tested first so that the caller
    // hears about the missing file and not that no device supports the feature.
    if (m_fileName.isEmpty())
        return failureStatus(tr("promptForSpecificDeviceId: file not open"));
    ZvSelectedDevices candidates;
    // Collects the devices that have at least one location for at least one of the types. A
    // selected device without a modifier is skipped, with findModifier's warning, so one bad entry
    // does not stop the search. An empty type list finds no candidate and ends in the failure
    // below.
    for (const ZvSelectedDevice &device : selectedDevices()) {
        ZvDesignFileDeviceModifier *modifier = findModifier(device.deviceId, "promptForSpecificDeviceId");
        if (!modifier)
            continue;
        for (const QString &behaviorType : behaviorTypes) {
            // A fresh vector for each type keeps the empty() test tied to this one search; a
            // shared one would still hold the hits of an earlier type.
            std::vector<ZvLocationRecord> locations;
            modifier->findLocations(behaviorType, locations);
            // The loop goes on to the remaining types after a hit, so the search in candidates
            // keeps a device from being added twice. With two types and one device that supports
            // both, the first type adds it and the second finds it present. One candidate remains
            // and the user is not asked; without the test there would be two equal choices.
            if (!locations.empty() && std::find(candidates.begin(), candidates.end(), device) == candidates.end())
                candidates.push_back(device);
        }
    }
    if (candidates.empty())
        return failureStatus(tr("No devices found that support this feature."));
    // A single candidate leaves nothing to choose, so its id is returned without a prompt. From
    // two on, the user decides, and the prompt's own result is passed back as it is.
    if (candidates.size() == 1)
        return candidates.front().deviceId;
    return m_designPrompts->promptForDeviceId(candidates);
}

ZvResultOrError<QString> ZvDesignFileManager::promptForSpecificDeviceId(const QString &behaviorType)
{
    return promptForSpecificDeviceId(QStringList{behaviorType});
}

// Searches the selected devices in order and each device's locations level by level, and stops at
// the first personality whose identifier name matches exactly. With top locations A and B, and A1
// below A, the order is A, B, A1, so a match on B wins over one on A1. A deep match in the first
// device still wins over a top-level match in the second.
std::unique_ptr<ZvLocation> ZvDesignFileManager::findPersonalityLocation(const QString &identifierName)
{
    for (const ZvSelectedDevice &device : selectedDevices()) {
        ZvDesignFileDeviceModifier *modifier = findModifier(device.deviceId, "findPersonalityLocation");
        if (!modifier)
            continue;
        std::deque<ZvLocationRecord> queue;
        for (ZvLocationRecord &location : modifier->getAvailableLocations())
            queue.push_back(std::move(location));
        while (!queue.empty()) {
            // The record has to be moved out before pop_front(), which destroys the front element.
            const ZvLocationRecord location = std::move(queue.front());
            queue.pop_front();
            // Children are queued before the location itself is examined, so the walk also passes
            // through locations that have no personality and finds matches beneath them.
            for (ZvLocationRecord &child : location.children())
                queue.push_back(std::move(child));
            // An error is expected for locations without a personality and only means "go on". The
            // value is read after hasValue(), never before it.
            const ZvResultOrError<ZvPersonality> personality = modifier->getInstantiatedPersonality(location.id());
            if (personality.hasValue() && personality.value().identifierName() == identifierName) {
                // The third argument carries the template id. The fourth, where makeLocation puts
                // a name, stays empty.
                return std::make_unique<ZvLocationInfoLocation>(device.deviceId, location.id(),
                                                                personality.value().personalityTemplate().id(),
                                                                QString(), QString());
            }
        }
    }
    // Null means that no selected device has such a personality, so callers must test the pointer
    // before using it.
    return nullptr;
}

// Builds the location from the texts alone, without checking that the device or the location
// exists. The template id stays empty, and the name goes into the fourth place.
std::unique_ptr<ZvLocationInfoLocation> ZvDesignFileManager::makeLocation(const QString &deviceId,
                                                                          const QString &locationId,
                                                                          const QString &name)
{
    return std::make_unique<ZvLocationInfoLocation>(deviceId, locationId, QString(), name, QString());
}

// Splits a path into its parent and its last element. A path that does not parse, or has no
// levels, still gives a non-null location with the device id and both parts empty, so a null test
// does not reveal a bad path.
std::unique_ptr<ZvLocationInfoLocation> ZvDesignFileManager::makeLocationFromPath(const QString &deviceId,
                                                                                  const QString &path)
{
    QString parentPart;
    QString lastElement;
    const ZvResultOrError<fitter::fitlib::ZvFitChipLocation> parsed = fitter::fitlib::ZvFitChipLocation::parse(path);
    // The level count must be above zero, because the index of the last level is the count minus
    // one. Three levels give index 2, and the parent then covers the first two; zero would give
    // -1.
    if (parsed.hasValue() && parsed.value().levelCount() > 0) {
        const fitter::fitlib::ZvFitChipLocation &location = parsed.value();
        const int last = int(location.levelCount()) - 1;
        // The last level's name and index are joined again into one text, so the element keeps its
        // index when it is stored as a name.
        lastElement = fitter::fitlib::makeIndexedName(location.nameAt(last), location.indexAt(last));
        parentPart = location.parent().text();
    }
    return std::make_unique<ZvLocationInfoLocation>(deviceId, parentPart, QString(), lastElement, QString());
}

} // namespace norda::config_toolkit
