#pragma once

#include "protocol/configurator_server_types.h"
#include "tools/tesserad/designmodel.h"
#include "tools/tesserad/faultscript.h"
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
// the edited design, the last saved one, the notifications queued for each
// client and who holds the edit permission. Calls arrive one at a time.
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
    // When the last client leaves, its unsaved edits and expected devices go.
    void closeConnection(int connection);
    int connectionCount() const { return static_cast<int>(m_messages.size()); }

    rpc::Response initialize(std::int32_t apiVersion, const std::string& clientName, std::int32_t clientPid);
    std::string logFileName() const;
    std::string fileName() const;
    bool isModified() const;
    rpc::FilePropertyMessages filePropertyMessages() const;
    std::vector<rpc::ServerMessage> takeMessages(int connection);
    rpc::Response acquireEditPermission(int connection);
    rpc::Response save(bool force);
    rpc::Response discardEdits();
    rpc::Response generateCode(const std::string& overridePath);
    std::vector<rpc::Notice> notices() const;
    rpc::Response applyFixits(const std::vector<rpc::Fixit>& fixits);
    std::string takeSnapshot() const;
    rpc::Response restoreSnapshot(const std::string& snapshot);
    std::vector<rpc::DeviceDesc> devices() const;
    rpc::Response setDevices(const std::vector<std::string>& partNumbers);
    rpc::UpdatePersonalitiesResponse updatePersonalities(bool dryRun);
    rpc::Response setMpnsToVerify(const std::vector<std::string>& partNumbers);
    std::vector<std::string> libraryPaths() const;
    rpc::LocationInfo memoryLocation(const std::string& deviceId) const;

private:
    void load(const Settings& settings);
    // Replaces the edited design and tells every client what changed.
    void replaceModel(const DesignModel& model, const DeviceMigration& migration);
    void queue(const rpc::ServerMessage& message);

    QString m_designPath;
    FaultScript m_faults;
    ServerLog m_log;
    QStringList m_libraries;
    QString m_loadError;
    DesignModel m_model;
    DesignModel m_saved;
    QStringList m_mpnsToVerify;
    std::map<int, std::vector<rpc::ServerMessage>> m_messages;
    std::optional<int> m_editPermissionHolder;
    int m_nextConnection = 1;
};

} // namespace lvx::standin
