/*
 * Plays the configuration server for tests, inside the test process and over a real pipe. The
 * fixture starts the server, then builds a manager that connects to it and opens a design. Each
 * request reaches the handler, which for most calls logs a name, looks up a scripted reply under
 * that name and fills the result from data the test stored. A second object hooks into the Thrift
 * processing around the handler to break a connection or hold a reply back. Tests and server
 * threads share this state, so both sides lock a mutex around it.
 */
#include "scriptedserver.h"

#include "foundation/libraryinfo.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/toolsfolder.h"

#include <QDir>

#include <thrift/transport/TTransportException.h>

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

// Thrift hands its event handler the service name and method together, so the prefix is added here
// and tests give the bare method. Occurrences count from 1: set("saveFile", 2, fault) strikes the
// second saveFile.
void ScriptedConnectionFaults::set(const std::string &call, int occurrence, ConnectionFault fault)
{
    std::lock_guard lock(m_mutex);
    m_planned.push_back({"ConfiguratorServerThrift." + call, occurrence, fault});
}

// Takes no lock itself: getContext calls it with m_mutex already held. If the same call and
// occurrence were planned twice, the earlier plan wins.
std::optional<ConnectionFault> ScriptedConnectionFaults::faultOf(const std::string &call, int occurrence) const
{
    for (const Planned &planned : m_planned) {
        if (planned.call == call && planned.occurrence == occurrence)
            return planned.fault;
    }
    return std::nullopt;
}

void *ScriptedConnectionFaults::getContext(const char *functionName, void *)
{
    std::lock_guard lock(m_mutex);
    // The count is raised before the lookup, so the first arrival is number 1. m_current keeps the
    // result for the write hooks of the same call, which means one call is expected to be in
    // progress at a time.
    m_current = faultOf(functionName, ++m_arrivals[functionName]);
    // Thrown past the dispatcher, which only answers std::exception: the
    // server closes the connection without a reply.
    if (m_current == ConnectionFault::BreakBefore)
        throw apache::thrift::transport::TTransportException(
            apache::thrift::transport::TTransportException::INTERRUPTED, "scripted break");
    return nullptr;
}

// Runs once the handler is done and before the reply is written. A BreakAfter therefore leaves the
// call carried out on the server while the client sees just a lost connection.
void ScriptedConnectionFaults::preWrite(void *, const char *)
{
    std::unique_lock lock(m_mutex);
    if (m_current == ConnectionFault::BreakAfter)
        throw apache::thrift::transport::TTransportException(
            apache::thrift::transport::TTransportException::INTERRUPTED, "scripted break");
    if (m_current != ConnectionFault::LateReply)
        return;
    // Tells releaseLateReply that a reply is really being held.
    m_holding = true;
    m_changed.notify_all();
    // Waiting gives up the mutex, so releaseLateReply can get in. The time limit lets the server
    // thread go on, and the reply go out, if the test doesn't release it.
    m_changed.wait_for(lock, std::chrono::milliseconds(lvxtest::eventWaitLimitMs), [this] { return m_released; });
}

void ScriptedConnectionFaults::postWrite(void *, const char *, uint32_t)
{
    std::lock_guard lock(m_mutex);
    // Set after the write, so the thread waiting in releaseLateReply resumes when the late reply
    // has gone out and not merely been allowed.
    if (m_current == ConnectionFault::LateReply)
        m_lateReplySent = true;
    m_current.reset();
    m_changed.notify_all();
}

bool ScriptedConnectionFaults::releaseLateReply()
{
    std::unique_lock lock(m_mutex);
    // No reply has reached preWrite to be held, so there is nothing to release; the caller gets
    // false at once instead of waiting for the limit.
    if (!m_holding)
        return false;
    m_released = true;
    m_changed.notify_all();
    // False here means that the reply wasn't written within the limit.
    return m_changed.wait_for(lock, std::chrono::milliseconds(lvxtest::eventWaitLimitMs),
                              [this] { return m_lateReplySent; });
}

