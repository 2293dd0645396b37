#pragma once

#include "protocol/ConfiguratorServerThrift.h"
#include "tools/tesserad/designsession.h"

#include <thrift/TProcessor.h>

#include <QStringList>

#include <string>
#include <vector>

namespace lvx::standin {

// Serves the calls of one client connection on the shared design session.
// The calls that design management and the command line make act on the
// design; the ones that need device knowledge this server does not have
// answer an empty result, or an ERROR response where the call would change
// the design, so that nothing claims a change that did not happen.
class ConnectionHandler : public rpc::ConfiguratorServerThriftIf
{
public:
    ConnectionHandler(DesignSession& session, int connection);

    void initialize(rpc::Response& _return, std::int32_t apiVersion, const std::string& clientDisplayName,
                    std::int32_t processId) override;
    void logFileName(std::string& _return) override;
    void filename(std::string& _return) override;
    bool isFileModified() override;
    void getFilePropertyMessages(rpc::FilePropertyMessages& _return) override;
    void getServerMessages(std::vector<rpc::ServerMessage>& _return) override;
    void acquireEditPermission(rpc::Response& _return) override;
    void saveFile(rpc::Response& _return, bool force) override;
    void discardEdits(rpc::Response& _return) override;
    void discardEditsAsync() override;
    void getMemoryRegions(std::vector<rpc::MemoryRegion>& _return, const std::string& device) override;
    void setMemoryRegions(rpc::Response& _return, const std::string& device,
                          const std::vector<rpc::MemoryRegion>& regions) override;
    void setMemoryRegions2(rpc::Response& _return, const std::string& device,
                           const std::vector<rpc::MemoryRegion>& regions) override;
    void updateMemoryRegions(rpc::Response& _return, const std::string& device,
                             const std::vector<rpc::MemoryRegion>& regions) override;
    void getMemoryLocation(rpc::LocationInfo& _return, const std::string& device) override;
    void generateCode(rpc::Response& _return, const std::string& overridePath) override;
    void getNotices(std::vector<rpc::Notice>& _return) override;
    void applyFixit(rpc::Response& _return, const rpc::Fixit& fixit) override;
    void applyFixits(rpc::Response& _return, const std::vector<rpc::Fixit>& fixits) override;
    void takeSnapshot(std::string& _return) override;
    void restoreSnapshot(rpc::Response& _return, const std::string& snapshot) override;
    void getLocations(std::vector<rpc::LocationInfo>& _return, const std::string& device,
                      bool excludeReadOnlyContentLocations,
                      const std::vector<rpc::PersonalityTemplate>& templates) override;
    void getPersonalityTemplateChoices(std::vector<rpc::PersonalityTemplate>& _return,
                                       const rpc::LocationInfo& location) override;
    void calculatePlacements(rpc::ChangeDataResponse& _return, const std::vector<rpc::ChangeData>& templatesToPlace,
                             std::int32_t timeoutSecs, rpc::ExistingPlacementHandling::type handleExistingPlacements,
                             const std::string& deviceId) override;
    void applyChanges(rpc::Response& _return, const std::vector<rpc::ChangeData>& changes) override;
    void setLocationsEnabled(rpc::Response& _return,
                             const std::vector<rpc::LocationAndTemplate>& locationsAndTemplates) override;
    void setLocationsDisabled(rpc::Response& _return, const std::vector<rpc::LocationInfo>& locations) override;
    void performResetParameters(rpc::Response& _return, const std::vector<rpc::LocationInfo>& locations) override;
    void getInstantiatedPersonality(rpc::PersonalityResponse& _return, const rpc::LocationInfo& location,
                                    bool includeParams) override;
    void setParameters(rpc::Response& _return, const rpc::LocationInfo& location,
                       const std::map<std::string, std::string>& parameters) override;
    void getParameterChoiceDisplayName(std::string& _return, const rpc::LocationInfo& location,
                                       const std::string& paramId, const std::string& choiceEntryId) override;
    void getAliases(std::vector<std::string>& _return, const rpc::LocationInfo& location) override;
    void setAliases(rpc::Response& _return, const rpc::LocationInfo& location,
                    const std::vector<std::string>& aliases) override;
    void setPersonalityTemplate(rpc::Response& _return, const rpc::LocationInfo& location,
                                const rpc::PersonalityTemplate& personalityTemplate) override;
    void setPersonalityTemplate_v2(rpc::Response& _return, const rpc::PersonalityTemplateData& data) override;
    void updateAllPersonalities(rpc::UpdatePersonalitiesResponse& _return, bool dryRun) override;
    bool isLocationEnabled(const rpc::LocationInfo& location) override;
    bool canEnableLocation(const rpc::LocationInfo& location) override;
    void getCodePreview(std::string& _return, const rpc::LocationInfo& location) override;
    void getRouteData(rpc::RouteResult& _return, const std::string& device) override;
    void performRouteUpdate(rpc::Response& _return, const std::string& device,
                            const rpc::RouteUpdate& routeUpdate) override;
    void getParamDocs(std::vector<rpc::Param>& _return, const rpc::LocationInfo& location) override;
    void getDefaultName(std::string& _return, const rpc::LocationInfo& location) override;
    void getLockReasons(std::map<std::int32_t, std::vector<std::string>>& _return,
                        const rpc::LocationInfo& location) override;
    void autoAssignRequiredSignals(rpc::Response& _return, const std::vector<rpc::LocationInfo>& locations) override;
    void getDevices(std::vector<rpc::DeviceDesc>& _return) override;
    void setDevices(rpc::Response& _return, const std::vector<std::string>& newDevices) override;
    void getDiagramShapesAndText(rpc::DiagramShapesAndText& _return, const std::string& deviceId,
                                 const std::string& resourceId, const std::string& diagramType,
                                 bool requiresRoutingData) override;
    void getEnabledLocations(std::set<std::string>& _return, const std::string& device) override;
    void getEnabledLocationsWithBehavior(std::set<std::string>& _return, const std::string& deviceId,
                                         const std::string& behaviorType) override;
    void setMpnsToVerify(rpc::Response& _return, const std::vector<std::string>& mpns) override;
    void getDeviceLibraryPaths(std::vector<std::string>& _return) override;

private:
    DesignSession& m_session;
    int m_connection;
};

// Thrown when a scripted fault asks to break the connection on a call. It is
// deliberately not a std::exception, so that the dispatcher does not turn it
// into an exception reply but lets it reach the connection loop.
struct ConnectionBreak
{
    std::string call;
};

// Thrown, like ConnectionBreak, when a scripted fault asks the server to
// stop answering the connection on a call.
struct ConnectionSilence
{
    std::string call;
};

// Breaks the connection, or silences it, as soon as one of the named calls
// arrives, before its arguments are read; or breaks it once one of the
// named calls has been served, before its reply is sent.
class CallFaults : public apache::thrift::TProcessorEventHandler
{
public:
    CallFaults(const QStringList& breakOn, const QStringList& silentOn, const QStringList& breakAfter = {});
    void* getContext(const char* functionName, void* serverContext) override;
    void preWrite(void* context, const char* functionName) override;

private:
    std::vector<std::string> m_breakEvents;
    std::vector<std::string> m_silentEvents;
    std::vector<std::string> m_breakAfterEvents;
};

} // namespace lvx::standin
