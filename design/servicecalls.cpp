/*
 * Maps a reply that did arrive to a status; exceptions are turned into statuses by the call
 * templates.
 */
#include "design/servicecalls.h"

namespace norda::config_toolkit {

ZvStatus statusFromResponse(const ::norda::config_hw::rpcapi::Response &response)
{
    if (response.type == ::norda::config_hw::rpcapi::ResponseType::OK)
        return successStatus();
    return failureStatus(QString::fromStdString(response.message));
}

} // namespace norda::config_toolkit
