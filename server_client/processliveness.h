#pragma once

#include <cstdint>

namespace norda::config_hw::client {

// True while the process exists and has not ended. A zombie counts as ended;
// when it is a child of ours it is reaped here, so that a server we started
// and that died is seen as gone at once.
bool isProcessRunning(std::uint32_t pid);

} // namespace norda::config_hw::client
