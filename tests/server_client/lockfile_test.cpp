/*
 * Pins down how a server's lock file is read, written and judged, from its KEY=value text to the
 * question whether the process it names still lives. The text tests call parseLockFile and
 * writeLockFileText on strings alone, while LockFileReadTest supplies a temporary folder for tests
 * that need real files, links or a second thread. The liveness tests fork real children and hold
 * them in a known state through exitedChild or childNamed. A child held this way keeps its PID
 * until it is reaped, so the checks must come before the final waitpid.
 */
#include "server_client/lockfile.h"
#include "server_client/processliveness.h"
#include "support/timing/testtime.h"
#include "tests/support/server_client/serverclientfixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>


#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <string>
#include <thread>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norda::config_hw::client {
namespace {

namespace fs = std::filesystem;
using lvxtest::server_client::writeTextFile;
using std::chrono::milliseconds;

TEST(LockFileTest, ParsesFieldsFromText)
{
    struct Case {
        const char* name;
        std::string text;
        std::string hostname;
        std::uint32_t pid;
        std::string pipe;
        std::vector<fs::path> libraries;
        std::string username;
    };
    // Repeated keys differ by field: PIPE takes its last value, while LIBRARIES lines add up, so
    // "a;" and later "b;" give {a, b}. A malformed last PID line wins too: PID=5 followed by PID=x
    // gives 0, not 5. Keys that are absent leave their fields empty, and unknown keys or blank
    // lines are skipped.
    const Case cases[] = {
        {"writer's form", "HOSTNAME=box\nPID=4711\nPIPE=tesserad-1\nLIBRARIES=/l/a;/l/b;\nUSERNAME=ann\n", "box",
         4711, "tesserad-1", {"/l/a", "/l/b"}, "ann"},
        {"CR LF, other order, extra keys", "USERNAME=ann\r\nJUNK=1\r\nPIPE=p\r\nPID=7\r\n\r\nHOSTNAME=box\r\n", "box",
         7, "p", {}, "ann"},
        {"empty library items", "HOSTNAME=h\nPID=1\nPIPE=p\nLIBRARIES=a;;b;\n", "h", 1, "p", {"a", "b"}, ""},
        {"no library", "HOSTNAME=h\nPID=1\nPIPE=p\nLIBRARIES=\n", "h", 1, "p", {}, ""},
        {"repeated keys", "PIPE=first\nLIBRARIES=a;\nPIPE=second\nLIBRARIES=b;\nHOSTNAME=h\nPID=2\n", "h", 2,
         "second", {"a", "b"}, ""},
        {"value holding '=' and blanks kept", "HOSTNAME= h=1 \nPID=3\nPIPE=p\n", " h=1 ", 3, "p", {}, ""},
        {"line without '=' ignored", "HOSTNAME=h\ngarbage\nPID=3\nPIPE=p\n", "h", 3, "p", {}, ""},
        {"largest PID", "PID=4294967295\n", "", 4294967295u, "", {}, ""},
        {"last PID line decides", "HOSTNAME=h\nPID=5\nPIPE=p\nPID=6\n", "h", 6, "p", {}, ""},
        {"last PID line malformed", "HOSTNAME=h\nPID=5\nPIPE=p\nPID=x\n", "h", 0, "p", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerLockFile lock = parseLockFile(c.text);
        EXPECT_EQ(lock.hostname, c.hostname);
        EXPECT_EQ(lock.pid, c.pid);
        EXPECT_EQ(lock.pipe, c.pipe);
        EXPECT_EQ(lock.libraries, c.libraries);
        EXPECT_EQ(lock.username, c.username);
    }
}

// A PID that is not a plain unsigned 32-bit decimal number must neither throw
// nor be half-read: the record becomes invalid.
TEST(LockFileTest, MalformedPidMakesRecordInvalid)
{
    // 4294967296 is one above the largest 32-bit value, and the last entry overflows 64 bits as
    // well. "12x" would pass as 12 in a parser that stops at the first non-digit, and "-5" would
    // wrap to a large number in one that accepts a sign.
    const char* pids[] = {"0", "", "abc", "-5", "+5", " 5", "5 ", "12x", "4294967296", "99999999999999999999"};
    for (const char* pid : pids) {
        SCOPED_TRACE(pid);
        ServerLockFile lock;
        ASSERT_NO_THROW(lock = parseLockFile(std::string("HOSTNAME=h\nPID=") + pid + "\nPIPE=p\n"));
        EXPECT_EQ(lock.pid, 0u);
        // HOSTNAME and PIPE are well formed in this text, so the PID alone can make the record
        // invalid.
        EXPECT_FALSE(lock.isValid());
    }
}

TEST(LockFileTest, WriterTextReadsBack)
{
    const std::vector<fs::path> libraries {"/libs/a", "/libs/b c"};
    const std::string text = writeLockFileText("box", 99, "tesserad-99", libraries, "ann");
    // The exact text is fixed here because other programs' lock files are read by the same rules:
    // a ';' follows the last library too, and a blank inside a path is written unquoted. An empty
    // list still writes the bare key LIBRARIES=.
    EXPECT_EQ(text, "HOSTNAME=box\nPID=99\nPIPE=tesserad-99\nLIBRARIES=/libs/a;/libs/b c;\nUSERNAME=ann\n");
    EXPECT_EQ(writeLockFileText("box", 1, "p", {}, ""), "HOSTNAME=box\nPID=1\nPIPE=p\nLIBRARIES=\nUSERNAME=\n");

    std::string crlf;
    // Turns line ends into CR LF; the parser has to drop the CR, or it would stay at the end of
    // values such as the host name and spoil the PID.
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& variant : {text, crlf}) {
        const ServerLockFile lock = parseLockFile(variant);
        EXPECT_EQ(lock.hostname, "box");
        EXPECT_EQ(lock.pid, 99u);
        EXPECT_EQ(lock.pipe, "tesserad-99");
        EXPECT_EQ(lock.libraries, libraries);
        EXPECT_EQ(lock.username, "ann");
    }
}

TEST(LockFileTest, LockPathAppendsSuffix)
{
    // The suffix is added to the whole file name and does not replace the extension: app.norda
    // becomes app.norda.lock, not app.lock.
    EXPECT_EQ(designLockFilePath("/work/app.norda"), fs::path("/work/app.norda.lock"));
    EXPECT_EQ(designLockFilePath("rel/x"), fs::path("rel/x.lock"));
}

// GoogleTest builds a new fixture object for each test, so no test sees a lock file that another
// one left behind.
class LockFileReadTest : public ::testing::Test {
protected:
    fs::path dir() const { return tmp_.path().toStdString(); }
    fs::path lockPath() const { return dir() / "d.norda.lock"; }

