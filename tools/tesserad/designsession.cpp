/*
 * Holds one design in memory and answers the calls of several clients on it. m_model is the design
 * with its unsaved edits, m_saved what was last read from or written to the file. Unsaved edits
 * belong to the one client in m_editOwner, and the others meanwhile read the file through
 * designSeenBy. A changing call passes refusalOfEditBy and the load error first, then
 * replaceModel, which queues messages for takeMessages, and last settleOwnershipAfterCallOf.
 * Snapshots carry a count of foreign changes, so that one older than such a change is refused.
 */
#include "tools/tesserad/designsession.h"

#include "tools/tesserad/designsnapshot.h"
#include "tools/tesserad/designxml.h"
#include "tools/tesserad/generatedcode.h"

#include <QFileInfo>

#include <csignal>

namespace lvx::standin {
namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QStringList fromUtf8(const std::vector<std::string>& texts)
{
    QStringList result;
    for (const std::string& text : texts)
        result.append(fromUtf8(text));
    return result;
}

rpc::Response okResponse()
{
    return rpc::Response{};
}

rpc::Response errorResponse(const QString& message)
{
    rpc::Response response;
    response.type = rpc::ResponseType::ERROR;
    // The generated setter also marks the field as set, which a plain assignment would not do.
    response.__set_message(utf8(message));
    return response;
}

// Works on upper-cased, sorted copies, so order does not matter but repeats do: {a, b} equals {B,
// A}, while {a, a} differs from {a}.
bool sameDevicesIgnoringCase(QStringList first, QStringList second)
{
    for (QString& text : first)
        text = text.toUpper();
    for (QString& text : second)
        text = text.toUpper();
    first.sort();
    second.sort();
    return first == second;
}

const QString kEditedByAnotherText =
    QStringLiteral("Another client is editing the design; only that client can change, save or discard it now.");

QString formatChangeText(const QString& designPath, int fromVersion)
{
    return QStringLiteral("Saving \"%1\" changes its file format from version %2 to version %3; "
                          "older tools cannot open it afterwards.")
        .arg(QFileInfo(designPath).fileName(), QString::number(fromVersion),
             QString::number(kCurrentDesignFormatVersion));
}

rpc::ServerMessage devicesChangedMessage(const DeviceMigration& migration)
{
    rpc::ServerMessage message;
    message.type = rpc::ServerMessageType::DEVICES_CHANGED;
    std::map<std::string, std::string> mapping;
    for (auto it = migration.cbegin(); it != migration.cend(); ++it)
        mapping[utf8(it.key())] = utf8(it.value());
    message.__set_deviceMapping(mapping);
    return message;
}

rpc::ServerMessage refreshMessage()
{
    rpc::ServerMessage message;
    message.type = rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED;
    return message;
}

rpc::ServerMessage snapshotsInvalidMessage()
{
    rpc::ServerMessage message;
    message.type = rpc::ServerMessageType::SNAPSHOTS_INVALID;
    return message;
}

const QString kStaleSnapshotText =
    QStringLiteral("The design changed after this snapshot was taken (saved by another client, or read again from "
                   "its file); restoring it would undo that change.");

} // namespace

// A failed load does not stop construction: the reason stays in m_loadError, and calls that need
// the design answer with it.
DesignSession::DesignSession(Settings settings)
    : m_file(settings.designPath, [this](const QString& line) { m_log.write(line); }), m_faults(settings.faults),
      m_log(settings.logFilePath)
{
    load(settings);
    m_log.write(m_loadError.isEmpty() ? QStringLiteral("Holding design %1").arg(m_file.path())
                                      : QStringLiteral("Cannot hold design: %1").arg(m_loadError));
}

