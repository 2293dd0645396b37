/*
 * Lists, as fixed tables, the uses of the tool runner, the sources that make up the runner, and
 * the child processes started past it. Each function builds its table on the first call and hands
 * out a reference to that one object from then on. The tables describe behaviour that lives
 * elsewhere: nothing here starts a process or sets a limit, so a row must be edited by hand when
 * the run it describes moves or changes.
 */
#include "support/toolruns/toolruns.h"

namespace lvxtest {

// The table is a function-local static, so it is built once even if several threads make the first
// call together. The reference stays valid until static objects are destroyed at exit.
const std::vector<ToolRun> &toolRuns()
{
    using Output = ToolRunOutput;
    // Rows are filled by position: name, sources, output handling, time limit. The time limit is
    // prose for a reader, not a value that code applies: for query_tool_list it says that
    // LVX_QUERY_TOOL_TIMEOUT decides and that a minute holds without it. The inner braces make a
    // list of sources, so a run made by two files takes both paths in one row.
    static const std::vector<ToolRun> runs{
        {QStringLiteral("get_app_info"), {QStringLiteral("queryapi/app/appenvironment.cpp")}, Output::Collected,
         QStringLiteral("LVX_MAKE_TIMEOUT, else the application loader's limit (10 minutes)")},
        {QStringLiteral("project_code_generators"), {QStringLiteral("queryapi/macros/projectcodegenerators.cpp")},
         Output::CollectedMerged, QStringLiteral("make's: LVX_MAKE_TIMEOUT, else the application loader's limit")},
        {QStringLiteral("memory_export"), {QStringLiteral("codegen/memorymodel.cpp")}, Output::CollectedMerged,
         QStringLiteral("the memory model's export time-out")},
        {QStringLiteral("query_tool_list"), {QStringLiteral("server_client/serverlocator.cpp")}, Output::Collected,
         QStringLiteral("LVX_QUERY_TOOL_TIMEOUT, else a minute; its process group killed with it")},
        {QStringLiteral("git_jobs"), {QStringLiteral("queryapi/assets/gitjobcmdmgr.cpp")}, Output::Streamed,
         QStringLiteral("LVX_GIT_TIMEOUT, else an hour; its process group killed with it; an HTTP transfer below "
                        "GIT_HTTP_LOW_SPEED_LIMIT bytes/s for GIT_HTTP_LOW_SPEED_TIME s, else 1 byte/s for 60 s, "
                        "fails; a job's cancel token interrupts it")},
        {QStringLiteral("named_program"), {QStringLiteral("binding/lvxenvtools.cpp")}, Output::Streamed,
         QStringLiteral("none: the caller's program, waited for as the caller asks")},
        {QStringLiteral("board_configurator"), {QStringLiteral("queryapi/bsp/bspconfigurators.cpp")},
         Output::Streamed, QStringLiteral("none: a configurator the user works in and closes")},
        {QStringLiteral("device_change"), {QStringLiteral("queryapi/bsp/bspdevicechange.cpp")}, Output::Streamed,
         QStringLiteral("the caller's time-out")},
        {QStringLiteral("tool_launch"), {QStringLiteral("toolkit/toolkithelpers.cpp")}, Output::Detached,
         QStringLiteral("none: detached, the user's program")},
        {QStringLiteral("setup_launch"), {QStringLiteral("toolkit/widgets/setuplauncher.cpp")}, Output::Detached,
         QStringLiteral("none: detached, the user's program")},
    };
    return runs;
}

// A flat list of paths is enough here, because output handling and time limit belong to the single
// uses in toolRuns(), not to the code they share. A path belongs either here or in a row there.
const QStringList &toolRunMachinery()
{
    static const QStringList sources{
        // A tool's program run through a runner of its own.
        QStringLiteral("queryapi/tools/programrunner.cpp"),
        // A program's runner with its arguments and macros.
        QStringLiteral("queryapi/tools/programprofiles.cpp"),
        // The runner itself.
        QStringLiteral("queryapi/tools/runner.cpp"),
        // The runner's own process object.
        QStringLiteral("queryapi/tools/lvxrunnerprocess.cpp"),
        // The process groups of runs and the hook that makes them.
        QStringLiteral("queryapi/tools/processgroup.cpp"),
        // Waits for a process that a run started, killing it at a deadline.
        QStringLiteral("toolkit/processdeadline.cpp"),
    };
    return sources;
}

const std::vector<ProcessRun> &processRuns()
{
    // Output and time limit are neighbouring strings filled by position, so swapping them would
    // still compile. Where an output text names tests in brackets, those are the tests that hold
    // the run to the stated bound; renaming such a test means changing the text here as well.
    static const std::vector<ProcessRun> runs{
        {QStringLiteral("command_line_code_generator"), {QStringLiteral("codegen/clicodegenerator.cpp")},
         QStringLiteral("both channels merged, decoded as they come; the first 16 KiB kept for the message"),
         QStringLiteral("the generator's finish time-out")},
        {QStringLiteral("proxy_helper"), {QStringLiteral("toolkit/proxysettings.cpp")},
         QStringLiteral("standard output up to ProxySettings::maxListingBytes, a longer answer refused "
                        "(ProxySettingsTest.LoadParsesHelperListing); standard error to the null device"),
         QStringLiteral("ProxySettings::defaultHelperTimeoutMs")},
        {QStringLiteral("board_creator"), {QStringLiteral("toolkit/widgets/boardselectionwidgetimport.cpp")},
         QStringLiteral("none: every channel to the null device"),
         QStringLiteral("none: the user cancels it from its waiting dialog")},
        {QStringLiteral("configuration_server"), {QStringLiteral("server_client/childprocess.cpp")},
         QStringLiteral("none: every channel to the null device, no other descriptor of ours "
                        "(ServerLauncherTest.ServerRunsInItsOwnGroupWithNullStreams, "
                        "ServerGetsNoOtherDescriptorsOfOurs)"),
         QStringLiteral("none: the server outlives the program by design; each call to it is limited "
                        "(LVX_SERVER_CALL_TIMEOUT)")},
        {QStringLiteral("desktop_opener"), {QStringLiteral("toolkit/widgets/externallink.cpp")},
         QStringLiteral("none: the desktop's opener, detached"),
         QStringLiteral("none: the user's program for the link")},
    };
    return runs;
}

} // namespace lvxtest
