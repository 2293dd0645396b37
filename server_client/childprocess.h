#pragma once

#include "server_client/clienterror.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The server program the client starts. The process library stays inside
// childprocess.cpp: its headers are slow to compile. (The query tool runs
// through the tool runner, whose output and time are bounded.)
//
// Every program gets its arguments as a list, never through a shell, and only
// our standard streams: any other descriptor we hold without close-on-exec (a
// connection to another server, say) would otherwise live on in the program,
// and that server would never see us hang up. A failure of the process
// control itself (a program that cannot be started, waited for or asked
// about) is a failure value whose message is the failure's text.
namespace norda::config_hw::client {

// The executable file a path names: a bare name is searched along PATH, a
// path with a folder in that folder alone; the path unchanged when nothing
// executable is found there.
std::filesystem::path findExecutable(const std::filesystem::path& path);

// How a program ended: its exit code, or the number of the signal that
// killed it.
struct ProgramExit {
    std::int32_t code = 0;
    bool killedBySignal = false;
};

// A program started to run on its own: its standard streams on the null
// device and a process group of its own, so that a terminal's Ctrl+C meant
// for us does not reach it. Dropped while still attached and running, it is
// killed: a program we can no longer follow must not go on unseen.
class StartedProgram {
public:
    static HardwareConfigClientResult<StartedProgram> start(const std::filesystem::path& executable,
                                                            const std::vector<std::string>& arguments);

    StartedProgram(StartedProgram&&) noexcept;
    StartedProgram& operator=(StartedProgram&&) noexcept;
    ~StartedProgram();

    std::uint32_t pid() const;
    HardwareConfigClientResult<bool> isRunning();
    // Waits without a time limit.
    HardwareConfigClientResult<ProgramExit> wait();
    // Lets it run on after this object goes; whoever started it reaps it.
    void detach();

private:
    struct Process;
    explicit StartedProgram(std::unique_ptr<Process> process);

    std::unique_ptr<Process> m_process;
};

} // namespace norda::config_hw::client
