/*
 * Checks that a file is either replaced as a whole or left as it was, whether the content comes as
 * bytes, from an open device or goes into a folder tree. Each test prepares files in its own
 * temporary folder, calls a writer, then looks at the result, the bytes now on disk and often the
 * folder listing, where a leftover temporary file would show. On failure the result tells the step
 * that stopped the write and the cause.
 */
#include "queryapi/wholefilewrite.h"

#include "support/queryapi/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// GoogleTest builds a new fixture object for each test, so each gets a fresh folder, which
// QTemporaryDir removes when the object goes.
class WholeFileWriteTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString path(const QString &relative) const { return tmp.filePath(relative); }

    // Opening with WriteOnly empties an existing file, so loops call this to reset their target.
    // The bytes are flushed when the local file object closes on return. EXPECT is used because
    // ASSERT only works in functions returning void.
    QString put(const QString &relative, const QByteArray &bytes) const
    {
        QFile file(path(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // The marker text keeps a missing file apart from an empty one.
    static QByteArray read(const QString &p)
    {
        QFile file(p);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Hidden entries are included so that a temporary file with a leading dot shows too. QDir
    // sorts by name, so the expected lists are in that order.
    QStringList entries() const { return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    QTemporaryDir tmp;
};

// Qt also reports what the current user may do, in bits of their own (0x0700). They are masked out
// because they would make a comparison with owner, group and other flags fail.
constexpr QFileDevice::Permissions wholeFileModeBits(0x7077); // owner, group, other

} // namespace

TEST_F(WholeFileWriteTest, WritesAndReplacesTheWholeFile)
{
    const QString target = path("out.txt");
    ASSERT_TRUE(writeWholeFile(target, "first").ok());
    EXPECT_EQ(read(target), "first");
    const WholeFileResult second = writeWholeFile(target, QByteArray(200 * 1024, 's'));
    ASSERT_TRUE(second.ok()) << second.cause.toStdString();
    EXPECT_EQ(read(target), QByteArray(200 * 1024, 's'));

    QFile source(put("source.bin", QByteArray(150 * 1024, 'c')));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(writeWholeFile(target, source).ok());
    // The copy is shorter than the 200 KiB written before it, so a file overwritten in place
    // without being cut would show old bytes at its end.
    EXPECT_EQ(read(target), QByteArray(150 * 1024, 'c'));
    EXPECT_EQ(entries(), (QStringList{"out.txt", "source.bin"}));
}

// A write cut short by the size limit (as by a full disk) must never put a
// cut-off file in place, whether the cut falls inside Qt's write buffer or
// beyond it, and must name the cause instead of "Unknown error".
TEST_F(WholeFileWriteTest, ShortWriteLeavesTheOldFileAndNamesTheCause)
{
    struct Case
    {
        const char *name;
        qint64 size;
        bool fromDevice;
    };
    // All four sizes are past the 1024-byte limit set below, so each write has to fail.
    const Case cases[] = {
        {"small content", 3000, false},
        {"large content", 64 * 1024, false},
        {"small copy", 3000, true},
        {"large copy", 200 * 1024, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are made before the limit applies, since the source itself is larger than the
        // limit allows.
        const QString target = put("target.txt", "old");
        QFile source(put("source.bin", QByteArray(c.size, 'n')));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        WholeFileResult result;
        {
            // The inner block ends the limit's lifetime before the results are checked.
            lvxtest::FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.isSet());
            result = c.fromDevice ? writeWholeFile(target, source) : writeWholeFile(target, QByteArray(c.size, 'n'));
        }
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failedStep, WholeFileStep::Write);
        // EFBIG is the system's error for a write past the file size limit, so the cause has to be
        // the system's own text for it.
        EXPECT_EQ(result.cause.toStdString(), strerror(EFBIG));
        EXPECT_EQ(read(target), "old");
        EXPECT_EQ(entries(), (QStringList{"source.bin", "target.txt"})); // no temporary file left
    }
}

// Content past what its reader takes back never replaces the file: refused
// up front naming the size and the cap (a stream, once it is past it), the
// old file kept and nothing left behind. A large stream goes past the cap
// in its second piece.
TEST_F(WholeFileWriteTest, ContentPastItsReadersCapIsRefused)
{
    enum class Writer { Bytes, Stream, InTree };
    struct Case
    {
        const char *name;
        Writer writer;
        qint64 cap;
    };
    const Case cases[] = {
        {"bytes", Writer::Bytes, 8},
        {"stream", Writer::Stream, 8},
        {"stream of several pieces", Writer::Stream, 100 * 1024},
        {"in a tree", Writer::InTree, 8},
    };
    for (const Case &c : cases) {
        // Distance from the cap: with a cap of 8 the content is 7, 8 and 9 bytes. Only 9 is
        // refused, so content of exactly the cap still goes through.
        for (const qint64 past : {qint64(-1), qint64(0), qint64(1)}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << past);
            const QString target = put("target.txt", "old");
            const QByteArray content(c.cap + past, 'n');
            QFile source(put("source.bin", content));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            WholeFileOptions options;
            options.readCap = c.cap;
            const WholeFileResult result = c.writer == Writer::Bytes    ? writeWholeFile(target, content, options)
                                           : c.writer == Writer::Stream ? writeWholeFile(target, source, options)
                                                                        : writeWholeFileInTree(QDir(tmp.path()), target,
                                                                                               content, options);
            // Checked before the branch, so it holds for written and refused content alike.
            EXPECT_EQ(entries(), (QStringList{"source.bin", "target.txt"}));
            if (past <= 0) {
                EXPECT_TRUE(result.ok()) << result.cause.toStdString();
                EXPECT_EQ(read(target), content);
                continue;
            }
            // A stream is measured while it is copied, so it fails in the Write step; bytes
            // already in memory have a known size and are refused before writing starts.
            EXPECT_EQ(result.failedStep, c.writer == Writer::Stream ? WholeFileStep::Write : WholeFileStep::Refused);
            // Only past == 1 gets here, so cap + 1 is the full content size, for example 9 bytes
            // against a cap of 8.
            EXPECT_EQ(result.cause, QStringLiteral("it would hold %1 bytes, more than the %2 bytes it is read back "
                                                   "with; the file is left as it was")
                                        .arg(QString::number(c.cap + 1), QString::number(c.cap)));
            EXPECT_EQ(read(target), "old");
        }
    }
}

TEST_F(WholeFileWriteTest, ModeOfNewAndExistingFiles)
{
    const QFileDevice::Permissions privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions groupReadable = privateMode | QFileDevice::ReadGroup;
    // newFilePermissions applies only when the write creates the file; a file already there keeps
    // its mode.
    WholeFileOptions options;
    options.newFilePermissions = privateMode;

    const QString target = path("settings.json");
    ASSERT_TRUE(writeWholeFile(target, "{}", options).ok());
    EXPECT_EQ(QFileInfo(target).permissions() & wholeFileModeBits, privateMode);

    ASSERT_TRUE(QFile::setPermissions(target, groupReadable));
    // The options still ask for 0600, yet the 0640 set on the line above has to survive the
    // replacement.
    ASSERT_TRUE(writeWholeFile(target, "{ }", options).ok());
    EXPECT_EQ(QFileInfo(target).permissions() & wholeFileModeBits, groupReadable);

    WholeFileOptions copyMode;
    // Unlike newFilePermissions, this sets the mode of an existing file too: 0640 becomes 0700,
    // and the group's read bit goes.
    copyMode.permissions = privateMode | QFileDevice::ExeOwner;
    ASSERT_TRUE(writeWholeFile(target, "#!", copyMode).ok());
    EXPECT_EQ(QFileInfo(target).permissions() & wholeFileModeBits, privateMode | QFileDevice::ExeOwner);
}

TEST_F(WholeFileWriteTest, FailedOpenOrCommitNamesTheStepAndCause)
{
    // A folder stands where the file should go.
    QDir().mkpath(path("taken"));
    const WholeFileResult open = writeWholeFile(path("taken"), "x");
    EXPECT_EQ(open.failedStep, WholeFileStep::Open);
    EXPECT_FALSE(open.cause.isEmpty());
    EXPECT_NE(open.cause, "Unknown error");
    EXPECT_TRUE(open.describe(path("taken")).startsWith(path("taken"))) << open.describe(path("taken")).toStdString();

    // Somebody puts a folder in the file's place while it is being written.
    const QString target = put("late.txt", "old");
    WholeFileOptions options;
    QByteArray seenBeforeCommit;
    // The hook runs once the new content is written but before it is put in place, so reading the
    // target here still gives "old". It then turns the path into a folder, which a file cannot be
    // renamed over.
    options.beforeCommit = [&] {
        seenBeforeCommit = read(target);
        QFile::remove(target);
        QDir().mkpath(target + "/inside");
    };
    const WholeFileResult commit = writeWholeFile(target, "new", options);
    EXPECT_EQ(seenBeforeCommit, "old");
    EXPECT_EQ(commit.failedStep, WholeFileStep::Commit);
    EXPECT_FALSE(commit.cause.isEmpty());
    EXPECT_NE(commit.cause, "Unknown error");
    EXPECT_TRUE(QFileInfo(target).isDir());
    // The temporary file has to be gone after a failed commit as well; only the two folders
    // remain.
    EXPECT_EQ(entries(), (QStringList{"late.txt", "taken"}));
}

// A tree that came from outside may hold links to anywhere: a write into it
// never goes through one, while plain files (and folders reached through a
// link that stays inside) are written as ever.
TEST_F(WholeFileWriteTest, WritesInATreeNeverReachBeyondIt)
{
    struct Case
    {
        const char *name;
        QString destination; // relative to the temporary folder
        const char *refusal; // what the cause says, or nullptr when written
    };
    // The last path starts with the tree's own name but climbs out through "..", so comparing the
    // start of the text would not be enough to catch it.
    const Case cases[] = {
        {"a plain file", "tree/deps/locks.json", nullptr},
        {"a new file", "tree/deps/new.json", nullptr},
        // Nothing in a tree is reached through a link, wherever it leads.
        {"through a folder link that stays inside", "tree/inner/locks.json", "reached through a link"},
        {"a link to a file outside", "tree/deps/linked.json", "is a link"},
        {"a link to a file inside", "tree/deps/sibling.json", "is a link"},
        {"a broken link", "tree/deps/broken.json", "is a link"},
        {"through a folder link that leads out", "tree/away/user.txt", "leads out of"},
        {"outside by its text", "tree/../user.txt", "lies outside"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The layout is rebuilt for each case so that one write cannot affect the next. This
        // removes the temporary folder itself, and mkpath creates it again.
        QDir(tmp.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(path("tree/deps")));
        ASSERT_TRUE(QDir().mkpath(path("home")));
        put("home/user.txt", "the user's");
        put("user.txt", "the user's");
        put("tree/deps/locks.json", "old");
        ASSERT_TRUE(QFile::link(path("home/user.txt"), path("tree/deps/linked.json")));
        ASSERT_TRUE(QFile::link(path("tree/deps/locks.json"), path("tree/deps/sibling.json")));
        // The link's target does not exist, so a write that followed the link would create
        // home/gone.txt, which is checked for below.
        ASSERT_TRUE(QFile::link(path("home/gone.txt"), path("tree/deps/broken.json")));
        ASSERT_TRUE(QFile::link(path("home"), path("tree/away")));
        ASSERT_TRUE(QFile::link(path("tree/deps"), path("tree/inner")));

        const WholeFileResult result = writeWholeFileInTree(QDir(path("tree")), path(c.destination), "new");
        if (!c.refusal) {
            ASSERT_TRUE(result.ok()) << result.cause.toStdString();
            EXPECT_EQ(read(path(c.destination)), "new");
        } else {
            // Refused sets these cases apart from a write that was tried and failed.
            EXPECT_EQ(result.failedStep, WholeFileStep::Refused);
            EXPECT_TRUE(result.cause.contains(c.refusal)) << result.cause.toStdString();
            EXPECT_TRUE(result.describe(path(c.destination)).contains(QFileInfo(path(c.destination)).fileName()));
        }
        EXPECT_EQ(read(path("home/user.txt")), "the user's");
        EXPECT_EQ(read(path("user.txt")), "the user's");
        EXPECT_FALSE(QFileInfo::exists(path("home/gone.txt")));
        // The links have to remain links: a write that swapped one for a plain file would leave
        // the outside files intact and show up only here.
        EXPECT_TRUE(QFileInfo(path("tree/deps/linked.json")).isSymLink());
        EXPECT_TRUE(QFileInfo(path("tree/deps/sibling.json")).isSymLink());
        // tree/inner links to tree/deps, so both of these destinations name the same locks.json;
        // for the others it has to keep its old content.
        if (c.destination != "tree/deps/locks.json" && c.destination != "tree/inner/locks.json") {
            EXPECT_EQ(read(path("tree/deps/locks.json")), "old");
        }
    }
}
