// The runner over real children: the helper built beside the tests and
// scripts written by the tests.
#include "queryapi/tools/program.h"
#include "queryapi/tools/processgroup.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/tools/tool.h"
#include "server_client/processliveness.h"
#include "support/queryapi/controllingterminal.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const QString childPath = QStringLiteral(LVX_RUNNER_CHILD);
const QString hostPath = QStringLiteral(LVX_RUNNER_HOST);

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class RunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lvxtest::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
    }

    // Runs the helper with `arguments` and waits; the working directory is the
    // temporary folder.
    void runWaiting(Runner &runner, const QStringList &arguments)
    {
        runner.setWorkingDirectory(dir.path());
        runner.start(childPath, arguments, true);
    }

    QString command(const QStringList &arguments) const { return (QStringList(childPath) + arguments).join(' '); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RunnerTest, ExitStatusDecidesSuccessAndErrorText)
{
    struct Case
    {
        QStringList arguments;
        bool success;
        int exitCode;
        QString errorFormat; // %1 the command, %2 the directory
        bool exitedNormally;
    };
    const Case cases[] = {
        {{"exit", "0"}, true, 0, "", true},
        {{"exit", "3"}, false, 3, "command '%1'\n  directory '%2'\n  child process exited with error code 3", true},
        // The command is quoted as written, placeholders and all.
        {{"exit", "4", "%3", "%1"}, false, 4,
         "command '%1'\n  directory '%2'\n  child process exited with error code 4", true},
        {{"segv"}, false, 0, "command '%1', directory '%2' - process crashed", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        Runner runner;
        QSignalSpy finished(&runner, &Runner::finished);
        runWaiting(runner, c.arguments);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.success);
        EXPECT_EQ(runner.success(), c.success);
        EXPECT_FALSE(runner.isRunning());
        if (!c.errorFormat.contains("crashed")) {
            EXPECT_EQ(runner.exitCode(), c.exitCode);
        }
        const QString expected = c.errorFormat.isEmpty() ? QString() : c.errorFormat.arg(command(c.arguments), dir.path());
        EXPECT_EQ(runner.errorText(), expected);
        EXPECT_EQ(runner.exitedNormally(), c.exitedNormally);
    }
}

TEST_F(RunnerTest, CollectedOutputSplitsAtLineFeedsOnly)
{
    struct Case
    {
        QStringList arguments;
        bool merge;
        QStringList outLines;
        QStringList errLines;
    };
    const Case cases[] = {
        {{"crlf"}, false, {"one\r", "two\r", ""}, {}},
        {{"channels"}, false, {"out", ""}, {"err", ""}},
        {{"channels"}, true, {"out", "err", ""}, {}},
        {{"exit", "0"}, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + (c.merge ? " merged" : ""));
        Runner runner;
        runner.setOutputMode(false, c.merge);
        runWaiting(runner, c.arguments);
        EXPECT_TRUE(runner.success()) << runner.errorText().toStdString();
        EXPECT_EQ(runner.standardOutputLines(), c.outLines);
        EXPECT_EQ(runner.standardErrorLines(), c.errLines);
    }
}

// Each read decodes on from the one before: a letter that two reads split
// comes out whole, on either channel, kept or passed on.
TEST_F(RunnerTest, LetterSplitBetweenReadsComesOutWhole)
{
    const QByteArray letters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const bool streamed : {false, true}) {
        for (const QString channel : {"out", "err"}) {
            for (const QByteArray &letter : letters) {
                const QByteArray line = "a" + letter + "b\n";
                // Every cut inside the letter.
                for (qsizetype offset = 2; offset <= letter.size(); ++offset) {
                    SCOPED_TRACE((streamed ? "passed on, " : "kept, ") + channel.toStdString() + ", "
                                 + line.toHex().toStdString() + " cut at " + std::to_string(offset));
                    Runner runner;
                    runner.setOutputMode(streamed, false);
                    QString passedOn;
                    QObject::connect(&runner, &Runner::standardOutReady, [&](const QString &text) { passedOn += text; });
                    QObject::connect(&runner, &Runner::standardErrorReady,
                                     [&](const QString &text) { passedOn += text; });
                    runWaiting(runner, {"split", channel, QString::number(offset), QString::fromLatin1(line.toHex())});
                    EXPECT_TRUE(runner.success()) << runner.errorText().toStdString();
                    const QString kept = channel == "out" ? runner.standardOutput() : runner.standardError();
                    EXPECT_EQ(streamed ? passedOn : kept, QString::fromUtf8(line));
                }
            }
        }
    }
}

