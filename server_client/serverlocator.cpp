#include "server_client/serverlocator.h"

#include "server_client/childprocess.h"
#include "server_client/timing.h"

#include <boost/format.hpp>
#include <boost/process/args.hpp>
#include <boost/process/child.hpp>
#include <boost/process/exe.hpp>
#include <boost/process/io.hpp>
#include <boost/process/pipe.hpp>
#include <boost/process/search_path.hpp>

#include <algorithm>
#include <cstdint>
#include <istream>
#include <string_view>
#include <vector>

namespace norda::config_hw::client {

namespace fs = std::filesystem;
namespace bp = boost::process;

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
    const auto failedToRun = [&](std::error_code code) {
        return HardwareConfigClientError {code, "failed to run lvxquery", queryTool.string()};
    };

    std::error_code error;
    bp::ipstream output;
    // Arguments go as a list, never through a shell; only the output is read.
    bp::child child(bp::exe = resolveExecutable(queryTool).string(), bp::args = std::vector<std::string> {"--alltools"},
                    bp::std_in.close(), bp::std_out > output, bp::std_err > bp::null, InheritOnlyStandardStreams {},
                    error);
    if (error)
        return failedToRun(error);

    std::string text;
    for (std::string line; std::getline(output, line);) {
        text += withoutLineEnd(std::move(line));
        text += '\n';
    }

    child.wait(error);
    if (error)
        return failedToRun(error);
    const auto exitCode = static_cast<std::int32_t>(child.exit_code());
    if (exitCode != 0)
        return HardwareConfigClientError {HardwareConfigClientErrc::QUERY_TOOL_FAILED,
                                          (boost::format("code %1%") % exitCode).str(), queryTool.string()};
    return text;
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
    const boost::filesystem::path name = path.filename().string();
    const boost::filesystem::path found = path.has_parent_path()
        ? bp::search_path(name, {boost::filesystem::path(path.parent_path().string())})
        : bp::search_path(name);
    return found.empty() ? path : fs::path(found.string());
}

} // namespace norda::config_hw::client
