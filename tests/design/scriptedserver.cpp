#include "scriptedserver.h"

#include "foundation/libraryinfo.h"
#include "support/queryapi/toolsfolder.h"

#include <QDir>

#include <stdexcept>
#include <unistd.h>

namespace lvxtest::design {

namespace rpc = norda::config_hw::rpcapi;

namespace {

rpc::Response okResponse()
{
    rpc::Response response;
    response.__set_type(rpc::ResponseType::OK);
    return response;
}

} // namespace

ScriptedHandler::ScriptedHandler()
    : InitializeHandler(okResponse())
{}

void ScriptedHandler::setReply(const std::string &call, ReplyKind kind, const std::string &message)
{
    std::lock_guard lock(m_mutex);
    m_replies[call] = {kind, message};
}

void ScriptedHandler::setServerMessages(std::vector<rpc::ServerMessage> messages)
{
    std::lock_guard lock(m_mutex);
    m_messages = std::move(messages);
}

void ScriptedHandler::setNotices(std::vector<rpc::Notice> notices)
{
    std::lock_guard lock(m_mutex);
    m_notices = std::move(notices);
}

std::vector<std::string> ScriptedHandler::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

int ScriptedHandler::callCount(const std::string &call) const
{
    std::lock_guard lock(m_mutex);
    return int(std::count(m_calls.begin(), m_calls.end(), call));
}

void ScriptedHandler::record(const std::string &call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    m_called.notify_all();
}

bool ScriptedHandler::waitForCalls(const std::string &call, int count) const
{
    std::unique_lock lock(m_mutex);
    return m_called.wait_for(lock, std::chrono::seconds(60), [&] {
        return std::count(m_calls.begin(), m_calls.end(), call) >= count;
    });
}

void ScriptedHandler::answer(const std::string &call, rpc::Response &result)
{
    record(call);
    std::pair<ReplyKind, std::string> reply{ReplyKind::Ok, std::string()};
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_replies.find(call); found != m_replies.end())
            reply = found->second;
    }
    switch (reply.first) {
    case ReplyKind::Ok:
        result.__set_type(rpc::ResponseType::OK);
        break;
    case ReplyKind::Warning:
        result.__set_type(rpc::ResponseType::WARNING);
        break;
    case ReplyKind::Info:
        result.__set_type(rpc::ResponseType::INFO);
        break;
    case ReplyKind::Error:
        result.__set_type(rpc::ResponseType::ERROR);
        break;
    case ReplyKind::ApplicationException:
        // The dispatcher sends it back as an application exception.
        throw std::runtime_error(reply.second);
    }
    result.__set_message(reply.first == ReplyKind::Ok ? std::string() : reply.second);
}

void ScriptedHandler::logFileName(std::string &result)
{
    record("logFileName");
    result = "server.log";
}

void ScriptedHandler::scriptDevices(std::vector<std::string> partNumbers)
{
    std::lock_guard lock(m_mutex);
    m_devices = std::move(partNumbers);
}

void ScriptedHandler::setFormatWarning(const std::string &warning)
{
    std::lock_guard lock(m_mutex);
    m_formatWarning = warning;
}

void ScriptedHandler::getFilePropertyMessages(rpc::FilePropertyMessages &result)
{
    rpc::Response ignored;
    answer("getFilePropertyMessages", ignored);
    std::lock_guard lock(m_mutex);
    if (!m_formatWarning.empty())
        result.__set_warningFormatChangeOnSaveMsg(m_formatWarning);
}

void ScriptedHandler::getDeviceLibraryPaths(std::vector<std::string> &result)
{
    rpc::Response ignored;
    answer("getDeviceLibraryPaths", ignored);
    std::lock_guard lock(m_mutex);
    result = m_libraryPaths;
}

void ScriptedHandler::scriptLibraryPaths(std::vector<std::string> paths)
{
    std::lock_guard lock(m_mutex);
    m_libraryPaths = std::move(paths);
}

void ScriptedHandler::scriptMemoryLocation(const std::string &deviceId, const std::string &locationId)
{
    std::lock_guard lock(m_mutex);
    m_memoryLocations[deviceId] = locationId;
}

void ScriptedHandler::getMemoryLocation(rpc::LocationInfo &result, const std::string &deviceId)
{
    record("getMemoryLocation " + deviceId);
    std::lock_guard lock(m_mutex);
    result.__set_deviceId(deviceId);
    if (const auto found = m_memoryLocations.find(deviceId); found != m_memoryLocations.end())
        result.__set_id(found->second);
}

void ScriptedHandler::failDevicesAfter(int answered, const std::string &message)
{
    std::lock_guard lock(m_mutex);
    m_devicesFailure = std::make_pair(answered, message);
}