void DesignSession::load(const Settings& settings)
{
    m_libraries = settings.libraries;
    // A save killed while the design was off its name: the design goes back
    // before anything looks for it, and nothing is created in its place.
    const HeldDesignFile::PutBack putBack = m_file.putBackWhatAKilledSaveLeft();
    if (!putBack.refusal.isEmpty()) {
        // An existing design stays held, so that a later returnToFile looks at the file again and
        // may clear the error. For a creation there is no file of this session to go back to.
        m_holdsFile = !settings.create;
        m_loadError = putBack.refusal;
        return;
    }
    if (settings.create) {
        // Stays false on each refusal below, which keeps returnToFile from reading a file this
        // session did not create.
        m_holdsFile = false;
        if (!putBack.from.isEmpty()) {
            m_loadError = QStringLiteral("Cannot create \"%1\": a save that did not finish had left the design "
                                         "there as %2; it is back at its name, unchanged.")
                              .arg(m_file.path(), putBack.from);
            return;
        }
        if (QFileInfo::exists(m_file.path())) {
            m_loadError = QStringLiteral("Cannot create \"%1\" because it already exists.").arg(m_file.path());
            return;
        }
        if (settings.partNumbers.isEmpty()) {
            m_loadError = QStringLiteral("Cannot create \"%1\" without part numbers.").arg(m_file.path());
            return;
        }
        m_model = DesignModel::withDevices(settings.partNumbers);
        m_loadError = m_file.write(m_model, [this] {
            if (m_faults.stallCreate) {
                m_log.write(QStringLiteral("Creation stalled before the design is written (scripted fault)"));
                // SIGSTOP can be neither caught nor ignored: the whole process halts here until it
                // gets a SIGCONT, and the creation then goes on.
                std::raise(SIGSTOP);
            }
        });
        m_holdsFile = m_loadError.isEmpty();
    } else {
        const Result<DesignModel> read = m_file.read();
        if (read.ok())
            m_model = read.value();
        else
            m_loadError = read.error();
    }
    // Both copies start equal, so a new session has no unsaved edits and no client owns any.
    m_saved = m_model;
}

int DesignSession::openConnection()
{
    const int connection = m_nextConnection++;
    // The look-up alone creates an empty queue. queue() walks the entries of this map, so a
    // connection without one would miss every broadcast.
    m_messages[connection];
    return connection;
}

void DesignSession::closeConnection(int connection)
{
    m_messages.erase(connection);
    // Must go together with the queue: invalidateSnapshotsOfOthersThan reaches queues through
    // operator[] for each connection counted here, and a leftover count would bring the closed
    // connection's queue back. Both go before returnToFile below, which can queue messages.
    m_snapshotInvalidations.erase(connection);
    m_expectedDevices.erase(connection);
    if (m_editOwner && m_editOwner->connection == connection) {
        m_editOwner.reset();
        // The editor's unsaved edits were its own: they end with it.
        if (hasPendingEdits()) {
            m_log.write(QStringLiteral("Editing client left; its unsaved edits dropped"));
            returnToFile();
        }
    }
}

void DesignSession::queue(const rpc::ServerMessage& message)
{
    for (auto& [connection, messages] : m_messages)
        messages.push_back(message);
}

void DesignSession::queueForOthersThan(int connection, const rpc::ServerMessage& message)
{
    for (auto& [other, messages] : m_messages) {
        if (other != connection)
            messages.push_back(message);
    }
}

// A connection that has not passed initialize has no count and reads as 0.
int DesignSession::snapshotInvalidationsOf(int connection) const
{
    const auto found = m_snapshotInvalidations.find(connection);
    return found != m_snapshotInvalidations.end() ? found->second : 0;
}

void DesignSession::invalidateSnapshotsOfOthersThan(std::optional<int> changer)
{
    for (auto& [connection, invalidations] : m_snapshotInvalidations) {
        // An empty optional equals no int, so without a changer every counted connection is told.
        if (connection == changer)
            continue;
        m_messages[connection].push_back(snapshotsInvalidMessage());
        // The count is what refuses old snapshots: one composed at count 0 no longer restores once
        // the count is 1, even if the client has not yet collected the message.
        ++invalidations;
    }
}

rpc::Response DesignSession::initialize(int connection, std::int32_t apiVersion, const std::string& clientName,
                                        std::int32_t clientPid)
{
    m_log.write(QStringLiteral("initialize from \"%1\" (process %2), interface version %3")
                    .arg(fromUtf8(clientName), QString::number(clientPid), QString::number(apiVersion)));
    // Refused before anything is registered, so such a client gets no snapshot count, and the
    // design is not read again on its behalf.
    if (apiVersion != kApiVersion)
        return errorResponse(QStringLiteral("The client speaks interface version %1, but this server speaks version %2.")
                                 .arg(QString::number(apiVersion), QString::number(kApiVersion)));
    catchUpWithFile();
    // The client's history starts after the design it has just been given,
    // so the catch-up invalidates none of its own.
    m_snapshotInvalidations.try_emplace(connection, 0);
    // Checked after the catch-up, which may have cleared an earlier load error or found a new one.
    if (!m_loadError.isEmpty())
        return errorResponse(m_loadError);
    return okResponse();
}

