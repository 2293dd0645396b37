// Two folders compared on the tree layer: names as raw bytes, hidden
// entries, entry types, link texts and content, never through a link.
#include "queryapi/outsidetreecompare.h"

#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::writeTextFile;

namespace {

QByteArray comparedRaw(const QString &path)
{
    return QFile::encodeName(path);
}

void writeComparedRawFile(const QByteArray &path, const QByteArray &bytes)
{
    const int file = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(file, 0) << path.constData();
    ASSERT_EQ(::write(file, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(file);
}

// A board with a hidden file, a sub-folder, a name that is not UTF-8, a
// link and a fifo.
void writeComparedBoard(const QString &folder, const QString &user)
{
    writeTextFile(folder + "/bsp.mk", "B=1\n");
    writeTextFile(folder + "/.hidden", "h");
    writeTextFile(folder + "/src/a.c", "int a;");
    writeComparedRawFile(comparedRaw(folder) + "/caf\xe9.txt", "latin-1");
    ASSERT_TRUE(QFile::link(user + "/precious.txt", folder + "/user.txt"));
    ASSERT_EQ(::mkfifo(comparedRaw(folder + "/pipe").constData(), 0600), 0);
}

TEST(OutsideTreeCompare, NamesTypesLinkTextsAndBytesAllCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString user = dir.filePath("user");
    writeTextFile(user + "/precious.txt", "user's own");
    writeTextFile(user + "/other.txt", "user's own");
    const QString left = dir.filePath("left");
    const QString right = dir.filePath("right");
    struct Case
    {
        const char *name;
        std::function<void()> change; // made to the right folder
        QString differs;              // where the difference is named, empty for the same tree
    };
    const Case cases[] = {
        {"the same tree", [] {}, QString()},
        {"a renamed file", [&] { ASSERT_TRUE(QFile::rename(right + "/src/a.c", right + "/src/b.c")); },
         left + "/src/a.c"},
        {"a hidden file more", [&] { writeTextFile(right + "/.more", ""); }, left + "/.more"},
        {"a hidden file changed", [&] { writeTextFile(right + "/.hidden", "x"); }, left + "/.hidden"},
        {"a name in another encoding",
         [&] {
             ASSERT_EQ(::rename((comparedRaw(right) + "/caf\xe9.txt").constData(),
                                (comparedRaw(right) + "/caf\xc3\xa9.txt").constData()),
                       0);
         },
         left + "/caf\u00e9.txt"},
        {"bytes of the same size", [&] { writeTextFile(right + "/bsp.mk", "B=2\n"); }, left + "/bsp.mk"},
        {"a longer file", [&] { writeTextFile(right + "/bsp.mk", "B=1\nC=2\n"); }, left + "/bsp.mk"},
        {"a file where a link was",
         [&] {
             ASSERT_TRUE(QFile::remove(right + "/user.txt"));
             writeTextFile(right + "/user.txt", "user's own");
         },
         left + "/user.txt"},
        {"a link to another file",
         [&] {
             ASSERT_TRUE(QFile::remove(right + "/user.txt"));
             ASSERT_TRUE(QFile::link(user + "/other.txt", right + "/user.txt"));
         },
         left + "/user.txt"},
        {"an empty folder more", [&] { ASSERT_TRUE(QDir().mkpath(right + "/src/empty")); }, left + "/src/empty"},
        {"a file missing", [&] { ASSERT_TRUE(QFile::remove(right + "/src/a.c")); }, left + "/src/a.c"},
    };
    const OutsideTree root = OutsideTree::open(dir.path());
    // Qt's own removal would not see the name that is not UTF-8.
    const auto clear = [&root] {
        ASSERT_TRUE(root.removeTree("left").ok());
        ASSERT_TRUE(root.removeTree("right").ok());
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        writeComparedBoard(left, user);
        writeComparedBoard(right, user);
        c.change();
        const OutsideTree tree = OutsideTree::open(dir.path());
        const FolderComparison compared = compareFolders(tree, "left", tree, "right");
        EXPECT_TRUE(compared.failure.ok()) << qPrintable(compared.failure.describe());
        EXPECT_EQ(compared.same, c.differs.isEmpty()) << qPrintable(compared.difference);
        EXPECT_TRUE(compared.difference.startsWith(c.differs)) << qPrintable(compared.difference);
        // The same folders from two trees of their own compare alike.
        const OutsideTree leftTree = OutsideTree::open(left);
        const OutsideTree rightTree = OutsideTree::open(right);
        EXPECT_EQ(compareFolders(leftTree, {}, rightTree, {}).same, c.differs.isEmpty());
    }
    clear();
}

// A link in place of a folder is compared as a link, never followed.
TEST(OutsideTreeCompare, ALinkedFolderIsNotTheFolderItNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTextFile(dir.filePath("left/src/a.c"), "int a;");
    writeTextFile(dir.filePath("elsewhere/a.c"), "int a;");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("right")));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("right/src")));
    const OutsideTree tree = OutsideTree::open(dir.path());
    const FolderComparison compared = compareFolders(tree, "left", tree, "right");
    EXPECT_FALSE(compared.same);
    EXPECT_TRUE(compared.difference.startsWith(dir.filePath("left/src") + ": of another type"))
        << qPrintable(compared.difference);
    // A folder that cannot be listed makes no pair the same.
    const FolderComparison missing = compareFolders(tree, "left", tree, "gone");
    EXPECT_FALSE(missing.same);
    EXPECT_TRUE(missing.failure.describe().startsWith(dir.filePath("gone"))) << qPrintable(missing.failure.describe());
}

} // namespace
