// Zip backups beside a folder and the checksum files of copied content.
#include "queryapi/changes/folderbackup.h"

#include "queryapi/filehelpers.h"

#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <JlCompress.h>

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::writeTextFile;

namespace {

// "path=content" of every file below `root`, sorted; links are named "->".
QStringList treeListing(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            lines << relative + "->";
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
    // A loop back into the tree and a way out of it: neither is archived.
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
    EXPECT_EQ(treeListing(unpacked), (QStringList{".hidden=h", "a.txt=a", QString::fromUtf8("sub/b.bin=b\0b", 13)}));
    // The older backups are untouched.
    EXPECT_EQ(treeListing(tree + ".2.zip"), QStringList());
    QFile older(tree + ".2.zip");
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "someone else's");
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
