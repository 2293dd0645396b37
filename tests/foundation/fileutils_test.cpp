/*
 * Tests the helpers that lock a design file, match file extensions, word file errors and write
 * generated files. The tests work on real files in a temporary tree of their own, except the
 * extension and error text ones, which need no file on disk. The writer tests go from plain
 * rewrites through failures to paths holding a pipe, a link or another unexpected entry. They
 * check three things together: the returned status, the content left at the path, and that nothing
 * else in the tree has changed.
 */
#include "foundation/fileutils.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"
#include "tests/support/queryapi/filesizelimit.h"
#include "tests/support/queryapi/hostileentries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace norda::config_toolkit;

namespace {

// With no waiting time, a refused lock comes back at once. The tests hold the first lock
// themselves, so waiting for its release could not succeed.
constexpr std::chrono::milliseconds kNoWait{0};

// Gives an empty array both for an empty file and for one that cannot be opened. Where the
// expected content is empty and the kind of entry matters, as in the named pipe test, QFileInfo is
// asked instead.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file whose error text the test chooses.
class FileWithError : public QFile
{
public:
    // The setter for the error text is protected in QIODevice, hence the subclass. The file is
    // never opened, so the name need not exist on disk.
    FileWithError(const QString &name, const QString &error)
        : QFile(name)
    {
        setErrorString(error);
    }
};

} // namespace

TEST(LockFile, SecondHolderIsRefusedWhileTheFirstHoldsIt)
{
    lvx_test::TempTree tree;
    const QString path = lockFilePath(tree.path(QStringLiteral("design.norda")));
    EXPECT_EQ(path, tree.path(QStringLiteral("design.norda.lock")));

    // The lock lasts as long as the QLockFile owned by this result, so first has to stay alive
    // while the second attempt is made.
    ZvResultOrError<std::unique_ptr<QLockFile>> first = lockFile(path, kNoWait);
    ASSERT_TRUE(first.hasValue()) << first.status().message().toStdString();
    EXPECT_TRUE(first.value()->isLocked());

    // This attempt comes from the same process and thread as the first. QLockFile is not
    // recursive, so it is refused like one from another application.
    const ZvResultOrError<std::unique_ptr<QLockFile>> second = lockFile(path, kNoWait);
    ASSERT_FALSE(second.hasValue());
    EXPECT_EQ(second.status().code(), -1);
    EXPECT_EQ(second.status().message(),
              QStringLiteral("A lock file exists on disk for this file indicating that the file is locked by another "
                             "application. The file can only be loaded into one application at a time.\nLock file: %1")
                  .arg(path));

    // Destroying the QLockFile unlocks it and removes its file from disk, which is why the path is
    // gone and a new lock succeeds right after.
    first.value().reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(lockFile(path, kNoWait).hasValue());
}

TEST(LockFile, FolderMustExist)
{
    lvx_test::TempTree tree;
    const QString path = tree.path(QStringLiteral("missing/design.norda.lock"));
    const ZvResultOrError<std::unique_ptr<QLockFile>> lock = lockFile(path, kNoWait);
    ASSERT_FALSE(lock.hasValue());
    EXPECT_EQ(lock.status().message(), QStringLiteral("Failed to create lock file; path does not exist: %1").arg(path));
    // Locking must not create the folder it misses, unlike the file writers below, which do create
    // missing folders.
    EXPECT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("missing"))));
}

TEST(HasFileExtension, Table)
{
    struct Case
    {
        QString name;
        QString extension;
        Qt::CaseSensitivity caseSensitivity;
        bool result;
    };
    // The leading dot of the extension is optional, but the name must have one: "propsjson" ends
    // in "json" and still does not match. An extension may itself hold a dot, so "a.tar.gz"
    // matches "tar.gz" as a whole.
    const Case cases[] = {
        {QStringLiteral("props.json"), QStringLiteral("json"), Qt::CaseSensitive, true},
        {QStringLiteral("props.json"), QStringLiteral(".json"), Qt::CaseSensitive, true},
        {QStringLiteral("props.JSON"), QStringLiteral("json"), Qt::CaseSensitive, false},
        {QStringLiteral("props.JSON"), QStringLiteral("json"), Qt::CaseInsensitive, true},
        {QStringLiteral("propsjson"), QStringLiteral("json"), Qt::CaseSensitive, false},
        {QStringLiteral("a.tar.gz"), QStringLiteral("tar.gz"), Qt::CaseSensitive, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.extension.toStdString());
        EXPECT_EQ(hasFileExtension(c.name, c.extension, c.caseSensitivity), c.result);
    }
}

