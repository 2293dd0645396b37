#pragma once

#include "recordingprompts.h"

#include "design/designfilemanager.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/server_client/testpipeserver.h"

#include <QTemporaryDir>
#include <QUndoStack>

#include <thrift/TProcessor.h>

#include <functional>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace lvxtest::design {

// How the scripted server answers one call.
enum class ReplyKind { Ok, Warning, Info, Error, ApplicationException };

// What becomes of the connection at one call: it breaks before the call is
// served or after (the reply lost with the work done), or the reply comes
// late, once the test lets it go, so that the client has given up on it.
enum class ConnectionFault { BreakBefore, BreakAfter, LateReply };

// The connection faults of the scripted server, each at one occurrence of a
// call (1 for its first arrival). A late reply is held until released; the
// connection then goes on serving whatever the client sends after it.
class ScriptedConnectionFaults : public apache::thrift::TProcessorEventHandler
{
public:
    void set(const std::string &call, int occurrence, ConnectionFault fault);
    // Lets the held reply go and waits until it has been sent; false when
    // there was none or it could not be sent.
    bool releaseLateReply();

    void *getContext(const char *functionName, void *serverContext) override;
    void preWrite(void *context, const char *functionName) override;
    void postWrite(void *context, const char *functionName, uint32_t bytes) override;

private:
    struct Planned
    {
        std::string call;
        int occurrence;
        ConnectionFault fault;
    };
    // The fault of this very arrival, if one is planned (under the lock).
    std::optional<ConnectionFault> faultOf(const std::string &call, int occurrence) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Planned> m_planned;
    std::map<std::string, int> m_arrivals;
    // The fault of the call being served, from its arrival to its reply.
    std::optional<ConnectionFault> m_current;
    bool m_holding = false;
    bool m_released = false;
    bool m_lateReplySent = false;
};

// What the scripted server knows of one device, by location id. A location
// without a personality answers its personality read with ERROR.
struct ScriptedDeviceData
{
    std::vector<norda::config_hw::rpcapi::LocationInfo> locations;
    std::map<std::string, norda::config_hw::rpcapi::Personality> personalities;
    std::map<std::string, std::vector<norda::config_hw::rpcapi::PersonalityTemplate>> templates;
    std::map<std::string, std::vector<std::string>> aliases;
    std::map<std::string, std::map<std::int32_t, std::vector<std::string>>> lockReasons;
    std::map<std::string, std::vector<norda::config_hw::rpcapi::Param>> paramDocs;
    std::set<std::string> enabled;
    // The locations a disabled location disables with it.
    std::map<std::string, std::vector<std::string>> dependants;
    std::vector<norda::config_hw::rpcapi::Route> routes;
    // By resource id.
    std::map<std::string, norda::config_hw::rpcapi::DiagramShapesAndText> diagrams;
};

// A configuration server on a real socket whose replies the test scripts:
// the ones the stand-in never gives (WARNING, INFO, application exceptions,
// server messages, notices with fix-its). It records the calls it gets.
class ScriptedHandler : public lvxtest::server_client::InitializeHandler
{
public:
    ScriptedHandler();

    // Breaks or delays the connection at a call; see ScriptedConnectionFaults.
    const std::shared_ptr<ScriptedConnectionFaults> connectionFaults = std::make_shared<ScriptedConnectionFaults>();

    void setReply(const std::string &call, ReplyKind kind, const std::string &message = "scripted");
    void setServerMessages(std::vector<norda::config_hw::rpcapi::ServerMessage> messages);
    void setNotices(std::vector<norda::config_hw::rpcapi::Notice> notices);
    void scriptDevices(std::vector<std::string> partNumbers);
    // The devices are "device0", "device1", ... in the order of scriptDevices.
    void setDeviceData(const std::string &deviceId, ScriptedDeviceData data);
    // getDevices answers `answered` more times, then fails as an
    // application exception with the message.
    void failDevicesAfter(int answered, const std::string &message);
    void setFormatWarning(const std::string &warning);
    // The library description files the server says it uses.
    void scriptLibraryPaths(std::vector<std::string> paths);
    // The id of the device's memory location; none when not scripted.
    void scriptMemoryLocation(const std::string &deviceId, const std::string &locationId);
    std::vector<std::string> calls() const;
    void clearCalls();
    void scriptFileModified(bool modified);
    // Snapshots numbered from 1 ("snapshot-1"), instead of all "snapshot".
    void numberSnapshots();
    // The n-th snapshot (from 1) is made by `make`, instead of the above.
    void makeSnapshots(std::function<std::string(int)> make);
    // What the last setPersonalityTemplate_v2 and applyFixits sent.
    norda::config_hw::rpcapi::PersonalityTemplateData lastTemplateData() const;
    std::vector<norda::config_hw::rpcapi::Fixit> lastFixits() const;
    int callCount(const std::string &call) const;
    // One-way calls arrive after the caller went on: waits until the call
    // was made `count` times. The limit is reached only when it never is.
    bool waitForCalls(const std::string &call, int count) const;

