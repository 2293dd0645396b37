#pragma once

// Internal to design management: the one rule by which a service call's
// reply and failures become a status. It includes the protocol, so only
// the library's sources use it.

#include "design/designfilemanager.h"
#include "foundation/status.h"
#include "protocol/ConfiguratorServerThrift.h"

#include <QString>

#include <thrift/TApplicationException.h>
#include <thrift/Thrift.h>

#include <utility>

namespace norda::config_toolkit {

// OK is the shared success; any other type fails with the reply's message.
ZvStatus statusFromResponse(const ::norda::config_hw::rpcapi::Response &response);

namespace detail {

// Without a client the call fails with notOpenMessage; every exception of
// the service client fails with its text. The call goes through the
// manager's one way to the server, which keeps a transport failure (any but
// an application exception); it is handed to onTransportFailure as well.
template<typename Call, typename TransportFailure>
ZvStatus callServiceReporting(ZvDesignFileManager &manager, const QString &notOpenMessage, Call &&call,
                              TransportFailure &&onTransportFailure)
{
    if (!manager.isConnected())
        return failureStatus(notOpenMessage);
    try {
        ::norda::config_hw::rpcapi::Response response;
        manager.callServer(
            [&](::norda::config_hw::rpcapi::ConfiguratorServerThriftIf &client) { call(client, response); });
        return statusFromResponse(response);
    } catch (const apache::thrift::TApplicationException &exception) {
        return failureStatus(QString::fromUtf8(exception.what()));
    } catch (const apache::thrift::TException &exception) {
        onTransportFailure(exception);
        return failureStatus(QString::fromUtf8(exception.what()));
    }
}

} // namespace detail

// Runs a call that answers a Response, for the manager's own operations and
// the fix-it: a transport failure also takes the manager's fatal path.
template<typename Call>
ZvStatus callService(ZvDesignFileManager &manager, const QString &notOpenMessage, Call &&call)
{
    return detail::callServiceReporting(manager, notOpenMessage, std::forward<Call>(call),
                                        [&](const apache::thrift::TException &exception) {
                                            manager.onFatalServerException(exception);
                                        });
}

// Runs the call of a design change: a transport failure is the change's
// failed status and the program goes on; the manager has kept the failure,
// so that no later call relies on the connection.
template<typename Call>
ZvStatus callChangeService(ZvDesignFileManager &manager, const QString &notOpenMessage, Call &&call)
{
    return detail::callServiceReporting(manager, notOpenMessage, std::forward<Call>(call),
                                        [](const apache::thrift::TException &) {});
}

} // namespace norda::config_toolkit
