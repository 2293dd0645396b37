#include "server_client/serverlocator.h"

#include "server_client/childprocess.h"
#include "server_client/timing.h"

#include <boost/format.hpp>

#include <algorithm>
#include <string_view>
#include <vector>

namespace norda::config_hw::client {

namespace fs = std::filesystem;

namespace {

constexpr const char* queryToolRelativePath = "lvxquery/lvxquery";
constexpr const char* serverName = "tesserad";
constexpr const char* toolsFolderMarker = "lvxprops.json";

std::string withoutLineEnd(std::string line)
{
    const auto kept = line.find_last_not_of("\r\n");
    if (kept != std::string::npos)
        line.erase(kept + 1);
    return line; // a line of CR and LF only stays as it is
}

// The output line by line (lines end at LF), each without its trailing CR
// and LF run and followed by one LF.
std::string collectedLines(const std::string& output)
{
    std::string text;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        text += withoutLineEnd(output.substr(start, end - start));
        text += '\n';
        start = end + 1;
    }
    return text;
}

} // namespace

HardwareConfigClientResult<fs::path> locateServer(const fs::path& toolsDir)
{
    const Stopwatch stopwatch;
    auto tools = getToolMap(toolsDir);
    if (!tools)
        return tools.error();
    const auto server = tools.value().find(serverExeVariable);
    if (server == tools.value().end())
        return HardwareConfigClientError {HardwareConfigClientErrc::SERVER_NOT_FOUND};
    logTiming("locate tesserad", stopwatch);
    return server->second;
}

HardwareConfigClientResult<ToolMap> getToolMap(const fs::path& toolsDir)
{
    const fs::path queryTool = toolsDir / queryToolRelativePath;
    if (!fs::exists(resolveExecutable(queryTool)))
        return scanToolsDirForServer(toolsDir);
    auto output = runQueryAllTools(queryTool);
    if (!output)
        return output.error();
    return parseToolVariables(output.value());
}

HardwareConfigClientResult<std::string> runQueryAllTools(const fs::path& queryTool)
{
    // Arguments go as a list, never through a shell; only the output is read.
    const auto run = runProgram(resolveExecutable(queryTool), {"--alltools"});
    if (!run)
        return HardwareConfigClientError {run.error().code, "failed to run lvxquery", queryTool.string()};
    if (run.value().exit.code != 0)
        return HardwareConfigClientError {HardwareConfigClientErrc::QUERY_TOOL_FAILED,
                                          (boost::format("code %1%") % run.value().exit.code).str(),
                                          queryTool.string()};
    return collectedLines(run.value().standardOutput);
}

ToolMap parseToolVariables(const std::string& output)
{
    ToolMap tools;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = std::min(output.find_first_of("\r\n", start), output.size());
        const std::string_view line(output.data() + start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        tools.try_emplace(std::string(line.substr(0, equals)), fs::path(std::string(line.substr(equals + 1))));
    }
    return tools;
}

HardwareConfigClientResult<ToolMap> scanToolsDirForServer(const fs::path& toolsDir)
{
    const fs::path root = toolsDir.root_path();
    fs::path folder = toolsDir;
    while (!fs::exists(folder / serverName) && !fs::exists(folder / toolsFolderMarker) && folder != root) {
        fs::path parent = folder.parent_path();
        if (parent == folder)
            break; // nothing above: never loop on an odd root form
        folder = std::move(parent);
    }

    const fs::path candidate = folder / serverName / serverName;
    const fs::path server = resolveExecutable(candidate);
    if (!fs::exists(server))
        return HardwareConfigClientError {HardwareConfigClientErrc::SERVER_NOT_FOUND, "failed to locate server",
                                          candidate.string()};
    return ToolMap {{serverExeVariable, server}};
}

fs::path resolveExecutable(const fs::path& path)
{
    return findExecutable(path);
}

} // namespace norda::config_hw::client
