// A program that runs a child through a Runner, for the runner tests that
// need a process of its own around the runner:
//   terminal <group> <program> <args...>
//       waits for the child with standard input forwarded, then prints each
//       line of its output as "child: <line>" and "finished <0|1>"; <group>
//       is "quit" (quit signal enabled), "timeout" (a time-out never
//       reached) or "none"
//   interruptible <program> <args...>
//       ends its runs' groups on the signals that end it, as the
//       command-line program does, and passes on the output of a child with
//       a time-out never reached as it arrives
//   restarting <program> <args...>
//       ends its runs' groups on the signals that end it, as the
//       command-line program does, and runs the child again and again in a
//       group of its own, printing "starting <n>" before each start and
//       ending each run by letting its runner go
//   late-start <waiting|detached> <program> <args...>
//       ends its runs' groups on the signals that end it; while another
//       thread is inside a start, takes SIGTERM, then runs the child as the
//       terminal mode does, or detached, printing "error <text>" too, and
//       lets the other thread's start end
#include "queryapi/tools/processgroup.h"
#include "queryapi/tools/runner.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <future>
#include <thread>

using varentek::lvx::lvxqueryapi::Runner;

namespace {

constexpr int unreachedTimeoutMs = 24 * 60 * 60 * 1000;

int terminalMode(const QString &group, const QString &program, const QStringList &arguments)
{
    Runner runner;
    runner.setForwardStandardInput(true);
    runner.setQuitSignalEnabled(group == QLatin1String("quit"));
    if (group == QLatin1String("timeout"))
        runner.setTimeout(unreachedTimeoutMs);
    runner.start(program, arguments, true);
    for (const QString &line : runner.standardOutputLines()) {
        if (!line.isEmpty())
            std::printf("child: %s\n", qPrintable(line));
    }
    std::printf("finished %d\n", runner.success() ? 1 : 0);
    return 0;
}

int interruptibleMode(const QString &program, const QStringList &arguments)
{
    varentek::lvx::lvxqueryapi::endProcessGroupsOnTerminationSignals();
    Runner runner;
    runner.setOutputMode(true, false);
    runner.setTimeout(unreachedTimeoutMs);
    QObject::connect(&runner, &Runner::standardOutReady, [](const QString &text) {
        std::fputs(qPrintable(text), stdout);
        std::fflush(stdout);
    });
    runner.start(program, arguments, true);
    return runner.success() ? 0 : 1;
}

int restartingMode(const QString &program, const QStringList &arguments)
{
    varentek::lvx::lvxqueryapi::endProcessGroupsOnTerminationSignals();
    for (int run = 1;; ++run) {
        std::printf("starting %d\n", run);
        std::fflush(stdout);
        Runner runner;
        runner.setOwnProcessGroup(true);
        runner.start(program, arguments, false);
    }
}

int lateStartMode(bool detached, const QString &program, const QStringList &arguments)
{
    varentek::lvx::lvxqueryapi::endProcessGroupsOnTerminationSignals();
    std::promise<void> inside;
    std::promise<void> release;
    std::thread otherStart([&inside, &release] {
        const varentek::lvx::lvxqueryapi::TerminationSignalsDeferred deferred;
        inside.set_value();
        release.get_future().wait();
    });
    inside.get_future().wait();
    // Taken by this thread, which does not defer it: it waits for the
    // other start.
    std::raise(SIGTERM);
    Runner runner;
    runner.setOwnProcessGroup(true);
    runner.setDetached(detached);
    runner.start(program, arguments, true);
    for (const QString &line : runner.standardOutputLines()) {
        if (!line.isEmpty())
            std::printf("child: %s\n", qPrintable(line));
    }
    std::printf("finished %d\nerror %s\n", runner.success() ? 1 : 0, qPrintable(runner.errorText()));
    std::fflush(stdout);
    release.set_value();
    // The program ends by the signal as the other start ends.
    otherStart.join();
    return 3;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() >= 3 && arguments[0] == QLatin1String("terminal"))
        return terminalMode(arguments[1], arguments[2], arguments.mid(3));
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("restarting"))
        return restartingMode(arguments[1], arguments.mid(2));
    if (arguments.size() >= 3 && arguments[0] == QLatin1String("late-start"))
        return lateStartMode(arguments[1] == QLatin1String("detached"), arguments[2], arguments.mid(3));
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("interruptible"))
        return interruptibleMode(arguments[1], arguments.mid(2));
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
