// The shared operations on trees from outside (copy, checksum, removal, zip
// backup and restore, a write inside the tree) against the entries such a
// tree may hold to do harm: none reaches beyond the tree, none loses a file,
// and each refusal names its path.
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/changes/folderbackup.h"
#include "queryapi/filehelpers.h"
#include "queryapi/outsidetree.h"
#include "queryapi/outsidetreecopy.h"
#include "queryapi/wholefilewrite.h"

#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/killedchild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;

// Named, so that its helpers come first wherever the test programs' sources
// are built together.
namespace hostiletree {

QByteArray raw(const QString &path)
{
    return QFile::encodeName(path);
}

void writeRaw(const QByteArray &path, const QByteArray &content)
{
    const int file = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << path.constData();
    ASSERT_EQ(::write(file, content.constData(), size_t(content.size())), content.size());
    ASSERT_EQ(::close(file), 0);
}

// Every entry below `root`, raw names and all: "a/" a folder, "a=content" a
// file, "a->target" a link, "a|special" anything else. Read without Qt, whose
// listings skip names that are not UTF-8.
QList<QByteArray> snapshot(const QByteArray &root, const QByteArray &relative = {})
{
    QList<QByteArray> lines;
    DIR *folder = ::opendir(relative.isEmpty() ? root.constData() : (root + '/' + relative).constData());
    if (!folder)
        return {"<no folder>"};
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray inside = relative.isEmpty() ? name : relative + '/' + name;
        const QByteArray path = root + '/' + inside;
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) {
            lines << inside + "<gone>";
        } else if (S_ISLNK(info.st_mode)) {
            QByteArray target(4096, '\0');
            target.truncate(::readlink(path.constData(), target.data(), size_t(target.size())));
            lines << inside + "->" + target;
        } else if (S_ISDIR(info.st_mode)) {
            lines << inside + "/";
            lines << snapshot(root, inside);
        } else if (S_ISREG(info.st_mode)) {
            QFile file(QFile::decodeName(path));
            const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            QByteArray content;
            if (descriptor >= 0 && file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                content = file.readAll();
            lines << inside + "=" + content;
        } else {
            lines << inside + "|special";
        }
    }
    ::closedir(folder);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What a copy or a restore of a tree holds: every entry but fifos, sockets
// and devices.
QList<QByteArray> withoutSpecialFiles(QList<QByteArray> lines)
{
    lines.removeIf([](const QByteArray &line) { return line.endsWith("|special"); });
    return lines;
}

// Content that compression cannot shrink, for an archive that must grow.
QByteArray incompressible(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Whether a line of a snapshot names something staged by the layer.
bool anyStaged(const QList<QByteArray> &lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](const QByteArray &line) { return line.startsWith(".lvx-") || line.contains("/.lvx-"); });
}

struct Hostile
{
    const char *what;
    QByteArray name;
    // Puts the entry at `path`; `user` is the user's folder beside the tree.
    std::function<void(const QByteArray &path, const QByteArray &user)> place;
    // A regular file of the tree, whose content a checksum must see.
    bool isContent;
};

const QByteArray latin1Name("caf\xe9.txt");
const QByteArray longName(250, 'n');

const Hostile hostileEntries[] = {
    {"a dangling link", "dangling",
     [](const QByteArray &path, const QByteArray &user) {
         ASSERT_EQ(::symlink((user + "/made-through-link").constData(), path.constData()), 0);
     },
     false},
    {"a link to a user's file", "userfile",
     [](const QByteArray &path, const QByteArray &user) {
         ASSERT_EQ(::symlink((user + "/precious.txt").constData(), path.constData()), 0);
     },
     false},
    {"a linked sub-folder", "linkedsub",
     [](const QByteArray &path, const QByteArray &user) {
         ASSERT_EQ(::symlink(user.constData(), path.constData()), 0);
     },
     false},
    {"a name that is not UTF-8", latin1Name,
     [](const QByteArray &path, const QByteArray &) { writeRaw(path, "latin-1 named"); }, true},
    {"a fifo", "pipe", [](const QByteArray &path, const QByteArray &) { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
     false},
    {"a hard link to a user's file", "hardlink",
     [](const QByteArray &path, const QByteArray &user) {
         ASSERT_EQ(::link((user + "/precious.txt").constData(), path.constData()), 0);
     },
     true},
    {"a 250-byte name", longName, [](const QByteArray &path, const QByteArray &) { writeRaw(path, "long named"); },
     true},
};

// A tree `tree` (plain.txt, sub/inner.txt and one hostile entry) beside the
// user's folder `user` (precious.txt, reached by the hostile links).
class HostileTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Qt's removal would leave the names that are not UTF-8 behind.
    void TearDown() override { removeAll(); }

    void removeAll()
    {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(raw(m_dir.path()).toStdString()), error);
    }
    // An empty folder for the next case.
    void fresh()
    {
        removeAll();
        ASSERT_TRUE(QDir().mkpath(m_dir.path()));
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QByteArray rawPath(const QString &relative) const { return raw(path(relative)); }
    QByteArray user() const { return rawPath("user"); }
    QString tree() const { return path("tree"); }

    void makeTree(const Hostile &hostile, const QString &at = QStringLiteral("tree"))
    {
        if (!QFileInfo::exists(path("user/precious.txt"))) {
            ASSERT_TRUE(QDir().mkpath(path("user")));
            writeRaw(user() + "/precious.txt", "user's own");
        }
        ASSERT_TRUE(QDir().mkpath(path(at + "/sub")));
        writeRaw(rawPath(at + "/plain.txt"), "plain");
        writeRaw(rawPath(at + "/sub/inner.txt"), "inner");
        hostile.place(rawPath(at) + '/' + hostile.name, user());
    }

    QTemporaryDir m_dir;
};

