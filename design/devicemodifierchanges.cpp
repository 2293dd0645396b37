// The modifier's changes: as undo commands, as fix-its, and directly.
#include "design/devicemodifier.h"

#include "design/clipboardpersonality.h"
#include "design/designfilemanager.h"
#include "design/designundocommands.h"
#include "design/modifierreads.h"
#include "foundation/records/fixit.h"
#include "foundation/records/location.h"
#include "foundation/records/rpcconversions.h"
#include "protocol/configurator_server_types.h"

#include <QMimeData>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

// Hands the command's ownership on and returns the status it produced. pollServerNotifications is
// emitted after a failed command as well as a successful one, and after the command has run or
// been pushed, so listeners poll for what that command caused.
ZvStatus ZvDesignFileDeviceModifier::pushOrRun(std::unique_ptr<ZvDesignFileUndoCommand> command)
{
    const ZvStatus status = pushOrRunDesignCommand(*m_manager, std::move(command));
    emit pollServerNotifications();
    return status;
}

ZvStatus ZvDesignFileDeviceModifier::changeMemoryRegions(std::unique_ptr<ZvLocation> location,
                                                         QList<ZvMemoryRegion> regions)
{
    return pushOrRun(std::make_unique<ZvSetMemoryRegionsUndoCommand>(m_manager, m_device.deviceId,
                                                                     std::move(location), std::move(regions)));
}

// The undo command needs the id of the template now in place, so the personality is read first. If
// that read fails, its status goes back to the caller, nothing is pushed and no poll is requested.
ZvStatus ZvDesignFileDeviceModifier::resetParameters(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                                     const QString &displayName)
{
    const ZvResultOrError<ZvPersonality> personality = getInstantiatedPersonality(locationId, false);
    if (!personality.hasValue())
        return personality.status();
    return pushOrRun(std::make_unique<ZvResetParametersUndoCommand>(
        m_manager, m_device.deviceId, modifierText("Reset '%1' Parameters").arg(displayName), std::move(location),
        locationId, displayName, personality.value().personalityTemplate().id()));
}

// The short form reports failures to the user. Callers that want to handle a refused route
// themselves use the overload with showErrors set to false.
bool ZvDesignFileDeviceModifier::changeRoute(std::unique_ptr<ZvLocation> location, const ZvRouteUpdate &update)
{
    return changeRoute(std::move(location), update, true);
}

// Success comes back as a plain bool, so with showErrors false the failure message is dropped and
// the caller learns just that the route was not changed.
bool ZvDesignFileDeviceModifier::changeRoute(std::unique_ptr<ZvLocation> location, const ZvRouteUpdate &update,
                                             bool showErrors)
{
    getRouteData();
    const ZvStatus status =
        pushOrRun(std::make_unique<ZvRouteUndoCommand>(m_manager, m_device.deviceId, std::move(location), update));
    if (!status.isSuccess() && showErrors)
        prompts()->showError(modifierText("Error updating route."), status.message());
    return status.isSuccess();
}

// Parses the clipboard before building the command, so unreadable data returns the parser's status
// and leaves the undo stack alone. The data stays the caller's; the parsed personality is moved
// into the command.
ZvStatus ZvDesignFileDeviceModifier::pastePersonality(std::unique_ptr<ZvLocation> location, const QString &text,
                                                      const QString &locationId, const QString &displayName,
                                                      const QMimeData *data)
{
    // parseClipboardData takes a reference, so a null pointer is replaced by this empty object.
    // Absent data then takes the same path as a clipboard without formats. It must outlive the
    // call below, hence a local variable.
    const QMimeData nothing;
    ZvResultOrError<ZvClipboardPersonality> personality = parseClipboardData(data ? *data : nothing);
    if (!personality.hasValue())
        return personality.status();
    return pushOrRun(std::make_unique<ZvUpdateLocationUndoCommand>(m_manager, m_device.deviceId, text,
                                                                   std::move(location), locationId, displayName,
                                                                   std::move(personality).value()));
}

// An empty template id asks the longer overload to choose the template from those the location
// offers.
ZvStatus ZvDesignFileDeviceModifier::enableLocation(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                                    const QString &displayName)
{
    return enableLocation(std::move(location), locationId, displayName, QString());
}

