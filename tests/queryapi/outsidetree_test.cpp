// Trees from outside worked on through a handle of their root: nothing is
// reached through a link, names stay raw bytes, every failure names its path.
#include "queryapi/outsidetree.h"

#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/killedchild.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::writeTextFile;

namespace {

// System calls take the name as bytes in the file system's encoding, so paths built as QString
// pass through here first.
QByteArray raw(const QString &path)
{
    return QFile::encodeName(path);
}

// A file that cannot be opened gives a marker instead of nothing, so that a missing file is not
// mistaken for an empty one when the bytes are compared.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Uses lstat, so a link counts as standing even when its target is missing. It takes bytes,
// because some names under test are not valid UTF-8 and would not survive a QString.
bool entryStands(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// A tree below `root` and, beside it, a user's folder that links in the tree
// lead to.
class OutsideTreeTest : public ::testing::TestWithParam<bool>
{
protected:
    // The parameter chooses how names are resolved below the root: true walks them part by part,
    // false leaves the choice at its default. Every test of the fixture must hold both ways.
    void SetUp() override
    {
        OutsideTree::setComponentWalkForTesting(GetParam());
        ASSERT_TRUE(QDir().mkpath(tree()));
        ASSERT_TRUE(QDir().mkpath(user()));
        writeTextFile(user() + "/precious.txt", "user's own");
    }
    // The choice is static and outlives the fixture, so it is put back or a later test in the same
    // process would inherit it.
    void TearDown() override { OutsideTree::setComponentWalkForTesting(false); }

    QString tree() const { return m_dir.path() + "/tree"; }
    QString user() const { return m_dir.path() + "/user"; }
    // The target comes first, then the place of the link. The target need not exist, which is how
    // the tests make dangling links.
    void link(const QString &target, const QString &at) { ASSERT_TRUE(QFile::link(target, at)) << qPrintable(at); }

    QTemporaryDir m_dir;
};

// Each way out of the tree is tried in turn: a link as the last part, a link on the way, a path
// that climbs with "..", and an absolute path. A fifo and a folder are refused as well, as neither
// is a file to replace.
TEST_P(OutsideTreeTest, WritesNeverGoThroughALinkOrOutOfTheTree)
{
    ASSERT_TRUE(QDir().mkpath(tree() + "/board"));
    // The target does not exist yet. A write that followed this link would create it in the user's
    // folder, which the check on new.desktop would show.
    link(user() + "/new.desktop", tree() + "/board/dangling.mk");
    link(user() + "/precious.txt", tree() + "/board/user.mk");
    link(user(), tree() + "/linked");
    link(user(), tree() + "/board/linkedsub");
    ASSERT_EQ(::mkfifo(raw(tree() + "/board/pipe").constData(), 0600), 0);

    const OutsideTree root = OutsideTree::open(tree());
    ASSERT_TRUE(root.isOpen());
    struct Case
    {
        // The name is relative to the root, and the cause is only a fragment of the message. Each
        // refusal must have its own reason, so a case cannot pass because some other check failed
        // first.
        QByteArray name;
        QString expectedCause;
    };
    const Case cases[] = {
        {"board/dangling.mk", "link"},
        {"board/user.mk", "link"},
        {"linked/precious.txt", "link"},
        {"board/linkedsub/new.txt", "link"},
        {"board/pipe", "not a regular file"},
        {"board", "folder"},
        {"../user/precious.txt", "not a name inside the tree"},
        {"/etc/passwd", "not a name inside the tree"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.constData());
        const TreeResult written = root.writeWhole(c.name, "board content");
        EXPECT_FALSE(written.ok());
        EXPECT_TRUE(written.cause.contains(c.expectedCause)) << qPrintable(written.describe());
        EXPECT_TRUE(written.describe().startsWith(tree())) << qPrintable(written.describe());
    }
    EXPECT_FALSE(QFileInfo::exists(user() + "/new.desktop"));
    EXPECT_FALSE(QFileInfo::exists(user() + "/new.txt"));
    EXPECT_EQ(fileBytes(user() + "/precious.txt"), "user's own");
    // The folder began with precious.txt alone, so one entry means nothing was added under any
    // name.
    EXPECT_EQ(QDir(user()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(), 1);
    // The four entries are the two links to files, the link to a folder and the fifo. Hidden and
    // System are both asked for, as a listing would otherwise leave out dot files, fifos and
    // dangling links.
    EXPECT_EQ(QDir(tree() + "/board").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(), 4)
        << "no temporary file stays behind";
}

TEST_P(OutsideTreeTest, AWriteReplacesAHardLinkedFileInsteadOfChangingTheUsersFile)
{
    // Two names now lead to one file. Writing into it in place would change both, so the write has
    // to put a new file under the tree's name and leave the old one to the user's.
    ASSERT_EQ(::link(raw(user() + "/precious.txt").constData(), raw(tree() + "/shared.txt").constData()), 0);
    const OutsideTree root = OutsideTree::open(tree());
    ASSERT_TRUE(root.writeWhole("shared.txt", "new").ok());
    EXPECT_EQ(fileBytes(tree() + "/shared.txt"), "new");
    EXPECT_EQ(fileBytes(user() + "/precious.txt"), "user's own");
}

// A plain open of a fifo for reading waits for a writer, and /dev/zero never ends. A read that
// took either would hang the test or run up to its cap instead of failing at once.
TEST_P(OutsideTreeTest, ReadsTakeOnlyRegularFilesAndNeverBlock)
{
    writeTextFile(tree() + "/plain.txt", "plain");
    ASSERT_EQ(::mkfifo(raw(tree() + "/pipe").constData(), 0600), 0);
    link(user() + "/precious.txt", tree() + "/link.txt");
    link("/dev/zero", tree() + "/zero");
    ASSERT_TRUE(QDir().mkpath(tree() + "/folder"));
    // Binding is enough to put a socket entry in the folder; nothing listens on it.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = raw(tree() + "/socket");
    // The path must be strictly shorter than the field. The structure starts as zeros, so at least
    // one zero is then left after the copied bytes to end the path.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    const OutsideTree root = OutsideTree::open(tree());
    QByteArray bytes;
    EXPECT_TRUE(root.readWhole("plain.txt", 100, bytes).ok());
    EXPECT_EQ(bytes, "plain");
    // The file has 5 bytes and the cap is 3. The read fails instead of giving the first 3, so a
    // caller cannot take a cut file for a whole one.
    EXPECT_FALSE(root.readWhole("plain.txt", 3, bytes).ok()) << "over the cap";
    for (const char *name : {"pipe", "link.txt", "zero", "folder", "socket", "missing"}) {
        SCOPED_TRACE(name);
        const TreeResult read = root.readWhole(name, 1024, bytes);
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(read.describe().contains(tree() + "/" + name)) << qPrintable(read.describe());
    }
    ::close(sock);
}

TEST_P(OutsideTreeTest, NamesThatAreNotUtf8AreListedRenamedAndRemovedAsTheyAre)
{
    // The byte 0xe9 followed by a full stop is not valid UTF-8. A layer that turned names into
    // QString and back would look for another name and miss the file.
    const QByteArray latin1Name("caf\xe9.txt");
    const QByteArray path = raw(tree()) + "/" + latin1Name;
    const int file = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "old", 3), 3);
    ::close(file);

    const OutsideTree root = OutsideTree::open(tree());
    TreeResult listed;
    // The empty name stands for the root itself. The result comes back through the second
    // argument, which tells an empty folder from a failed listing.
    const QList<TreeEntry> entries = root.list({}, &listed);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().name, latin1Name);
    EXPECT_EQ(entries.first().type, TreeEntryType::File);