TEST(FileErrorText, NamesTheFileOnce)
{
    EXPECT_EQ(fileErrorText(FileWithError(QStringLiteral("/x/a.txt"), QStringLiteral("No space left"))),
              QStringLiteral("/x/a.txt: No space left"));
    // The error text already holds the path, so nothing is put in front. Otherwise it would read
    // "/x/a.txt: Cannot open /x/a.txt".
    EXPECT_EQ(fileErrorText(FileWithError(QStringLiteral("/x/a.txt"), QStringLiteral("Cannot open /x/a.txt"))),
              QStringLiteral("Cannot open /x/a.txt"));
}

TEST(WriteFileIfChanged, UnchangedContentIsNotRewritten)
{
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("out.c"), "int x;\n");
    // An old time stamp, so that a rewrite would show without waiting.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        // The time can be set only on an open file. ReadWrite keeps the content, while WriteOnly
        // alone would truncate it and the comparison below would then find a difference. The block
        // closes the file before it is compared.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    // Success with the value false means that the file already held this content. The untouched
    // time stamp proves that it was not written again with the same bytes, which would make build
    // tools see a change.
    const ZvResultOrError<bool> same = writeFileIfChanged(tree.path(), path, "int x;\n");
    ASSERT_TRUE(same.hasValue());
    EXPECT_FALSE(same.value());
    EXPECT_EQ(QFileInfo(path).lastModified(), old);

    struct Case
    {
        const char *name;
        QByteArray content;
    };
    const Case changes[] = {{"longer", "int x = 1;\n"}, {"same length", "int y;\n"}, {"empty", ""}};
    for (const Case &c : changes) {
        SCOPED_TRACE(c.name);
        // The cases share one file, so each is written over what the one before it left. Empty
        // content is a change like any other and must truncate the file, not be taken for nothing
        // to write.
        const ZvResultOrError<bool> written = writeFileIfChanged(tree.path(), path, c.content);
        ASSERT_TRUE(written.hasValue()) << written.status().message().toStdString();
        EXPECT_TRUE(written.value());
        EXPECT_EQ(contentOf(path), c.content);
    }
    // The counterpart of the check above: a real write does move the time stamp away from the old
    // one, so an equal stamp is a meaningful sign of no rewrite.
    EXPECT_NE(QFileInfo(path).lastModified(), old);
}

TEST(WriteFileIfChanged, CreatesFoldersAndReportsFailures)
{
    lvx_test::TempTree tree;
    const QString nested = tree.path(QStringLiteral("a/b/c.txt"));
    // Neither "a" nor "a/b" exists yet. The text is one accented letter and a line feed, two
    // characters that must reach the disk as the three UTF-8 bytes c3 a9 0a.
    const ZvResultOrError<bool> created = writeTextFileIfChanged(tree.path(), nested, QString::fromUtf8("\xc3\xa9\n"));
    ASSERT_TRUE(created.hasValue()) << created.status().message().toStdString();
    EXPECT_TRUE(created.value());
    EXPECT_EQ(contentOf(nested), QByteArray("\xc3\xa9\n"));
    // The second write of the same text finds those bytes and reports false, so text and file are
    // compared in the same encoding.
    EXPECT_FALSE(writeTextFileIfChanged(tree.path(), nested, QString::fromUtf8("\xc3\xa9\n")).value());

    // A folder stands where the file should go: the write fails and the folder stays.
    const QString folder = tree.makeDir(QStringLiteral("taken"));
    const ZvResultOrError<bool> failed = writeFileIfChanged(tree.path(), folder, "x");
    ASSERT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.status().code(), -1);
    EXPECT_TRUE(failed.status().message().contains(folder)) << failed.status().message().toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A file stands where a folder should go.
    tree.writeFile(QStringLiteral("plain"), "keep");
    // The folder "plain" cannot be created because a file has that name. The write has to fail
    // without removing the file to make room.
    const ZvResultOrError<bool> blocked = writeFileIfChanged(tree.path(), tree.path(QStringLiteral("plain/inner.txt")), "x");
    EXPECT_FALSE(blocked.hasValue());
    EXPECT_EQ(contentOf(tree.path(QStringLiteral("plain"))), QByteArray("keep"));
}

