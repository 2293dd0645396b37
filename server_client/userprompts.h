#pragma once

#include <string>

namespace norda::config_hw::client {

// The client's one question to the user, asked when a design is locked by a
// server on another host.
class IHardwareConfigClientUserPrompts {
public:
    // True: delete the foreign lock file and go on opening the design.
    virtual bool confirmDeleteForeignLock(const std::string& hostname, const std::string& username) = 0;
    virtual ~IHardwareConfigClientUserPrompts() = default;
};

} // namespace norda::config_hw::client