    QByteArray bytes;
    ASSERT_TRUE(root.readWhole(latin1Name, 10, bytes).ok());
    EXPECT_EQ(bytes, "old");
    ASSERT_TRUE(root.rename(latin1Name, latin1Name + ".1", TreeRenameMode::NoReplace).ok());
    EXPECT_TRUE(entryStands(path + ".1"));
    ASSERT_TRUE(root.removeTree(latin1Name + ".1").ok());
    EXPECT_FALSE(entryStands(path + ".1"));
}

// The dangling link is the telling target: a check that follows links finds nothing there, and a
// rename after such a check would replace the link.
TEST_P(OutsideTreeTest, ARenameWithoutReplaceNeverLandsOnAnythingThatStands)
{
    writeTextFile(tree() + "/file", "moving");
    link(user() + "/autostart.desktop", tree() + "/dangling");
    link(user() + "/precious.txt", tree() + "/userlink");
    writeTextFile(tree() + "/taken", "taken");
    const OutsideTree root = OutsideTree::open(tree());
    for (const char *target : {"dangling", "userlink", "taken"}) {
        SCOPED_TRACE(target);
        const TreeResult renamed = root.rename("file", target, TreeRenameMode::NoReplace);
        EXPECT_FALSE(renamed.ok());
        EXPECT_TRUE(renamed.describe().contains(tree() + "/" + target)) << qPrintable(renamed.describe());
    }
    EXPECT_EQ(fileBytes(tree() + "/file"), "moving");
    EXPECT_FALSE(QFileInfo::exists(user() + "/autostart.desktop"));
    EXPECT_EQ(fileBytes(user() + "/precious.txt"), "user's own");
    // Replace takes the link itself, never what it names.
    ASSERT_TRUE(root.rename("file", "dangling", TreeRenameMode::Replace).ok());
    EXPECT_EQ(fileBytes(tree() + "/dangling"), "moving");
    EXPECT_FALSE(QFileInfo::exists(user() + "/autostart.desktop"));
}

