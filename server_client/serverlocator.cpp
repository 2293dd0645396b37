#include "server_client/serverlocator.h"

#include "server_client/calllimit.h"
#include "server_client/childprocess.h"
#include "server_client/timing.h"

#include "queryapi/nativepath.h"
#include "queryapi/tools/runner.h"

#include <QCoreApplication>

#include <boost/format.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <unistd.h>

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

// Why the query tool did not start: the process object does not tell, so
// the file is asked for the usual reasons (not there, not executable).
std::error_code startFailure(const fs::path& executable)
{
    if (::access(executable.c_str(), X_OK) != 0)
        return {errno, std::generic_category()};
    return std::make_error_code(std::errc::executable_format_error);
}

// Why a run that started gave no answer to read, or nothing.
std::string unreadAnswer(const varentek::lvx::lvxqueryapi::Runner& runner, const std::string& command,
                         std::chrono::milliseconds limit)
{
    using varentek::lvx::lvxqueryapi::collectedLineCap;
    using varentek::lvx::lvxqueryapi::collectedOutputCap;
    std::string problem;
    if (runner.timedOut())
        problem = (boost::format("%1% did not finish within %2% ms (the limit is set by %3%)") % command
                   % limit.count() % queryToolLimitVariable)
                      .str();
    if (runner.droppedOutputBytes() > 0) {
        problem += problem.empty() ? command + " gave an answer too long to read: " : std::string("; ");
        problem += (boost::format("%1% bytes of standard output dropped, as a run keeps of each channel at most "
                                  "%2% bytes in %3% whole lines")
                    % runner.droppedOutputBytes() % collectedOutputCap % collectedLineCap)
                       .str();
    }
    return problem;
}

} // namespace

std::chrono::milliseconds queryToolLimit()
{
    return limitFromText(std::getenv(queryToolLimitVariable), defaultQueryToolLimit);
}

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
    using varentek::lvx::lvxqueryapi::fromNativePath;
    // The run waits for the tool in an event loop, which needs the
    // application object: without one it would never see the tool end.
    if (!QCoreApplication::instance())
        return HardwareConfigClientError {std::make_error_code(std::errc::operation_not_supported),
                                          "failed to run lvxquery", queryTool.string()};
    const fs::path executable = resolveExecutable(queryTool);
    // Arguments go as a list, never through a shell; only the output is read.
    const std::chrono::milliseconds limit = queryToolLimit();
    varentek::lvx::lvxqueryapi::Runner runner;
    runner.setTimeout(static_cast<int>(limit.count()));
    // A child it leaves behind, holding its output or not, ends with it.
    runner.setEndGroupWithChild(true);
    runner.setInheritOnlyStandardStreams(true);
    runner.start(fromNativePath(executable), {QStringLiteral("--alltools")}, true);
    if (!runner.childEnded())
        return HardwareConfigClientError {startFailure(executable), "failed to run lvxquery", queryTool.string()};
    // Its exit code, or the number of the signal that killed it.
    if (!runner.timedOut() && runner.exitCode() != 0)
        return HardwareConfigClientError {HardwareConfigClientErrc::QUERY_TOOL_FAILED,
                                          (boost::format("code %1%") % runner.exitCode()).str(), queryTool.string()};
    const std::string problem = unreadAnswer(runner, "'" + queryTool.string() + " --alltools'", limit);
    if (!problem.empty())
        return HardwareConfigClientError {HardwareConfigClientErrc::QUERY_TOOL_FAILED, problem, queryTool.string()};
    return collectedLines(runner.standardOutput().toUtf8().toStdString());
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
