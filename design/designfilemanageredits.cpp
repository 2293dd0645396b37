// The manager's changes to the design: per-device edits handed to the
// device's modifier, personality updates, fix-its and the device list.
#include "design/designfilemanager.h"

#include "design/designfilemanagerinternal.h"
#include "design/designundocommands.h"
#include "design/devicemodifier.h"
#include "design/scopedguards.h"
#include "foundation/records/fixit.h"

#include <QUndoStack>

#include <thrift/TApplicationException.h>
#include <thrift/Thrift.h>

#include <algorithm>
#include <map>
#include <string>

namespace norda::config_toolkit {

namespace {

// Equal multisets of exact texts: the same part numbers, each as often.
bool samePartNumbers(QStringList current, QStringList wanted)
{
    // Both lists arrive by value, so sorting does not disturb the caller's order. A, B, A and B,
    // A, A both become A, A, B and match, while A, B does not match A, A, B. Order is ignored, but
    // the number of times a part occurs counts.
    std::sort(current.begin(), current.end());
    std::sort(wanted.begin(), wanted.end());
    return current == wanted;
}

} // namespace

// Per-device edits ---------------------------------------------------------

ZvStatus ZvDesignFileManager::setMemoryRegions(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                               QList<ZvMemoryRegion> regions)
{
    // A direct look-up without findModifier's warning; the status text reports the wrong id. On
    // that path the location and the regions are never moved on, and they are destroyed when the
    // method returns.
    if (ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId))
        return modifier->changeMemoryRegions(std::move(location), std::move(regions));
    return failureStatus(tr("Unable to set memory regions. Device id not found: %1.").arg(deviceId));
}

