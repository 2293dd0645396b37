/*
 * Turns changes of the design into server calls that are undone by sending back a saved copy of
 * the whole design. A command's constructor saves that copy, so it must be created before its
 * change is sent. pushOrRunDesignCommand pushes it on the undo stack, and the push itself runs
 * redo, redoChange and the service call. With undo off, runBody makes the call directly. The
 * result travels in an Outcome shared with the creator, because the stack may have deleted the
 * command by the time push returns. After a push, the oldest copies are dropped to keep to the
 * byte budget.
 */
#include "design/designundocommands.h"

#include "design/designfilemanager.h"
#include "design/servicecalls.h"
#include "design/undobudget.h"
#include "protocol/ConfiguratorServerThrift.h"

#include <QCoreApplication>
#include <QUndoStack>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

QString commandText(const char *text)
{
    return QCoreApplication::translate("ZvDesignFileUndoCommand", text);
}

// The location a command's body names: device, id and display name only.
rpc::LocationInfo commandLocation(const QString &deviceId, const QString &locationId, const QString &displayName)
{
    // The generated setters also raise each field's set flag, which a plain assignment would leave
    // off.
    rpc::LocationInfo location;
    location.__set_deviceId(deviceId.toStdString());
    location.__set_id(locationId.toStdString());
    location.__set_displayName(displayName.toStdString());
    return location;
}

// The design before the newest change still on the stack; empty when there
// is none.
QByteArray newestSnapshot(const QUndoStack *stack)
{
    // index() counts the steps currently done, so the newest of them sits at index() - 1. At index
    // 3 that is command 2; at 0 the stack is empty or fully undone.
    if (!stack || stack->index() == 0)
        return {};
    // The cast gives null for the plain QUndoCommand that stands for a change made with undo off;
    // such a step has no snapshot.
    const auto *command = dynamic_cast<const ZvDesignFileUndoCommand *>(stack->command(stack->index() - 1));
    return command ? command->snapshot() : QByteArray();
}

} // namespace

int knownMigrationStatus(int status)
{
    switch (status) {
    case rpc::MigrationStatus::PREVIEW:
    case rpc::MigrationStatus::NOT_SUPPORTED:
    case rpc::MigrationStatus::NO_CHANGE_REQUIRED:
    case rpc::MigrationStatus::PARTIAL:
    case rpc::MigrationStatus::COMPLETE:
        return status;
    default:
        return rpc::MigrationStatus::FAILED;
    }
}

// The manager must not be null, as it is asked for a snapshot at once. The new snapshot is
// compared with the newest one on the stack, so the command has to be built while that stack is
// still in its state before the push.
ZvDesignFileUndoCommand::ZvDesignFileUndoCommand(ZvDesignFileManager *manager, std::unique_ptr<ZvLocation> location)
    : m_manager(manager)
    , m_location(std::move(location))
    , m_snapshot(sharedWhenEqual(manager->takeSnapshot(), newestSnapshot(manager->undoStack())))
{}

ZvDesignFileUndoCommand::~ZvDesignFileUndoCommand()
{
    // Tells a creator that still holds the outcome that its raw pointer to this command is now
    // dangling.
    m_outcome->deleted = true;
}

// Returns the status of the one execution, whichever path ran it. Both paths read it from the
// outcome and not from the command, which may be gone by then.
ZvStatus pushOrRunDesignCommand(ZvDesignFileManager &manager, std::unique_ptr<ZvDesignFileUndoCommand> command)
{
    QUndoStack *stack = manager.undoStack();
    // Taken before release(), since a command that turns obsolete during its first redo is deleted
    // inside push.
    const std::shared_ptr<const ZvDesignFileUndoCommand::Outcome> outcome = command->outcome();
    if (manager.isUndoEnabled()) {
        ZvDesignFileUndoCommand *pushed = command.get();
        // push takes ownership, discards any undone steps above the current index and calls redo()
        // before it returns.
        stack->push(command.release());
        // A failed command the stack kept is dropped again without undoing.
        if (!outcome->status.isSuccess() && !outcome->deleted) {
            // The order matters: the stack deletes an obsolete command on undo() without restoring
            // its snapshot. Without the flag, a failed change would send the old design back to
            // the server. The pointer must not be used after the undo.
            pushed->setObsolete(true);
            stack->undo();
        }
        const ZvStatus status = outcome->status;
        keepDesignUndoHistoryWithinBudget(*stack);
        return status;
    }
    // Only the service call runs here: no location is shown and the command never reaches the
    // stack.
    command->runBody();
    const ZvStatus status = outcome->status;
    // Frees the snapshot before the placeholder is pushed; the status has already been copied.
    command.reset();
    if (status.isSuccess())
        stack->push(new QUndoCommand);
    return status;
}

