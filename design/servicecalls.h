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

namespace norda::config_toolkit {

// OK is the shared success; any other type fails with the reply's message.
ZvStatus statusFromResponse(const ::norda::config_hw::rpcapi::Response &response);

// Runs a call that answers a Response. Without a client it fails with
// notOpenMessage; an application exception fails with its text; any other
// transport failure also takes the manager's fatal path.
template<typename Call>
ZvStatus callService(ZvDesignFileManager &manager, const QString &notOpenMessage, Call &&call)
{
    const ::norda::config_hw::client::ServerConnection client = manager.client();
    if (!client)
        return failureStatus(notOpenMessage);
    try {
        ::norda::config_hw::rpcapi::Response response;
        call(*client, response);
        return statusFromResponse(response);
    } catch (const apache::thrift::TApplicationException &exception) {
        return failureStatus(QString::fromUtf8(exception.what()));
    } catch (const apache::thrift::TException &exception) {
        manager.onFatalServerException(exception);
        return failureStatus(QString::fromUtf8(exception.what()));
    }
}

} // namespace norda::config_toolkit
