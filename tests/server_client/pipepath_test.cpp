/*
 * Checks the way from a pipe name to a Unix socket path in a private folder, and the care taken
 * with what lies at that path. pipeSocketFolderLocation picks the folder, preparePipeSocketFolder
 * creates or refuses it, socketPathForPipe adds the name, and pipeSocketPath runs the whole chain.
 * The removal tests set abandoned sockets against live ones, for which ListeningSocket stands in
 * as a server. The last group opens PipeSocket on such sockets and checks which user is at the
 * other end. Where a test goes through XDG_RUNTIME_DIR, it points that variable at a chosen folder
 * first.
 */
#include "server_client/peercheck.h"
#include "server_client/pipepath.h"
#include "server_client/pipesocket.h"
#include "tests/support/server_client/serverclientfixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thrift/transport/TTransportException.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace norda::config_hw::client {
namespace {

namespace fs = std::filesystem;
using apache::thrift::transport::TTransportException;
using lvxtest::server_client::ScopedEnv;

TEST(PipePathTest, MapsOnlyPlainNames)
{
    const fs::path folder = "/run/user/1000/lvx-pipes";
    struct Case {
        std::string name;
        std::optional<std::string> file; // none: refused
        std::errc refusal;
    };
    const Case cases[] = {
        {"tesserad-1234", "tesserad-1234", {}},
        {R"(\\.\pipe\tesserad_A.b-9)", "tesserad_A.b-9", {}},
        {R"(\\.\PIPE\x)", "x", {}},
        {"..x", "..x", {}},
        {"", std::nullopt, std::errc::invalid_argument},
        {R"(\\.\pipe\)", std::nullopt, std::errc::invalid_argument},
        {".", std::nullopt, std::errc::invalid_argument},
        {"..", std::nullopt, std::errc::invalid_argument},
        {R"(\\.\pipe\..)", std::nullopt, std::errc::invalid_argument},
        {"../x", std::nullopt, std::errc::invalid_argument},
        {"a/b", std::nullopt, std::errc::invalid_argument},
        {"/etc/passwd", std::nullopt, std::errc::invalid_argument},
        {R"(..\x)", std::nullopt, std::errc::invalid_argument},
        {"a b", std::nullopt, std::errc::invalid_argument},
        {std::string("a\0b", 3), std::nullopt, std::errc::invalid_argument},
        {"p\xc3\xa9", std::nullopt, std::errc::invalid_argument},
        {std::string(100, 'x'), std::nullopt, std::errc::filename_too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = socketPathForPipe(c.name, folder);
        if (c.file) {
            ASSERT_TRUE(result.has_value()) << result.error().fullText();
            EXPECT_EQ(result.value(), folder / *c.file);
        } else {
            ASSERT_TRUE(result.has_error());
            EXPECT_EQ(result.error().code, c.refusal);
            // The message has to mention the pipe name, so that a reader can tell which input was
            // refused.
            EXPECT_NE(result.error().message.find("pipe name"), std::string::npos);
        }
    }
    // The longest name that still fits a socket address.
    const std::string longest(sizeof(sockaddr_un::sun_path) - 1 - folder.native().size() - 1, 'y');
    // Linux gives sun_path 108 bytes, one of them for the closing NUL. The folder takes 24 and the
    // slash 1, which leaves 82 for the name: 24 + 1 + 82 = 107. One more 'y' no longer fits.
    EXPECT_TRUE(socketPathForPipe(longest, folder).has_value());
    EXPECT_FALSE(socketPathForPipe(longest + "y", folder).has_value());
}

// A folder that leaves no room for a pipe of any name is refused before a
// server is started: one that could hold a one-character name is not.
TEST(PipePathTest, FolderWithoutRoomForAnyPipeIsRefused)
{
    const std::size_t longestPath = sizeof(sockaddr_un::sun_path) - 1;
    struct Case {
        std::size_t folderSize;
        bool refused;
    };
    // With a longest path of 107, a folder of 105 bytes still takes a slash and one character,
    // exactly 107. A folder of 106 would need 108 and is refused.
    const Case cases[] = {{10, false}, {longestPath - 2, false}, {longestPath - 1, true}, {longestPath + 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderSize);
        // The leading slash counts towards folderSize, hence one 'f' fewer.
        const fs::path folder = "/" + std::string(c.folderSize - 1, 'f');
        const auto refusal = pipeSocketFolderWithoutRoom(folder);
        ASSERT_EQ(refusal.has_value(), c.refused);
        if (c.refused) {
            EXPECT_EQ(refusal->code, std::errc::filename_too_long);
            EXPECT_EQ(refusal->message, "The pipe folder \"" + folder.string()
                                            + "\" leaves no room for a pipe: a socket path has at most 107 bytes. "
                                              "Set XDG_RUNTIME_DIR to a shorter folder.");
        } else {
            // Ties the two checks together: a folder that is let through must really accept a
            // one-character name.
            EXPECT_TRUE(socketPathForPipe("x", folder).has_value());
        }
    }
}

TEST(PipePathTest, FolderFollowsRuntimeDirectory)
{
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/77");
        EXPECT_EQ(pipeSocketFolderLocation(), fs::path("/run/user/77/lvx-pipes"));
    }
    // The fallback lies in a temporary folder that users share, so the effective user id in its
    // name keeps their pipe folders apart.
    const fs::path fallback = fs::temp_directory_path() / ("lvx-pipes-" + std::to_string(::geteuid()));
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(pipeSocketFolderLocation(), fallback);
    }
    {
        // A relative value is treated like an unset one; followed literally, it would mean a
        // different folder for each working directory.
        ScopedEnv runtime("XDG_RUNTIME_DIR", "relative/dir");
        EXPECT_EQ(pipeSocketFolderLocation(), fallback);
    }
}