// Works on the whole stack, including steps that are undone but can still be redone.
void keepDesignUndoHistoryWithinBudget(QUndoStack &stack)
{
    // One before-snapshot per step, oldest first; the design now is the
    // server's and counts nowhere.
    QList<QByteArray> snapshots;
    snapshots.reserve(stack.count());
    for (int i = 0; i < stack.count(); ++i) {
        // Steps without a snapshot still add an empty entry, so that list positions and stack
        // positions stay the same.
        const auto *command = dynamic_cast<const ZvDesignFileUndoCommand *>(stack.command(i));
        snapshots.append(command ? command->snapshot() : QByteArray());
    }
    // The last argument is the position of the newest step still done: 4 when five steps are done.
    // After a failed first push the list is empty and the argument is -1.
    const int dropped = oldestSnapshotsPastBudget(snapshots, undoHistoryByteBudget, stack.index() - 1);
    if (dropped == 0)
        return;
    // While this runs, isRemovingOldestUndoSteps() makes undo() and redo() of the design commands
    // return early, so moving through the stack sends nothing to the server.
    removeOldestUndoSteps(stack, dropped);
    // The count is read after the removal, and mid(dropped) leaves the snapshots that stayed: with
    // 10 steps and 3 dropped, the last 7.
    logUndoStepsDropped(QStringLiteral("design"), undoHistoryByteBudget, dropped, stack.count(), snapshots.mid(dropped));
}

// Restores the complete design instead of reversing the single change, so one implementation
// serves all the commands here.
void ZvDesignFileUndoCommand::undo()
{
    // An obsolete command's change did not take effect, and during trimming the stack only moves
    // its index; in both cases the design must stay as it is.
    if (isObsolete() || isRemovingOldestUndoSteps())
        return;
    emitGotoLocation();
    m_manager->beginWaitCursor();
    m_manager->restoreState(m_snapshot);
    m_manager->endWaitCursor();
}

// Runs for the first push as well as for a later redo. Each time the stored arguments are sent
// again, while the snapshot from construction is kept.
void ZvDesignFileUndoCommand::redo()
{
    if (!isRemovingOldestUndoSteps())
        redoChange();
}

// Does nothing without a location. Listeners get a raw pointer that the command still owns, so
// they must not keep it beyond the command's life.
void ZvDesignFileUndoCommand::emitGotoLocation()
{
    if (m_location)
        emit m_manager->gotoLocation(m_location.get(), false);
}

ZvFixitUndoCommand::ZvFixitUndoCommand(ZvDesignFileManager *manager, std::unique_ptr<ZvLocation> location,
                                       ZvFixit batch)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_batch(std::move(batch))
{
    // Reads the member, because the parameter has been moved from.
    setText(m_batch.description());
}

void ZvFixitUndoCommand::redoChange()
{
    emitGotoLocation();
    applyFixit();
}

// Goes through callService, whereas the other commands use callChangeService. The lambda borrows
// local variables by reference and is valid only during that call.
void ZvFixitUndoCommand::applyFixit()
{
    m_manager->beginWaitCursor();
    const rpc::FixitBatch batch = toRpcFixitBatch(m_batch);
    setStatus(callService(*m_manager, QCoreApplication::translate("ZvFixitUndoCommand", "applyFixit: file not open"),
                          [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
                              client.applyFixits(response, batch.fixits);
                          }));
    m_manager->endWaitCursor();
}

ZvPersonalityUpdateUndoCommand::ZvPersonalityUpdateUndoCommand(ZvDesignFileManager *manager,
                                                               std::unique_ptr<ZvLocation> location, bool dryRun)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_dryRun(dryRun)
{
    setText(QCoreApplication::translate("ZvPersonalityUpdateUndoCommand", "Update Personalities"));
}

void ZvPersonalityUpdateUndoCommand::redoChange()
{
    emitGotoLocation();
    m_results = updatePersonalities();
}

