// Which tree a folder's files are written in: the application for a board,
// the project for an output folder inside it, the folder itself otherwise.
#include "queryapi/writetree.h"

#include "queryapi/contentpathcheck.h"

#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::writeTextFile;

namespace {

QByteArray writtenBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(WriteTree, TheApplicationOfABoardFolderHoldsItsBspsFolder)
{
    struct Case
    {
        const char *board;
        const char *application;
    };
    const Case cases[] = {
        {"/w/app/bsps/TARGET_X", "/w/app"},
        {"/w/app/bsps/TARGET_X/", "/w/app"},
        {"/w/app/bsps/TARGET_X/bsp", "/w/app"},
        {"/w/app/bsps/TARGET_X/bsp/deeper", "/w/app"},
        {"/w/app/bsps/.TARGET_X.staging", "/w/app"},
        {"/w/app/bsps/../other/bsps/TARGET_X", "/w/app/other"},
        {"/w/app/TARGET_X", "/w/app/TARGET_X"},
        {"/w/TARGET_app/bsps/TARGET_X", "/w/TARGET_app"},
        {"/w/app/bsps/TARGET_X/TARGET_Y", "/w/app/bsps/TARGET_X/TARGET_Y"},
        {"/w/board", "/w/board"},
        {"/bsps/TARGET_X", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.board);
        EXPECT_EQ(applicationOfBoardFolder(c.board), c.application);
    }
}

class WriteTreeTest : public ::testing::Test
{
protected:
    QString at(const QString &relative) const { return QDir(m_dir.path()).absoluteFilePath(relative); }