TEST(PipePathTest, PreparesPrivateFolderAndRefusesOthers)
{
    QTemporaryDir tmp;
    const fs::path base = tmp.path().toStdString();

    const fs::path fresh = base / "lvx-pipes";
    ASSERT_TRUE(preparePipeSocketFolder(fresh).has_value());
    struct stat status {};
    // lstat looks at the entry itself, so a link to a folder would not pass for a folder here.
    ASSERT_EQ(::lstat(fresh.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // 077 selects the permission bits of group and others: 0700 leaves 0, while 0755 would leave
    // 055 and fail.
    EXPECT_EQ(status.st_mode & 077, 0u);
    EXPECT_TRUE(preparePipeSocketFolder(fresh).has_value()); // existing own folder

    fs::create_symlink(fresh, base / "link");
    // The link leads to the folder just accepted, so it is refused for being a link and not for
    // its target.
    EXPECT_EQ(preparePipeSocketFolder(base / "link").error().code, std::errc::permission_denied);

    lvxtest::server_client::writeTextFile(base / "file", "");
    EXPECT_EQ(preparePipeSocketFolder(base / "file").error().code, std::errc::not_a_directory);

    if (::geteuid() == 0) { // only root can hand a folder to another user
        fs::create_directory(base / "foreign");
        ASSERT_EQ(::chown((base / "foreign").c_str(), 12345, 12345), 0);
        EXPECT_EQ(preparePipeSocketFolder(base / "foreign").error().code, std::errc::permission_denied);
    }
}

TEST(PipePathTest, WholeMappingUsesPreparedFolder)
{
    QTemporaryDir tmp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().toStdString());
    const auto path = pipeSocketPath(R"(\\.\pipe\srv)");
    ASSERT_TRUE(path.has_value()) << path.error().fullText();
    EXPECT_EQ(path.value(), fs::path(tmp.path().toStdString()) / "lvx-pipes" / "srv");
    // Nothing in this test made the folder beforehand, so asking for the path must have created
    // it.
    EXPECT_TRUE(fs::is_directory(path.value().parent_path()));
}

// A listening socket: connecting succeeds without anyone accepting.
class ListeningSocket {
public:
    // A bind that fails, for instance because the path already exists, does not throw; tests have
    // to ask ok() before relying on the socket. The address starts zeroed and the copy stops one
    // byte short, so the path stays NUL-terminated, but a longer one would be cut.
    explicit ListeningSocket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
    }
    // Closing does not delete the socket's file: the entry stays on disk with nobody listening,
    // which is just what an abandoned socket is.
    ~ListeningSocket() { ::close(fd_); }
    bool ok() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

// Only a socket of our own in our own pipe folder that nothing listens on
// goes; a link is never followed.
TEST(PipePathTest, RemovesOnlyAnAbandonedSocketOfOurOwn)
{
    QTemporaryDir tmp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().toStdString());
    const fs::path pipes = fs::path(tmp.path().toStdString()) / "lvx-pipes";
    const fs::path elsewhere = fs::path(tmp.path().toStdString()) / "elsewhere";
    ASSERT_TRUE(preparePipeSocketFolder(pipes).has_value());
    fs::create_directory(elsewhere);
    // Lives outside the case's lambda so that the socket is still listening when the removal is
    // tried. Were it destroyed at the end of the lambda, its file would be an abandoned socket and
    // could rightly go.
    std::optional<ListeningSocket> listening;
    struct Case {
        const char* name;
        std::string pipe;
        std::function<bool(const fs::path&)> make; // the entry at the pipe's path
        bool removed;
    };
    // The order matters for the last case: "../elsewhere/target" names the abandoned socket that
    // the link case made, so a removal that accepted the name would find something to delete
    // outside the pipe folder.
    const Case cases[] = {
        {"abandoned socket", "abandoned", lvxtest::server_client::makeAbandonedSocket, true},
        {"listening socket", "listening",
         [&](const fs::path& path) { return listening.emplace(path).ok(); }, false},
        {"plain file", "file",
         [](const fs::path& path) {
             lvxtest::server_client::writeTextFile(path, "");
             return true;
         },
         false},
        {"link to an abandoned socket", "link",
         [&](const fs::path& path) {
             // The link is made first and dangles until the next line creates its target.
             fs::create_symlink(elsewhere / "target", path);
             return lvxtest::server_client::makeAbandonedSocket(elsewhere / "target");
         },
         false},
        {"abandoned socket of another user", "foreign",
         [](const fs::path& path) {
             return lvxtest::server_client::makeAbandonedSocket(path) && ::chown(path.c_str(), 12345, 12345) == 0;
         },
         false},
        {"nothing there", "missing", [](const fs::path&) { return true; }, false},
        {"name leading out of the folder", "../elsewhere/target", [](const fs::path&) { return true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The skip goes by the words "another user" in the case's name, so renaming that case
        // would make it run, and fail, without root.
        if (std::string(c.name).find("another user") != std::string::npos && ::geteuid() != 0)
            continue; // only root can hand a file to another user
        const fs::path path = pipes / c.pipe;
        ASSERT_TRUE(c.make(path));
        // symlink_status does not follow links, so the link counts as an entry of its own whatever
        // it leads to.
        const bool existed = fs::symlink_status(path).type() != fs::file_type::not_found;
        EXPECT_EQ(removeStalePipeSocket(c.pipe), c.removed);
        // An entry has to remain exactly when it was there and was not to be removed; for
        // "missing" this comes to false, so the call may not create anything either.
        EXPECT_EQ(fs::symlink_status(path).type() != fs::file_type::not_found, existed && !c.removed);
    }
    // The link's target stays too.
    EXPECT_EQ(fs::symlink_status(elsewhere / "target").type(), fs::file_type::socket);
}

// A server starting between the check and the removal replaces the
// abandoned socket with its own live one: that one stays, under its name.
TEST(PipePathTest, LeavesASocketThatReplacedTheAbandonedOne)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path pipes = fs::path(tmp.path().toStdString()) / "lvx-pipes";
    ASSERT_TRUE(preparePipeSocketFolder(pipes).has_value());
    const fs::path path = pipes / "srv";
    ASSERT_TRUE(lvxtest::server_client::makeAbandonedSocket(path));
    // Looking and removing are separate calls, and the result of the look is handed to the
    // removal. That gives the test a gap in which to swap the socket.
    const auto found = abandonedPipeSocketAt(path);
    ASSERT_TRUE(found.has_value());

    ASSERT_TRUE(fs::remove(path));
    ListeningSocket live(path);
    ASSERT_TRUE(live.ok());
    // The path is the same as before but the socket is a new one, so a removal that went by the
    // path alone would take the live server's entry.
    EXPECT_FALSE(removeAbandonedPipeSocket(path, *found));
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::socket);
    EXPECT_FALSE(abandonedPipeSocketAt(path).has_value()); // still the live one, listening
    // Exactly one entry, srv itself: the refused removal has left nothing under another name in
    // the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(pipes), fs::directory_iterator()), 1);

    // The one that was found is removed while it is still there.
    const fs::path other = pipes / "other";
    ASSERT_TRUE(lvxtest::server_client::makeAbandonedSocket(other));
    const auto abandoned = abandonedPipeSocketAt(other);
    ASSERT_TRUE(abandoned.has_value());
    EXPECT_TRUE(removeAbandonedPipeSocket(other, *abandoned));
    EXPECT_EQ(fs::symlink_status(other).type(), fs::file_type::not_found);
    // Only the live srv is left, so this removal took its own target and nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(pipes), fs::directory_iterator()), 1);
}