// Gives one row per migrated item, or a single row named ALL with the failure message when the
// call failed, so a failure is never an empty list.
QList<ZvMigrationResult> ZvPersonalityUpdateUndoCommand::updatePersonalities()
{
    m_manager->beginWaitCursor();
    rpc::UpdatePersonalitiesResponse reply;
    const ZvStatus status =
        callChangeService(*m_manager,
                          QCoreApplication::translate("ZvPersonalityUpdateUndoCommand", "applyFixit: file not open"),
                          [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
                              client.updateAllPersonalities(reply, m_dryRun);
                              // This call wraps its response in a larger reply. The inner response
                              // has to be copied out, or the helper would judge an untouched one.
                              response = reply.response;
                          });
    QList<ZvMigrationResult> results;
    if (!status.isSuccess()) {
        results.append({QCoreApplication::translate("ZvPersonalityUpdateUndoCommand", "ALL"), status.message(),
                        rpc::MigrationStatus::FAILED});
    } else {
        for (const rpc::MigrationItem &item : reply.migrationResults)
            results.append({QString::fromStdString(item.displayName), QString::fromStdString(item.message),
                            knownMigrationStatus(item.status)});
    }
    m_manager->endWaitCursor();
    return results;
}

// Reset ---------------------------------------------------------------------

ZvResetParametersUndoCommand::ZvResetParametersUndoCommand(ZvDesignFileManager *manager, QString deviceId,
                                                           QString text, std::unique_ptr<ZvLocation> location,
                                                           QString locationId, QString displayName,
                                                           QString templateId)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(std::move(deviceId))
    , m_locationId(std::move(locationId))
    , m_displayName(std::move(displayName))
    , m_templateId(std::move(templateId))
{
    setText(text);
}

void ZvResetParametersUndoCommand::redoChange()
{
    // The location is shown only after an accepted reset. A refused one becomes obsolete, and the
    // stack deletes it once redo returns, not inside this callback, so resetParameters can still
    // use its members afterwards.
    resetParameters([this](bool responseOk) {
        if (responseOk)
            emitGotoLocation();
        else
            setObsolete(true);
    });
}

void ZvResetParametersUndoCommand::resetParameters(const std::function<void(bool)> &callback)
{
    m_manager->beginWaitCursor();
    // Without a reply the response keeps its first type.
    rpc::Response response;
    response.type = rpc::ResponseType::OK;
    const std::vector<rpc::LocationInfo> locations{commandLocation(m_deviceId, m_locationId, m_displayName)};
    setStatus(callChangeService(*m_manager, commandText("resetParameters: file not open"),
                                [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &reply) {
                                    client.performResetParameters(reply, locations);
                                    // Reached only when the call returned without throwing;
                                    // otherwise the type stays OK and the failure shows in the
                                    // status alone.
                                    response = reply;
                                }));
    // runBody passes an empty function, which would throw if called.
    if (callback)
        callback(response.type == rpc::ResponseType::OK);
    m_manager->endWaitCursor();
}

// Route ---------------------------------------------------------------------

ZvRouteUndoCommand::ZvRouteUndoCommand(ZvDesignFileManager *manager, QString deviceId,
                                       std::unique_ptr<ZvLocation> location, ZvRouteUpdate update)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(std::move(deviceId))
    , m_update(std::move(update))
{
    setText(commandText("Routing Changed"));
}

void ZvRouteUndoCommand::redoChange()
{
    emitGotoLocation();
    routeUpdate();
}

ZvStatus ZvRouteUndoCommand::routeUpdate()
{
    m_manager->beginWaitCursor();
    // Converted before the call, so the lambda only has to refer to the finished update.
    const rpc::RouteUpdate update = toRpcRouteUpdate(m_update);
    setStatus(callChangeService(*m_manager, commandText("routeUpdate: file not open"),
                                [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
                                    client.performRouteUpdate(response, m_deviceId.toStdString(), update);
                                }));
    m_manager->endWaitCursor();
    return status();
}

// Memory regions ------------------------------------------------------------

ZvSetMemoryRegionsUndoCommand::ZvSetMemoryRegionsUndoCommand(ZvDesignFileManager *manager, QString deviceId,
                                                             std::unique_ptr<ZvLocation> location,
                                                             QList<ZvMemoryRegion> regions)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(std::move(deviceId))
    , m_regions(std::move(regions))
{}

void ZvSetMemoryRegionsUndoCommand::redoChange()
{
    emitGotoLocation();
    setMemoryRegions();
}

ZvStatus ZvSetMemoryRegionsUndoCommand::setMemoryRegions()
{
    m_manager->beginWaitCursor();
    // The complete list is sent each time; an empty list goes out as an empty vector.
    const std::vector<rpc::MemoryRegion> regions = toRpcMemoryRegions(m_regions);
    setStatus(callChangeService(*m_manager, commandText("setMemoryRegions: file not open"),
                                [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
                                    client.updateMemoryRegions(response, m_deviceId.toStdString(), regions);
                                }));
    m_manager->endWaitCursor();
    return status();
}

