#pragma once

#include "protocol/configurator_server_types.h"
#include "tools/tesserad/designmodel.h"
#include "tools/tesserad/faultscript.h"
#include "tools/tesserad/helddesignfile.h"
#include "tools/tesserad/result.h"
#include "tools/tesserad/serverlog.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lvx::standin {

namespace rpc = norda::config_hw::rpcapi;

// The interface version this server speaks.
inline constexpr std::int32_t kApiVersion = 4;

// The one design that a server holds, shared by every client connection:
// the edited design, the last saved one, the notifications queued for and
// the devices expected by each client, and which client owns the edits.
// Calls arrive one at a time.
//
// The file is the truth between edits: a client that starts using the
// design, or generates code, while no edits are pending gets the file as it
// is now, and a save over a file that changed on disk is refused. Edits
// belong to one client, whether or not it asked for the edit permission:
// the client holding the permission, or else the one whose change started
// the unsaved edits. While one owns them, no other client changes, saves or
// discards the design, and every other client reads the file (devices,
// notices, snapshot, modified flag) and generates its code from it, never
// from edits it could not save. An owner by edit owns until its edits end
// (saved, discarded, or with it when it leaves); the holder of the
// permission until it discards them or leaves.
class DesignSession
{
public:
    struct Settings
    {
        QString designPath;        // absolute
        bool create = false;
        QStringList partNumbers;   // of a design to create
        QStringList libraries;     // as the lock file names them
        FaultScript faults;
        QString logFilePath;
    };

    explicit DesignSession(Settings settings);

    // Empty when the design was read or created; otherwise why not. A session
    // that failed to load answers every call with that message and never
    // touches the design file.
    const QString& loadError() const { return m_loadError; }
    const QStringList& libraries() const { return m_libraries; }
    const ServerLog& log() const { return m_log; }

    int openConnection();
    // A client's expected devices go with it; when the owner of the edits
    // leaves, its unsaved edits go too.
    void closeConnection(int connection);
    int connectionCount() const { return static_cast<int>(m_messages.size()); }

    // A client takes part in the design, and its snapshots can be told
    // invalid, from its initialize on.
    rpc::Response initialize(int connection, std::int32_t apiVersion, const std::string& clientName,
                             std::int32_t clientPid);
    std::string logFileName() const;
    std::string fileName() const;
    bool isModified(int connection) const;
    rpc::FilePropertyMessages filePropertyMessages() const;
    std::vector<rpc::ServerMessage> takeMessages(int connection);
    rpc::Response acquireEditPermission(int connection);
    rpc::Response save(int connection, bool force);
    rpc::Response discardEdits(int connection);
    rpc::Response generateCode(int connection, const std::string& overridePath);
    std::vector<rpc::Notice> notices(int connection) const;
    rpc::Response applyFixits(int connection, const std::vector<rpc::Fixit>& fixits);
    std::string takeSnapshot(int connection) const;
    rpc::Response restoreSnapshot(int connection, const std::string& snapshot);
    std::vector<rpc::DeviceDesc> devices(int connection) const;
    rpc::Response setDevices(int connection, const std::vector<std::string>& partNumbers);
    rpc::UpdatePersonalitiesResponse updatePersonalities(int connection, bool dryRun);
    rpc::Response setMpnsToVerify(int connection, const std::vector<std::string>& partNumbers);
    std::vector<std::string> libraryPaths() const;
    rpc::LocationInfo memoryLocation(const std::string& deviceId) const;

private:
    void load(const Settings& settings);
    bool hasPendingEdits() const { return m_model != m_saved; }
    bool editedByAnother(int connection) const { return m_editOwner && m_editOwner->connection != connection; }
    // The refusal of a call that would change, save or discard the design,
    // while another client than `connection` owns the edits.
    std::optional<rpc::Response> refusalOfEditBy(int connection) const;
    // After a call of `connection` that may have started or ended the
    // unsaved edits: the change that starts them makes their owner, and
    // an owner by edit owns no more once they end.
    void settleOwnershipAfterCallOf(int connection);
    // The design `connection` reads: the edited one, unless another client
    // owns the edits; then the file as it is now, as its code would be.
    Result<DesignModel> designSeenBy(int connection) const;
    // With no edits pending, takes the design file as it is now.
    void catchUpWithFile();
    // Drops any unsaved edits for the design file as it is now: read again
    // when it changed on disk, a load error when it cannot be read. A save
    // refused for a change on disk is then followed by one over that change.
    void returnToFile();
    // The design that code generated for `connection` comes from.
    Result<DesignModel> designToGenerate(int connection);
    // Empty while the edited design and `changed` both read back once
    // written; otherwise why the change is refused. So every design a
    // change leaves can be saved, and every snapshot taken before a change
    // restores.
    QString refusalOfChangeTo(const DesignModel& changed) const;
    // Replaces the edited design and tells every client: the devices' new
    // part numbers when they changed, then to read the design again.
    void replaceModel(const DesignModel& model, const DeviceMigration& migration);
    // After `saver` saved its edits over `before`, the file the other
    // clients read: they are told as of an edit, when it differs.
    void tellOthersTheFileChanged(int saver, const DesignModel& before);
    // The design every client but `changer` sees changed under it: their
    // snapshots are told invalid, and those taken until now are refused.
    void invalidateSnapshotsOfOthersThan(std::optional<int> changer);
    int snapshotInvalidationsOf(int connection) const;
    void queue(const rpc::ServerMessage& message);
    void queueForOthersThan(int connection, const rpc::ServerMessage& message);

    HeldDesignFile m_file;
    // False when creating the design failed: whatever is at the path is not
    // the design this server was started for, and it is never read.
    bool m_holdsFile = true;
    FaultScript m_faults;
    ServerLog m_log;
    QStringList m_libraries;
    QString m_loadError;
    DesignModel m_model;
    DesignModel m_saved;
    // Each client's own: another client's expectations are no notice of its.
    std::map<int, QStringList> m_expectedDevices;
    std::map<int, std::vector<rpc::ServerMessage>> m_messages;
    // How often each initialized client was told its snapshots are invalid;
    // a snapshot records the count of its time.
    std::map<int, int> m_snapshotInvalidations;
    struct EditOwner
    {
        int connection;
        // Asked for the edit permission: owns until it discards its edits or
        // leaves. Otherwise it owns while the edits its change started are
        // unsaved.
        bool holdsPermission;
    };
    std::optional<EditOwner> m_editOwner;
    int m_nextConnection = 1;
};

} // namespace lvx::standin