std::string DesignSession::logFileName() const
{
    return utf8(m_log.path());
}

std::string DesignSession::fileName() const
{
    return utf8(m_file.path());
}

bool DesignSession::isModified(int connection) const
{
    // The file another client reads holds no edits.
    return !editedByAnother(connection) && hasPendingEdits();
}

rpc::FilePropertyMessages DesignSession::filePropertyMessages() const
{
    rpc::FilePropertyMessages messages;
    if (m_loadError.isEmpty() && m_model.formatVersion < kCurrentDesignFormatVersion)
        messages.__set_warningFormatChangeOnSaveMsg(utf8(formatChangeText(m_file.path(), m_model.formatVersion)));
    return messages;
}

// The swap leaves the queue empty, so a message is handed out once. An unknown connection gets an
// empty list and no queue is created for it.
std::vector<rpc::ServerMessage> DesignSession::takeMessages(int connection)
{
    std::vector<rpc::ServerMessage> messages;
    const auto found = m_messages.find(connection);
    if (found != m_messages.end())
        messages.swap(found->second);
    return messages;
}

rpc::Response DesignSession::acquireEditPermission(int connection)
{
    if (!m_loadError.isEmpty())
        return errorResponse(m_loadError);
    if (m_faults.refuseEditPermission)
        return errorResponse(QStringLiteral("The edit permission is refused (scripted fault)."));
    if (editedByAnother(connection))
        return errorResponse(QStringLiteral("Another client holds the edit permission for this design."));
    // A client that owned the design through its edits alone becomes a permission holder here, and
    // settleOwnershipAfterCallOf then no longer ends its ownership when the edits are gone.
    m_editOwner = EditOwner{connection, true};
    return okResponse();
}

// Empty when the call may go ahead: nobody owns the design, or this connection does.
std::optional<rpc::Response> DesignSession::refusalOfEditBy(int connection) const
{
    if (!editedByAnother(connection))
        return std::nullopt;
    return errorResponse(kEditedByAnotherText);
}

// Gives the design an owner when a call left edits behind without the permission, and ends such an
// ownership once the edits are gone. If client 3 sets devices without asking first, it becomes {3,
// false}; when it restores the snapshot from before, the model equals the saved one again and
// others may edit. An owner holding the permission keeps it either way. Each call that may create
// or end edits has to finish here.
void DesignSession::settleOwnershipAfterCallOf(int connection)
{
    if (!m_editOwner && hasPendingEdits())
        m_editOwner = EditOwner{connection, false};
    else if (m_editOwner && !m_editOwner->holdsPermission && !hasPendingEdits())
        m_editOwner.reset();
}

// The owner, or anyone while there is no owner, gets the model in memory. Everyone else gets a
// fresh read of the file, which can fail even though the session itself holds a design.
Result<DesignModel> DesignSession::designSeenBy(int connection) const
{
    if (editedByAnother(connection))
        return m_file.readWithoutHolding();
    return Result<DesignModel>::success(m_model);
}

// The guard matters: returnToFile overwrites the model, so calling it with edits pending would
// lose them.
void DesignSession::catchUpWithFile()
{
    if (!hasPendingEdits())
        returnToFile();
}

