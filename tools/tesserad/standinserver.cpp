#include "tools/tesserad/standinserver.h"

#include "queryapi/nativepath.h"
#include "server_client/lockfile.h"
#include "tools/tesserad/connectionloop.h"
#include "tools/tesserad/designsession.h"
#include "tools/tesserad/designxml.h"
#include "tools/tesserad/faultscript.h"
#include "tools/tesserad/librarypaths.h"
#include "tools/tesserad/pipelistener.h"
#include "tools/tesserad/serverlock.h"

#include <QFileInfo>
#include <QTextStream>

#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lvx::standin {
namespace {

using varentek::lvx::lvxqueryapi::fromNativePath;
using varentek::lvx::lvxqueryapi::toNativePath;

struct CommandLine
{
    QString designPath;
    bool create = false;
    QStringList partNumbers;
};

Result<CommandLine> parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if ((argument == u"--config" || argument == u"--create") && i + 1 >= arguments.size())
            return Result<CommandLine>::failure(QStringLiteral("%1 needs a value").arg(argument));
        if (argument == u"--config") {
            line.designPath = arguments[++i];
        } else if (argument == u"--create") {
            line.create = true;
            line.partNumbers = arguments[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else {
            return Result<CommandLine>::failure(QStringLiteral("unknown argument \"%1\"").arg(argument));
        }
    }
    if (line.designPath.isEmpty())
        return Result<CommandLine>::failure(QStringLiteral("--config <design> is required"));
    line.designPath = QFileInfo(line.designPath).absoluteFilePath();
    // One server per file, whatever path reaches it: the lock lies beside
    // the file itself, and a save replaces the file, never a link to it.
    // A path that cannot be resolved is kept; reading it names the fault.
    if (const auto held = norda::config_hw::client::canonicalDesignPath(toNativePath(line.designPath)))
        line.designPath = fromNativePath(held.value());
    return Result<CommandLine>::success(line);
}

// The libraries the server works with: the environment's list, or else the
// hint that an existing design names, against the design's folder.
QStringList designLibraries(const CommandLine& line)
{
    const QStringList libraries = library_paths::fromEnvironmentValue(qEnvironmentVariable(kLibraryPathsVariable));
    if (!libraries.isEmpty() || line.create)
        return libraries;
    const Result<DesignModel> design = design_xml::readFile(line.designPath);
    return design.ok() ? library_paths::fromDesignHint(line.designPath, design.value().deviceLibraryHintPath)
                       : QStringList();
}

std::chrono::milliseconds idleTime()
{
    bool isNumber = false;
    const int value = qEnvironmentVariableIntValue(kIdleTimeVariable, &isNumber);
    return std::chrono::milliseconds(isNumber && value >= 0 ? value : kDefaultIdleTimeMs);
}

// The process that started the server, as a descriptor that becomes
// readable when it ends; none when it has already gone (the server then
// belongs to init or a subreaper) or cannot be watched. Opened before the
// lock is written, so that a starter that is there to see the lock is the
// one watched.
class StarterWatch
{
public:
    StarterWatch()
    {
        const pid_t starter = ::getppid();
        if (starter <= 1)
            return;
        // By system call: the C library's declaration of pidfd_open lacks C linkage here.
        m_fd = static_cast<int>(::syscall(SYS_pidfd_open, starter, 0));
        // It may have ended before the descriptor was opened, which then
        // names a process that is not our parent any more, or none.
        if (m_fd >= 0 && ::getppid() != starter) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~StarterWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StarterWatch(const StarterWatch&) = delete;
    StarterWatch& operator=(const StarterWatch&) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Signals end the loop through a pipe, so that the lock and the socket are
// removed on the way out.
int g_stopWriteFd = -1;

void requestStop(int)
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(g_stopWriteFd, &byte, 1);
}

int usage(const QString& message)
{
    QTextStream(stderr) << "tesserad: " << message << "\n"
                        << "usage: tesserad --config <design> [--create <part numbers joined by \",\">]\n";
    return kExitUsage;
}

} // namespace

int runStandinServer(const QStringList& arguments)
{
    const Result<CommandLine> line = parseCommandLine(arguments);
    if (!line.ok())
        return usage(line.error());
    const Result<FaultScript> faults = FaultScript::parse(qEnvironmentVariable(kFaultScriptVariable));
    if (!faults.ok())
        return usage(QStringLiteral("%1: %2").arg(QLatin1String(kFaultScriptVariable), faults.error()));
    if (faults.value().exitCode)
        return *faults.value().exitCode;

    const StarterWatch starter;
    const std::filesystem::path designPath = toNativePath(line.value().designPath);
    const std::filesystem::path lockPath = norda::config_hw::client::designLockFilePath(designPath);
    if (ServerLock::heldByAnother(lockPath))
        return kExitHeldByAnother;

    const ServerLog log(ServerLog::defaultPath());
    const QStringList libraries = designLibraries(line.value());
    const std::string pipe = uniquePipeName();
    const Result<std::shared_ptr<PipeListener>> listener = PipeListener::listen(pipe);
    if (!listener.ok()) {
        log.write(listener.error());
        return kExitFailure;
    }

    // A created design is written before the lock: whoever follows the
    // lock finds the design there.
    DesignSession session({line.value().designPath, line.value().create, line.value().partNumbers, libraries,
                           faults.value(), log.path()});

    std::vector<std::filesystem::path> libraryPaths;
    for (const QString& library : libraries)
        libraryPaths.push_back(toNativePath(library));
    ServerLock lock(lockPath, pipe, libraryPaths);
    if (!faults.value().skipLockFile) {
        QString error;
        switch (lock.claim(&error)) {
        case ServerLock::Claim::Claimed:
            break;
        case ServerLock::Claim::HeldByAnother:
            return kExitHeldByAnother;
        case ServerLock::Claim::Failed:
            log.write(error);
            return kExitFailure;
        }
    }

    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        lock.release();
        return kExitFailure;
    }
    g_stopWriteFd = stopPipe[1];
    std::signal(SIGPIPE, SIG_IGN);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signalNumber, requestStop);

    {
        ConnectionLoop loop(listener.value()->fd(), stopPipe[0], starter.fd(), session, faults.value());
        loop.run({idleTime(), std::chrono::milliseconds(kFirstClientWaitMs)});
    }
    // The lock goes last: whoever waits for it may remove the folders the
    // log lives in.
    log.write(QStringLiteral("Stopped"));
    lock.release();
    return kExitSuccess;
}

} // namespace lvx::standin
