/*
 * Forks a child that runs `work` under a soft file-size cap and kills itself on SIGXFSZ, so it
 * dies mid-write with no cleanup. With a cap of 100, a 150-byte write stores 100 bytes and the
 * next write kills; work that finishes gives false.
 */
#include "support/queryapi/killedchild.h"

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace lvxtest {

namespace {

void killOnOversizedWrite(int)
{
    ::raise(SIGKILL);
}

} // namespace

bool diesOfSigkill(const std::function<void()> &work, rlim_t fileSizeCap)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        struct sigaction action {};
        action.sa_handler = killOnOversizedWrite;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGXFSZ, &action, nullptr);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileSizeCap;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        work();
        // Nothing of the test's own teardown runs twice.
        ::_exit(0);
    }
    int status = 0;
    // A signal to the parent can interrupt the wait; returning then would leave the child
    // unreaped.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace lvxtest