// Makes the model what the file holds, dropping unsaved edits. An empty `now` means that there is
// nothing new to take over, and the model just goes back to m_saved. When reading fails, m_saved
// keeps the last good content and m_loadError makes later calls refuse.
void DesignSession::returnToFile()
{
    std::optional<Result<DesignModel>> now = m_holdsFile ? m_file.readIfChanged() : std::nullopt;
    if (now && !now->ok()) {
        // A design missing at its name is put back, or its hidden copies
        // named, as at load: they say more than a missing file does.
        const HeldDesignFile::PutBack putBack = m_file.putBackWhatAKilledSaveLeft();
        // A refusal explains more than the read error and replaces it. If the design was put back
        // instead, it can be read after all, so it is tried once more.
        if (!putBack.refusal.isEmpty())
            now = Result<DesignModel>::failure(putBack.refusal);
        else if (!putBack.from.isEmpty())
            now = m_file.readIfChanged();
    }
    if (now && !now->ok()) {
        m_loadError = now->error();
        m_log.write(QStringLiteral("Cannot hold design: %1").arg(m_loadError));
    } else if (now) {
        m_loadError.clear();
        // No client made this change: every one's snapshots predate it.
        if (now->value() != m_saved)
            invalidateSnapshotsOfOthersThan(std::nullopt);
        // Only after the comparison above, which needs the old content to tell a real change from
        // a file rewritten with the same design.
        m_saved = now->value();
        m_log.write(QStringLiteral("Read %1 again: it changed on disk").arg(m_file.path()));
    }
    // Runs after a failed read as well, so that no dropped edits linger in the model. It sends
    // nothing when the model already equals m_saved.
    replaceModel(m_saved, {});
}

// Writes the model to the file, and changes the state in memory only after the write has
// succeeded; a refused or failed save leaves edits and ownership as they were. Without `force`, a
// design of an older format is refused with the text that warns of the format change.
rpc::Response DesignSession::save(int connection, bool force)
{
    if (const auto refusal = refusalOfEditBy(connection))
        return *refusal;
    if (!m_loadError.isEmpty())
        return errorResponse(m_loadError);
    if (m_faults.refuseSave)
        return errorResponse(QStringLiteral("Saving is refused (scripted fault)."));
    if (m_model.formatVersion < kCurrentDesignFormatVersion && !force)
        return errorResponse(formatChangeText(m_file.path(), m_model.formatVersion));

    // The version is raised in a copy. If a forced save of a version 1 design fails, m_model still
    // says 1, and the next unforced save warns again.
    DesignModel saved = m_model;
    saved.formatVersion = kCurrentDesignFormatVersion;
    const auto stallBeforeCommit = [this] {
        if (m_faults.stallSave) {
            m_log.write(QStringLiteral("Save stalled before replacing the design (scripted fault)"));
            std::raise(SIGSTOP);
        }
    };
    // Never over what someone else put there, nor back where it was deleted.
    if (const QString change = m_file.changeOnDisk(); !change.isEmpty()) {
        m_log.write(QStringLiteral("Save refused: %1").arg(change));
        return errorResponse(HeldDesignFile::notSavedText(change));
    }
    const QString error = m_file.write(saved, stallBeforeCommit);
    if (!error.isEmpty()) {
        m_log.write(QStringLiteral("Save failed: %1").arg(error));
        return errorResponse(error);
    }
    // While the saver owned the edits, the others read the file: it is
    // their design that changes now.
    const bool othersReadTheFile = m_editOwner.has_value();
    // This and the owner flag are taken before the lines below, which overwrite m_saved and may
    // end the ownership.
    const DesignModel fileBefore = m_saved;
    m_model = saved;
    m_saved = saved;
    // Model and saved design are equal now, so an owner by edits alone is released here, while a
    // permission holder can go on editing.
    settleOwnershipAfterCallOf(connection);
    if (othersReadTheFile)
        tellOthersTheFileChanged(connection, fileBefore);
    m_log.write(QStringLiteral("Saved %1").arg(m_file.path()));
    return okResponse();
}

rpc::Response DesignSession::discardEdits(int connection)
{
    if (const auto refusal = refusalOfEditBy(connection))
        return *refusal;
    // With a load error there is no design to return to, so the file is left alone.
    if (m_loadError.isEmpty())
        returnToFile();
    // The owner's edits end here, and its ownership with them however it was
    // taken: a window asks for the permission only to undo, and an undo back
    // to the saved design ends with this discard.
    m_editOwner.reset();
    settleOwnershipAfterCallOf(connection);
    return okResponse();
}

// Picks what code is generated from: the client's own unsaved edits if it has some, otherwise the
// file as it is now. The catch-up comes first so that a change on disk is not missed.
Result<DesignModel> DesignSession::designToGenerate(int connection)
{
    // Another client's unsaved edits are not this one's to generate.
    if (!editedByAnother(connection)) {
        catchUpWithFile();
        if (!m_loadError.isEmpty())
            return Result<DesignModel>::failure(m_loadError);
    }
    return designSeenBy(connection);
}