TEST_F(HostileTreeTest, ACopyTakesEveryEntryAsItIsAndNothingBeyond)
{
    for (const Hostile &hostile : hostileEntries) {
        SCOPED_TRACE(hostile.what);
        fresh();
        makeTree(hostile);
        const QList<QByteArray> userBefore = snapshot(user());
        const QList<QByteArray> expected = withoutSpecialFiles(snapshot(raw(tree())));

        ASSERT_TRUE(copyDirectoryRecursively(QDir(tree()), QDir(path("copy")), false));
        EXPECT_EQ(snapshot(rawPath("copy")), expected);
        ASSERT_TRUE(copyDirectoryRecursively(QDir(tree()), QDir(path("copy")), true));
        EXPECT_EQ(snapshot(rawPath("copy")), expected) << "a copy over itself changes nothing";
        EXPECT_EQ(snapshot(user()), userBefore);

        // The copy of a hard link is a file of its own.
        writeRaw(rawPath("copy/plain.txt"), "changed");
        if (hostile.name == "hardlink")
            writeRaw(rawPath("copy/hardlink"), "changed");
        EXPECT_EQ(snapshot(user()), userBefore);
    }
}

// What stands at a name the copy writes is replaced itself (with Replace) or
// fails the copy naming it (without): never written through.
TEST_F(HostileTreeTest, ACopyNeverWritesThroughWhatStandsAtItsTargets)
{
    struct Case
    {
        const char *hostile;
        const char *at; // where it stands in the copy's destination
    };
    const Case cases[] = {
        {"a dangling link", "plain.txt"},       {"a link to a user's file", "plain.txt"},
        {"a linked sub-folder", "sub"},         {"a linked sub-folder", "plain.txt"},
        {"a fifo", "plain.txt"},                {"a hard link to a user's file", "plain.txt"},
        {"a dangling link", "sub/inner.txt"},   {"a link to a user's file", "sub"},
    };
    for (const Case &c : cases) {
        const Hostile &hostile = *std::find_if(std::begin(hostileEntries), std::end(hostileEntries),
                                               [&](const Hostile &h) { return QByteArray(h.what) == c.hostile; });
        for (const TreeCopyMode mode : {TreeCopyMode::KeepExisting, TreeCopyMode::Replace}) {
            SCOPED_TRACE(std::string(c.hostile) + " at " + c.at
                         + (mode == TreeCopyMode::Replace ? ", replacing" : ", keeping"));
            fresh();
            makeTree(hostileEntries[0]);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path("copy/") + c.at).absolutePath()));
            hostile.place(rawPath("copy/") + c.at, user());
            const QList<QByteArray> userBefore = snapshot(user());

            const TreeResult copied = copyFolderTree(tree(), path("copy"), mode);
            if (mode == TreeCopyMode::Replace) {
                ASSERT_TRUE(copied.ok()) << qPrintable(copied.describe());
                EXPECT_EQ(snapshot(rawPath("copy")), snapshot(raw(tree())));
            } else {
                EXPECT_FALSE(copied.ok());
                EXPECT_EQ(copied.path, path("copy/") + c.at) << qPrintable(copied.describe());
            }
            EXPECT_EQ(snapshot(user()), userBefore);
            EXPECT_FALSE(anyStaged(snapshot(rawPath("copy")))) << "nothing staged is left";
        }
    }
}