// A collecting run keeps at most the cap of each channel, whole lines; it
// reads on to the child's end and counts what it dropped. Runs of one runner
// each have their own cap; the counts are the last run's.
TEST_F(RunnerTest, CollectedOutputKeepsWholeLinesUpToTheCapOfEachChannel)
{
    const qint64 cap = collectedOutputCap;
    // Lines of 100 bytes: the last kept one ends within the cap.
    const qint64 beyond = cap + 5000;
    const qint64 kept = cap / 100 * 100;
    const QString droppedNote = " dropped, as a run keeps of each channel at most " + QString::number(cap)
                                + " bytes in " + QString::number(collectedLineCap) + " whole lines";
    struct Case
    {
        const char *name;
        QStringList arguments; // of the child's lines mode
        bool merge;
        int runs;
        qint64 outKept;
        qint64 errKept;
        qint64 outDropped;
        qint64 errDropped;
        QString errorEnd; // the end of a failed run's error text; none for a run that succeeds
    };
    const Case cases[] = {
        {"within the cap", {"both", "100", "1000"}, false, 1, 1000, 1000, 0, 0, ""},
        {"beyond it on both channels", {"both", "100", QString::number(beyond)}, false, 1, kept, kept,
         beyond - kept, beyond - kept, ""},
        {"merged channels share one cap", {"both", "100", QString::number(beyond)}, true, 1, kept, 0,
         2 * beyond - kept, 0, ""},
        {"two runs keep a cap each", {"out", "100", QString::number(beyond)}, false, 2, 2 * kept, 0, beyond - kept,
         0, ""},
        {"a failed run says what it dropped", {"err", "100", QString::number(beyond), "3"}, false, 1, 0, kept, 0,
         beyond - kept, "\n  " + QString::number(beyond - kept) + " bytes of standard error" + droppedNote},
        {"short lines stop at the line cap", {"out", "2", QString::number(beyond)}, false, 1,
         2 * collectedLineCap, 0, beyond - 2 * collectedLineCap, 0, ""},
        {"one line longer than the cap is dropped whole",
         {"out", QString::number(beyond + 1), QString::number(beyond), "3"}, false, 1, 0, 0, beyond, 0,
         "\n  " + QString::number(beyond) + " bytes of standard output" + droppedNote},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Runner runner;
        runner.setOutputMode(false, c.merge);
        for (int run = 0; run < c.runs; ++run)
            runWaiting(runner, QStringList{"lines"} + c.arguments);
        EXPECT_EQ(runner.success(), c.errorEnd.isEmpty()) << runner.errorText().toStdString();
        EXPECT_EQ(runner.standardOutput().size(), c.outKept);
        EXPECT_EQ(runner.standardError().size(), c.errKept);
        EXPECT_EQ(runner.droppedOutputBytes(), c.outDropped);
        EXPECT_EQ(runner.droppedErrorBytes(), c.errDropped);
        EXPECT_TRUE(c.errorEnd.isEmpty() ? runner.errorText().isEmpty() : runner.errorText().endsWith(c.errorEnd))
            << runner.errorText().toStdString();
        const QRegularExpression wholeLine("^x{" + QString::number(c.arguments[1].toLongLong() - 1) + "}$");
        for (const QStringList &lines : {runner.standardOutputLines(), runner.standardErrorLines()}) {
            // Whole lines and the empty one after the last line feed.
            EXPECT_EQ(lines.filter(wholeLine).size(), std::max<qsizetype>(0, lines.size() - 1));
        }
    }
}