rpc::Response DesignSession::generateCode(int connection, const std::string& overridePath)
{
    if (m_faults.failCodeGeneration)
        return errorResponse(QStringLiteral("Code generation failed (scripted fault)."));
    const Result<DesignModel> design = designToGenerate(connection);
    if (!design.ok())
        return errorResponse(design.error());
    const QString folder = generated_code::outputFolder(m_file.path(), fromUtf8(overridePath));
    // An empty text means success, as with m_file.write.
    const QString error = generated_code::write(design.value(), m_file.path(), folder);
    if (!error.isEmpty())
        return errorResponse(error);
    m_log.write(QStringLiteral("Generated code into %1").arg(folder));
    return okResponse();
}

// Computes the notices afresh on each call from the design this client sees. If that design cannot
// be had, the list is empty; the error itself is reported by other calls, such as initialize.
std::vector<rpc::Notice> DesignSession::notices(int connection) const
{
    std::vector<rpc::Notice> notices;
    if (!m_loadError.isEmpty())
        return notices;
    const Result<DesignModel> design = designSeenBy(connection);
    if (!design.ok())
        return notices;
    if (design.value().devices.isEmpty()) {
        rpc::Notice notice;
        notice.severity = rpc::NoticeSeverity::ERROR;
        notice.message = "The design has no devices.";
        notice.isRootCause = true;
        notices.push_back(notice);
    }
    const QStringList current = design.value().partNumbers();
    const auto found = m_expectedDevices.find(connection);
    const QStringList expected = found != m_expectedDevices.end() ? found->second : QStringList();
    // A client that has named no expected devices gets no comparison, and a difference in order or
    // case alone raises no notice.
    if (!expected.isEmpty() && !sameDevicesIgnoringCase(current, expected)) {
        rpc::Fixit fixit;
        fixit.action = rpc::FixitAction::SET_DEVICES;
        fixit.description = utf8(QStringLiteral("Change devices to: %1").arg(expected.join(", ")));
        std::vector<std::string> devices;
        for (const QString& mpn : expected)
            devices.push_back(utf8(mpn));
        // The fix-it carries the complete device list, so a client can hand it back to applyFixits
        // as it is.
        fixit.__set_devices(devices);

        rpc::Notice notice;
        notice.severity = rpc::NoticeSeverity::ERROR;
        notice.message = utf8(QStringLiteral("The design's devices (%1) differ from the expected devices (%2).")
                                  .arg(current.join(", "), expected.join(", ")));
        notice.fixits.push_back(fixit);
        notice.isRootCause = true;
        notices.push_back(notice);
    }
    return notices;
}

rpc::Response DesignSession::applyFixits(int connection, const std::vector<rpc::Fixit>& fixits)
{
    if (const auto refusal = refusalOfEditBy(connection))
        return *refusal;
    if (!m_loadError.isEmpty())
        return errorResponse(m_loadError);
    // All or nothing: the fix-its change a copy, which replaces the design
    // only when every one of them applied.
    DesignModel changed = m_model;
    DeviceMigration migration;
    for (const rpc::Fixit& fixit : fixits) {
        // Returning from inside the loop is harmless to the design, since only the copy has been
        // touched so far.
        if (fixit.action != rpc::FixitAction::SET_DEVICES)
            return errorResponse(QStringLiteral("The fix-it action %1 is not supported by this server.")
                                     .arg(fromUtf8(rpc::to_string(fixit.action))));
        if (fixit.devices.empty())
            return errorResponse(QStringLiteral("A design needs at least one device."));
        // With device0 = X and device1 = Y, a change to {X, Z} keeps device0 with its
        // personalities. Position 1 gets a new device, again named device1, and the personalities
        // of the old one go. The mapping is {device0: X, device1: Z}.
        migration = changed.replaceDevices(fromUtf8(fixit.devices));
    }
    // Nothing to change means no messages and no check against the reader's limits, so this
    // succeeds even for a design that refusalOfChangeTo would not let change.
    if (changed == m_model) {
        settleOwnershipAfterCallOf(connection);
        return okResponse();
    }
    // Has to come before replaceModel, which tells every client about the change at once.
    if (const QString refusal = refusalOfChangeTo(changed); !refusal.isEmpty())
        return errorResponse(refusal);
    replaceModel(changed, migration);
    settleOwnershipAfterCallOf(connection);
    return okResponse();
}