// A given template id is used as it stands; an empty one is resolved from the location's
// templates. The status is also success when no template was chosen, so success alone does not
// prove that the location is now enabled.
ZvStatus ZvDesignFileDeviceModifier::enableLocation(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                                    const QString &displayName, const QString &templateId)
{
    QString chosen = templateId;
    if (chosen.isEmpty()) {
        // No choices shows an error, one choice is taken without asking, and two or more bring up
        // the prompt. With a single template "t1", chosen becomes "t1" and no dialog appears.
        const QList<ZvSelectableItem> choices = latestTemplateItems(locationId);
        if (choices.isEmpty()) {
            prompts()->showError(modifierText("Error enabling '%1'.").arg(displayName),
                                 modifierText("No personality templates available."));
        } else if (choices.size() == 1) {
            chosen = choices.first().id();
        } else {
            // An empty answer from the prompt leaves chosen empty. The change below is then
            // skipped and the views are refreshed instead.
            chosen = prompts()->promptForItem(
                modifierText("'%1' supports multiple personalities. Select the one that should be enabled here.")
                    .arg(displayName),
                choices);
        }
    }
    // Starts as success because the path without a template makes no change that could fail.
    ZvStatus status = successStatus();
    if (!chosen.isEmpty()) {
        status = m_manager->applyFixit(std::move(location),
                                       enableBlockChange(m_device.deviceId, locationId, displayName, chosen,
                                                         modifierText("'%1' Enabled").arg(displayName)));
    }
    // Views show the location's real state again.
    if (chosen.isEmpty() || !status.isSuccess()) {
        // Nothing changed here, yet the location is announced as if it had. A view that already
        // showed the location as enabled has to read it again to drop that state.
        ZvDesignChanges changes;
        changes.deviceId = m_device.deviceId.toStdString();
        changes.ids.insert(locationId);
        m_manager->notifyDesignChanges(changes);
    }
    return status;
}

// Goes through the manager's fix-it path. A failure announces the location so that views drop a
// state that did not come about, as enableLocation does; the poll is requested whatever the
// outcome.
ZvStatus ZvDesignFileDeviceModifier::disableLocation(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                                     const QString &displayName)
{
    const ZvStatus status = m_manager->applyFixit(
        std::move(location), disableBlockChange(m_device.deviceId, locationId, displayName, displayName));
    if (!status.isSuccess()) {
        ZvDesignChanges changes;
        changes.deviceId = m_device.deviceId.toStdString();
        changes.ids.insert(locationId);
        m_manager->notifyDesignChanges(changes);
    }
    emit pollServerNotifications();
    return status;
}

ZvStatus ZvDesignFileDeviceModifier::changeAliases(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                                   const QString &displayName, QStringList aliases)
{
    return pushOrRun(std::make_unique<ZvUpdateAliasesUndoCommand>(m_manager, m_device.deviceId, std::move(location),
                                                                  locationId, displayName, std::move(aliases)));
}

// Builds the new personality from a copy of the present one: the location is written to clipboard
// form, parsed back, given the new template id and pushed as a location update. What the parsed
// form holds besides template id and parameters is carried over.
ZvStatus ZvDesignFileDeviceModifier::changePersonality(std::unique_ptr<ZvLocation> location,
                                                       const QString &locationId, const QString &displayName,
                                                       const QString &templateId)
{
    // createMimeData returns an object without a parent, so this method must dispose of it. The
    // parsed result is a separate value and is used after the disposal has been scheduled.
    QMimeData *copied = createMimeData(locationId);
    ZvResultOrError<ZvClipboardPersonality> personality = parseClipboardData(*copied);
    // Scheduled ahead of the check below so that the early return does not leak the object.
    copied->deleteLater();
    if (!personality.hasValue())
        return personality.status();
    ZvClipboardPersonality changed = std::move(personality).value();
    changed.templateId = templateId;
    // The copied values were read under the old template, so they are not sent along with the new
    // template id.
    changed.parameters.clear();
    return pushOrRun(std::make_unique<ZvUpdateLocationUndoCommand>(
        m_manager, m_device.deviceId, modifierText("'%1' Personality Changed").arg(displayName), std::move(location),
        locationId, displayName, std::move(changed)));
}