    QTemporaryDir m_dir;
};

TEST_F(WriteTreeTest, AFolderInsideTheRootIsWrittenThroughTheRoot)
{
    struct Case
    {
        const char *name;
        QString root;
        QString folder;
        QString treeRoot;
        QByteArray folderName;
    };
    ASSERT_TRUE(QDir().mkpath(at("project/out")));
    ASSERT_TRUE(QDir().mkpath(at("elsewhere")));
    const Case cases[] = {
        {"inside by its text", at("project"), at("project/out"), at("project"), "out"},
        {"the root itself", at("project"), at("project"), at("project"), ""},
        {"outside on purpose", at("project"), at("elsewhere"), at("elsewhere"), ""},
        {"no root", QString(), at("project/out"), at("project/out"), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeResult result;
        const WriteTree written = openWriteTree(c.root, c.folder, false, result);
        ASSERT_TRUE(written.isOpen()) << qPrintable(result.describe());
        EXPECT_EQ(written.tree.rootPath(), c.treeRoot);
        EXPECT_EQ(written.folder, c.folderName);
        EXPECT_EQ(written.pathOf("a.c"), c.folder + "/a.c");
    }
}

// A cloned application can make its output folder, or its "bsps" folder, a
// link to another project's: the writers' tree refuses what lies behind it.
TEST_F(WriteTreeTest, ALinkedFolderInsideTheTreeIsRefusedNotFollowed)
{
    writeTextFile(at("other/bsps/TARGET_X/bsp.mk"), "theirs");
    ASSERT_TRUE(QDir().mkpath(at("app")));
    ASSERT_TRUE(QFile::link(at("other/bsps"), at("app/bsps")));
    ASSERT_TRUE(QFile::link(at("other"), at("project")));
    ASSERT_TRUE(QDir().mkpath(at("real")));
    ASSERT_TRUE(QFile::link(at("other/bsps/TARGET_X"), at("real/out")));

    struct Case
    {
        const char *name;
        std::function<WriteTree(bool make, TreeResult &)> open;
        QString linkPath; // the link on the way, which each refusal names
    };
    const Case cases[] = {
        {"a board below a linked bsps folder",
         [&](bool make, TreeResult &result) { return openBoardWriteTree(at("app/bsps/TARGET_X"), make, result); },
         at("app/bsps")},
        {"a linked output folder",
         [&](bool make, TreeResult &result) { return openWriteTree(at("real"), at("real/out"), make, result); },
         at("real/out")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeResult result;
        const WriteTree written = c.open(false, result);
        ASSERT_TRUE(written.isOpen()) << qPrintable(result.describe());
        const TreeResult write = written.tree.writeWhole(written.nameOf(QByteArray("bsp.mk")), "ours");
        EXPECT_FALSE(write.ok());
        EXPECT_TRUE(write.describe().startsWith(c.linkPath)) << qPrintable(write.describe());

        const WriteTree made = c.open(true, result);
        EXPECT_FALSE(made.isOpen());
        EXPECT_TRUE(result.describe().startsWith(c.linkPath)) << qPrintable(result.describe());
    }
    EXPECT_EQ(writtenBytes(at("other/bsps/TARGET_X/bsp.mk")), "theirs");

    // A root that is itself a link is the user's choice and counts as it resolves.
    TreeResult result;
    const WriteTree linkedRoot = openWriteTree(at("project"), at("project/bsps/TARGET_X"), false, result);
    ASSERT_TRUE(linkedRoot.isOpen()) << qPrintable(result.describe());
    EXPECT_TRUE(linkedRoot.tree.writeWhole(linkedRoot.nameOf(QByteArray("bsp.mk")), "ours").ok());
    EXPECT_EQ(writtenBytes(at("other/bsps/TARGET_X/bsp.mk")), "ours");
}

// A folder named by another way to the root (a link to it, ".." segments,
// doubled or trailing slashes) belongs to the root's tree all the same: a
// link inside the root is refused, not followed.
TEST_F(WriteTreeTest, AFolderNamedThroughAnAliasOfTheRootIsHeldToTheRoot)
{
    ASSERT_TRUE(QDir().mkpath(at("project/sub")));
    ASSERT_TRUE(QDir().mkpath(at("elsewhere")));
    ASSERT_TRUE(QFile::link(at("project"), at("alias")));
    ASSERT_TRUE(QFile::link(at("elsewhere"), at("project/out")));
    struct Case
    {
        const char *name;
        QString root;
        QString folder;
        QString treeRoot;
    };
    const Case cases[] = {
        {"through a link to the root", at("project"), at("alias/out"), at("alias")},
        {"a root named through the link", at("alias"), at("project/out"), at("project")},
        {"'..' segments", at("project"), at("elsewhere/../alias/sub/../out"), at("alias")},
        {"doubled and trailing slashes", at("project") + "//", m_dir.path() + "//alias//out/", at("alias")},
        {"a missing folder below the link", at("project"), at("alias/out/new"), at("alias")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeTreeOfFolder(c.root, c.folder), c.treeRoot);
        TreeResult result;
        const WriteTree written = openWriteTree(c.root, c.folder, false, result);
        ASSERT_TRUE(written.isOpen()) << qPrintable(result.describe());
        EXPECT_FALSE(written.tree.writeWhole(written.nameOf(QByteArray("gen.c")), "generated").ok());
        EXPECT_FALSE(openWriteTree(c.root, c.folder, true, result).isOpen());
    }
    EXPECT_EQ(QDir(at("elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // A folder that does not stand yet is made inside the root.
    TreeResult result;
    const WriteTree made = openWriteTree(at("project"), at("alias/new/deeper"), true, result);
    ASSERT_TRUE(made.isOpen()) << qPrintable(result.describe());
    EXPECT_EQ(made.tree.rootPath(), at("alias"));
    EXPECT_TRUE(QFileInfo(at("project/new/deeper")).isDir());
}

TEST_F(WriteTreeTest, MakingAFolderMakesTheMissingRootAndParents)
{
    TreeResult result;
    const WriteTree inside = openWriteTree(at("new/project"), at("new/project/gen/source"), true, result);
    ASSERT_TRUE(inside.isOpen()) << qPrintable(result.describe());
    EXPECT_EQ(inside.tree.rootPath(), at("new/project"));
    EXPECT_TRUE(QFileInfo(at("new/project/gen/source")).isDir());

    const WriteTree own = openWriteTree(QString(), at("alone/a/b"), true, result);
    ASSERT_TRUE(own.isOpen()) << qPrintable(result.describe());
    EXPECT_TRUE(QFileInfo(at("alone/a/b")).isDir());

    writeTextFile(at("file"), "x");
    for (const QString &blocked : {at("file"), at("file/sub")}) {
        SCOPED_TRACE(qPrintable(blocked));
        EXPECT_FALSE(openWriteTree(QString(), blocked, true, result).isOpen());
        EXPECT_TRUE(result.describe().startsWith(blocked)) << qPrintable(result.describe());
    }
    EXPECT_EQ(writtenBytes(at("file")), "x");
}

// A tree root made on the way is opened from the handle it was made
// through: a folder on its way swapped for a link once made (by another
// process) leads the writes nowhere.
TEST_F(WriteTreeTest, AMadeRootIsNotReopenedThroughALinkSwappedIn)
{
    struct Case
    {
        const char *name;
        QString root; // empty: the folder is its own tree
        QString folder;
        QString swapped; // made first, then swapped for a link
        QString last; // the root's last folder, whose making swaps it
    };
    const Case cases[] = {
        {"its own tree", {}, at("gen/out"), at("gen"), at("gen/out")},
        {"a project made with its folder", at("new/project"), at("new/project/gen"), at("new"), at("new/project")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString elsewhere = at("elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere + "/" + QFileInfo(c.last).fileName()));
        OutsideTree::setStepHookForTesting([&](const QString &path) {
            if (path == c.last) {
                QDir().rename(c.swapped, c.swapped + ".made");
                QFile::link(elsewhere, c.swapped);
            }
            return 0;
        });
        TreeResult result;
        const WriteTree written = openWriteTree(c.root, c.folder, true, result);
        OutsideTree::setStepHookForTesting({});
        ASSERT_TRUE(QFileInfo(c.swapped).isSymLink()) << "the hook never ran";
        if (written.isOpen())
            written.tree.writeWhole(written.nameOf(QByteArray("f")), "x");

        EXPECT_FALSE(written.isOpen());
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                  QStringList{QFileInfo(c.last).fileName()});
        EXPECT_TRUE(QDir(elsewhere + "/" + QFileInfo(c.last).fileName()).isEmpty());
        ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    }
}