TEST(PeerCheckTest, SocketOfOwnUserIsAccepted)
{
    QTemporaryDir tmp;
    const fs::path path = fs::path(tmp.path().toStdString()) / "srv";
    ListeningSocket server(path);
    ASSERT_TRUE(server.ok());

    PipeSocket socket(path);
    // Nobody accepts on the server's side; the kernel completes the connection into the listen
    // queue, which is enough for open and for reading the peer's user.
    ASSERT_NO_THROW(socket.open());
    EXPECT_TRUE(socket.isOpen());
    EXPECT_TRUE(isPeerSameUser(static_cast<int>(socket.getSocketFD())));
    // Kept out of the programs we start later.
    EXPECT_NE(::fcntl(static_cast<int>(socket.getSocketFD()), F_GETFD) & FD_CLOEXEC, 0);
}

// Served by "another user": simulated through the expected user id, since
// the test cannot count on being able to switch users.
TEST(PeerCheckTest, SocketOfOtherUserIsRefusedWithoutRetry)
{
    QTemporaryDir tmp;
    const fs::path path = fs::path(tmp.path().toStdString()) / "srv";
    ListeningSocket server(path);
    ASSERT_TRUE(server.ok());

    // The listener belongs to this process, so its user is geteuid(); expecting one more makes the
    // peer look foreign without switching users.
    PipeSocket socket(path, ::geteuid() + 1);
    try {
        socket.open();
        FAIL() << "a foreign peer was accepted";
    } catch (const TTransportException& e) {
        // NOT_OPEN is what a missing socket reports, a state that may pass. A foreign server needs
        // a different type, so that a caller that retries on NOT_OPEN does not try it again.
        EXPECT_NE(e.getType(), TTransportException::NOT_OPEN);
        EXPECT_NE(std::string(e.what()).find("another user"), std::string::npos);
    }
    EXPECT_FALSE(socket.isOpen());
}

TEST(PeerCheckTest, MissingSocketIsNotOpenYet)
{
    QTemporaryDir tmp;
    // The folder exists but the socket does not, as when a server has not opened its pipe yet.
    PipeSocket socket(fs::path(tmp.path().toStdString()) / "absent");
    try {
        socket.open();
        FAIL() << "opened a missing socket";
    } catch (const TTransportException& e) {
        EXPECT_EQ(e.getType(), TTransportException::NOT_OPEN);
    }
}

TEST(PeerCheckTest, SocketPairPeerIsOwnUser)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // This process made both ends, so the peer's user is its own. The result is an optional, and
    // an empty one would compare unequal here.
    EXPECT_EQ(peerUserId(fds[0]), ::geteuid());
    EXPECT_TRUE(isPeerSameUser(fds[0]));
    EXPECT_FALSE(isPeerUser(fds[0], ::geteuid() + 1));
    ::close(fds[0]);
    ::close(fds[1]);
    // A descriptor that cannot be asked gives no value instead of some user id that might match by
    // chance.
    EXPECT_FALSE(peerUserId(-1).has_value());
}

} // namespace
} // namespace norda::config_hw::client