// Where rename takes no flags (NFS), a file still moves without replacing
// anything, by a link and an unlink, and ends with one name; a folder takes
// no second name and fails as the rename did.
TEST_P(OutsideTreeTest, WhereRenameTakesNoFlagsAFileMovesWithoutReplaceByALink)
{
    writeTextFile(tree() + "/file", "moving");
    writeTextFile(tree() + "/taken", "taken");
    link(user() + "/autostart.desktop", tree() + "/dangling");
    ASSERT_TRUE(QDir().mkpath(tree() + "/folder"));
    const OutsideTree root = OutsideTree::open(tree());
    // The setting is static, so the destructor puts it back even when a failed assertion leaves
    // the test early.
    struct WithoutFlags
    {
        WithoutFlags() { OutsideTree::setRenameFlagsRefusedForTesting(true); }
        ~WithoutFlags() { OutsideTree::setRenameFlagsRefusedForTesting(false); }
    } withoutFlags;
    struct Case
    {
        const char *from;
        const char *to;
        int error;
    };
    // The order matters, as the cases share one tree. The move that succeeds comes last because it
    // takes "file" away, and the folder's case needs "moved" to be free, so that its EINVAL cannot
    // come from a standing target.
    const Case cases[] = {
        {"file", "taken", EEXIST},
        {"file", "dangling", EEXIST},
        {"folder", "moved", EINVAL},
        {"file", "moved", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const TreeResult renamed = root.rename(c.from, c.to, TreeRenameMode::NoReplace);
        EXPECT_EQ(renamed.error, c.error) << qPrintable(renamed.describe());
        EXPECT_EQ(renamed.ok(), c.error == 0);
    }
    EXPECT_FALSE(QFileInfo::exists(tree() + "/file"));
    EXPECT_EQ(fileBytes(tree() + "/moved"), "moving");
    struct stat status {};
    ASSERT_EQ(::stat(raw(tree() + "/moved").constData(), &status), 0);
    // During the move the file has two names for a moment. A count of 1 shows that the old one was
    // taken away and no helper name was left.
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_EQ(fileBytes(tree() + "/taken"), "taken");
    EXPECT_TRUE(QFileInfo(tree() + "/dangling").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(user() + "/autostart.desktop"));
    EXPECT_TRUE(QFileInfo(tree() + "/folder").isDir());
    // A link and an unlink cannot trade two entries in one step, so an exchange has no substitute
    // here and passes on the error of the refused flags.
    EXPECT_EQ(root.rename("moved", "taken", TreeRenameMode::Exchange).error, EINVAL);
}

TEST_P(OutsideTreeTest, AnExchangeTradesTwoEntriesAndNeedsBoth)
{
    writeTextFile(tree() + "/a", "first");
    writeTextFile(tree() + "/b", "second");
    const OutsideTree root = OutsideTree::open(tree());
    ASSERT_TRUE(root.rename("a", "b", TreeRenameMode::Exchange).ok());
    EXPECT_EQ(fileBytes(tree() + "/a"), "second");
    EXPECT_EQ(fileBytes(tree() + "/b"), "first");
    // With one side missing the exchange must fail, not turn into a plain move: "a" keeps its
    // content and "missing" is not made.
    EXPECT_FALSE(root.rename("a", "missing", TreeRenameMode::Exchange).ok());
    EXPECT_EQ(fileBytes(tree() + "/a"), "second");
    EXPECT_FALSE(QFileInfo::exists(tree() + "/missing"));
}

TEST_P(OutsideTreeTest, RemovingATreeLeavesWhatItsLinksNameAndEmptiesReadOnlyFolders)
{
    ASSERT_TRUE(QDir().mkpath(tree() + "/board/sub"));
    writeTextFile(tree() + "/board/sub/a.c", "a");
    link(user(), tree() + "/board/sub/userfolder");
    link(user() + "/precious.txt", tree() + "/board/precious");
    // Mode 0500 lets the folder be listed, but its entries cannot be unlinked by an ordinary user.
    // The removal has to give itself write permission on the folder before it can empty it.
    ASSERT_EQ(::chmod(raw(tree() + "/board/sub").constData(), 0500), 0);

    const OutsideTree root = OutsideTree::open(tree());
    const TreeResult removed = root.removeTree("board");
    EXPECT_TRUE(removed.ok()) << qPrintable(removed.describe());
    EXPECT_FALSE(entryStands(raw(tree() + "/board")));
    EXPECT_EQ(fileBytes(user() + "/precious.txt"), "user's own");
    EXPECT_TRUE(root.removeTree("board").ok()) << "a missing tree is removed already";

    // A link where the folder should be goes alone.
    link(user(), tree() + "/board");
    EXPECT_TRUE(root.removeTree("board").ok());
    EXPECT_TRUE(QFileInfo::exists(user() + "/precious.txt"));
}

TEST_P(OutsideTreeTest, FoldersAreMadeOnlyWhereNoLinkStands)
{
    link(user(), tree() + "/linked");
    const OutsideTree root = OutsideTree::open(tree());
    EXPECT_TRUE(root.makeFolders("a/b/c").ok());
    EXPECT_TRUE(QFileInfo(tree() + "/a/b/c").isDir());
    EXPECT_TRUE(root.makeFolders("a/b/c").ok()) << "standing folders are fine";
    // A link on the way is refused although it leads to a real folder; following it would make
    // "new" in the user's folder.
    EXPECT_FALSE(root.makeFolders("linked/new").ok());
    // A link to a folder does not count as a standing folder, so this fails where "a/b/c" above
    // was fine.
    EXPECT_FALSE(root.makeFolder("linked").ok());
    EXPECT_FALSE(QFileInfo::exists(user() + "/new"));
}

TEST_P(OutsideTreeTest, ALongNameIsWrittenWhole)
{
    // Common Linux file systems allow 255 bytes in a name, which leaves 5 here. A temporary name
    // made by adding a longer ending to this one would be refused, so the write must not depend on
    // such a name.
    const QByteArray name(250, 'n');
    const OutsideTree root = OutsideTree::open(tree());
    const TreeResult written = root.writeWhole(name, "long");
    ASSERT_TRUE(written.ok()) << qPrintable(written.describe());
    QByteArray bytes;
    EXPECT_TRUE(root.readWhole(name, 10, bytes).ok());
    EXPECT_EQ(bytes, "long");
}

TEST_P(OutsideTreeTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    writeTextFile(tree() + "/file", "old content");
    const OutsideTree root = OutsideTree::open(tree());
    {
        // The new content has 20 bytes and the limit is 4, so the write breaks off partway. The
        // block ends the limit before the checks, so that it holds for this one write only.
        const lvxtest::FileSizeLimit limit(4);
        ASSERT_TRUE(limit.isSet());
        const TreeResult written = root.writeWhole("file", "a longer new content");
        EXPECT_FALSE(written.ok());
        EXPECT_TRUE(written.describe().startsWith(tree() + "/file")) << qPrintable(written.describe());
    }
    EXPECT_EQ(fileBytes(tree() + "/file"), "old content");
    EXPECT_EQ(QDir(tree()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"file"});
}

// SIGKILL cannot be caught, so no destructor or error path gets to clean up. A temporary file
// under a name of its own would stay behind, and the listing at the end would show it.
TEST_P(OutsideTreeTest, AWriteKilledHalfwayLeavesTheOldFileOrNothingAndNoTemporaryFile)
{
    writeTextFile(tree() + "/old", "old content");
    const QByteArray content(64 * 1024, 'x');
    for (const char *name : {"old", "new"}) {
        SCOPED_TRACE(name);
        // The tree is opened inside the callback, so the process that is killed does every step of
        // the write itself. The content is 64 KiB, far more than the 1024 given here.
        EXPECT_TRUE(lvxtest::diesOfSigkill(
            [&] { OutsideTree::open(tree()).writeWhole(name, content); }, 1024));
    }
    EXPECT_EQ(fileBytes(tree() + "/old"), "old content");
    EXPECT_EQ(QDir(tree()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{"old"});
}

TEST_P(OutsideTreeTest, AWriteKeepsTheFilesModeOrSetsTheGivenOne)
{
    writeTextFile(tree() + "/script", "old");
    ASSERT_EQ(::chmod(raw(tree() + "/script").constData(), 0750), 0);
    const OutsideTree root = OutsideTree::open(tree());
    // A replaced file is a new one, so the old mode has to be carried over. Without this an
    // executable script would lose its permission bits at each write.
    ASSERT_TRUE(root.writeWhole("script", "new").ok());
    EXPECT_EQ(root.status("script").mode, mode_t(0750));
    TreeWriteOptions options;
    options.mode = 0600;
    ASSERT_TRUE(root.writeWhole("script", "newer", options).ok());
    EXPECT_EQ(root.status("script").mode, mode_t(0600));
}

// Callers that name the failed step (a refusal, an open, a write, the
// replace) learn it from the write itself.
TEST_P(OutsideTreeTest, AWriteTellsTheStepItStoppedAt)
{
    writeTextFile(tree() + "/file", "old");
    ASSERT_TRUE(QDir().mkpath(tree() + "/folder"));
    link(user() + "/precious.txt", tree() + "/link");
    link(user(), tree() + "/linked");
    const OutsideTree root = OutsideTree::open(tree());
    struct Case
    {
        const char *name;
        QByteArray relative;
        qint64 sizeCap; // 0: none
        // Asks for a folder to take the file's place after the new content is written but before
        // it is put in place.
        bool folderBeforeReplace;
        TreeWriteStep step;
    };
    const Case cases[] = {
        {"a plain write", "file", 0, false, TreeWriteStep::None},
        {"a link there", "link", 0, false, TreeWriteStep::Refused},
        {"a folder there", "folder", 0, false, TreeWriteStep::Refused},
        {"a link on the way", "linked/new.txt", 0, false, TreeWriteStep::Refused},
        {"a missing folder", "missing/new.txt", 0, false, TreeWriteStep::Open},
        {"a full disk", "file", 4, false, TreeWriteStep::Write},
        {"a folder put in its place", "file", 0, true, TreeWriteStep::Replace},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as Open and not as None, so the plain write passes only if the call itself
        // reports that no step failed.
        TreeWriteStep step = TreeWriteStep::Open;
        TreeWriteOptions options;
        options.failedStep = &step;
        if (c.folderBeforeReplace) {
            // Runs between the write and the replace. A file cannot be renamed over a folder, so
            // this is the one case that gets as far as the last step and fails there.
            options.beforeReplace = [&] {
                ASSERT_TRUE(root.remove("file").ok());
                ASSERT_TRUE(root.makeFolders("file/inside").ok());
            };
        }
        TreeResult written;
        {
            // The limit is made for each case, and a cap of 0 becomes RLIM_INFINITY, which limits
            // nothing. It ends with the block, before the result is checked.
            const lvxtest::FileSizeLimit limit(c.sizeCap > 0 ? rlim_t(c.sizeCap) : RLIM_INFINITY);
            written = root.writeWhole(c.relative, "new content", options);
        }
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(written.ok(), c.step == TreeWriteStep::None) << qPrintable(written.describe());
        if (!written.ok()) {
            EXPECT_TRUE(written.describe().startsWith(tree() + "/" + c.relative)) << qPrintable(written.describe());
        }
    }
    EXPECT_EQ(fileBytes(user() + "/precious.txt"), "user's own");
    // The names are those the test began with; "file" is a folder by now, put there by the last
    // case. The expected list stands in brackets because the macro would otherwise split it at its
    // commas.
    EXPECT_EQ(QDir(tree()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              (QStringList{"file", "folder", "link", "linked"}))
        << "no temporary file stays behind";
}

TEST_P(OutsideTreeTest, ANewFileTakesTheModeForNewFilesAndAStandingOneKeepsItsOwn)
{
    const OutsideTree root = OutsideTree::open(tree());
    TreeWriteOptions options;
    // Unlike mode, which the earlier test shows changing a standing file, newFileMode counts only
    // when the file is made. The same options are used twice: the first write gives 0600, and the
    // second leaves the 0640 set in between.
    options.newFileMode = 0600;
    ASSERT_TRUE(root.writeWhole("new", "new", options).ok());
    EXPECT_EQ(root.status("new").mode, mode_t(0600));
    ASSERT_EQ(::chmod(raw(tree() + "/new").constData(), 0640), 0);
    ASSERT_TRUE(root.writeWhole("new", "newer", options).ok());
    EXPECT_EQ(root.status("new").mode, mode_t(0640));
}

// A fifo where a file goes is replaced, never opened, where the caller asks
// so; otherwise it is refused like any entry that is no file.
TEST_P(OutsideTreeTest, AFifoIsReplacedOnlyWhenAsked)
{
    ASSERT_EQ(::mkfifo(raw(tree() + "/out.c").constData(), 0600), 0);
    const OutsideTree root = OutsideTree::open(tree());
    // Opening the fifo to write would wait for a reader, so the refusal has to come from looking
    // at the entry's type.
    const TreeResult refused = root.writeWhole("out.c", "generated");
    EXPECT_TRUE(refused.cause.contains("not a regular file")) << qPrintable(refused.describe());
    // The refused write must leave the fifo itself in place, not only report the failure.
    EXPECT_EQ(root.type("out.c"), TreeEntryType::Other);

    TreeWriteOptions options;
    options.replaceSpecialFile = true;
    ASSERT_TRUE(root.writeWhole("out.c", "generated", options).ok());
    EXPECT_EQ(fileBytes(tree() + "/out.c"), "generated");
}

// Content made as it is written (an archive) is put in place whole or not
// at all, and its failure is the write's.
TEST_P(OutsideTreeTest, AFilledWriteIsWholeOrNothing)
{
    writeTextFile(tree() + "/archive", "old");
    const OutsideTree root = OutsideTree::open(tree());
    // The callback writes to the descriptor it is given and returns 0 or an error number, which
    // becomes the error of the whole write.
    const TreeResult written = root.writeWhole("archive", TreeFill([](int descriptor) {
        return ::write(descriptor, "new", 3) == 3 ? 0 : errno;
    }));
    ASSERT_TRUE(written.ok()) << qPrintable(written.describe());
    EXPECT_EQ(fileBytes(tree() + "/archive"), "new");

    // Three bytes do reach the descriptor before the failure is reported. The old content must
    // stay all the same, so "cut" may not show under the name.
    const TreeResult failed = root.writeWhole("archive", TreeFill([](int descriptor) {
        return ::write(descriptor, "cut", 3) == 3 ? ENOSPC : errno;
    }));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error, ENOSPC);
    EXPECT_TRUE(failed.describe().startsWith(tree() + "/archive")) << qPrintable(failed.describe());
    EXPECT_EQ(fileBytes(tree() + "/archive"), "new");
    EXPECT_EQ(QDir(tree()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"archive"});
}

// The missing part of a folder's path is made on the layer: a link put where
// one of its folders goes is refused, and nothing is made where it leads.
TEST_P(OutsideTreeTest, OpeningAMadeFolderMakesTheMissingPartOnly)
{
    TreeResult result;
    const OutsideTree made = OutsideTree::openMade(tree() + "/a/b/c", &result);
    ASSERT_TRUE(made.isOpen()) << qPrintable(result.describe());
    // The handle's root is the innermost folder, not the part of the path that stood before.
    EXPECT_EQ(made.rootPath(), tree() + "/a/b/c");
    EXPECT_TRUE(QFileInfo(tree() + "/a/b/c").isDir());
    EXPECT_TRUE(OutsideTree::openMade(tree() + "/a/b/c").isOpen()) << "a standing folder is opened";

    // The target is missing, so a plain creation of folders that followed the link would make
    // "made" in the user's folder. The failure must name the link and not the "x" below it.
    link(user() + "/made", tree() + "/dangling");
    const OutsideTree refused = OutsideTree::openMade(tree() + "/dangling/x", &result);
    EXPECT_FALSE(refused.isOpen());
    EXPECT_TRUE(result.describe().startsWith(tree() + "/dangling")) << qPrintable(result.describe());
    EXPECT_FALSE(QFileInfo::exists(user() + "/made"));
}

// A journal's temporary file is made only where nothing stands, so that it
// never opens what a link names nor takes over a file it did not make.
TEST_P(OutsideTreeTest, ANewFileIsMadeOnlyWhereNothingStands)
{
    link(user() + "/autostart.desktop", tree() + "/dangling");
    link(user() + "/precious.txt", tree() + "/userlink");
    writeTextFile(tree() + "/taken", "taken");
    ASSERT_EQ(::mkfifo(raw(tree() + "/pipe").constData(), 0600), 0);
    const OutsideTree root = OutsideTree::open(tree());
    for (const char *target : {"dangling", "userlink", "taken", "pipe"}) {
        SCOPED_TRACE(target);
        // A missing target, a user's file, a plain file and a fifo all count as something
        // standing. The name must be free, whatever the entry is or leads to.
        const TreeResult written = root.writeNew(target, "new");
        EXPECT_FALSE(written.ok());
        EXPECT_TRUE(written.describe().startsWith(tree() + "/" + target)) << qPrintable(written.describe());
    }
    EXPECT_FALSE(QFileInfo::exists(user() + "/autostart.desktop"));
    EXPECT_EQ(fileBytes(user() + "/precious.txt"), "user's own");
    EXPECT_EQ(fileBytes(tree() + "/taken"), "taken");

    const QByteArray longName(250, 'n');
    TreeWriteOptions options;
    options.mode = 0640;
    ASSERT_TRUE(root.writeNew(longName, "long", options).ok());
    QByteArray bytes;
    EXPECT_TRUE(root.readWhole(longName, 10, bytes).ok());
    EXPECT_EQ(bytes, "long");
    EXPECT_EQ(root.status(longName).mode, mode_t(0640));

    // A write cut short leaves nothing under the name.
    const lvxtest::FileSizeLimit limit(4);
    ASSERT_TRUE(limit.isSet());
    const TreeResult failed = root.writeNew("partial", "longer than the limit");
    EXPECT_FALSE(failed.ok());
    EXPECT_TRUE(failed.describe().startsWith(tree() + "/partial")) << qPrintable(failed.describe());
    // Unlike writeWhole, there is no old content to fall back on here, so after a failure the name
    // itself must be free again.
    EXPECT_FALSE(entryStands(raw(tree() + "/partial")));
}

TEST_P(OutsideTreeTest, ANewFolderIsMadeOnlyWhereNothingStands)
{
    link(user(), tree() + "/linked");
    link(user() + "/gone", tree() + "/dangling");
    ASSERT_TRUE(QDir().mkpath(tree() + "/standing"));
    const OutsideTree root = OutsideTree::open(tree());
    // A standing folder is a failure here, while makeFolders takes it as done. The last target
    // tries a link on the way, where the new folder would land in the user's folder.
    for (const char *target : {"linked", "dangling", "standing", "linked/new"}) {
        SCOPED_TRACE(target);
        const TreeResult made = root.makeNewFolder(target);
        EXPECT_FALSE(made.ok());
        EXPECT_TRUE(made.describe().startsWith(tree() + "/" + target)) << qPrintable(made.describe());
    }
    EXPECT_FALSE(QFileInfo::exists(user() + "/gone"));
    EXPECT_FALSE(QFileInfo::exists(user() + "/new"));
    EXPECT_TRUE(root.makeNewFolder("made").ok());
    EXPECT_EQ(root.type("made"), TreeEntryType::Folder);
}

TEST_P(OutsideTreeTest, TheStepHookSeesAndFailsEachStepThatChangesTheTree)
{
    writeTextFile(tree() + "/file", "old");
    writeTextFile(tree() + "/folder/sub/a.c", "a");
    const OutsideTree root = OutsideTree::open(tree());
    struct Case
    {
        const char *name;
        // Runs twice for each case, first with a hook that fails it and then with one that lets it
        // pass. The first run must change nothing, or the second would not start from the same
        // tree.
        std::function<TreeResult()> step;
        QStringList paths; // the steps a clean run takes, in order
    };
    // The paths show what each step is reported under: a rename under its old name, a link under
    // its own name and not its target's, and a tree's removal from the innermost entry outwards,
    // as a folder must be empty before it can go.
    const Case cases[] = {
        {"a write", [&] { return root.writeWhole("file", "new"); }, {tree() + "/file"}},
        {"a folder", [&] { return root.makeFolder("made"); }, {tree() + "/made"}},
        {"a rename", [&] { return root.rename("file", "moved", TreeRenameMode::NoReplace); }, {tree() + "/file"}},
        {"a removal", [&] { return root.remove("file"); }, {tree() + "/file"}},
        {"a tree's removal", [&] { return root.removeTree("folder"); },
         {tree() + "/folder/sub/a.c", tree() + "/folder/sub", tree() + "/folder"}},
        {"a link", [&] { return root.makeLink("file", "link"); }, {tree() + "/link"}},
        {"a touch", [&] { return root.touch("file"); }, {tree() + "/file"}},
    };
    // Sorted because the iterator gives entries in no fixed order, and the lists before and after
    // are compared as they are.
    const auto listing = [this] {
        QStringList entries;
        QDirIterator it(tree(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        entries.sort();
        return entries;
    };
    // The messages end with the system's text for the error, so the expected ending is taken from
    // strerror instead of being written out.
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = listing();
        QStringList seen;
        // The hook gets the path before the change is made, and a number other than 0 fails the
        // step with that error. ENOSPC stands in for a full disk.
        OutsideTree::setStepHookForTesting([&](const QString &path) {
            seen << path;
            return ENOSPC;
        });
        const TreeResult failed = c.step();
        // The hook is static and holds a reference to "seen", which ends with this round of the
        // loop, so it is cleared as soon as the step returns.
        OutsideTree::setStepHookForTesting({});
        EXPECT_FALSE(failed.ok());
        EXPECT_TRUE(failed.describe().startsWith(c.paths.first())) << qPrintable(failed.describe());
        EXPECT_TRUE(failed.describe().endsWith(noSpace)) << qPrintable(failed.describe());
        // A removal goes on with the entries beside a failed one.
        ASSERT_FALSE(seen.isEmpty());
        // A failed run may stop early, so it has to match only the beginning of the expected
        // paths. For the tree's removal, seeing a.c alone would do.
        EXPECT_EQ(seen, c.paths.mid(0, seen.size()));
        EXPECT_EQ(listing(), before) << "nothing changed";
        EXPECT_EQ(fileBytes(tree() + "/file"), "old");

        seen.clear();
        OutsideTree::setStepHookForTesting([&](const QString &path) {
            seen << path;
            return 0;
        });
        const TreeResult done = c.step();
        OutsideTree::setStepHookForTesting({});
        EXPECT_TRUE(done.ok()) << qPrintable(done.describe());
        // With nothing failing, the whole list must be seen in order; a change made without asking
        // the hook would be missing here.
        EXPECT_EQ(seen, c.paths);
        // The next case starts from the same tree, below the same root.
        for (const QFileInfo &entry :
             QDir(tree()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            // isDir() is also true for a link to a folder, so links are told apart and removed as
            // entries, not emptied through.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        writeTextFile(tree() + "/file", "old");
        writeTextFile(tree() + "/folder/sub/a.c", "a");
    }
}

// Runs each test of the fixture twice, once for each way of resolving names, and gives the runs
// readable names.
INSTANTIATE_TEST_SUITE_P(Resolution, OutsideTreeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "PartByPart" : "Openat2";
                         });

// The two functions treat ".." differently. relativeNameOf works out the path first, so
// "/r/a/../b" gives "b", while isRelativeName refuses "a/../b" although it would stay inside.
TEST(OutsideTreeNames, RelativeNamesStayBelowTheRoot)
{
    struct Case
    {
        QString path;
        std::optional<QByteArray> expected;
    };
    // "/rr/a" begins with the same letters as the root but is not below it, so comparing the start
    // of the text is not enough. The root itself has no name below itself and gives nothing.
    const Case cases[] = {
        {"/r/a/b", QByteArray("a/b")},
        {"/r/a/../b", QByteArray("b")},
        {"/r", std::nullopt},
        {"/r/..", std::nullopt},
        {"/rr/a", std::nullopt},
        {"/other", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        EXPECT_EQ(OutsideTree::relativeNameOf("/r", c.path), c.expected);
    }
    // Empty parts are refused too, so a doubled slash or one at the end does not pass, and neither
    // does the empty name.
    for (const char *bad : {"", "/a", "a//b", "a/./b", "a/../b", "..", "a/"})
        EXPECT_FALSE(OutsideTree::isRelativeName(bad)) << bad;
}

} // namespace