// A single value is described as a fix-it and handed to the manager, unlike changeParameters,
// which pushes a command of its own. The status is whatever the manager reports.
ZvStatus ZvDesignFileDeviceModifier::changeParameter(std::unique_ptr<ZvLocation> location, const QString &locationId,
                                                     const QString &locationDisplay, const QString &paramId,
                                                     const QString &paramDisplay, const QString &value)
{
    return m_manager->applyFixit(std::move(location),
                                 parameterValueChange(m_device.deviceId, locationId, locationDisplay, paramId, value,
                                                      paramDisplay, modifierText("'%1' Changed").arg(paramDisplay)));
}

// All the values travel in one command, so they are pushed together instead of one command for
// each parameter.
ZvStatus ZvDesignFileDeviceModifier::changeParameters(std::unique_ptr<ZvLocation> location,
                                                      const QString &locationId, const QString &displayName,
                                                      std::map<std::string, std::string> parameters)
{
    return pushOrRun(std::make_unique<ZvSetParametersUndoCommand>(m_manager, m_device.deviceId, std::move(location),
                                                                  locationId, displayName, std::move(parameters)));
}

// Sends a change set out as signals, with locations and parameters kept apart. An empty part emits
// nothing: a set holding one parameter and no locations leads to paramValueChanged alone.
void ZvDesignFileDeviceModifier::emitDesignChanges(const ZvDesignChanges &changes)
{
    if (!changes.ids.empty())
        notifyLocationsChanged(changes.ids);
    if (!changes.paramIds.empty())
        emit paramValueChanged(changes.paramIds);
}

// Direct changes --------------------------------------------------------------

ZvDesignChanges ZvDesignFileDeviceModifier::changeDirectly(
    const char *operation, const std::function<void(ZvDesignChanges &)> &record,
    const std::function<void(rpc::ConfiguratorServerThriftIf &, rpc::Response &)> &call, const QString &errorTitle,
    bool showWithoutClient)
{
    ZvDesignChanges changes;
    changes.deviceId = m_device.deviceId.toStdString();
    // Has to be read before the call, because the comparison further down finds locations that the
    // server switched on or off as a consequence.
    const std::set<std::string> before = getEnabledLocationIds();
    rpc::Response response;
    // Begins as OK; a closed file, an application exception or the server's own answer can turn it
    // into an error.
    response.type = rpc::ResponseType::OK;
    bool clientMissing = false;
    if (!m_manager->isConnected()) {
        clientMissing = true;
        response.type = rpc::ResponseType::ERROR;
        response.message = modifierText("%1: file not open").arg(operation).toStdString();
    } else {
        // TApplicationException derives from TException, so its handler must come first. It is
        // treated as a refused call: the message is kept and the method carries on. Other Thrift
        // exceptions go to the manager as fatal.
        try {
            m_manager->callServer([&](rpc::ConfiguratorServerThriftIf &server) { call(server, response); });
        } catch (const apache::thrift::TApplicationException &exception) {
            response.type = rpc::ResponseType::ERROR;
            response.message = exception.what();
        } catch (const apache::thrift::TException &exception) {
            m_manager->onFatalServerException(exception);
            // Returns with just the device id filled in. After a fatal exception neither record
            // nor the second read of the enabled locations runs.
            return changes;
        }
    }
    // Runs after a refused call or with a closed file too, so the location or parameter is still
    // reported and a view can go back to the real value.
    record(changes);
    const std::set<std::string> after = getEnabledLocationIds();
    std::vector<std::string> changed;
    // Keeps the ids found in just one of the two sets. With {a, b} before and {b, c} after, the
    // result is a, which was disabled, and c, which was enabled. The algorithm needs sorted input,
    // which std::set provides.
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::back_inserter(changed));
    for (const std::string &id : changed)
        changes.ids.insert(QString::fromStdString(id));
    // With showWithoutClient false, a closed file stays silent while a refusal by the server is
    // still shown. With it true, both are shown.
    if (response.type != rpc::ResponseType::OK && (showWithoutClient || !clientMissing))
        prompts()->showError(errorTitle, QString::fromStdString(response.message));
    return changes;
}

// The list is converted up front and sent in a single call. The location is recorded as changed
// even if the server refuses the aliases.
ZvDesignChanges ZvDesignFileDeviceModifier::setAliases(const QString &locationId, const QString &displayName,
                                                       const QStringList &aliases)
{
    std::vector<std::string> sent;
    for (const QString &alias : aliases)
        sent.push_back(alias.toStdString());
    return changeDirectly(
        "setAliases", [&](ZvDesignChanges &changes) { changes.ids.insert(locationId); },
        [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
            client.setAliases(response, makeLocationInfo(m_device, locationId), sent);
        },
        modifierText("Error setting aliases.\n%1").arg(displayName), true);
}