TEST_F(HostileTreeTest, TheChecksumSeesEveryFileOfTheTreeAndReadsNothingBeyond)
{
    for (const Hostile &hostile : hostileEntries) {
        SCOPED_TRACE(hostile.what);
        fresh();
        makeTree(hostile);
        const QString before = directoryChecksum(QDir(tree()));

        // The tree's own file counts, whatever its name.
        if (hostile.isContent) {
            writeRaw(raw(tree()) + '/' + hostile.name, "changed in the tree");
            EXPECT_NE(directoryChecksum(QDir(tree())), before);
        } else {
            writeRaw(user() + "/precious.txt", "changed by the user");
            EXPECT_EQ(directoryChecksum(QDir(tree())), before);
        }
    }
}

TEST_F(HostileTreeTest, RemovalTakesTheTreeAndLeavesTheUsersFiles)
{
    for (const Hostile &hostile : hostileEntries) {
        SCOPED_TRACE(hostile.what);
        fresh();
        makeTree(hostile);
        const QList<QByteArray> userBefore = snapshot(user());
        QString why;
        EXPECT_EQ(removeDirectoryTree(QDir(tree()), why), TreeRemoved) << qPrintable(why);
        EXPECT_EQ(snapshot(raw(tree())), QList<QByteArray>{"<no folder>"});
        EXPECT_EQ(snapshot(user()), userBefore);
    }
}

TEST_F(HostileTreeTest, ABackupRestoresEveryEntryByteForByte)
{
    for (const Hostile &hostile : hostileEntries) {
        SCOPED_TRACE(hostile.what);
        fresh();
        makeTree(hostile);
        // Someone's link where the backup would go is taken, never written through.
        ASSERT_EQ(::symlink((user() + "/backup.zip").constData(), (raw(tree()) + ".zip").constData()), 0);
        ASSERT_EQ(::chmod((raw(tree()) + "/plain.txt").constData(), 0750), 0);
        const QList<QByteArray> userBefore = snapshot(user());

        const QString archive = backupDirectory(QDir(tree()));
        EXPECT_EQ(archive, tree() + ".1.zip");
        QString why;
        ASSERT_TRUE(restoreDirectory(archive, QDir(path("restored/tree")), why)) << qPrintable(why);
        EXPECT_EQ(snapshot(rawPath("restored/tree")), withoutSpecialFiles(snapshot(raw(tree()))));
        struct stat restored {};
        ASSERT_EQ(::lstat(rawPath("restored/tree/plain.txt").constData(), &restored), 0);
        EXPECT_EQ(restored.st_mode & 07777, 0750u);
        EXPECT_FALSE(anyStaged(snapshot(rawPath("restored")))) << "nothing staged is left";
        EXPECT_FALSE(anyStaged(snapshot(rawPath(".")))) << "nothing staged is left";
        EXPECT_EQ(snapshot(user()), userBefore);
    }
}

TEST_F(HostileTreeTest, AWriteInTheTreeNeverGoesBeyondIt)
{
    struct Case
    {
        const char *hostile;
        QByteArray written; // below the tree
        const char *refusal; // what the cause says, or nullptr when written
    };
    const Case cases[] = {
        {"a dangling link", "dangling", "is a link"},
        {"a link to a user's file", "userfile", "is a link"},
        {"a linked sub-folder", "linkedsub/precious.txt", "leads out of"},
        {"a linked sub-folder", "linkedsub/new.txt", "leads out of"},
        {"a fifo", "pipe", nullptr}, // replaced, never opened
        {"a hard link to a user's file", "hardlink", nullptr},
        {"a 250-byte name", longName, nullptr},
        {"a name that is not UTF-8", "plain.txt", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hostile) + ", " + c.written.left(40).toStdString());
        const Hostile &hostile = *std::find_if(std::begin(hostileEntries), std::end(hostileEntries),
                                               [&](const Hostile &h) { return QByteArray(h.what) == c.hostile; });
        fresh();
        makeTree(hostile);
        const QList<QByteArray> userBefore = snapshot(user());
        const QList<QByteArray> treeBefore = snapshot(raw(tree()));
        const QString target = tree() + '/' + QFile::decodeName(c.written);

        const WholeFileResult result = writeWholeFileInTree(QDir(tree()), target, "new");
        if (c.refusal) {
            EXPECT_EQ(result.failedStep, WholeFileStep::Refused);
            EXPECT_TRUE(result.cause.contains(c.refusal)) << qPrintable(result.cause);
            EXPECT_TRUE(result.describe(target).startsWith(target)) << qPrintable(result.describe(target));
            EXPECT_EQ(snapshot(raw(tree())), treeBefore);
        } else {
            ASSERT_TRUE(result.ok()) << qPrintable(result.describe(target));
            QList<QByteArray> after = snapshot(raw(tree()));
            EXPECT_TRUE(after.removeOne(c.written + "=new"));
            QList<QByteArray> others = treeBefore;
            others.removeIf([&](const QByteArray &line) {
                return line.startsWith(c.written + "=") || line == c.written + "|special";
            });
            EXPECT_EQ(after, others) << "nothing else made, changed or lost";
        }
        EXPECT_EQ(snapshot(user()), userBefore);
    }
}

