#include "server_client/childprocess.h"

#include "queryapi/tools/processgroup.h"

#include <boost/filesystem/path.hpp>
#include <boost/process/args.hpp>
#include <boost/process/child.hpp>
#include <boost/process/exception.hpp>
#include <boost/process/exe.hpp>
#include <boost/process/extend.hpp>
#include <boost/process/io.hpp>
#include <boost/process/search_path.hpp>

#include <sys/wait.h>
#include <unistd.h>

namespace norda::config_hw::client {

namespace bp = boost::process;

namespace {

// Applied in the child between fork and exec.
struct InheritOnlyStandardStreams : bp::extend::handler {
    template <typename Executor>
    void on_exec_setup(Executor&) const
    {
        varentek::lvx::lvxqueryapi::keepOnlyStandardStreamsAcrossExec();
    }
};

struct NewProcessGroup : bp::extend::handler {
    template <typename Executor>
    void on_exec_setup(Executor&) const
    {
        ::setpgid(0, 0);
    }
};

ProgramExit programExit(int status)
{
    if (WIFSIGNALED(status))
        return {WTERMSIG(status), true};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : status, false};
}

HardwareConfigClientError processFailure(const bp::process_error& error)
{
    return {error.code(), error.what()};
}

} // namespace

std::filesystem::path findExecutable(const std::filesystem::path& path)
{
    const boost::filesystem::path name = path.filename().string();
    const boost::filesystem::path found = path.has_parent_path()
        ? bp::search_path(name, {boost::filesystem::path(path.parent_path().string())})
        : bp::search_path(name);
    return found.empty() ? path : std::filesystem::path(found.string());
}

struct StartedProgram::Process {
    bp::child child;
};

StartedProgram::StartedProgram(std::unique_ptr<Process> process) : m_process(std::move(process)) {}
StartedProgram::StartedProgram(StartedProgram&&) noexcept = default;
StartedProgram& StartedProgram::operator=(StartedProgram&&) noexcept = default;
// The process library kills a child that is still attached and running.
StartedProgram::~StartedProgram() = default;

HardwareConfigClientResult<StartedProgram> StartedProgram::start(const std::filesystem::path& executable,
                                                                 const std::vector<std::string>& arguments)
{
    try {
        bp::child child(bp::exe = executable.string(), bp::args = arguments, bp::std_in < bp::null,
                        bp::std_out > bp::null, bp::std_err > bp::null, NewProcessGroup {},
                        InheritOnlyStandardStreams {});
        return StartedProgram(std::make_unique<Process>(Process {std::move(child)}));
    } catch (const bp::process_error& error) {
        return processFailure(error);
    }
}

std::uint32_t StartedProgram::pid() const
{
    return static_cast<std::uint32_t>(m_process->child.id());
}

HardwareConfigClientResult<bool> StartedProgram::isRunning()
{
    try {
        return m_process->child.running();
    } catch (const bp::process_error& error) {
        return processFailure(error);
    }
}

HardwareConfigClientResult<ProgramExit> StartedProgram::wait()
{
    try {
        m_process->child.wait();
        return programExit(m_process->child.native_exit_code());
    } catch (const bp::process_error& error) {
        return processFailure(error);
    }
}

void StartedProgram::detach()
{
    m_process->child.detach();
}

} // namespace norda::config_hw::client