    QTemporaryDir tmp_;
};

TEST_F(LockFileReadTest, ReadsAtOnceOrFails)
{
    // A valid lock padded with a line of no meaning to exactly `size` bytes.
    const auto padded = [](std::size_t size) {
        std::string text = "HOSTNAME=h\nPID=12\nPIPE=p\nPAD=";
        // The text so far has 29 bytes and the line break takes one more, so a size of 100 gets 70
        // fill characters: 29 + 70 + 1 = 100. A size below 30 would wrap the unsigned subtraction.
        text += std::string(size - text.size() - 1, 'x') + "\n";
        return text;
    };
    struct Case {
        const char* name;
        std::optional<std::string> contents; // none: no file
        bool makeDirectory;
        std::error_code expected; // empty: a record
        std::string message;
    };
    // An empty file counts as one still being written, so it ends in timed_out, unlike a file with
    // wrong contents, which is refused as unrecognized. The two padded cases sit on both sides of
    // the limit: exactly lockFileSizeLimit bytes are read, one more is refused although the fields
    // themselves are valid.
    const Case cases[] = {
        {"valid", std::string("HOSTNAME=h\nPID=12\nPIPE=p\n"), false, {}, ""},
        {"absent", std::nullopt, false, std::make_error_code(std::errc::no_such_file_or_directory), ""},
        {"empty", std::string(), false, std::make_error_code(std::errc::timed_out), ""},
        {"directory", std::nullopt, true, std::make_error_code(std::errc::is_a_directory), ""},
        {"PID 0", std::string("HOSTNAME=h\nPID=0\nPIPE=p\n"), false, HardwareConfigClientErrc::LOCK_FILE_READ_FAILED,
         "format not recognized"},
        {"bad PID", std::string("HOSTNAME=h\nPID=12abc\nPIPE=p\n"), false,
         HardwareConfigClientErrc::LOCK_FILE_READ_FAILED, "format not recognized"},
        {"no PIPE", std::string("HOSTNAME=h\nPID=12\n"), false, HardwareConfigClientErrc::LOCK_FILE_READ_FAILED,
         "format not recognized"},
        {"no HOSTNAME", std::string("PID=12\nPIPE=p\n"), false, HardwareConfigClientErrc::LOCK_FILE_READ_FAILED,
         "format not recognized"},
        {"largest size", padded(lockFileSizeLimit), false, {}, ""},
        {"one byte too many", padded(lockFileSizeLimit + 1), false, HardwareConfigClientErrc::LOCK_FILE_READ_FAILED,
         "format not recognized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a file or a folder here. Without this the "absent" case
        // would find the old entry, and a file could not be written over the folder.
        fs::remove_all(lockPath());
        if (c.contents)
            writeTextFile(lockPath(), *c.contents);
        if (c.makeDirectory)
            fs::create_directory(lockPath());

        // A wait of zero makes the empty file fail without a pause.
        const auto result = readLockFile(lockPath(), milliseconds(0));
        // A default-constructed error_code holds 0 and tests as false, which marks the cases that
        // expect a record.
        if (!c.expected) {
            ASSERT_TRUE(result.has_value()) << result.error().fullText();
            EXPECT_EQ(result.value().path, lockPath());
            EXPECT_EQ(result.value().pid, 12u);
            EXPECT_EQ(result.value().lastWriteTime, fs::last_write_time(lockPath()));
        } else {
            ASSERT_TRUE(result.has_error());
            EXPECT_EQ(result.error().code, c.expected);
            EXPECT_EQ(result.error().message, c.message);
            EXPECT_EQ(result.error().path, lockPath().string());
        }
    }
}

// The writer thread only has to finish within the generous limit: no timing
// is asserted. Its pause only makes it likely that the reader sees the empty
// file first; either order gives the same result, so nothing hinges on it.
TEST_F(LockFileReadTest, WaitsForEmptyFileToBeFilled)
{
    writeTextFile(lockPath(), "");
    std::thread writer([this] {
        std::this_thread::sleep_for(milliseconds(30));
        writeTextFile(lockPath(), "HOSTNAME=h\nPID=5\nPIPE=p\n");
    });
    const auto result = readLockFile(lockPath(), lvxtest::scaled(milliseconds(20000)));
    // Joined before the assertion: a failing ASSERT_TRUE returns from the test, and destroying a
    // thread that is still joinable ends the whole program.
    writer.join();
    ASSERT_TRUE(result.has_value()) << result.error().fullText();
    EXPECT_EQ(result.value().pipe, "p");
}

TEST_F(LockFileReadTest, EmptyFileThatVanishesIsNotFound)
{
    writeTextFile(lockPath(), "");
    // If the removal comes before the first look, the reader finds no file and reports the same
    // error, so the pause only decides which path is taken, not the result.
    std::thread remover([this] {
        std::this_thread::sleep_for(milliseconds(30));
        fs::remove(lockPath());
    });
    const auto result = readLockFile(lockPath(), lvxtest::scaled(milliseconds(20000)));
    remover.join();
    ASSERT_TRUE(result.has_error());
    EXPECT_EQ(result.error().code, std::errc::no_such_file_or_directory);
}

ServerLockFile lockOf(std::string hostname, std::uint32_t pid)
{
    ServerLockFile lock;
    lock.hostname = std::move(hostname);
    lock.pid = pid;
    lock.pipe = "p";
    return lock;
}

// A child that has exited but is not reaped yet: the zombie case.
pid_t exitedChild()
{
    // The child leaves through _exit, which skips exit handlers and the flushing of output buffers
    // copied from the test process; with exit they would run a second time.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // WNOWAIT leaves the child unreaped, so the kernel cannot give its PID to a new process while
    // a test asks about it. The caller has to reap it, by waitpid or through reapWhenEnded.
    siginfo_t info {};
    ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT); // wait for exit, leave it a zombie
    return child;
}

TEST(LockFileHostTest, SameHostIgnoresCaseAndStalenessNeedsThisHost)
{
    std::string upper = localHostName();
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char may hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto self = static_cast<std::uint32_t>(::getpid());

    EXPECT_TRUE(lockOf(upper, self).isSameHost());
    EXPECT_FALSE(lockOf("other-host.invalid", self).isSameHost());
    EXPECT_FALSE(lockOf(upper, self).isStale());

    const auto gone = static_cast<std::uint32_t>(exitedChild());
    // The PID is dead on this machine, but that says nothing about the other host, so a foreign
    // lock is not called stale.
    EXPECT_FALSE(lockOf("other-host.invalid", gone).isStale());
    EXPECT_TRUE(lockOf(upper, gone).isStale());
    ::waitpid(static_cast<pid_t>(gone), nullptr, 0);
}

TEST(ProcessLivenessTest, LivingProcessesOnly)
{
    EXPECT_TRUE(isProcessRunning(static_cast<std::uint32_t>(::getpid())));
    // As a signed pid_t, 4294967295 is -1, and kill() takes both 0 and -1 as groups of processes.
    // A check that passed these numbers on to it could answer yes for no single process.
    EXPECT_FALSE(isProcessRunning(0));
    EXPECT_FALSE(isProcessRunning(4294967295u));
}

// A zombie is gone; only a server we started is reaped, other children are
// left to whoever waits for them.
TEST(ProcessLivenessTest, ZombieIsGoneAndReapedOnlyWhenStartedByUs)
{
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started);
        const pid_t zombie = exitedChild();
        if (started)
            reapWhenEnded(static_cast<std::uint32_t>(zombie));
        EXPECT_FALSE(isProcessRunning(static_cast<std::uint32_t>(zombie)));
        // A result of -1 means that the child is already reaped. Otherwise waitpid returns its PID
        // and reaps it here, so neither round leaves a zombie.
        EXPECT_EQ(::waitpid(zombie, nullptr, WNOHANG), started ? -1 : zombie);
    }
}