    // Answers as the base does, or as set for "initialize".
    void initialize(norda::config_hw::rpcapi::Response &result, int32_t apiVersion,
                    const std::string &clientDisplayName, int32_t processId) override;
    void logFileName(std::string &result) override;
    void getFilePropertyMessages(norda::config_hw::rpcapi::FilePropertyMessages &result) override;
    void getDeviceLibraryPaths(std::vector<std::string> &result) override;
    void getDevices(std::vector<norda::config_hw::rpcapi::DeviceDesc> &result) override;
    void getMemoryLocation(norda::config_hw::rpcapi::LocationInfo &result, const std::string &deviceId) override;
    void getServerMessages(std::vector<norda::config_hw::rpcapi::ServerMessage> &result) override;
    void acquireEditPermission(norda::config_hw::rpcapi::Response &result) override;
    void saveFile(norda::config_hw::rpcapi::Response &result, bool force) override;
    void discardEdits(norda::config_hw::rpcapi::Response &result) override;
    void discardEditsAsync() override;
    void generateCode(norda::config_hw::rpcapi::Response &result, const std::string &overridePath) override;
    void getNotices(std::vector<norda::config_hw::rpcapi::Notice> &result) override;
    void applyFixits(norda::config_hw::rpcapi::Response &result,
                     const std::vector<norda::config_hw::rpcapi::Fixit> &fixits) override;
    // Answers as scripted by scriptFileModified (false by default).
    bool isFileModified() override;
    void takeSnapshot(std::string &result) override;
    void restoreSnapshot(norda::config_hw::rpcapi::Response &result, const std::string &snapshot) override;
    void updateAllPersonalities(norda::config_hw::rpcapi::UpdatePersonalitiesResponse &result, bool dryRun) override;

    // The reads of one device; each is recorded as the call's name and the
    // location id (the device id for device-wide calls).
    void getLocations(std::vector<norda::config_hw::rpcapi::LocationInfo> &result, const std::string &device,
                      bool excludeReadOnlyContentLocations,
                      const std::vector<norda::config_hw::rpcapi::PersonalityTemplate> &templates) override;
    void getPersonalityTemplateChoices(std::vector<norda::config_hw::rpcapi::PersonalityTemplate> &result,
                                       const norda::config_hw::rpcapi::LocationInfo &location) override;
    // Recorded with " +params" when the parameters are asked for; without,
    // the personality comes without them.
    void getInstantiatedPersonality(norda::config_hw::rpcapi::PersonalityResponse &result,
                                    const norda::config_hw::rpcapi::LocationInfo &location,
                                    bool includeParams) override;
    void getAliases(std::vector<std::string> &result, const norda::config_hw::rpcapi::LocationInfo &location) override;
    void getCodePreview(std::string &result, const norda::config_hw::rpcapi::LocationInfo &location) override;
    void getParamDocs(std::vector<norda::config_hw::rpcapi::Param> &result,
                      const norda::config_hw::rpcapi::LocationInfo &location) override;
    void getDefaultName(std::string &result, const norda::config_hw::rpcapi::LocationInfo &location) override;
    void getLockReasons(std::map<std::int32_t, std::vector<std::string>> &result,
                        const norda::config_hw::rpcapi::LocationInfo &location) override;
    void getEnabledLocations(std::set<std::string> &result, const std::string &device) override;
    // Recorded by name; none enabled, no display name.
    void getEnabledLocationsWithBehavior(std::set<std::string> &result, const std::string &deviceId,
                                         const std::string &behaviorType) override;
    void getParameterChoiceDisplayName(std::string &result, const norda::config_hw::rpcapi::LocationInfo &location,
                                       const std::string &paramId, const std::string &choiceEntryId) override;
    void getRouteData(norda::config_hw::rpcapi::RouteResult &result, const std::string &device) override;

