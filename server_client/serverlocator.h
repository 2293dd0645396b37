#pragma once

#include "server_client/clienterror.h"

#include <chrono>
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

// How long "lvxquery --alltools" may run: it only lists the installed tools.
inline constexpr std::chrono::milliseconds defaultQueryToolLimit {60000};
// The limit in milliseconds, for machines that need another one.
inline constexpr char queryToolLimitVariable[] = "LVX_QUERY_TOOL_TIMEOUT";
// The limit the variable asks for now, else the default.
std::chrono::milliseconds queryToolLimit();

// Runs "<queryTool> --alltools" as a collecting tool run and gives its
// output, one LF per line. The run keeps at most 1 MiB in 65536 whole lines
// of it (runoutput.h): an answer cut there fails, as the server's line may
// be in what was dropped. A query tool still running at queryToolLimit() is
// killed with its whole process group, and so is one running when a signal
// ends the program (endProcessGroupsOnTerminationSignals).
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