// A project may be a clone, so a generated file's path may hold a named pipe:
// it is never opened to be compared (which would wait for a writer), only
// replaced like any file that differs.
TEST(WriteFileIfChanged, NamedPipeIsReplacedWithoutBeingRead)
{
    lvx_test::TempTree tree;
    const QString path = tree.path(QStringLiteral("out.c"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << std::strerror(errno);
    // A second name for the pipe, so that the writer below is let go whatever
    // becomes of the first.
    const QByteArray spare = QFile::encodeName(tree.path(QStringLiteral("spare")));
    // A hard link names the same pipe, so opening "spare" still reaches it after "out.c" has been
    // replaced by a regular file.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), spare.constData()), 0) << std::strerror(errno);
    // Waits for a reader and hands it an empty content, the very one written:
    // a compare that read the pipe would take it as unchanged.
    std::thread writer([&spare] {
        // Opening a pipe for writing blocks until some reader opens it. Closing it at once gives
        // that reader an end of file, that is, zero bytes.
        const int fd = ::open(spare.constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });

    const ZvResultOrError<bool> written = writeFileIfChanged(tree.path(), path, QByteArray());
    // With O_NONBLOCK this open returns even when no writer is there, and it is the reader that
    // lets the thread go if the call above never opened the pipe. Without it, join would wait
    // forever.
    const int release = ::open(spare.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    // The read end is closed only after join, so the thread finds a reader however late it gets to
    // its own open.
    if (release >= 0)
        ::close(release);

    // The assertions wait until the thread is joined. A failing ASSERT returns from the test, and
    // destroying a std::thread that is still joinable ends the whole process.
    ASSERT_TRUE(written.hasValue()) << written.status().message().toStdString();
    // A compare that had read the pipe would have seen empty content equal to the empty content to
    // write, and would have given false here.
    EXPECT_TRUE(written.value());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(WriteFileIfChanged, ShortWriteLeavesTheOldFileWhole)
{
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("big.bin"), "old");
    {
        // Room for a small temporary file, not for the new content.
        lvxtest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isSet());
        // 64 * 1024 is 65536 bytes against a limit of 1024, so the write starts and then breaks
        // off part way with EFBIG.
        const ZvResultOrError<bool> written = writeFileIfChanged(tree.path(), path, QByteArray(64 * 1024, 'n'));
        ASSERT_FALSE(written.hasValue());
        // The message names the file and the cause, not "Unknown error".
        EXPECT_EQ(written.status().message().toStdString(), path.toStdString() + ": " + std::strerror(EFBIG));
    }
    // The old three bytes survive only if the new content is written elsewhere first and takes the
    // file's place once it is complete.
    EXPECT_EQ(contentOf(path), QByteArray("old"));
    // QDir::Hidden makes the listing include dot files, so a temporary file left behind under a
    // hidden name would show up too.
    EXPECT_EQ(QDir(tree.path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
}

// A project may be a clone: where a generated file goes it may hold a link,
// a pipe or a second name of a user's file, and its output folder may be a
// link to another project's. Nothing outside the project is created or
// changed, nothing of the project is lost, a refusal names its path, and a
// pipe or a hard link is replaced like any file.
TEST(WriteFileIfChanged, GeneratedFilesNeverReachOutsideTheProject)
{
    using lvxtest::HostileEntry;
    // Gives both write functions one signature, so that the same cases run through each.
    // writeFileIfChanged also returns whether it wrote, which is dropped here by taking only its
    // status.
    struct Writer
    {
        const char *name;
        std::function<ZvStatus(const QString &project, const QString &path)> write;
    };
    const Writer writers[] = {
        {"if changed", [](const QString &project, const QString &path) {
             return writeFileIfChanged(project, path, "generated\n").status();
         }},
        {"always", [](const QString &project, const QString &path) {
             return writeGeneratedFile(project, path, "generated\n");
         }},
    };
    // For these entries the write must succeed; for every other entry in hostileCases it must be
    // refused. A new kind of entry therefore counts as one to refuse until it is added here.
    const QList<HostileEntry> replaced{HostileEntry::NamedPipe, HostileEntry::HardLinkToUsersFile,
                                       HostileEntry::NameNotUtf8, HostileEntry::LongName};
    for (const Writer &writer : writers) {
        for (const lvxtest::HostileCase &hostile : lvxtest::hostileCases) {
            SCOPED_TRACE(std::string(writer.name) + ", " + hostile.name);
            // A new tree for each pair of writer and entry, so that no case sees what an earlier
            // one placed or wrote.
            lvx_test::TempTree tree;
            const QString project = tree.path(QStringLiteral("project"));
            const QString output = project + QStringLiteral("/GeneratedSource");
            // In the LongName case it is the name of the generated file itself that is unusual, so
            // the target takes that name instead of "config.c".
            const QString fileName = hostile.entry == HostileEntry::LongName
                                         ? QString::fromLatin1(lvxtest::longName())
                                         : QStringLiteral("config.c");
            const QString target = output + QLatin1Char('/') + fileName;
            tree.writeFile(QStringLiteral("project/GeneratedSource/keep.h"), "kept");
            const lvxtest::UserFolder user(tree.path(QStringLiteral("user")));
            const bool linkedFolder = hostile.entry == HostileEntry::LinkedFolder;
            // A linked folder stands in place of the whole output folder. The other entries are
            // placed with the target file's path.
            ASSERT_TRUE(lvxtest::placeHostileEntry(hostile.entry, linkedFolder ? output : target, user));
            // Both snapshots are taken after the entry is placed, so the entry itself is part of
            // the state to compare with, and only what the writer does can make a difference.
            const QList<QByteArray> userBefore = user.snapshot();
            const QList<QByteArray> projectBefore = lvxtest::treeSnapshot(project);

            const ZvStatus status = writer.write(project, target);
            // Checked before the cases part, because the user's folder must stay the same whether
            // the write succeeds or is refused.
            EXPECT_EQ(user.snapshot(), userBefore);
            const QList<QByteArray> projectAfter = lvxtest::treeSnapshot(project);
            if (replaced.contains(hostile.entry)) {
                EXPECT_TRUE(status.isSuccess()) << status.message().toStdString();
                EXPECT_EQ(contentOf(target), QByteArray("generated\n"));
                EXPECT_EQ(contentOf(output + QStringLiteral("/keep.h")), QByteArray("kept"));
                if (hostile.entry == HostileEntry::NameNotUtf8) {
                    // The byte e9 alone is not valid UTF-8, so this name cannot pass through a
                    // QString unharmed. The snapshot keeps raw bytes and can show that the
                    // neighbour is still there.
                    EXPECT_TRUE(projectAfter.contains("GeneratedSource/caf\xe9.txt file latin"));
                }
                // A pipe or hard link at the target is exchanged for a file, so the count stays
                // the same. In the other two cases the target is new and adds one. A forgotten
                // temporary file would make it one more than that.
                EXPECT_EQ(projectAfter.size(), projectBefore.size() + (hostile.entry == HostileEntry::NameNotUtf8
                                                                           || hostile.entry == HostileEntry::LongName
                                                                           ? 1
                                                                           : 0))
                    << "no temporary file stays";
                continue;
            }
            EXPECT_FALSE(status.isSuccess());
            // For a linked folder the message has to name the folder, since the link is what is
            // refused and not the file below it.
            EXPECT_TRUE(status.message().startsWith(linkedFolder ? output : target)) << status.message().toStdString();
            EXPECT_EQ(projectAfter, projectBefore);
        }
    }
}