    // The changes, recorded by name.
    void updateMemoryRegions(norda::config_hw::rpcapi::Response &result, const std::string &device,
                             const std::vector<norda::config_hw::rpcapi::MemoryRegion> &regions) override;
    void performResetParameters(norda::config_hw::rpcapi::Response &result,
                                const std::vector<norda::config_hw::rpcapi::LocationInfo> &locations) override;
    void performRouteUpdate(norda::config_hw::rpcapi::Response &result, const std::string &device,
                            const norda::config_hw::rpcapi::RouteUpdate &routeUpdate) override;
    void setPersonalityTemplate_v2(norda::config_hw::rpcapi::Response &result,
                                   const norda::config_hw::rpcapi::PersonalityTemplateData &data) override;
    void setAliases(norda::config_hw::rpcapi::Response &result, const norda::config_hw::rpcapi::LocationInfo &location,
                    const std::vector<std::string> &aliases) override;
    void setParameters(norda::config_hw::rpcapi::Response &result,
                       const norda::config_hw::rpcapi::LocationInfo &location,
                       const std::map<std::string, std::string> &parameters) override;
    // Takes the locations and their dependants out of the enabled set.
    void setLocationsDisabled(norda::config_hw::rpcapi::Response &result,
                              const std::vector<norda::config_hw::rpcapi::LocationInfo> &locations) override;
    // Recorded with the resource id, the diagram type and 0 or 1.
    void getDiagramShapesAndText(norda::config_hw::rpcapi::DiagramShapesAndText &result, const std::string &deviceId,
                                 const std::string &resourceId, const std::string &diagramType,
                                 bool requiresRoutingData) override;

private:
    // Records the call and fills the response, or throws.
    void answer(const std::string &call, norda::config_hw::rpcapi::Response &result);
    void record(const std::string &call);
    // Records and answers a call without Response; the table's copy of the
    // device, read under the lock.
    ScriptedDeviceData deviceRead(const std::string &call, const std::string &deviceId);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_called;
    std::map<std::string, std::pair<ReplyKind, std::string>> m_replies;
    std::vector<norda::config_hw::rpcapi::ServerMessage> m_messages;
    std::vector<norda::config_hw::rpcapi::Notice> m_notices;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_devices{"MCU-1"};
    std::map<std::string, ScriptedDeviceData> m_deviceData;
    std::string m_formatWarning;
    int m_snapshots = -1;
    std::function<std::string(int)> m_makeSnapshot;
    bool m_fileModified = false;
    norda::config_hw::rpcapi::PersonalityTemplateData m_templateData;
    std::vector<norda::config_hw::rpcapi::Fixit> m_fixits;
    std::optional<std::pair<int, std::string>> m_devicesFailure;
    std::vector<std::string> m_libraryPaths;
    std::map<std::string, std::string> m_memoryLocations;
};

// The manager reaching the scripted server: no library lookup, the pipe of
// the test's server.
class ScriptedManager : public norda::config_toolkit::ZvDesignFileManager
{
public:
    ScriptedManager(RecordingPrompts *prompts, const std::string &pipe);

    norda::config_hw::client::ServerConnectionResult startServer(const QString &path, const QStringList &libraryPaths,
                                                                 bool create, const QStringList &partNumbers) override;
    norda::config_toolkit::ZvResultOrError<norda::config_toolkit::ZvLibraryInfo>
    libraryInfo(const QString &path) override;

    // When set, the library lookup fails with it.
    QString libraryFailure;

private:
    std::string m_pipe;
};

// A scripted server in a private runtime folder and a manager that opened a
// design through it.
class ScriptedServerFixture
{
public:
    // The prompts are made before the design opens, so that a test can
    // prepare them.
    // `prepareFolder` gets the folder of the design before it opens.
    explicit ScriptedServerFixture(RecordingPrompts *preparedPrompts = nullptr,
                                   const std::function<void(ScriptedHandler &)> &prepareServer = {},
                                   const std::function<void(const QString &)> &prepareFolder = {});
    ~ScriptedServerFixture();

    std::shared_ptr<ScriptedHandler> handler = std::make_shared<ScriptedHandler>();
    RecordingPrompts *prompts = nullptr;
    std::unique_ptr<ScriptedManager> manager;
    QString design;
    bool opened = false;

private:
    QTemporaryDir m_folder;
    lvxtest::ScopedEnvironment m_environment;
    std::unique_ptr<lvxtest::server_client::TestPipeServer> m_server;
};

} // namespace lvxtest::design
