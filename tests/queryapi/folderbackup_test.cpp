// Zip backups beside a folder and the checksum files of copied content.
#include "queryapi/changes/folderbackup.h"

#include "queryapi/filehelpers.h"
#include "queryapi/outsidetree.h"

#include "support/queryapi/killedchild.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::writeTextFile;

namespace {

// "path=content" of every file below `root`, sorted; links as "path->target text".
QStringList treeListing(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            lines << relative + "->" + QString::fromUtf8(linkTargetText(info.filePath()).value_or("<none>"));
        } else if (info.isFile()) {
            QFile file(info.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            lines << relative + "=" + QString::fromUtf8(file.readAll());
        }
    }
    lines.sort();
    return lines;
}

TEST(FolderBackup, ArchivesBesideTheFolderUnderAFreeName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.filePath("TARGET_A");
    writeTextFile(tree + "/a.txt", "a");
    writeTextFile(tree + "/.hidden", "h");
    writeTextFile(tree + "/sub/b.bin", QByteArray("b\0b", 3));
    writeTextFile(dir.filePath("outside.txt"), "o");
    // A loop back into the tree and a way out of it: each is kept as the
    // link it is, and neither is followed.
    ASSERT_TRUE(QFile::link(tree, tree + "/sub/loop"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside.txt"), tree + "/out.txt"));

    EXPECT_EQ(backupDirectory(QDir(tree)), tree + ".zip");
    EXPECT_EQ(backupDirectory(QDir(tree)), tree + ".1.zip");
    writeTextFile(tree + ".2.zip", "someone else's");
    EXPECT_EQ(backupDirectory(QDir(tree)), tree + ".3.zip");
    EXPECT_EQ(backupDirectory(QDir(dir.filePath("missing"))), QString());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.zip")));

    const QString unpacked = dir.filePath("unpacked");
    ASSERT_FALSE(JlCompress::extractDir(tree + ".1.zip", unpacked).isEmpty());
    EXPECT_EQ(treeListing(unpacked), (QStringList{".hidden=h", "a.txt=a", "out.txt->" + dir.filePath("outside.txt"),
                                                  QString::fromUtf8("sub/b.bin=b\0b", 13), "sub/loop->" + tree}));
    // The older backups are untouched.
    EXPECT_EQ(treeListing(tree + ".2.zip"), QStringList());
    QFile older(tree + ".2.zip");
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "someone else's");
}

// A run killed between writing the archive under its hidden name and giving
// it its own leaves the hidden file; the next backup of the folder clears it
// and is whole.
TEST(FolderBackup, TheNextBackupClearsWhatAKilledOneLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.filePath("TARGET_A");
    writeTextFile(tree + "/a.txt", "a");
    writeTextFile(tree + "/sub/b.txt", "b");
    const auto entries = [&dir] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const bool died = lvxtest::diesOfSigkill([&] {
        // The hidden archive stands once it is linked in: the rename comes next.
        OutsideTree::setStepHookForTesting([](const QString &path) {
            if (QFileInfo(path).fileName().startsWith(".lvx-backup-") && QFileInfo::exists(path))
                ::raise(SIGKILL);
            return 0;
        });
        backupDirectory(QDir(tree));
    });
    ASSERT_TRUE(died) << "the backup never reached its rename";
    // The child drew its random names from a copy of this process's
    // generator; the next run, another process, draws names of its own.
    QRandomGenerator::global()->generate64();
    ASSERT_EQ(entries().filter(QRegularExpression("^\\.lvx-backup-")).size(), 1) << qPrintable(entries().join(' '));

    EXPECT_EQ(backupDirectory(QDir(tree)), tree + ".zip");
    EXPECT_EQ(entries(), (QStringList{"TARGET_A", "TARGET_A.zip"}));
    const QString unpacked = dir.filePath("unpacked");
    ASSERT_FALSE(JlCompress::extractDir(tree + ".zip", unpacked).isEmpty());
    EXPECT_EQ(treeListing(unpacked), (QStringList{"a.txt=a", "sub/b.txt=b"}));
}

// A backup restores as the folder was, links as links with their own target
// text; no write of the restore goes through a link or out of the folder,
// whatever the archive holds.
TEST(FolderBackup, RestoresLinksWithoutWritingThroughThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.filePath("TARGET_A");
    writeTextFile(tree + "/a.txt", "a");
    writeTextFile(tree + "/sub/b.txt", "b");
    ASSERT_TRUE(QDir().mkpath(tree + "/empty"));
    writeTextFile(dir.filePath("outside/theirs.txt"), "theirs");
    ASSERT_TRUE(QFile::link("../outside/theirs.txt", tree + "/rel.txt"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), tree + "/sub/out"));
    ASSERT_TRUE(QFile::link("nowhere", tree + "/broken"));
    const QString archive = backupDirectory(QDir(tree));
    ASSERT_FALSE(archive.isEmpty());

    const QString restored = dir.filePath("restored/TARGET_A");
    QString why;
    ASSERT_TRUE(restoreDirectory(archive, QDir(restored), why)) << why.toStdString();
    EXPECT_EQ(treeListing(restored), treeListing(tree));
    EXPECT_TRUE(QFileInfo(restored + "/empty").isDir());
    EXPECT_FALSE(restoreDirectory(archive, QDir(restored), why));
    EXPECT_EQ(treeListing(restored), treeListing(tree));

    // Archives made elsewhere: a link before a file below it, and names that
    // leave the folder.
    struct Entry
    {
        QString name;
        QByteArray content;
        bool link;
    };
    struct Case
    {
        const char *name;
        QList<Entry> entries;
    };
    const Case cases[] = {
        {"file through a link", {{"out", dir.filePath("outside").toUtf8(), true}, {"out/new.txt", "x", false}}},
        {"file over a link", {{"theirs.txt", dir.filePath("outside/theirs.txt").toUtf8(), true},
                              {"theirs.txt", "x", false}}},
        {"parent folder", {{"../outside/new.txt", "x", false}}},
        {"absolute", {{dir.filePath("outside/new.txt"), "x", false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString made = dir.filePath(QString("made-%1.zip").arg(c.name));
        {
            QuaZip zip(made);
            zip.setOsCode(3);
            ASSERT_TRUE(zip.open(QuaZip::mdCreate));
            for (const Entry &entry : c.entries) {
                QuaZipNewInfo info(entry.name);
                if (entry.link)
                    info.externalAttr = quint32(0120777) << 16;
                QuaZipFile file(&zip);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly, info));
                file.write(entry.content);
                file.close();
            }
            zip.close();
        }
        const QString target = dir.filePath(QString("target-%1").arg(c.name));
        EXPECT_FALSE(restoreDirectory(made, QDir(target), why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(treeListing(dir.filePath("outside")), QStringList{"theirs.txt=theirs"});
    }
}

// Entry names are the folder's names byte for byte: a UTF-8 name is stored
// as ever (no UTF-8 mark, the same bytes), one that is not UTF-8 as it is;
// an archive made elsewhere with names marked UTF-8 restores them as such.
TEST(FolderBackup, EntryNamesAreTheFolderNamesByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.filePath("TARGET_A");
    const QByteArray utf8Name("gr\xc3\xb6\xc3\x9f" "e.txt");
    const QByteArray latin1Name("caf\xe9.txt");
    writeTextFile(tree + "/" + QString::fromUtf8(utf8Name), "utf-8");
    const int file = ::open((QFile::encodeName(tree) + "/" + latin1Name).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "latin-1", 7), 7);
    ASSERT_EQ(::close(file), 0);

    const QString archive = backupDirectory(QDir(tree));
    ASSERT_EQ(archive, tree + ".zip");
    QuaZip zip(archive);
    zip.setFileNameCodec("ISO-8859-1");
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    QList<QByteArray> stored;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        ASSERT_TRUE(zip.getCurrentFileInfo(&info));
        EXPECT_EQ(info.flags & 0x0800, 0) << qPrintable(info.name);
        stored << info.name.toLatin1();
    }
    zip.close();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (QList<QByteArray>{latin1Name, utf8Name}));

    const QString made = dir.filePath("made.zip");
    {
        QuaZip madeZip(made);
        madeZip.setUtf8Enabled(true);
        ASSERT_TRUE(madeZip.open(QuaZip::mdCreate));
        QuaZipFile entry(&madeZip);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromUtf8(utf8Name))));
        entry.write("marked");
        entry.close();
        madeZip.close();
    }
    QString why;
    ASSERT_TRUE(restoreDirectory(made, QDir(dir.filePath("restored")), why)) << qPrintable(why);
    struct stat info {};
    EXPECT_EQ(::lstat((QFile::encodeName(dir.filePath("restored")) + "/" + utf8Name).constData(), &info), 0);
}