ScriptedHandler::ScriptedHandler()
    : InitializeHandler(okResponse())
{}

// Falls back to the base class's handshake unless a test scripted a reply for "initialize". The
// fallback adds nothing to the call log here.
void ScriptedHandler::initialize(rpc::Response &result, int32_t apiVersion, const std::string &clientDisplayName,
                                 int32_t processId)
{
    bool scripted = false;
    {
        std::lock_guard lock(m_mutex);
        // The result is copied out and the lock dropped before answer() is called, because
        // answer() locks the same mutex.
        scripted = m_replies.count("initialize") != 0;
    }
    if (scripted)
        answer("initialize", result);
    else
        InitializeHandler::initialize(result, apiVersion, clientDisplayName, processId);
}

// The name must equal the one the call logs, including what is appended to it:
// "updateAllPersonalities dry" or "getAliases " followed by the location id. The reply stays in
// force until it is set again.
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

// Returns a copy made under the lock, since a server thread may add to the log while the test
// reads it.
std::vector<std::string> ScriptedHandler::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Compares whole names, so a call logged with an argument must be asked for with that argument.
int ScriptedHandler::callCount(const std::string &call) const
{
    std::lock_guard lock(m_mutex);
    return int(std::count(m_calls.begin(), m_calls.end(), call));
}

void ScriptedHandler::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void ScriptedHandler::scriptFileModified(bool modified)
{
    std::lock_guard lock(m_mutex);
    m_fileModified = modified;
}

void ScriptedHandler::numberSnapshots()
{
    std::lock_guard lock(m_mutex);
    // A counter below zero means that snapshots aren't numbered; setting 0 switches numbering on,
    // and the next snapshot is number 1.
    m_snapshots = 0;
}

// Restarts the count, so `make` is first called with 1. It takes precedence over the plain
// numbering.
void ScriptedHandler::makeSnapshots(std::function<std::string(int)> make)
{
    std::lock_guard lock(m_mutex);
    m_snapshots = 0;
    m_makeSnapshot = std::move(make);
}

rpc::PersonalityTemplateData ScriptedHandler::lastTemplateData() const
{
    std::lock_guard lock(m_mutex);
    return m_templateData;
}

std::vector<rpc::Fixit> ScriptedHandler::lastFixits() const
{
    std::lock_guard lock(m_mutex);
    return m_fixits;
}

// Wakes waitForCalls after the lock is released, so the woken thread can take the mutex right
// away.
void ScriptedHandler::record(const std::string &call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    m_called.notify_all();
}

// Counts calls logged since the last clearCalls, including those from before the wait began; if
// there are enough already, it returns at once. False means the time limit passed first.
bool ScriptedHandler::waitForCalls(const std::string &call, int count) const
{
    std::unique_lock lock(m_mutex);
    return m_called.wait_for(lock, std::chrono::milliseconds(lvxtest::eventWaitLimitMs), [&] {
        return std::count(m_calls.begin(), m_calls.end(), call) >= count;
    });
}