ZvStatus ZvDesignFileManager::resetParameters(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                              const QString &locationId, const QString &displayName)
{
    // The lambda holds location by reference and moves from it only when it runs. If it does not
    // run, the location stays with this method and is destroyed on return. The lambda must not run
    // twice, since the second call would pass a null location. The other forwarded edits below
    // follow the same pattern.
    return forwardToModifier(findModifier(deviceId, "resetParameters"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.resetParameters(std::move(location), locationId, displayName);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

bool ZvDesignFileManager::updateRoute(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                      const ZvRouteUpdate &update)
{
    // The result is a plain bool and no not-found status is handed over, unlike in the edits that
    // return ZvStatus. A caller cannot learn from the return value why a route was refused.
    return forwardToModifier(findModifier(deviceId, "updateRoute"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 return modifier.changeRoute(std::move(location), update);
                             });
}

bool ZvDesignFileManager::updateRoute(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                      const ZvRouteUpdate &update, bool showErrors)
{
    return forwardToModifier(findModifier(deviceId, "updateRoute"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 // Passes on the caller's choice about showing errors; the
                                 // overload above leaves it to the modifier.
                                 return modifier.changeRoute(std::move(location), update, showErrors);
                             });
}

ZvStatus ZvDesignFileManager::updateLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                             const QString &text, const QString &locationId,
                                             const QString &displayName, const QMimeData *data)
{
    return forwardToModifier(findModifier(deviceId, "updateLocation"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 // The update is carried out as a paste: the text and the mime
                                 // data both go to the modifier, and data may be null as far as
                                 // this method is concerned.
                                 return modifier.pastePersonality(std::move(location), text, locationId, displayName,
                                                                  data);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::enableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                             const QString &locationId, const QString &displayName)
{
    return forwardToModifier(findModifier(deviceId, "enableLocation"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.enableLocation(std::move(location), locationId, displayName);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::enableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                             const QString &locationId, const QString &displayName,
                                             const QString &templateId)
{
    return forwardToModifier(findModifier(deviceId, "enableLocation"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 // The caller names the template here, while the shorter overload
                                 // leaves the choice of one to the modifier.
                                 return modifier.enableLocation(std::move(location), locationId, displayName,
                                                                templateId);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::disableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                              const QString &locationId, const QString &displayName)
{
    return forwardToModifier(findModifier(deviceId, "disableLocation"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.disableLocation(std::move(location), locationId, displayName);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::setAliases(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                         const QString &locationId, const QString &displayName, QStringList aliases)
{
    return forwardToModifier(findModifier(deviceId, "setAliases"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 // The alias list is a copy owned by this call, so it can be moved
                                 // on without touching the caller's list.
                                 return modifier.changeAliases(std::move(location), locationId, displayName,
                                                               std::move(aliases));
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::setPersonalityTemplate(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                                     const QString &locationId, const QString &displayName,
                                                     const QString &templateId)
{
    return forwardToModifier(findModifier(deviceId, "setPersonalityTemplate"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.changePersonality(std::move(location), locationId, displayName,
                                                                   templateId);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::setParameter(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                           const QString &locationId, const QString &locationDisplay,
                                           const QString &paramId, const QString &paramDisplay, const QString &value)
{
    return forwardToModifier(findModifier(deviceId, "setParameter"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 // Five strings follow the location, in the order location id,
                                 // location text, parameter id, parameter text, value. They share
                                 // one type, so the compiler would not notice a swap.
                                 return modifier.changeParameter(std::move(location), locationId, locationDisplay,
                                                                 paramId, paramDisplay, value);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::setParameters(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                            const QString &locationId, const QString &displayName,
                                            std::map<std::string, std::string> parameters)
{
    return forwardToModifier(findModifier(deviceId, "setParameters"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 // The whole set goes over in one call. As a map it holds each
                                 // parameter id once, so two values for the same parameter cannot
                                 // arrive together.
                                 return modifier.changeParameters(std::move(location), locationId, displayName,
                                                                  std::move(parameters));
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

// Edits ---------------------------------------------------------------------

QList<ZvMigrationResult> ZvDesignFileManager::updatePersonalities(std::unique_ptr<ZvLocation> location, bool dryRun)
{
    // The guard lives until the method returns, so it covers the run of the command, the push and
    // the trimming of the history.
    ZvScopedFlag busy(m_busy);
    auto command = std::make_unique<ZvPersonalityUpdateUndoCommand>(this, std::move(location), dryRun);
    // A dry run goes through the command but never puts it on the undo stack; the command is
    // destroyed on return and only its results leave.
    if (dryRun)
        return command->updatePersonalities();
    if (isUndoEnabled()) {
        // The raw pointer is kept because release() gives the command up to the stack.
        // QUndoStack::push() calls redo() at once, so the work is done by the time the results are
        // read.
        ZvPersonalityUpdateUndoCommand *pushed = command.get();
        m_undoStack->push(command.release());
        // The results are copied before the history is trimmed. The stack owns the command by now,
        // and trimming may remove commands, so pushed must not be used after that step.
        QList<ZvMigrationResult> results = pushed->results();
        keepDesignUndoHistoryWithinBudget(*m_undoStack);
        return results;
    }
    QList<ZvMigrationResult> results = command->updatePersonalities();
    command.reset();
    // The real command has run and is gone, so an empty one takes its place. Pushing it moves the
    // stack off its clean state, which marks a change, although undoing it restores nothing.
    m_undoStack->push(new QUndoCommand);
    return results;
}

ZvStatus ZvDesignFileManager::applyFixit(std::unique_ptr<ZvLocation> location, const ZvFixitChange &fixit)
{
    // Wraps the single change in a batch, so single and grouped changes share one path and both
    // end with the server's messages being polled.
    return applyFixitBatch(std::move(location), ZvFixit(fixit));
}

ZvStatus ZvDesignFileManager::applyFixitBatch(std::unique_ptr<ZvLocation> location, const ZvFixit &batch)
{
    ZvStatus status = successStatus();
    {
        // The inner block ends the busy guard before pollServerMessages() is called. Without the
        // block, polling would run while the guard is still held.
        ZvScopedFlag busy(m_busy);
        status = pushOrRunDesignCommand(*this, std::make_unique<ZvFixitUndoCommand>(this, std::move(location), batch));
    }
    // Polled after a failed change as well as after a good one. The status returned is that of the
    // command and is not altered by the polling.
    pollServerMessages();
    return status;
}

ZvStatus ZvDesignFileManager::setSelectedDevices(std::unique_ptr<ZvLocation> location, const QStringList &partNumbers)
{
    // The current list is read first, and a failed read is returned as it is, so nothing is
    // changed on the strength of an unknown device list.
    const ZvResultOrError<ZvSelectedDevices> devices = readSelectedDevices();
    if (!devices.hasValue())
        return devices.status();
    QStringList current;
    for (const ZvSelectedDevice &device : devices.value())
        current.append(device.partNumber);
    // An equal selection is a success with nothing to do: no command is created, so no undo step
    // appears and nothing is polled. If the design has parts A, A, B, asking for B, A, A stops
    // here, while asking for A, B goes on.
    if (samePartNumbers(current, partNumbers))
        return successStatus();
    // The change carries the full wanted list, not the difference from the current one, and takes
    // the fix-it path.
    return applyFixit(std::move(location), setDevicesChange(partNumbers));
}

} // namespace norda::config_toolkit
