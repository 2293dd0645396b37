#include "support/timing/testtime.h"
#include "toolkit/processdeadline.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

using namespace varentek::lvx::shared_toolkit;

namespace {

bool processIsGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

TEST(FinishOrKill, HungProcessIsGoneWhenTheCallReturns)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        int timeoutMs;
        bool finishes;
    } cases[] = {
        {"finishes in time", {"0"}, lvxtest::scaledMs(30000), true},
        // The time-out under test: short and unscaled.
        {"hangs", {"1000"}, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start("sleep", c.arguments);
        ASSERT_TRUE(process.waitForStarted(lvxtest::scaledMs(30000)));
        const qint64 pid = process.processId();

        EXPECT_EQ(finishOrKill(process, c.timeoutMs), c.finishes);
        // Checked while the process object still lives: its destructor
        // would hide a missing kill.
        EXPECT_EQ(process.state(), QProcess::NotRunning);
        EXPECT_TRUE(processIsGone(pid));
        EXPECT_EQ(process.exitStatus(), c.finishes ? QProcess::NormalExit : QProcess::CrashExit);
    }
}