TEST_F(RunnerTest, StreamedOutputIsEmittedAndNotCollected)
{
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merged" : "separate");
        Runner runner;
        runner.setOutputMode(true, merge);
        QStringList outChunks;
        QStringList errChunks;
        QObject::connect(&runner, &Runner::standardOutReady, [&](const QString &text) { outChunks << text; });
        QObject::connect(&runner, &Runner::standardErrorReady, [&](const QString &text) { errChunks << text; });
        runWaiting(runner, {"channels"});
        EXPECT_TRUE(runner.success());
        EXPECT_FALSE(outChunks.contains(QString()));
        EXPECT_FALSE(errChunks.contains(QString()));
        EXPECT_EQ(outChunks.join(QString()), merge ? "out\nerr\n" : "out\n");
        EXPECT_EQ(errChunks.join(QString()), merge ? "" : "err\n");
        EXPECT_TRUE(runner.standardOutput().isEmpty());
        EXPECT_TRUE(runner.standardOutputLines().isEmpty());
        EXPECT_TRUE(runner.standardErrorLines().isEmpty());
    }
}

TEST_F(RunnerTest, MissingProgramEndsTheWaitWithOneFailure)
{
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    const QString missing = dir.filePath("missing");
    runner.start(missing, {"a"}, true);
    QCoreApplication::processEvents();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(runner.errorText(), "the command '" + missing + " a', directory '' - child program failed to start");
    EXPECT_FALSE(runner.exitedNormally());

    // The next run of the same runner reads its output once.
    runWaiting(runner, {"crlf"});
    EXPECT_TRUE(runner.success()) << runner.errorText().toStdString();
    EXPECT_EQ(runner.standardOutputLines(), (QStringList{"one\r", "two\r", ""}));
}