void ScriptedHandler::getDevices(std::vector<rpc::DeviceDesc> &result)
{
    record("getDevices");
    std::lock_guard lock(m_mutex);
    if (m_devicesFailure && m_devicesFailure->first-- <= 0)
        throw std::runtime_error(m_devicesFailure->second);
    result.clear();
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        rpc::DeviceDesc device;
        device.__set_id("device" + std::to_string(i));
        device.__set_mpn(m_devices[i]);
        device.__set_category(i == 0 ? "mcu" : "coprocessor");
        result.push_back(device);
    }
}

void ScriptedHandler::getServerMessages(std::vector<rpc::ServerMessage> &result)
{
    rpc::Response ignored;
    answer("getServerMessages", ignored);
    std::lock_guard lock(m_mutex);
    result = m_messages;
    m_messages.clear();
}

void ScriptedHandler::acquireEditPermission(rpc::Response &result)
{
    answer("acquireEditPermission", result);
}

void ScriptedHandler::saveFile(rpc::Response &result, bool)
{
    answer("saveFile", result);
}

void ScriptedHandler::discardEdits(rpc::Response &result)
{
    answer("discardEdits", result);
}

void ScriptedHandler::discardEditsAsync()
{
    record("discardEditsAsync");
}

void ScriptedHandler::generateCode(rpc::Response &result, const std::string &)
{
    answer("generateCode", result);
}

void ScriptedHandler::getNotices(std::vector<rpc::Notice> &result)
{
    rpc::Response ignored;
    answer("getNotices", ignored);
    std::lock_guard lock(m_mutex);
    result = m_notices;
}

void ScriptedHandler::applyFixits(rpc::Response &result, const std::vector<rpc::Fixit> &)
{
    answer("applyFixits", result);
}

void ScriptedHandler::takeSnapshot(std::string &result)
{
    rpc::Response ignored;
    answer("takeSnapshot", ignored);
    result = "snapshot";
}

void ScriptedHandler::restoreSnapshot(rpc::Response &result, const std::string &snapshot)
{
    answer("restoreSnapshot " + snapshot, result);
}

void ScriptedHandler::updateAllPersonalities(rpc::UpdatePersonalitiesResponse &result, bool dryRun)
{
    answer(dryRun ? "updateAllPersonalities dry" : "updateAllPersonalities", result.response);
    rpc::MigrationItem item;
    item.__set_displayName("uart");
    item.__set_message("moved");
    item.__set_status(static_cast<rpc::MigrationStatus::type>(7));
    result.__set_migrationResults({item});
}

ScriptedManager::ScriptedManager(RecordingPrompts *prompts, const std::string &pipe)
    : ZvDesignFileManager(std::nullopt, prompts, new QUndoStack, nullptr, false)
    , m_pipe(pipe)
{}

norda::config_hw::client::ServerConnectionResult ScriptedManager::startServer(const QString &path,
                                                                              const QStringList &, bool,
                                                                              const QStringList &)
{
    return norda::config_hw::client::connectPipe(m_pipe, std::uint32_t(::getpid()), 4, "scripted",
                                                 path.toStdString(), std::chrono::milliseconds(60000));
}

norda::config_toolkit::ZvResultOrError<norda::config_toolkit::ZvLibraryInfo>
ScriptedManager::libraryInfo(const QString &)
{
    if (!libraryFailure.isEmpty())
        return norda::config_toolkit::failureStatus(libraryFailure);
    return norda::config_toolkit::ZvLibraryInfo(0, {});
}

ScriptedServerFixture::ScriptedServerFixture(RecordingPrompts *preparedPrompts,
                                             const std::function<void(ScriptedHandler &)> &prepareServer,
                                             const std::function<void(const QString &)> &prepareFolder)
{
    if (prepareServer)
        prepareServer(*handler);
    m_environment.set("XDG_RUNTIME_DIR", m_folder.filePath("run"));
    QDir(m_folder.path()).mkpath("run");
    QFile::setPermissions(m_folder.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_server = std::make_unique<lvxtest::server_client::TestPipeServer>("scripted", handler);
    prompts = preparedPrompts ? preparedPrompts : new RecordingPrompts;
    manager = std::make_unique<ScriptedManager>(prompts, "scripted");
    design = m_folder.filePath("design.norda");
    lvxtest::writeTextFile(design, "<design/>");
    if (prepareFolder)
        prepareFolder(m_folder.path());
    opened = manager->openFile(design);
}

ScriptedServerFixture::~ScriptedServerFixture()
{
    manager.reset();
    m_server.reset();
}

} // namespace lvxtest::design
