/*
 * Answers the remote calls of one client by passing them to the shared DesignSession, mostly with
 * the connection number so that the session knows who is asking. Calls the session does not back
 * are answered here, either by leaving the result as it came or through notSupported. CallFaults
 * sits beside the handler as a Thrift event handler and throws at set points of a call. Those
 * exceptions leave the processor and end up in ConnectionLoop::serve, which closes or silences the
 * connection.
 */
#include "tools/tesserad/connectionhandler.h"

#include <QString>

#include <algorithm>

namespace lvx::standin {
namespace {

// The answer to a call that would change the design in a way this server
// cannot: an honest refusal rather than a success that changed nothing.
rpc::Response notSupported(const char* call)
{
    rpc::Response response;
    response.type = rpc::ResponseType::ERROR;
    // The generated setter assigns the text and, where the field is optional, also marks it as
    // present, without which Thrift would not send it.
    response.__set_message(
        QStringLiteral("'%1' is not supported by this configuration server.").arg(QLatin1String(call)).toStdString());
    return response;
}

} // namespace

// The session is held by reference and shared with the other connections, so it must outlive the
// handler. The number comes from DesignSession::openConnection and stays the same for the
// handler's life.
ConnectionHandler::ConnectionHandler(DesignSession& session, int connection)
    : m_session(session), m_connection(connection)
{
}

void ConnectionHandler::initialize(rpc::Response& _return, std::int32_t apiVersion,
                                   const std::string& clientDisplayName, std::int32_t processId)
{
    _return = m_session.initialize(m_connection, apiVersion, clientDisplayName, processId);
}

void ConnectionHandler::logFileName(std::string& _return)
{
    // No connection number is passed: the answer does not depend on which client asks.
    _return = m_session.logFileName();
}

void ConnectionHandler::filename(std::string& _return)
{
    _return = m_session.fileName();
}

bool ConnectionHandler::isFileModified()
{
    return m_session.isModified(m_connection);
}

void ConnectionHandler::getFilePropertyMessages(rpc::FilePropertyMessages& _return)
{
    _return = m_session.filePropertyMessages();
}

void ConnectionHandler::getServerMessages(std::vector<rpc::ServerMessage>& _return)
{
    _return = m_session.takeMessages(m_connection);
}

void ConnectionHandler::acquireEditPermission(rpc::Response& _return)
{
    _return = m_session.acquireEditPermission(m_connection);
}

void ConnectionHandler::saveFile(rpc::Response& _return, bool force)
{
    _return = m_session.save(m_connection, force);
}

void ConnectionHandler::discardEdits(rpc::Response& _return)
{
    _return = m_session.discardEdits(m_connection);
}

// One-way: a discard the session refuses (another client's edits) has no
// one to be told to, and is dropped.
void ConnectionHandler::discardEditsAsync()
{
    m_session.discardEdits(m_connection);
}

// Leaves the result untouched. The generated processor hands in a freshly constructed one, so the
// client receives an empty list; the other empty bodies below work the same way.
void ConnectionHandler::getMemoryRegions(std::vector<rpc::MemoryRegion>&, const std::string&) {}

void ConnectionHandler::setMemoryRegions(rpc::Response& _return, const std::string&,
                                         const std::vector<rpc::MemoryRegion>&)
{
    _return = notSupported("setMemoryRegions");
}

void ConnectionHandler::setMemoryRegions2(rpc::Response& _return, const std::string&,
                                          const std::vector<rpc::MemoryRegion>&)
{
    _return = notSupported("setMemoryRegions2");
}

void ConnectionHandler::updateMemoryRegions(rpc::Response& _return, const std::string&,
                                            const std::vector<rpc::MemoryRegion>&)
{
    _return = notSupported("updateMemoryRegions");
}

void ConnectionHandler::getMemoryLocation(rpc::LocationInfo& _return, const std::string& device)
{
    _return = m_session.memoryLocation(device);
}

void ConnectionHandler::generateCode(rpc::Response& _return, const std::string& overridePath)
{
    _return = m_session.generateCode(m_connection, overridePath);
}

void ConnectionHandler::getNotices(std::vector<rpc::Notice>& _return)
{
    _return = m_session.notices(m_connection);
}

void ConnectionHandler::applyFixit(rpc::Response& _return, const rpc::Fixit& fixit)
{
    // A single fixit goes as a list of one, so it takes the same path through the session as
    // applyFixits.
    _return = m_session.applyFixits(m_connection, {fixit});
}

void ConnectionHandler::applyFixits(rpc::Response& _return, const std::vector<rpc::Fixit>& fixits)
{
    _return = m_session.applyFixits(m_connection, fixits);
}

void ConnectionHandler::takeSnapshot(std::string& _return)
{
    _return = m_session.takeSnapshot(m_connection);
}

void ConnectionHandler::restoreSnapshot(rpc::Response& _return, const std::string& snapshot)
{
    _return = m_session.restoreSnapshot(m_connection, snapshot);
}

// The result is a bare list with no room for a Response, so the client cannot tell this answer
// from a design without locations.
void ConnectionHandler::getLocations(std::vector<rpc::LocationInfo>&, const std::string&, bool,
                                     const std::vector<rpc::PersonalityTemplate>&)
{
}

void ConnectionHandler::getPersonalityTemplateChoices(std::vector<rpc::PersonalityTemplate>&,
                                                      const rpc::LocationInfo&)
{
}

void ConnectionHandler::calculatePlacements(rpc::ChangeDataResponse& _return, const std::vector<rpc::ChangeData>&,
                                            std::int32_t, rpc::ExistingPlacementHandling::type, const std::string&)
{
    // Only the response member is filled; the rest of the result keeps its defaults, so a client
    // has to check the response before using the other data.
    _return.response = notSupported("calculatePlacements");
}

void ConnectionHandler::applyChanges(rpc::Response& _return, const std::vector<rpc::ChangeData>&)
{
    _return = notSupported("applyChanges");
}

void ConnectionHandler::setLocationsEnabled(rpc::Response& _return, const std::vector<rpc::LocationAndTemplate>&)
{
    _return = notSupported("setLocationsEnabled");
}

void ConnectionHandler::setLocationsDisabled(rpc::Response& _return, const std::vector<rpc::LocationInfo>&)
{
    _return = notSupported("setLocationsDisabled");
}

void ConnectionHandler::performResetParameters(rpc::Response& _return, const std::vector<rpc::LocationInfo>&)
{
    _return = notSupported("performResetParameters");
}

void ConnectionHandler::getInstantiatedPersonality(rpc::PersonalityResponse& _return, const rpc::LocationInfo&, bool)
{
    // This result type carries a response, so the refusal can be told to the client instead of an
    // empty answer.
    _return.response = notSupported("getInstantiatedPersonality");
}

void ConnectionHandler::setParameters(rpc::Response& _return, const rpc::LocationInfo&,
                                      const std::map<std::string, std::string>&)
{
    _return = notSupported("setParameters");
}

// The client gets an empty display name, whatever choice it asks about.
void ConnectionHandler::getParameterChoiceDisplayName(std::string&, const rpc::LocationInfo&, const std::string&,
                                                      const std::string&)
{
}

void ConnectionHandler::getAliases(std::vector<std::string>&, const rpc::LocationInfo&) {}

void ConnectionHandler::setAliases(rpc::Response& _return, const rpc::LocationInfo&, const std::vector<std::string>&)
{
    _return = notSupported("setAliases");
}

void ConnectionHandler::setPersonalityTemplate(rpc::Response& _return, const rpc::LocationInfo&,
                                               const rpc::PersonalityTemplate&)
{
    _return = notSupported("setPersonalityTemplate");
}

void ConnectionHandler::setPersonalityTemplate_v2(rpc::Response& _return, const rpc::PersonalityTemplateData&)
{
    _return = notSupported("setPersonalityTemplate_v2");
}

void ConnectionHandler::updateAllPersonalities(rpc::UpdatePersonalitiesResponse& _return, bool dryRun)
{
    // The dryRun flag is passed on as it is; telling a trial from a real update is left to the
    // session.
    _return = m_session.updatePersonalities(m_connection, dryRun);
}

// False for any location, which agrees with canEnableLocation and with the empty sets from
// getEnabledLocations.
bool ConnectionHandler::isLocationEnabled(const rpc::LocationInfo&)
{
    return false;
}

bool ConnectionHandler::canEnableLocation(const rpc::LocationInfo&)
{
    return false;
}

void ConnectionHandler::getCodePreview(std::string&, const rpc::LocationInfo&) {}

// The client receives a default-constructed RouteResult.
void ConnectionHandler::getRouteData(rpc::RouteResult&, const std::string&) {}

void ConnectionHandler::performRouteUpdate(rpc::Response& _return, const std::string&, const rpc::RouteUpdate&)
{
    _return = notSupported("performRouteUpdate");
}

void ConnectionHandler::getParamDocs(std::vector<rpc::Param>&, const rpc::LocationInfo&) {}

void ConnectionHandler::getDefaultName(std::string&, const rpc::LocationInfo&) {}

void ConnectionHandler::getLockReasons(std::map<std::int32_t, std::vector<std::string>>&, const rpc::LocationInfo&) {}

void ConnectionHandler::autoAssignRequiredSignals(rpc::Response& _return, const std::vector<rpc::LocationInfo>&)
{
    _return = notSupported("autoAssignRequiredSignals");
}

void ConnectionHandler::getDevices(std::vector<rpc::DeviceDesc>& _return)
{
    _return = m_session.devices(m_connection);
}

void ConnectionHandler::setDevices(rpc::Response& _return, const std::vector<std::string>& newDevices)
{
    _return = m_session.setDevices(m_connection, newDevices);
}

void ConnectionHandler::getDiagramShapesAndText(rpc::DiagramShapesAndText&, const std::string&, const std::string&,
                                                const std::string&, bool)
{
}

void ConnectionHandler::getEnabledLocations(std::set<std::string>&, const std::string&) {}

void ConnectionHandler::getEnabledLocationsWithBehavior(std::set<std::string>&, const std::string&,
                                                        const std::string&)
{
}

void ConnectionHandler::setMpnsToVerify(rpc::Response& _return, const std::vector<std::string>& mpns)
{
    _return = m_session.setMpnsToVerify(m_connection, mpns);
}

void ConnectionHandler::getDeviceLibraryPaths(std::vector<std::string>& _return)
{
    _return = m_session.libraryPaths();
}

namespace {

// Generated Thrift processors report a call to their event handler as service name, dot, method
// name. A script entry "getDevices" therefore becomes "ConfiguratorServerThrift.getDevices";
// without the prefix no entry would match.
std::vector<std::string> eventNames(const QStringList& calls)
{
    std::vector<std::string> names;
    for (const QString& call : calls)
        names.push_back("ConfiguratorServerThrift." + call.toStdString());
    return names;
}

bool contains(const std::vector<std::string>& names, const char* name)
{
    // Compares text, not pointers, since the left side is a std::string. The match is exact and
    // case-sensitive, so a misspelt call name in a script simply never fires.
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// The names are converted once here, so each call costs only a search through short lists. An
// empty list matches nothing and turns its fault off.
CallFaults::CallFaults(const QStringList& breakOn, const QStringList& silentOn, const QStringList& breakAfter)
    : m_breakEvents(eventNames(breakOn)), m_silentEvents(eventNames(silentOn)),
      m_breakAfterEvents(eventNames(breakAfter))
{
}

void* CallFaults::getContext(const char* functionName, void*)
{
    // Breaking is tested first, so a call named in both lists breaks the connection instead of
    // silencing it.
    if (contains(m_breakEvents, functionName))
        throw ConnectionBreak{functionName};
    // The loop keeps a silenced connection open and discards what arrives on it, so the client
    // waits for a reply and sees no hang-up.
    if (contains(m_silentEvents, functionName))
        throw ConnectionSilence{functionName};
    // No state is carried between the events of one call, and preWrite ignores its context, so
    // null will do.
    return nullptr;
}

// By now the handler has run, so with "setDevices" in the list the session has already dealt with
// the request, yet the client sees the connection close without learning the outcome. One-way
// calls such as discardEditsAsync have no reply to write, so naming them here has no effect.
void CallFaults::preWrite(void*, const char* functionName)
{
    if (contains(m_breakAfterEvents, functionName))
        throw ConnectionBreak{functionName};
}

} // namespace lvx::standin