// Goes through a fix-it so that ownership, load error, limits and messages are handled in one
// place; an empty list is refused there as well.
rpc::Response DesignSession::setDevices(int connection, const std::vector<std::string>& partNumbers)
{
    rpc::Fixit fixit;
    fixit.action = rpc::FixitAction::SET_DEVICES;
    fixit.__set_devices(partNumbers);
    return applyFixits(connection, {fixit});
}

// Empty when the change may go ahead. It writes out both the current and the changed design in
// memory and puts each to the reader's limits, so call it only for a real change.
QString DesignSession::refusalOfChangeTo(const DesignModel& changed) const
{
    // A design read from a compact file may be past the limits as this
    // server writes it (indented, '>' escaped): a change from it could be
    // neither saved nor undone, as its snapshot would be refused.
    if (const QString refusal = design_xml::refusalByReader(design_xml::serialize(m_model)); !refusal.isEmpty()) {
        m_log.write(QStringLiteral("Change refused: the design as written is past the reader's limits: %1").arg(refusal));
        return QStringLiteral("The design \"%1\" cannot be changed: written out as this server writes it, it is "
                              "already more than the server reads back, so the change could be neither saved nor "
                              "undone. %2")
            .arg(m_file.path(), refusal);
    }
    // The current design fits, so here it is the change itself that would go past the limits.
    if (const QString refusal = design_xml::refusalByReader(design_xml::serialize(changed)); !refusal.isEmpty()) {
        m_log.write(QStringLiteral("Change refused: the changed design is past the reader's limits: %1").arg(refusal));
        return QStringLiteral("The design \"%1\" was not changed: written out, the changed design would be more "
                              "than the server reads back. %2")
            .arg(m_file.path(), refusal);
    }
    return {};
}

// The one place that changes the model and tells all clients, the caller included. An equal model
// sends nothing, which lets callers invoke it without checking first. The check of the limits is
// left to the caller.
void DesignSession::replaceModel(const DesignModel& model, const DeviceMigration& migration)
{
    if (model == m_model)
        return;
    // Compared before the assignment below, after which both lists would be the same.
    const bool devicesChanged = model.devices != m_model.devices;
    m_model = model;
    if (devicesChanged)
        queue(devicesChangedMessage(migration));
    queue(refreshMessage());
}

// Expects m_saved to hold the new content already and `before` the content it replaced. The saver
// is left out because it was told of these changes as it made them.
void DesignSession::tellOthersTheFileChanged(int saver, const DesignModel& before)
{
    // The format version is part of the comparison, so a save that only raises it from 1 to 2
    // still counts as a change.
    if (before == m_saved)
        return;
    invalidateSnapshotsOfOthersThan(saver);
    if (before.devices != m_saved.devices) {
        // The others go from the old file straight to the new one, whatever steps the saver took
        // between. Replaying the new part numbers on a copy of the old design gives the mapping
        // for that one step; the copy is then dropped.
        DesignModel migrated = before;
        const rpc::ServerMessage devicesMessage = devicesChangedMessage(migrated.replaceDevices(m_saved.partNumbers()));
        queueForOthersThan(saver, devicesMessage);
    }
    queueForOthersThan(saver, refreshMessage());
}

// The snapshot is of the design this client sees and carries its current invalidation count, which
// restoreSnapshot compares later. An empty string means that the design could not be read.
std::string DesignSession::takeSnapshot(int connection) const
{
    const Result<DesignModel> design = designSeenBy(connection);
    return design.ok() ? design_snapshot::compose(design.value(), snapshotInvalidationsOf(connection)) : std::string();
}

