#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace norda::config_hw::client {

// True while the process exists and has not ended. A zombie counts as ended;
// when it is a server we started (see reapWhenEnded) it is reaped here, so
// that a server that died is seen as gone at once and leaves nothing behind.
bool isProcessRunning(std::uint32_t pid);

// Marks a child that we started and left running on its own. Only such
// children are reaped, by the next isProcessRunning or reapWhenEnded call
// after they end, whichever process that call asks about: other children
// belong to whoever started them (a QProcess, say), which waits for them.
void reapWhenEnded(std::uint32_t pid);

// The user a running process belongs to; nothing when it cannot be told.
std::optional<uid_t> processOwner(std::uint32_t pid);

// The name of the program a running process was started from, as the
// system keeps it (a script's own name, not its interpreter's; at most 15
// bytes); nothing when it cannot be told.
std::optional<std::string> processProgramName(std::uint32_t pid);

// Whether a process name read by processProgramName is that of the program
// at this path.
bool isProgramName(const std::string& processName, const std::filesystem::path& program);

} // namespace norda::config_hw::client