TEST(FolderBackup, ChecksumFollowsContentNotNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.filePath("export");
    writeTextFile(tree + "/a1.txt", "one");
    writeTextFile(tree + "/b.txt", "two");
    writeTextFile(tree + "/sub/c.txt", "three");
    ASSERT_TRUE(QFile::link(tree, tree + "/sub/loop"));
    const QString first = directoryChecksum(QDir(tree));
    EXPECT_EQ(first.size(), 32);

    ASSERT_TRUE(QFile::rename(tree + "/a1.txt", tree + "/a2.txt"));
    EXPECT_EQ(directoryChecksum(QDir(tree)), first);
    writeTextFile(tree + "/sub/c.txt", "three!");
    EXPECT_NE(directoryChecksum(QDir(tree)), first);

    EXPECT_EQ(checksumFilePath(QDir(tree)), dir.filePath("export.cksum"));
    EXPECT_EQ(checksumFilePath(QDir(tree + "/")), dir.filePath("export.cksum"));
}

TEST(FolderBackup, FirstLine)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        QString line;
    };
    const Case cases[] = {
        {"two lines", "abc\ndef\n", "abc"},
        {"CR LF", "abc\r\ndef", "abc"},
        {"no line end", "abc", "abc"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.content);
        EXPECT_EQ(readFirstLine(buffer), c.line);
    }
    QFile missing("/nonexistent/file.cksum");
    EXPECT_EQ(readFirstLine(missing), QString());
    QBuffer writeOnly;
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    EXPECT_EQ(readFirstLine(writeOnly), QString());
}

} // namespace