// The common path of most calls. The call is logged before the reply is chosen, so calls scripted
// to fail are counted too.
void ScriptedHandler::answer(const std::string &call, rpc::Response &result)
{
    record(call);
    std::pair<ReplyKind, std::string> reply{ReplyKind::Ok, std::string()};
    {
        std::lock_guard lock(m_mutex);
        // A call without a script keeps the Ok set above. The pair is copied, so the switch and
        // the throw happen without the lock.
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
    // A message scripted together with Ok is dropped: an Ok reply carries an empty text.
    result.__set_message(reply.first == ReplyKind::Ok ? std::string() : reply.second);
}

void ScriptedHandler::logFileName(std::string &result)
{
    // Just logged, without looking up a reply, so a script set for this name has no effect.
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
    // The result type of this call has no room for a status. A scripted warning or error is
    // therefore thrown away here, and an application exception is the one kind that reaches the
    // client.
    rpc::Response ignored;
    answer("getFilePropertyMessages", ignored);
    std::lock_guard lock(m_mutex);
    // With no warning set, the optional field stays absent instead of being sent as an empty text.
    if (!m_formatWarning.empty())
        result.__set_warningFormatChangeOnSaveMsg(m_formatWarning);
}

void ScriptedHandler::getDeviceLibraryPaths(std::vector<std::string> &result)
{
    rpc::Response ignored;
    answer("getDeviceLibraryPaths", ignored);
    // Locked after answer() has returned, because answer() takes the same mutex; holding it across
    // the call would block the thread on itself.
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
    // The device id is part of the logged name. A device without a scripted location gets a reply
    // with its device id and no location id set.
    record("getMemoryLocation " + deviceId);
    std::lock_guard lock(m_mutex);
    result.__set_deviceId(deviceId);
    if (const auto found = m_memoryLocations.find(deviceId); found != m_memoryLocations.end())
        result.__set_id(found->second);
}

// `answered` is how many further getDevices calls succeed before the rest fail.
void ScriptedHandler::failDevicesAfter(int answered, const std::string &message)
{
    std::lock_guard lock(m_mutex);
    m_devicesFailure = std::make_pair(answered, message);
}

void ScriptedHandler::getDevices(std::vector<rpc::DeviceDesc> &result)
{
    record("getDevices");
    std::lock_guard lock(m_mutex);
    // With 2 planned, the tests see 2, 1 and then 0: two calls are answered and the third throws.
    // The count goes on below zero, so later calls fail as well. Without a plan nothing is
    // counted.
    if (m_devicesFailure && m_devicesFailure->first-- <= 0)
        throw std::runtime_error(m_devicesFailure->second);
    result.clear();
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        rpc::DeviceDesc device;
        // Ids follow the position in the scripted list, so two part numbers become device0, an
        // mcu, and device1, a coprocessor.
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
    // Messages are handed out once; the next call gets an empty list unless new ones are set.
    // Notices, in contrast, stay until replaced.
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
    // Logged and nothing more, as the call has no result in which a scripted reply could be
    // returned.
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

void ScriptedHandler::applyFixits(rpc::Response &result, const std::vector<rpc::Fixit> &fixits)
{
    {
        std::lock_guard lock(m_mutex);
        // Stored before the call is logged, so a test that waits for "applyFixits" and then reads
        // lastFixits sees this call's list. It is kept even when the scripted reply is a failure.
        m_fixits = fixits;
    }
    answer("applyFixits", result);
}

bool ScriptedHandler::isFileModified()
{
    rpc::Response ignored;
    answer("isFileModified", ignored);
    std::lock_guard lock(m_mutex);
    return m_fileModified;
}

void ScriptedHandler::takeSnapshot(std::string &result)
{
    rpc::Response ignored;
    answer("takeSnapshot", ignored);
    std::lock_guard lock(m_mutex);
    // The maker runs with the mutex held, so it must not call back into the handler's locking
    // methods. Without one the result is "snapshot" while the counter is negative, or
    // "snapshot-1", "snapshot-2" and so on once numbering is on.
    if (m_makeSnapshot)
        result = m_makeSnapshot(++m_snapshots);
    else
        result = m_snapshots < 0 ? std::string("snapshot") : "snapshot-" + std::to_string(++m_snapshots);
}

void ScriptedHandler::restoreSnapshot(rpc::Response &result, const std::string &snapshot)
{
    // The snapshot's text is in the logged name, so a test can check which one was restored and
    // script a failure for that one.
    answer("restoreSnapshot " + snapshot, result);
}

void ScriptedHandler::updateAllPersonalities(rpc::UpdatePersonalitiesResponse &result, bool dryRun)
{
    // A dry run is logged and scripted under its own name, so it can succeed while the real update
    // fails.
    answer(dryRun ? "updateAllPersonalities dry" : "updateAllPersonalities", result.response);
    rpc::MigrationItem item;
    item.__set_displayName("uart");
    item.__set_message("moved");
    // A number that the design's migration status mapping doesn't know, so the client has to cope
    // with it. The item is returned whatever the scripted reply is, short of an exception.
    item.__set_status(static_cast<rpc::MigrationStatus::type>(7));
    result.__set_migrationResults({item});
}

// Replaces the device's whole record, including locations switched off by earlier calls.
void ScriptedHandler::setDeviceData(const std::string &deviceId, ScriptedDeviceData data)
{
    std::lock_guard lock(m_mutex);
    m_deviceData[deviceId] = std::move(data);
}

// Shared by the calls that read a device's data. It logs and applies the script, then returns a
// copy that the caller can search without a lock. An unknown device gives an empty record and
// isn't added to the map.
ScriptedDeviceData ScriptedHandler::deviceRead(const std::string &call, const std::string &deviceId)
{
    rpc::Response ignored;
    answer(call, ignored);
    std::lock_guard lock(m_mutex);
    const auto found = m_deviceData.find(deviceId);
    return found == m_deviceData.end() ? ScriptedDeviceData() : found->second;
}

void ScriptedHandler::getLocations(std::vector<rpc::LocationInfo> &result, const std::string &device, bool,
                                   const std::vector<rpc::PersonalityTemplate> &)
{
    result = deviceRead("getLocations " + device, device).locations;
}

void ScriptedHandler::getPersonalityTemplateChoices(std::vector<rpc::PersonalityTemplate> &result,
                                                    const rpc::LocationInfo &location)
{
    const ScriptedDeviceData data = deviceRead("getPersonalityTemplateChoices " + location.id, location.deviceId);
    // A location without scripted templates leaves the result as it came in.
    if (const auto found = data.templates.find(location.id); found != data.templates.end())
        result = found->second;
}

void ScriptedHandler::getInstantiatedPersonality(rpc::PersonalityResponse &result, const rpc::LocationInfo &location,
                                                 bool includeParams)
{
    // Asking with parameters has its own name, ending in " +params", so a test can tell a full
    // read from a light one.
    answer("getInstantiatedPersonality " + location.id + (includeParams ? " +params" : ""), result.response);
    if (result.response.type != rpc::ResponseType::OK)
        return;
    std::lock_guard lock(m_mutex);
    // A reference into the shared map, valid here because the lock is held to the end. Indexing
    // adds an empty record for an unknown device.
    const ScriptedDeviceData &data = m_deviceData[location.deviceId];
    const auto found = data.personalities.find(location.id);
    // A location with no personality becomes an error reply, even though the script said OK.
    if (found == data.personalities.end()) {
        result.response.__set_type(rpc::ResponseType::ERROR);
        result.response.__set_message("no personality at " + location.id);
        return;
    }
    // Works on a copy, so that clearing the parameters for a light read doesn't remove them from
    // the scripted data.
    rpc::Personality personality = found->second;
    if (!includeParams)
        personality.parameters.clear();
    result.__set_personality(personality);
}

void ScriptedHandler::getAliases(std::vector<std::string> &result, const rpc::LocationInfo &location)
{
    const ScriptedDeviceData data = deviceRead("getAliases " + location.id, location.deviceId);
    if (const auto found = data.aliases.find(location.id); found != data.aliases.end())
        result = found->second;
}

void ScriptedHandler::getCodePreview(std::string &result, const rpc::LocationInfo &location)
{
    // The returned data isn't needed; the call is made for its log entry and for a scripted
    // exception. The text is built from the location id alone.
    deviceRead("getCodePreview " + location.id, location.deviceId);
    result = "preview of " + location.id;
}

void ScriptedHandler::getParamDocs(std::vector<rpc::Param> &result, const rpc::LocationInfo &location)
{
    const ScriptedDeviceData data = deviceRead("getParamDocs " + location.id, location.deviceId);
    if (const auto found = data.paramDocs.find(location.id); found != data.paramDocs.end())
        result = found->second;
}

void ScriptedHandler::getDefaultName(std::string &result, const rpc::LocationInfo &location)
{
    deviceRead("getDefaultName " + location.id, location.deviceId);
    result = "name of " + location.id;
}

void ScriptedHandler::getLockReasons(std::map<std::int32_t, std::vector<std::string>> &result,
                                     const rpc::LocationInfo &location)
{
    const ScriptedDeviceData data = deviceRead("getLockReasons " + location.id, location.deviceId);
    if (const auto found = data.lockReasons.find(location.id); found != data.lockReasons.end())
        result = found->second;
}

void ScriptedHandler::getEnabledLocations(std::set<std::string> &result, const std::string &device)
{
    result = deviceRead("getEnabledLocations " + device, device).enabled;
}

void ScriptedHandler::getEnabledLocationsWithBehavior(std::set<std::string> &, const std::string &,
                                                      const std::string &)
{
    rpc::Response ignored;
    // The result set isn't touched, so unless an exception is scripted the client receives it
    // empty.
    answer("getEnabledLocationsWithBehavior", ignored);
}

void ScriptedHandler::getParameterChoiceDisplayName(std::string &, const rpc::LocationInfo &, const std::string &,
                                                    const std::string &)
{
    rpc::Response ignored;
    answer("getParameterChoiceDisplayName", ignored);
}

void ScriptedHandler::getRouteData(rpc::RouteResult &result, const std::string &device)
{
    answer("getRouteData " + device, result.response);
    std::lock_guard lock(m_mutex);
    // Routes are filled in even beside a scripted warning or error.
    result.__set_routes(m_deviceData[device].routes);
}

void ScriptedHandler::getDiagramShapesAndText(rpc::DiagramShapesAndText &result, const std::string &deviceId,
                                              const std::string &resourceId, const std::string &diagramType,
                                              bool requiresRoutingData)
{
    // The logged name tells diagram type and routing apart, as in "getDiagramShapesAndText chip
    // package 1", but the lookup below goes by resource id alone. Both variants thus get the same
    // shapes.
    const ScriptedDeviceData data = deviceRead(
        "getDiagramShapesAndText " + resourceId + " " + diagramType + (requiresRoutingData ? " 1" : " 0"), deviceId);
    if (const auto found = data.diagrams.find(resourceId); found != data.diagrams.end())
        result = found->second;
}

void ScriptedHandler::updateMemoryRegions(rpc::Response &result, const std::string &,
                                          const std::vector<rpc::MemoryRegion> &)
{
    // The regions sent are neither stored nor logged; a test sees that the call came and decides
    // its reply.
    answer("updateMemoryRegions", result);
}

void ScriptedHandler::performResetParameters(rpc::Response &result, const std::vector<rpc::LocationInfo> &)
{
    answer("performResetParameters", result);
}

void ScriptedHandler::performRouteUpdate(rpc::Response &result, const std::string &, const rpc::RouteUpdate &)
{
    answer("performRouteUpdate", result);
}

void ScriptedHandler::setPersonalityTemplate_v2(rpc::Response &result, const rpc::PersonalityTemplateData &data)
{
    {
        std::lock_guard lock(m_mutex);
        // Stored ahead of the log entry, for the same reason as in applyFixits: whoever waits for
        // the call can then read its data.
        m_templateData = data;
    }
    answer("setPersonalityTemplate_v2", result);
}

void ScriptedHandler::setAliases(rpc::Response &result, const rpc::LocationInfo &, const std::vector<std::string> &)
{
    answer("setAliases", result);
}

void ScriptedHandler::setParameters(rpc::Response &result, const rpc::LocationInfo &,
                                    const std::map<std::string, std::string> &)
{
    answer("setParameters", result);
}

void ScriptedHandler::setLocationsDisabled(rpc::Response &result, const std::vector<rpc::LocationInfo> &locations)
{
    answer("setLocationsDisabled", result);
    // A reply other than OK, warnings included, leaves the enabled set as it was.
    if (result.type != rpc::ResponseType::OK)
        return;
    std::lock_guard lock(m_mutex);
    for (const rpc::LocationInfo &location : locations) {
        ScriptedDeviceData &data = m_deviceData[location.deviceId];
        data.enabled.erase(location.id);
        // Direct dependants go along with their location: disabling one whose list holds "pin"
        // removes both. The dependants of "pin" itself stay enabled.
        for (const std::string &dependant : data.dependants[location.id])
            data.enabled.erase(dependant);
    }
}

ScriptedManager::ScriptedManager(RecordingPrompts *prompts, const std::string &pipe)
    : ZvDesignFileManager(std::nullopt, prompts, new QUndoStack, nullptr, false)
    , m_pipe(pipe)
{}

// Starts no process but connects to the pipe that the test already serves, so that server has to
// be up first. The path is passed on to the connection, while the other arguments are ignored.
norda::config_hw::client::ServerConnectionResult ScriptedManager::startServer(const QString &path,
                                                                              const QStringList &, bool,
                                                                              const QStringList &)
{
    return norda::config_hw::client::connectPipe(m_pipe, std::uint32_t(::getpid()), 4, "scripted",
                                                 path.toStdString(),
                                                 std::chrono::milliseconds(lvxtest::eventWaitLimitMs));
}

norda::config_toolkit::ZvResultOrError<norda::config_toolkit::ZvLibraryInfo>
ScriptedManager::libraryInfo(const QString &)
{
    // A test sets libraryFailure to make the lookup fail; otherwise each path gives the same empty
    // library.
    if (!libraryFailure.isEmpty())
        return norda::config_toolkit::failureStatus(libraryFailure);
    return norda::config_toolkit::ZvLibraryInfo(0, {});
}

// The order matters. The server is scripted before it starts, so even the first call finds its
// replies, and the folder is prepared after the default design is written, so that step can change
// the design. Opening comes last.
ScriptedServerFixture::ScriptedServerFixture(RecordingPrompts *preparedPrompts,
                                             const std::function<void(ScriptedHandler &)> &prepareServer,
                                             const std::function<void(const QString &)> &prepareFolder)
{
    if (prepareServer)
        prepareServer(*handler);
    // Set before the server and the manager are made, so that both work with the temporary folder
    // and not the user's own runtime directory.
    m_environment.set("XDG_RUNTIME_DIR", m_folder.filePath("run"));
    QDir(m_folder.path()).mkpath("run");
    // The XDG rules ask for a runtime directory open to its owner alone, and mkpath may create it
    // with wider permissions.
    QFile::setPermissions(m_folder.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_server = std::make_unique<lvxtest::server_client::TestPipeServer>("scripted", handler, handler->connectionFaults);
    prompts = preparedPrompts ? preparedPrompts : new RecordingPrompts;
    manager = std::make_unique<ScriptedManager>(prompts, "scripted");
    design = m_folder.filePath("design.norda");
    lvxtest::writeTextFile(design, "<design/>");
    if (prepareFolder)
        prepareFolder(m_folder.path());
    // The design is opened during construction, so a test finds the outcome in `opened` and must
    // use prepareServer to script calls made while opening.
    opened = manager->openFile(design);
}

ScriptedServerFixture::~ScriptedServerFixture()
{
    // The manager goes first, while the server can still answer what it sends on closing. The
    // reverse order would leave it talking to a pipe that is gone.
    manager.reset();
    m_server.reset();
}

} // namespace lvxtest::design