// A removal the system refuses keeps its result code and its text, which
// names the entry.
TEST_F(HostileTreeTest, ARefusedRemovalTellsWhereAndWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes from any folder";
    makeTree(hostileEntries[3], QStringLiteral("locked/tree"));
    ASSERT_EQ(::chmod(rawPath("locked").constData(), 0500), 0);
    QString why;
    const int removed = removeDirectoryTree(QDir(path("locked/tree")), why);
    ASSERT_EQ(::chmod(rawPath("locked").constData(), 0700), 0);
    EXPECT_EQ(removed, TreeRemovalFailed);
    EXPECT_EQ(why, QStringLiteral("Unable to remove file or directory: %1, access denied, error code: %2")
                       .arg(path("locked/tree"))
                       .arg(EACCES));
}

// A full disk stops a copy at the file it names, leaving neither a cut-off
// file nor anything staged.
TEST_F(HostileTreeTest, AFullDiskStopsACopyAtTheFileItNames)
{
    makeTree(hostileEntries[3]);
    writeRaw(raw(tree()) + "/big.bin", QByteArray(8192, 'b'));
    TreeResult copied;
    {
        const lvxtest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isSet());
        copied = copyFolderTree(tree(), path("copy"), TreeCopyMode::KeepExisting);
    }
    EXPECT_FALSE(copied.ok());
    EXPECT_EQ(copied.path, path("copy/big.bin")) << qPrintable(copied.describe());
    EXPECT_EQ(copied.error, EFBIG);
    const QList<QByteArray> copy = snapshot(rawPath("copy"));
    EXPECT_FALSE(std::any_of(copy.begin(), copy.end(), [](const QByteArray &line) { return line.startsWith("big.bin"); }));
    EXPECT_FALSE(anyStaged(copy)) << copy.join('\n').constData();
}

// A full disk while the archive is written leaves no archive, whole or cut
// off, and names the backup that could not be made.
TEST_F(HostileTreeTest, AFullDiskStopsABackupWithoutLeavingAnArchive)
{
    makeTree(hostileEntries[3]);
    writeRaw(raw(tree()) + "/big.bin", incompressible(8192));
    const QList<QByteArray> before = snapshot(rawPath("."));
    TreeResult failure;
    QString archive;
    {
        const lvxtest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isSet());
        archive = backupDirectory(QDir(tree()), failure);
    }
    EXPECT_EQ(archive, QString());
    EXPECT_FALSE(failure.ok());
    EXPECT_EQ(failure.path, tree() + ".zip") << qPrintable(failure.describe());
    EXPECT_EQ(failure.error, EFBIG);
    EXPECT_EQ(snapshot(rawPath(".")), before);
}

// Killed while the archive is written, a backup leaves nothing under a
// backup's name: the next one takes the first name and is whole.
TEST_F(HostileTreeTest, AKilledBackupLeavesNoArchiveUnderItsName)
{
    makeTree(hostileEntries[3]);
    writeRaw(raw(tree()) + "/big.bin", incompressible(256 * 1024));

    ASSERT_TRUE(lvxtest::diesOfSigkill([&] { backupDirectory(QDir(tree())); }, 64 * 1024));
    EXPECT_FALSE(QFileInfo(tree() + ".zip").exists());

    ASSERT_EQ(backupDirectory(QDir(tree())), tree() + ".zip");
    QString why;
    ASSERT_TRUE(restoreDirectory(tree() + ".zip", QDir(path("restored/tree")), why)) << qPrintable(why);
    EXPECT_EQ(snapshot(rawPath("restored/tree")), snapshot(raw(tree())));
}

} // namespace hostiletree