// Parameters ----------------------------------------------------------------

ZvSetParametersUndoCommand::ZvSetParametersUndoCommand(ZvDesignFileManager *manager, QString deviceId,
                                                       std::unique_ptr<ZvLocation> location, QString locationId,
                                                       QString displayName,
                                                       std::map<std::string, std::string> parameters)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(std::move(deviceId))
    , m_locationId(std::move(locationId))
    , m_displayName(std::move(displayName))
    , m_parameters(std::move(parameters))
{
    // For a location shown as CLB1 the undo text reads 'CLB1' Parameters Set.
    setText(commandText("'%1' Parameters Set").arg(m_displayName));
}

void ZvSetParametersUndoCommand::redoChange()
{
    emitGotoLocation();
    setParameters();
}

// All the values travel in one call, so several parameters make up a single undo step.
void ZvSetParametersUndoCommand::setParameters()
{
    m_manager->beginWaitCursor();
    const rpc::LocationInfo location = commandLocation(m_deviceId, m_locationId, m_displayName);
    setStatus(callChangeService(*m_manager, commandText("applyFixit: file not open"),
                                [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
                                    client.setParameters(response, location, m_parameters);
                                }));
    m_manager->endWaitCursor();
}

// Aliases -------------------------------------------------------------------

ZvUpdateAliasesUndoCommand::ZvUpdateAliasesUndoCommand(ZvDesignFileManager *manager, QString deviceId,
                                                       std::unique_ptr<ZvLocation> location, QString locationId,
                                                       QString displayName, QStringList aliases)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(std::move(deviceId))
    , m_locationId(std::move(locationId))
    , m_displayName(std::move(displayName))
    , m_aliases(std::move(aliases))
{
    setText(commandText("'%1' Alias Changed").arg(m_displayName));
}

void ZvUpdateAliasesUndoCommand::redoChange()
{
    emitGotoLocation();
    setAliases();
}

void ZvUpdateAliasesUndoCommand::setAliases()
{
    m_manager->beginWaitCursor();
    const rpc::LocationInfo location = commandLocation(m_deviceId, m_locationId, m_displayName);
    std::vector<std::string> aliases;
    // Order and duplicates are kept as given, and an empty list is still sent.
    for (const QString &alias : m_aliases)
        aliases.push_back(alias.toStdString());
    setStatus(callChangeService(*m_manager, commandText("applyFixit: file not open"),
                                [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
                                    client.setAliases(response, location, aliases);
                                }));
    m_manager->endWaitCursor();
}

// Location ------------------------------------------------------------------

ZvUpdateLocationUndoCommand::ZvUpdateLocationUndoCommand(ZvDesignFileManager *manager, QString deviceId,
                                                         QString text, std::unique_ptr<ZvLocation> location,
                                                         QString locationId, QString displayName,
                                                         ZvClipboardPersonality personality)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(std::move(deviceId))
    , m_locationId(std::move(locationId))
    , m_displayName(std::move(displayName))
    , m_personality(std::move(personality))
{
    setText(text);
}

void ZvUpdateLocationUndoCommand::redoChange()
{
    // The call comes first here, so listeners that go to the location find the change already
    // sent. The signal follows even when the call failed.
    updateLocation();
    emitGotoLocation();
}

void ZvUpdateLocationUndoCommand::updateLocation()
{
    m_manager->beginWaitCursor();
    rpc::PersonalityTemplateData data;
    data.__set_location(commandLocation(m_deviceId, m_locationId, m_displayName));
    rpc::PersonalityTemplate personalityTemplate;
    // Only the template's id is filled in, and it is sent without a check for being empty.
    personalityTemplate.id = m_personality.templateId.toStdString();
    data.__set_personalityTemplate(personalityTemplate);
    // An empty instance id or parameter map leaves the field unset, which keeps "not given" apart
    // from "given but empty".
    if (!m_personality.instanceId.isEmpty())
        data.__set_instanceId(m_personality.instanceId.toStdString());
    if (!m_personality.parameters.empty())
        data.__set_parameters(m_personality.parameters);
    setStatus(callChangeService(*m_manager, commandText("updateLocation: file not open"),
                                [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
                                    client.setPersonalityTemplate_v2(response, data);
                                }));
    m_manager->endWaitCursor();
}

} // namespace norda::config_toolkit