rpc::Response DesignSession::restoreSnapshot(int connection, const std::string& snapshot)
{
    if (const auto refusal = refusalOfEditBy(connection))
        return *refusal;
    if (!m_loadError.isEmpty())
        return errorResponse(m_loadError);
    // A design past the reader's limits once written is never changed
    // (refusalOfChangeTo): a snapshot past them is of the design as it
    // stands, which it restores unread.
    const Result<DesignSnapshot> restored = design_snapshot::parse(snapshot, m_model);
    if (!restored.ok())
        return errorResponse(QStringLiteral("The snapshot cannot be restored: %1").arg(restored.error()));
    // A snapshot taken at count 1 restores while the count is still 1 and is refused once it is 2.
    if (restored.value().invalidationsSeen < snapshotInvalidationsOf(connection)) {
        m_log.write(QStringLiteral("Snapshot refused: the design changed under its client after it was taken"));
        return errorResponse(kStaleSnapshotText);
    }
    // The limits are checked only for a real change. Restoring the design as it stands has to work
    // even when that design is past them.
    if (restored.value().model != m_model) {
        if (const QString refusal = refusalOfChangeTo(restored.value().model); !refusal.isEmpty())
            return errorResponse(refusal);
    }
    replaceModel(restored.value().model, {});
    // Restoring can create edits or undo the last of them, so ownership may begin or end here.
    settleOwnershipAfterCallOf(connection);
    return okResponse();
}

// An unreadable design gives an empty list, the same answer as a design without devices.
std::vector<rpc::DeviceDesc> DesignSession::devices(int connection) const
{
    std::vector<rpc::DeviceDesc> result;
    const Result<DesignModel> design = designSeenBy(connection);
    if (!design.ok())
        return result;
    for (const DesignDevice& device : design.value().devices) {
        rpc::DeviceDesc desc;
        desc.id = utf8(device.id);
        desc.mpn = utf8(device.mpn);
        // Left unset rather than sent as an empty text, so that a client can tell that there is no
        // category.
        if (!device.category.isEmpty())
            desc.__set_category(utf8(device.category));
        result.push_back(desc);
    }
    return result;
}

rpc::UpdatePersonalitiesResponse DesignSession::updatePersonalities(int connection, bool /*dryRun*/)
{
    rpc::UpdatePersonalitiesResponse result;
    if (!m_loadError.isEmpty()) {
        result.response = errorResponse(m_loadError);
        return result;
    }
    // Reported of the design the client reads, never of another's edits.
    const Result<DesignModel> design = designSeenBy(connection);
    if (!design.ok()) {
        result.response = errorResponse(design.error());
        return result;
    }
    // Without personalities there is no item that could carry the scripted failure, so the whole
    // call fails. Otherwise the call succeeds and each item reports FAILED.
    if (m_faults.failPersonalityUpdate && design.value().personalities.isEmpty()) {
        result.response = errorResponse(QStringLiteral("The personality update failed (scripted fault)."));
        return result;
    }
    // Without device libraries of its own the server knows no newer
    // personality versions, so every personality is already current.
    std::vector<rpc::MigrationItem> items;
    for (const DesignPersonality& personality : design.value().personalities) {
        rpc::MigrationItem item;
        item.displayName = utf8(QStringLiteral("%1 %2").arg(personality.deviceId, personality.locationId));
        if (m_faults.failPersonalityUpdate) {
            item.message = "The update failed (scripted fault).";
            item.status = rpc::MigrationStatus::FAILED;
        } else {
            item.message = utf8(QStringLiteral("%1 is the latest version.").arg(personality.templateId));
            item.status = rpc::MigrationStatus::NO_CHANGE_REQUIRED;
        }
        items.push_back(item);
    }
    result.__set_migrationResults(items);
    return result;
}

// Kept per connection until it closes, and replaced by each call. notices() compares against this
// list; an empty one turns the comparison off.
rpc::Response DesignSession::setMpnsToVerify(int connection, const std::vector<std::string>& partNumbers)
{
    m_expectedDevices[connection] = fromUtf8(partNumbers);
    return okResponse();
}

std::vector<std::string> DesignSession::libraryPaths() const
{
    std::vector<std::string> paths;
    for (const QString& library : m_libraries)
        paths.push_back(utf8(library));
    return paths;
}

rpc::LocationInfo DesignSession::memoryLocation(const std::string& deviceId) const
{
    // The server has no memory configuration of its own: a known device gets
    // a location without a name, which asks for no memory export.
    rpc::LocationInfo location;
    // For an unknown id the location is returned as constructed, not as an error.
    if (m_model.findDevice(fromUtf8(deviceId)))
        location.deviceId = deviceId;
    return location;
}

} // namespace lvx::standin
