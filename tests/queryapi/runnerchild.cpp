// A child for the runner tests. The first argument picks what it does:
//   args ...          prints each further argument on a line of its own
//   crlf              prints two lines ended by CR LF
//   channels          "out" on standard output, then "err" on standard error
//   exit <code>       exits with <code>
//   segv              dies of SIGSEGV
//   sigint <report>   starts a grandchild, prints "ready <pid>", then each of
//                     the two appends "child" / "grandchild" to <report> when
//                     SIGINT reaches it; SIGTERM ends both without a report
//   ignore-sigint     prints "ready" and runs until killed, SIGINT ignored
//   sigint-action     prints "ignored" or "default": how it found SIGINT
//   detached <file>   writes its pid to <file> and runs until SIGTERM
//   where             prints its working folder, then "mark=" and the
//                     variable LVX_RUNNER_MARK ("mark unset" without it)
//   terminal          prints "tty " and a line read from /dev/tty, or "no
//                     terminal" when it has none; then "stdin " and a line
//                     read from standard input
//   hang              starts a grandchild, prints "ready <pid> <grandchild
//                     pid>"; both ignore SIGINT, SIGTERM, SIGHUP and SIGQUIT
//                     and run until killed
//   lock <file>       holds a QLockFile on <file>, prints "locked <pid>" and
//                     runs until SIGTERM (SIGKILL leaves the file behind)
//   flock-less-lock <file>
//                     the same lock file content without the native lock
//                     that QLockFile adds, as on file systems without one
//   split <out|err> <offset> <hex>
//                     writes the bytes <hex> to the channel in two writes,
//                     the second once the first has left the pipe
//   lines <out|err|both> <length> <bytes> [<code>]
//                     writes <bytes> bytes of lines of <length> bytes ("x"s
//                     and a line feed; the last line may be cut short) to the
//                     channel, or the same to each, then exits with <code>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int reportFd = -1;
const char *reportLine = "";
volatile sig_atomic_t ended = 0;

void writeAll(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0) {
            text += n;
            left -= static_cast<size_t>(n);
        }
    }
}

void onInterrupt(int)
{
    writeAll(reportFd, reportLine);
    ended = 1;
}

void onTerminate(int)
{
    ended = 1;
}

void handle(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

int sigintMode(const char *reportPath)
{
    reportFd = ::open(reportPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (reportFd < 0)
        return 10;
    int ready[2];
    if (::pipe(ready) != 0)
        return 11;
    handle(SIGINT, onInterrupt);
    handle(SIGTERM, onTerminate);
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
        reportLine = "grandchild\n";
        ::close(ready[0]);
        writeAll(ready[1], "r");
        while (!ended)
            ::pause();
        _exit(0);
    }
    reportLine = "child\n";
    ::close(ready[1]);
    char byte = 0;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::printf("ready %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    while (!ended)
        ::pause();
    ::kill(grandchild, SIGTERM);
    ::waitpid(grandchild, nullptr, 0);
    return 0;
}

int detachedMode(const char *path)
{
    handle(SIGTERM, onTerminate);
    const std::string temporary = std::string(path) + ".part";
    FILE *file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return 10;
    std::fprintf(file, "%d\n", static_cast<int>(::getpid()));
    std::fclose(file);
    std::rename(temporary.c_str(), path);
    while (!ended)
        ::pause();
    return 0;
}

// One line as the terminal hands it over, without its line feed.
std::string readLine(int fd)
{
    char buffer[256];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    std::string line(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

int terminalMode()
{
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty < 0) {
        std::printf("no terminal\n");
    } else {
        std::printf("tty %s\n", readLine(tty).c_str());
        ::close(tty);
    }
    std::printf("stdin %s\n", readLine(STDIN_FILENO).c_str());
    return 0;
}

int hangMode()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        handle(signalNumber, SIG_IGN);
    int ready[2];
    if (::pipe(ready) != 0)
        return 11;
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
        ::close(ready[0]);
        writeAll(ready[1], "r");
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::printf("ready %d %d\n", static_cast<int>(::getpid()), static_cast<int>(grandchild));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int lockMode(int argc, char **argv, bool nativeLock)
{
    QCoreApplication app(argc, argv);
    handle(SIGTERM, onTerminate);
    const QString path = QString::fromLocal8Bit(argv[2]);
    // The holder's content comes from QLockFile itself; without the native
    // lock it is copied from a lock taken beside the file.
    QLockFile lock(nativeLock ? path : path + QStringLiteral(".probe"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return 10;
    if (!nativeLock) {
        QFile probe(path + QStringLiteral(".probe"));
        QFile target(path);
        if (!probe.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return 11;
        target.write(probe.readAll());
        target.close();
        lock.unlock();
    }
    std::printf("locked %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    while (!ended)
        ::pause();
    return 0;
}

int channelFd(const std::string &channel)
{
    return channel == "err" ? STDERR_FILENO : STDOUT_FILENO;
}

void writeBytes(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
}

int splitMode(const std::string &channel, size_t offset, const std::string &hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    const int fd = channelFd(channel);
    writeBytes(fd, bytes.substr(0, offset));
    // Until the reader has taken the first part: the second comes in a read
    // of its own.
    int waiting = 0;
    while (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
        ::usleep(1000);
    writeBytes(fd, bytes.substr(offset));
    return 0;
}

int linesMode(const std::string &channel, size_t length, size_t total, int code)
{
    std::string line(length > 0 ? length - 1 : 0, 'x');
    line += '\n';
    std::string block;
    while (block.size() < 65536)
        block += line;
    block.resize(block.size() - block.size() % length);
    const bool both = channel == "both";
    for (size_t written = 0; written < total;) {
        const size_t part = std::min(block.size(), total - written);
        const std::string bytes = block.substr(0, part);
        if (both || channel != "err")
            writeBytes(STDOUT_FILENO, bytes);
        if (both || channel == "err")
            writeBytes(STDERR_FILENO, bytes);
        written += part;
    }
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", argv[i]);
        return 0;
    }
    if (mode == "crlf") {
        std::printf("one\r\ntwo\r\n");
        return 0;
    }
    if (mode == "channels") {
        std::printf("out\n");
        std::fflush(stdout);
        std::fprintf(stderr, "err\n");
        return 0;
    }
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "segv") {
        handle(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        return 0;
    }
    if (mode == "sigint" && argc > 2)
        return sigintMode(argv[2]);
    if (mode == "ignore-sigint") {
        handle(SIGINT, SIG_IGN);
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (mode == "sigint-action") {
        struct sigaction action {};
        sigaction(SIGINT, nullptr, &action);
        std::printf("%s\n", action.sa_handler == SIG_IGN ? "ignored" : "default");
        return 0;
    }
    if (mode == "detached" && argc > 2)
        return detachedMode(argv[2]);
    if (mode == "where") {
        char folder[4096];
        const char *mark = std::getenv("LVX_RUNNER_MARK");
        std::printf("%s\n", ::getcwd(folder, sizeof folder) ? folder : "");
        if (mark)
            std::printf("mark=%s\n", mark);
        else
            std::printf("mark unset\n");
        return 0;
    }
    if (mode == "terminal")
        return terminalMode();
    if (mode == "hang")
        return hangMode();
    if (mode == "split" && argc > 4)
        return splitMode(argv[2], std::strtoul(argv[3], nullptr, 10), argv[4]);
    if (mode == "lines" && argc > 4)
        return linesMode(argv[2], std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10),
                         argc > 5 ? std::atoi(argv[5]) : 0);
    if ((mode == "lock" || mode == "flock-less-lock") && argc > 2)
        return lockMode(argc, argv, mode == "lock");
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