// A waiting start whose receiver lets the runner go at its finish: the
// wait ends without touching the runner again.
TEST_F(RunnerTest, RunnerDeletedAtTheFinishOfAWaitingStart)
{
    struct Case {
        const char *name;
        QString program;
        QStringList arguments;
        bool success;
    };
    const Case cases[] = {
        {"normal end", childPath, {"exit", "0"}, true},
        {"failed end", childPath, {"exit", "3"}, false},
        {"missing program", dir.filePath("missing"), {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *runner = new Runner;
        QPointer<Runner> alive(runner);
        std::optional<bool> reported;
        bool loopDestroyed = false;
        QObject::connect(runner, &Runner::finished, [&, runner](bool success) {
            reported = success;
            // The start that waits is still inside its loop here, and Qt is
            // not checked by the sanitizers: a loop going with the runner is
            // looked for instead.
            for (const QEventLoop *loop : runner->findChildren<QEventLoop *>())
                QObject::connect(loop, &QObject::destroyed, [&] { loopDestroyed = true; });
            delete runner;
        });
        runner->start(c.program, c.arguments, true);
        QCoreApplication::processEvents();
        EXPECT_EQ(reported, std::optional<bool>(c.success));
        EXPECT_TRUE(alive.isNull());
        EXPECT_FALSE(loopDestroyed);
        delete alive.data();
    }
}

TEST_F(RunnerTest, RunsOfOneRunnerAccumulateOutput)
{
    Runner runner;
    runWaiting(runner, {"crlf"});
    runWaiting(runner, {"crlf"});
    EXPECT_EQ(runner.standardOutputLines(), (QStringList{"one\r", "two\r", "one\r", "two\r", ""}));
}

TEST_F(RunnerTest, ElapsedTimeCoversTheRun)
{
    Runner runner;
    EXPECT_EQ(runner.elapsedMs(), 0);
    QElapsedTimer outside;
    outside.start();
    runWaiting(runner, {"exit", "0"});
    EXPECT_GE(runner.elapsedMs(), 0);
    EXPECT_LE(runner.elapsedMs(), outside.elapsed());
}

TEST_F(RunnerTest, QuitSignalReachesTheChildsGroupOnlyWhenEnabled)
{
    // Never reached: the group that the time-out needs must not take the
    // quit signal by itself.
    const int unreachedTimeoutMs = 24 * 60 * 60 * 1000;
    struct Case
    {
        const char *name;
        bool enabled;
        int timeoutMs;
    };
    const Case cases[] = {
        {"enabled", true, 0},
        {"disabled", false, 0},
        {"enabled with a time-out", true, unreachedTimeoutMs},
        {"disabled with a time-out", false, unreachedTimeoutMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString report = dir.filePath(QString::fromUtf8(c.name).replace(' ', '-'));
        Runner runner;
        runner.setQuitSignalEnabled(c.enabled);
        runner.setTimeout(c.timeoutMs);
        runner.setOutputMode(true, false);
        QString output;
        QObject::connect(&runner, &Runner::standardOutReady, [&](const QString &text) { output += text; });
        QSignalSpy finished(&runner, &Runner::finished);
        runner.start(childPath, {"sigint", report}, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return output.endsWith('\n'); }, lvxtest::eventWaitLimitMs))
            << output.toStdString();
        ASSERT_TRUE(output.startsWith("ready "));
        const pid_t pid = output.mid(6).trimmed().toInt();

        runner.sendQuitSignal();
        if (!c.enabled) {
            // Signals pending together arrive lowest number first, so a
            // SIGINT sent above would still be reported before this ends it.
            ::kill(pid, SIGTERM);
        }
        ASSERT_TRUE(finished.wait(lvxtest::eventWaitLimitMs) || finished.count() == 1);
        EXPECT_TRUE(runner.success()) << runner.errorText().toStdString();
        QStringList lines = readFile(report).split('\n', Qt::SkipEmptyParts);
        lines.sort();
        EXPECT_EQ(lines, c.enabled ? QStringList({"child", "grandchild"}) : QStringList());
    }
}

// A child in a group of its own has no child of ours besides its own: a
// program that waits for any child of its, as make does after a break, ends
// once its own have ended.
TEST_F(RunnerTest, AChildInAGroupOfItsOwnWaitsForNoChildItDidNotStart)
{
    Runner runner;
    runner.setQuitSignalEnabled(true);
    // A child left waiting is ended at the time-out, and the run fails.
    runner.setTimeout(lvxtest::eventWaitLimitMs / 2);
    QSignalSpy finished(&runner, &Runner::finished);
    runner.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import os\n"
                                                       "try:\n"
                                                       "    os.wait()\n"
                                                       "    print('a child it did not start')\n"
                                                       "except ChildProcessError:\n"
                                                       "    print('none')\n")},
                 false);
    ASSERT_TRUE(finished.wait(lvxtest::eventWaitLimitMs) || finished.count() == 1);
    EXPECT_TRUE(runner.success()) << runner.errorText().toStdString();
    EXPECT_EQ(runner.standardOutputLines(), (QStringList{"none", ""}));
}

// A process started in the background ignores SIGINT; a child in a group of
// its own for the quit signal must still take it.
TEST_F(RunnerTest, QuitSignalGroupTakesSigintEvenWhereTheRunnerIgnoresIt)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &before), 0);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        Runner runner;
        runner.setQuitSignalEnabled(enabled);
        runWaiting(runner, {"sigint-action"});
        EXPECT_EQ(runner.standardOutputLines(), (QStringList{enabled ? "default" : "ignored", ""}));
    }
    ::sigaction(SIGINT, &before, nullptr);
}

TEST_F(RunnerTest, TimeOutKillsAChildThatIgnoresSigint)
{
    for (bool quitEnabled : {true, false}) {
        SCOPED_TRACE(quitEnabled ? "quit enabled" : "quit disabled");
        Runner runner;
        runner.setQuitSignalEnabled(quitEnabled);
        runner.setTimeout(100);
        QSignalSpy finished(&runner, &Runner::finished);
        runWaiting(runner, {"ignore-sigint"});
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(runner.success());
        EXPECT_FALSE(runner.isRunning());
        EXPECT_EQ(runner.errorText(), "command '" + command({"ignore-sigint"}) + "', directory '" + dir.path()
                                          + "' - child program timed out");
        EXPECT_FALSE(runner.exitedNormally());
    }
}