// Recorded under paramIds and not under ids, so emitDesignChanges announces a changed value
// instead of a changed location. The server call takes a map, which here holds one entry.
ZvDesignChanges ZvDesignFileDeviceModifier::setParameter(const QString &locationId, const QString &locationDisplay,
                                                         const QString &paramId, const QString &paramDisplay,
                                                         const QString &value)
{
    const std::map<std::string, std::string> parameters{{paramId.toStdString(), value.toStdString()}};
    return changeDirectly(
        "setParameter", [&](ZvDesignChanges &changes) { changes.paramIds.insert({locationId, paramId}); },
        [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
            client.setParameters(response, makeLocationInfo(m_device, locationId), parameters);
        },
        modifierText("Error setting parameter.\n[%1, %2]").arg(locationDisplay, paramDisplay), true);
}

// An empty template id means that the location is to be disabled. The final false passed to
// changeDirectly keeps a closed file from raising an error prompt.
ZvDesignChanges ZvDesignFileDeviceModifier::updateInstantiatedPersonality(const QString &locationId,
                                                                          const QString &displayName,
                                                                          const QString &templateId)
{
    return changeDirectly(
        "updateInstantiatedPersonality",
        [&](ZvDesignChanges &changes) { changes.ids.insert(locationId); },
        [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
            if (!templateId.isEmpty())
                throw std::runtime_error("not implemented");
            client.setLocationsDisabled(response, {makeLocationInfo(m_device, locationId)});
        },
        modifierText("Error updating personality.\n%1").arg(displayName), false);
}

// Maps a fix-it's action to the matching direct change and returns what that change touched, for
// the caller to announce. The poll is requested once at the end, whichever branch ran.
ZvDesignChanges ZvDesignFileDeviceModifier::applyFixitDirect(const ZvFixitChange &fixit)
{
    ZvDesignChanges changes;
    switch (fixit.action()) {
    case ZvFixitChange::EnableBlock:
        changes = updateInstantiatedPersonality(fixit.locationId(), fixit.locationDisplay(),
                                                fixit.personalityTemplate().id());
        break;
    case ZvFixitChange::DisableBlock:
        // The empty template id is what selects disabling in updateInstantiatedPersonality.
        changes = updateInstantiatedPersonality(fixit.locationId(), fixit.locationDisplay(), QString());
        break;
    case ZvFixitChange::ParameterValue:
        changes = setParameter(fixit.locationId(), fixit.locationDisplay(), fixit.paramId(), fixit.paramDisplay(),
                               fixit.paramValue());
        break;
    case ZvFixitChange::SetAlias:
        changes = setAliases(fixit.locationId(), fixit.locationDisplay(), fixit.aliases());
        break;
    // Other actions change nothing here and give back a default change set, without even the
    // device id.
    default:
        break;
    }
    emit pollServerNotifications();
    return changes;
}

// Sends the route update straight to the server, without an undo command. Unlike changeDirectly it
// shows no prompt: a closed file, a refusal and an exception all come back as a failure status,
// and the caller decides whether to show it.
ZvStatus ZvDesignFileDeviceModifier::updateRoute(const ZvRouteUpdate &update)
{
    if (!m_manager->isConnected())
        return failureStatus(modifierText("updateRoute: file not open"));
    try {
        rpc::Response response;
        const std::string deviceId = m_device.deviceId.toStdString();
        const rpc::RouteUpdate routeUpdate = toRpcRouteUpdate(update);
        m_manager->callServer([&](rpc::ConfiguratorServerThriftIf &server) {
            server.performRouteUpdate(response, deviceId, routeUpdate);
        });
        if (response.type == rpc::ResponseType::OK)
            return successStatus();
        return failureStatus(QString::fromStdString(response.message));
    } catch (const apache::thrift::TApplicationException &exception) {
        return failureStatus(QString::fromUtf8(exception.what()));
    } catch (const apache::thrift::TException &exception) {
        // The manager has to hear of a fatal exception in addition to the caller, who gets the
        // same text as a status.
        m_manager->onFatalServerException(exception);
        return failureStatus(QString::fromUtf8(exception.what()));
    }
}

} // namespace norda::config_toolkit