// A zombie reaped while it is being looked at reads as ended throughout,
// never as running: a client that saw its server end starts another one
// only when a second look agrees.
TEST(ProcessLivenessTest, AZombieReapedDuringTheCheckNeverReadsAsRunning)
{
    int seenRunning = 0;
    for (int round = 0; round < 50; ++round) {
        const pid_t zombie = exitedChild();
        std::atomic<bool> reaped = false;
        std::thread reaper([&] {
            ::waitpid(zombie, nullptr, 0);
            reaped = true;
        });
        // Asks over and over while the other thread reaps, so that checks can fall before, during
        // and just after it. A round where the reaper finishes first makes no check at all, which
        // is why one round would prove little.
        while (!reaped) {
            if (isProcessRunning(static_cast<std::uint32_t>(zombie)))
                ++seenRunning;
        }
        reaper.join();
    }
    EXPECT_EQ(seenRunning, 0);
}

// A child that names itself `name` and then ends (left a zombie) or keeps
// running until `release` is closed.
pid_t childNamed(const char* name, bool ends, int& release)
{
    // The child reports through ready that it has its name, and waits on hold until the parent
    // lets it go. It closes its own copy of hold's write end, since otherwise its read would never
    // see the end of the pipe.
    int ready[2];
    int hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        ::prctl(PR_SET_NAME, name);
        char byte = 0;
        if (!ends) {
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(hold[0], &byte, 1);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    // The caller receives this descriptor for an ending child too and has to close it in both
    // cases.
    release = hold[1];
    if (ends) {
        siginfo_t info {};
        ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    } else {
        // The byte is sent after prctl, so once it arrives the child surely bears the name and is
        // blocked in its read.
        char byte = 0;
        (void)!::read(ready[0], &byte, 1); // named, not yet ended
    }
    ::close(ready[0]);
    return child;
}

// A process names itself: blanks, brackets and line breaks in the name never
// pass for the state that follows it.
TEST(ProcessLivenessTest, ANameThatReadsLikeAStateIsNotTakenForOne)
{
    struct Case
    {
        const char* name;
        bool ends;
    };
    // Linux shows the name in /proc stat as "pid (name) state". A zombie named "x) R" plus a line
    // break reads "(x) R", then ") Z" on the next line: stopping at the first ")" yields R, the
    // last one yields Z. The living child named "x) Z" tests the opposite mistake.
    const Case cases[] = {
        {"x) R\n", true}, {"x) S 1\n", true}, {"a\nb", true}, {"x) Z\n", false}, {"(x) X\n)", false},
        {"plain", true},   {"plain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.ends ? " ended" : " running"));
        int release = -1;
        const pid_t child = childNamed(c.name, c.ends, release);
        ASSERT_GT(child, 0);
        // The check comes before release is closed, because closing it ends a running child. The
        // close in turn has to precede waitpid, which would otherwise wait forever for that child.
        EXPECT_EQ(isProcessRunning(static_cast<std::uint32_t>(child)), !c.ends);
        ::close(release);
        ::waitpid(child, nullptr, 0);
    }
}

// A server we started that ended unobserved (its design closed) does not
// stay a zombie: any later liveness check reaps it.
TEST(ProcessLivenessTest, EndedServersAreReapedAtAnyLaterCheck)
{
    const pid_t ended = exitedChild();
    reapWhenEnded(static_cast<std::uint32_t>(ended));
    // Asks about this process, not the ended child, so the reaping can only be a side effect of
    // the check or have happened at registration.
    EXPECT_TRUE(isProcessRunning(static_cast<std::uint32_t>(::getpid())));
    errno = 0;
    // With WNOHANG a result of 0 would mean a child still running; -1 with ECHILD shows that no
    // such child is left to reap.
    EXPECT_EQ(::waitpid(ended, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(LockFileReadTest, LibrariesMatchAsMultisetOfSameFolders)
{
    const fs::path a = dir() / "a", b = dir() / "b", c = dir() / "c";
    fs::create_directories(a);
    fs::create_directories(b);
    fs::create_symlink(a, dir() / "link-to-a");

    struct Case {
        const char* name;
        std::vector<fs::path> requested;
        std::vector<fs::path> locked;
        bool match;
    };
    // {a, a} against {a, b} has equal lengths and finds each requested folder in the lock, yet b
    // stays unmatched. In the absent case neither x nor c exists, so only the normalized text,
    // x/../c becoming c, can make the paths equal; the link case needs the real folders compared
    // instead.
    const Case cases[] = {
        {"same order", {a, b}, {a, b}, true},
        {"other order", {a, b}, {b, a}, true},
        {"one differs", {a, b}, {a, c}, false},
        {"different lengths", {a}, {a, b}, false},
        {"multiplicity counts", {a, a}, {a, b}, false},
        {"lexically equal, absent", {dir() / "x/../c"}, {c}, true},
        {"same folder through a link", {dir() / "link-to-a"}, {a}, true},
        {"case differs", {dir() / "A"}, {a}, false},
        {"both empty", {}, {}, true},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        ServerLockFile lock = lockOf("h", 1);
        lock.libraries = cs.locked;
        EXPECT_EQ(lock.librariesMatch(cs.requested), cs.match);
    }
}

} // namespace
} // namespace norda::config_hw::client