// Without waiting, a child that cannot start leaves the start's own text at
// once; the error handler replaces it later and ends the run.
TEST_F(RunnerTest, AsynchronousStartFailureIsReportedTwice)
{
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    const QString missing = dir.filePath("missing");
    runner.start(missing, {"a"}, false);
    EXPECT_EQ(runner.errorText(),
              "command '" + missing + " a', directory '" + QDir::currentPath() + "' - failed to start");
    EXPECT_EQ(finished.count(), 0);

    ASSERT_TRUE(finished.wait(lvxtest::eventWaitLimitMs) || finished.count() == 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(runner.errorText(), "the command '" + missing + " a', directory '' - child program failed to start");
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
}

// The process object goes with its run: a working folder and environment
// given for one run are not the next run's.
TEST_F(RunnerTest, WorkingFolderAndEnvironmentLastOneRun)
{
    const QString folder = dir.filePath("work");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LVX_RUNNER_MARK", "first");
    ASSERT_FALSE(qEnvironmentVariableIsSet("LVX_RUNNER_MARK"));

    Runner runner;
    runner.setWorkingDirectory(folder);
    runner.setProcessEnvironment(environment);
    runner.start(childPath, {"where"}, true);
    ASSERT_TRUE(runner.success()) << runner.errorText().toStdString();
    runner.start(childPath, {"where"}, true);
    ASSERT_TRUE(runner.success()) << runner.errorText().toStdString();
    EXPECT_EQ(runner.standardOutputLines(),
              (QStringList{folder, "mark=first", QDir::currentPath(), "mark unset", ""}));
}

namespace {

// Runs the host with `arguments` in a session whose controlling terminal, and
// standard streams, are a new pseudo-terminal, so that this process keeps its
// own. `input` is typed on the terminal at once. Returns the lines that the
// host wrote beginning with "child: " or "finished", up to the "finished"
// line; the terminal's echo of the input is left out.
QStringList runOnTerminal(const QStringList &arguments, const QByteArray &input)
{
    std::vector<std::string> words{hostPath.toStdString()};
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int terminal = -1;
    const pid_t host = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (host < 0)
        return {QStringLiteral("forkpty failed")};
    if (host == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (::write(terminal, input.constData(), size_t(input.size())) != input.size())
        return {QStringLiteral("typing failed")};

    QByteArray written;
    QStringList lines;
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    while (!finished && clock.elapsed() < lvxtest::eventWaitLimitMs) {
        pollfd readable{terminal, POLLIN, 0};
        if (::poll(&readable, 1, int(lvxtest::eventWaitLimitMs - clock.elapsed())) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break; // the host and everything else on the terminal closed it
        written.append(buffer, n);
        qsizetype end;
        while ((end = written.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(written.left(end)).remove(QLatin1Char('\r'));
            written.remove(0, end + 1);
            if (line.startsWith(QLatin1String("child: ")) || line.startsWith(QLatin1String("finished")))
                lines.append(line);
            finished = finished || line.startsWith(QLatin1String("finished"));
        }
    }
    if (!finished)
        ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);
    ::close(terminal);
    return lines;
}

} // namespace

// A child in a group of its own must not be a background job of our terminal,
// which a read of the terminal would stop for good: it runs without one, and
// what it reads from forwarded standard input still comes.
TEST_F(RunnerTest, ChildInAGroupOfItsOwnDoesNotStopReadingTheTerminal)
{
    struct Case
    {
        const char *group;
        QStringList lines;
    };
    const Case cases[] = {
        {"quit", {"child: no terminal", "child: stdin first", "finished 1"}},
        {"timeout", {"child: no terminal", "child: stdin first", "finished 1"}},
        // Without a group of its own the child shares the terminal.
        {"none", {"child: tty first", "child: stdin second", "finished 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(runOnTerminal({"terminal", c.group, childPath, "terminal"}, "first\nsecond\n"), c.lines);
    }
}

// A signal that ends a program that ends its runs' groups on such signals
// (as the command-line program does) leaves no tool running: the hanging
// child and its grandchild ignore the signal, and go with their group. The
// program then dies by the signal itself, as its parent must see. So too
// with SIGKILL, which the program never sees.
TEST_F(RunnerTest, ProgramEndedBySignalEndsTheGroupsOfItsRuns)
{
    using norda::config_hw::client::isProcessRunning;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        SCOPED_TRACE(signalNumber);
        QProcess host;
        lvxtest::startWithoutCoreFile(host);
        host.start(hostPath, {"interruptible", childPath, "hang"});
        QByteArray output;
        ASSERT_TRUE(lvxtest::waitUntil([&] {
            output += host.readAllStandardOutput();
            return output.contains('\n') || host.state() == QProcess::NotRunning;
        }));
        const QStringList ready = QString::fromUtf8(output).trimmed().split(' ');
        ASSERT_EQ(ready.size(), 3) << output.toStdString();
        ASSERT_EQ(ready[0], "ready");
        const pid_t child = pid_t(ready[1].toInt());
        const pid_t grandchild = pid_t(ready[2].toInt());
        ASSERT_GT(child, 0);
        ASSERT_GT(grandchild, 0);

        ::kill(pid_t(host.processId()), signalNumber);
        ASSERT_TRUE(host.waitForFinished(lvxtest::eventWaitLimitMs));
        // For a child that died by a signal, QProcess gives its number.
        EXPECT_EQ(host.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(host.exitCode(), signalNumber);
        EXPECT_TRUE(lvxtest::waitUntil([&] { return !isProcessRunning(child) && !isProcessRunning(grandchild); }));
        // Left behind only when the test fails.
        if (isProcessRunning(child))
            ::kill(-child, SIGKILL);
        if (isProcessRunning(grandchild))
            ::kill(grandchild, SIGKILL);
    }
}

namespace {

// The processes alive (not zombies) whose environment holds `entry`.
QList<qint64> processesWithEnvironmentEntry(const QByteArray &entry)
{
    QList<qint64> found;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile environment("/proc/" + name + "/environ");
        if (!environment.open(QIODevice::ReadOnly) || !environment.readAll().split('\0').contains(entry))
            continue;
        const std::optional<ProcessStat> stat = readProcessStat(pid);
        if (stat && stat->state != 'Z' && stat->state != 'X')
            found.append(pid);
    }
    return found;
}

} // namespace

// A signal that ends the program at any moment around a run's start (before
// its child is made, between the child's making and its tracking, before
// the child has made its group, after) leaves nothing of the run: the host
// starts the hanging child again and again and takes the signal at the
// n-th start, n changing from case to case.
TEST_F(RunnerTest, SignalAroundAStartLeavesNothingRunning)
{
    constexpr int moments = 24;
    for (int moment = 1; moment <= moments; ++moment) {
        SCOPED_TRACE(moment);
        const QByteArray mark = "LVX_RUNNER_MARK=start-" + QByteArray::number(::getpid()) + "-"
                                + QByteArray::number(moment);
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LVX_RUNNER_MARK", QString::fromLatin1(mark.mid(mark.indexOf('=') + 1)));
        host.setProcessEnvironment(environment);
        lvxtest::startWithoutCoreFile(host);
        host.start(hostPath, {"restarting", childPath, "hang"});
        const QByteArray awaited = "starting " + QByteArray::number(moment) + "\n";
        QByteArray output;
        ASSERT_TRUE(lvxtest::waitUntil([&] {
            output += host.readAllStandardOutput();
            return output.contains(awaited) || host.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(host.state(), QProcess::Running) << output.toStdString();
        ::kill(pid_t(host.processId()), SIGTERM);
        ASSERT_TRUE(host.waitForFinished(lvxtest::eventWaitLimitMs));
        EXPECT_EQ(host.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(host.exitCode(), SIGTERM);
        QList<qint64> left;
        EXPECT_TRUE(lvxtest::waitUntil([&] { return (left = processesWithEnvironmentEntry(mark)).isEmpty(); }))
            << left.size() << " left running";
        // Left behind only when the test fails.
        for (const qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
    }
}

// A start after a signal that ends the program makes no child: the program
// ends as soon as the other starts meanwhile are done, and a child made now
// might be made after its groups were ended, or, detached, outlive the end.
TEST_F(RunnerTest, StartAfterTheProgramWasToldToEndMakesNoChild)
{
    struct Case
    {
        const char *mode;
        QStringList child;
    };
    const QString detachedPidFile = dir.filePath("detached.pid");
    const Case cases[] = {
        {"waiting", {"args", "started"}},
        {"detached", {"detached", detachedPidFile}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const QByteArray mark = "LVX_RUNNER_MARK=late-" + QByteArray::number(::getpid()) + "-" + c.mode;
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LVX_RUNNER_MARK", QString::fromLatin1(mark.mid(mark.indexOf('=') + 1)));
        host.setProcessEnvironment(environment);
        lvxtest::startWithoutCoreFile(host);
        host.start(hostPath, QStringList{"late-start", c.mode, childPath} + c.child);
        ASSERT_TRUE(host.waitForFinished(lvxtest::eventWaitLimitMs));
        const QString output = QString::fromUtf8(host.readAllStandardOutput());
        EXPECT_EQ(host.exitStatus(), QProcess::CrashExit) << output.toStdString();
        EXPECT_EQ(host.exitCode(), SIGTERM);
        EXPECT_FALSE(output.contains("child: started")) << output.toStdString();
        EXPECT_TRUE(output.contains("finished 0\nerror ") && output.contains("the program is ending"))
            << output.toStdString();
        // A detached child has been made once its start returned.
        const QList<qint64> left = processesWithEnvironmentEntry(mark);
        EXPECT_TRUE(left.isEmpty()) << left.size() << " left running";
        // Left behind only when the test fails.
        for (const qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
    }
}

// A runner destroyed while its child runs ends the child's whole group: the
// child's own children, which ignore SIGINT and SIGTERM, go too, and the
// group leaves the table that an interrupted program ends.
TEST_F(RunnerTest, DestroyedRunnerEndsTheWholeGroupOfItsChild)
{
    using norda::config_hw::client::isProcessRunning;
    const int unreachedTimeoutMs = 24 * 60 * 60 * 1000;
    struct Case
    {
        const char *name;
        bool quitEnabled;
        int timeoutMs;
    };
    const Case cases[] = {
        {"group for the quit signal", true, 0},
        {"group for the time-out", false, unreachedTimeoutMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = std::make_unique<Runner>();
        runner->setQuitSignalEnabled(c.quitEnabled);
        runner->setTimeout(c.timeoutMs);
        runner->setOutputMode(true, false);
        QString output;
        QObject::connect(runner.get(), &Runner::standardOutReady, [&](const QString &text) { output += text; });
        runner->start(childPath, {"hang"}, false);
        ASSERT_TRUE(lvxtest::waitUntil([&] { return output.endsWith('\n'); })) << output.toStdString();
        const QStringList ready = output.trimmed().split(' ');
        ASSERT_EQ(ready.size(), 3) << output.toStdString();
        const pid_t child = pid_t(ready[1].toInt());
        const pid_t grandchild = pid_t(ready[2].toInt());
        ASSERT_GT(child, 0);
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(isProcessGroupTracked(child));

        runner.reset();
        EXPECT_FALSE(isProcessRunning(grandchild));
        EXPECT_FALSE(isProcessGroupAlive(child));
        EXPECT_FALSE(isProcessGroupTracked(child));
        // Left behind only when the test fails.
        if (isProcessRunning(grandchild))
            ::kill(grandchild, SIGKILL);
    }
}

namespace {

// A tool folder with one program "run" whose executable is a script that
// hands its arguments on to the helper after `mode`.
std::shared_ptr<Tool> scriptTool(const QString &folder, const QString &mode)
{
    QDir().mkpath(folder);
    const QString script = QDir(folder).filePath("run.sh");
    lvxtest::writeTextFile(script, "#!/bin/sh\nexec '" + childPath.toUtf8() + "' " + mode.toUtf8() + " \"$@\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto tool = std::make_shared<Tool>(ToolOrigin{}, "tool", "Tool", Version(), QDir(folder));
    Program program(tool, "run", "Run", "run.sh", "none");
    program.shortName = "run";
    tool->addProgram(program);
    return tool;
}

} // namespace

TEST_F(RunnerTest, ProgramRunnerResolvesTheExecutableInTheToolFolder)
{
    const std::shared_ptr<Tool> tool = scriptTool(dir.filePath("my tool"), "args");
    ProgramRunner runner(tool->programs().first(), {"a b", "c"});
    QSignalSpy finished(&runner, &ProgramRunner::finished);
    runner.start(ProgramRunner::Wait);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<std::shared_ptr<const Program>>(), tool->programs().first());
    EXPECT_TRUE(finished.at(0).at(1).toBool()) << runner.runner()->errorText().toStdString();
    EXPECT_EQ(runner.runner()->standardOutputLines(), (QStringList{"a b", "c", ""}));
    EXPECT_EQ(runner.commandLine(), "run.sh a b c");
}

TEST_F(RunnerTest, ProgramWithoutItsToolFailsToStart)
{
    std::shared_ptr<const Program> program = scriptTool(dir.filePath("gone"), "args")->programs().first();
    ASSERT_TRUE(program->tool.expired());
    const QString childFailed = "the command 'run.sh a', directory '' - child program failed to start";
    struct Case
    {
        ProgramRunner::StartMode mode;
        int finishedCount;
        bool running; // a detached run stays running, as after a detached start
        QString errorText;
    };
    const Case cases[] = {
        {ProgramRunner::Wait, 1, false, childFailed},
        {ProgramRunner::Asynchronous, 1, false, childFailed},
        {ProgramRunner::Detached, 0, true,
         "command 'run.sh a', directory '" + QDir::currentPath() + "' - failed to start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        ProgramRunner runner(program, {"a"});
        QSignalSpy finished(&runner, &ProgramRunner::finished);
        runner.start(c.mode);
        QCoreApplication::processEvents();
        ASSERT_EQ(finished.count(), c.finishedCount);
        if (c.finishedCount > 0) {
            EXPECT_FALSE(finished.at(0).at(1).toBool());
        }
        EXPECT_EQ(runner.runner()->isRunning(), c.running);
        EXPECT_EQ(runner.runner()->errorText(), c.errorText);
    }
}

TEST_F(RunnerTest, DetachedChildEmitsNothingAndOutlivesTheRunner)
{
    const std::shared_ptr<Tool> tool = scriptTool(dir.filePath("tool"), "detached");
    const QString pidFile = dir.filePath("pid");
    int emitted = 0;
    {
        ProgramRunner runner(tool->programs().first(), {pidFile});
        QObject::connect(&runner, &ProgramRunner::finished, [&] { ++emitted; });
        QObject::connect(&runner, &ProgramRunner::standardOutReady, [&] { ++emitted; });
        QObject::connect(&runner, &ProgramRunner::standardErrorReady, [&] { ++emitted; });
        runner.run(false);
        EXPECT_EQ(runner.runner()->errorText(), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pidFile); }, lvxtest::eventWaitLimitMs));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, 0);
    const pid_t pid = readFile(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0);
    // It takes the signals that end a program: none is left blocked for it.
    ::kill(pid, SIGTERM);
    const auto ended = [pid] {
        const std::optional<ProcessStat> stat = readProcessStat(pid);
        return !stat || stat->state == 'Z' || stat->state == 'X';
    };
    EXPECT_TRUE(lvxtest::waitUntil(ended));
    // Left behind only when the test fails.
    if (!ended())
        ::kill(pid, SIGKILL);
}
