#pragma once

#include "server_client/clienterror.h"

#include <filesystem>
#include <string>
#include <unordered_map>

namespace norda::config_hw::client {

// Tool variables (NAME=VALUE lines of the query tool) by exact name.
using ToolMap = std::unordered_map<std::string, std::filesystem::path>;

// The variable that names the server executable.
inline constexpr const char* serverExeVariable = "ZV_TOOL_tesserad_EXE_ABS";

// The server executable of a tools directory, from the query tool's list or,
// without a query tool, from a walk up from the tools directory.
HardwareConfigClientResult<std::filesystem::path> locateServer(const std::filesystem::path& toolsDir);

HardwareConfigClientResult<ToolMap> getToolMap(const std::filesystem::path& toolsDir);

// Runs "<queryTool> --alltools" and collects its output, one LF per line.
// No time limit: a query tool that never ends blocks the caller.
HardwareConfigClientResult<std::string> runQueryAllTools(const std::filesystem::path& queryTool);

// NAME=VALUE lines (LF or CR LF); the first line for a name wins.
ToolMap parseToolVariables(const std::string& output);

// Walks up from the tools directory to the first folder holding "tesserad" or
// "lvxprops.json" (never above the path's root) and looks for
// tesserad/tesserad there.
HardwareConfigClientResult<ToolMap> scanToolsDirForServer(const std::filesystem::path& toolsDir);

// The executable file a path names: a bare name is searched along PATH, a
// path with a folder in that folder alone; the path unchanged when nothing
// executable is found.
std::filesystem::path resolveExecutable(const std::filesystem::path& path);

} // namespace norda::config_hw::client
