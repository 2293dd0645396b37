// Walks over whole trees from outside (a removal, a copy, a backup, a
// comparison) nest as deep as the tree does: each is a loop with a depth
// bound, which a tree at the bound passes and a deeper one, made by handle
// past any path length, fails cleanly, naming the folder and the bound.
#include "queryapi/changes/folderbackup.h"
#include "queryapi/outsidetree.h"
#include "queryapi/outsidetreecompare.h"
#include "queryapi/outsidetreecopy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// A chain of `depth` folders "d/d/…" below `root`, made by handle so that it
// may pass any path length, with a file in the deepest. Each folder is held
// open only while the next is made.
bool makeChain(const QString &root, int depth)
{
    int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; folder >= 0 && level < depth; ++level) {
        const int next = ::mkdirat(folder, "d", 0700) == 0
            ? ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
            : -1;
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    const int file = ::openat(folder, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool written = file >= 0 && ::write(file, "x", 1) == 1;
    if (file >= 0)
        ::close(file);
    ::close(folder);
    return written;
}

// Removes what `makeChain` made below `root`, with no walk of ours: the
// chain's second folder is moved up beside the first, which is then removed
// when it is all that is left of it, until the chain is gone.
void removeChain(const QString &root)
{
    const int top = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return;
    for (;;) {
        const int first = ::openat(top, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (first < 0)
            break;
        ::unlinkat(first, "leaf", 0);
        const bool movedUp = ::renameat(first, "d", top, "up") == 0;
        ::close(first);
        ::unlinkat(top, "d", AT_REMOVEDIR);
        if (!movedUp || ::renameat(top, "up", top, "d") != 0)
            break;
    }
    ::close(top);
}

// Whether the chain below `root` holds `depth` folders and its file.
bool chainStands(const QString &root, int depth)
{
    int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; folder >= 0 && level < depth; ++level) {
        const int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    struct stat info {};
    const bool stands = ::fstatat(folder, "leaf", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    ::close(folder);
    return stands;
}

struct DeepWalk
{
    const char *name;
    // Runs the walk over the tree at `root` ("chain" holds the folders),
    // with `scratch` beside it for what the walk makes.
    std::function<TreeResult(const QString &root, const QString &scratch)> run;
    // What stands after the walk went through the whole tree.
    std::function<bool(const QString &root, const QString &scratch, int depth)> done;
};

void PrintTo(const DeepWalk &walk, std::ostream *out)
{
    *out << walk.name;
}

const DeepWalk deepWalks[] = {
    {"Removal",
     [](const QString &root, const QString &) { return OutsideTree::open(root).removeTree("chain"); },
     [](const QString &root, const QString &, int) { return !QFile::exists(root + "/chain"); }},
    {"Copy",
     [](const QString &root, const QString &scratch) {
         return copyFolderTree(root + "/chain", scratch + "/copy", TreeCopyMode::KeepExisting);
     },
     [](const QString &root, const QString &scratch, int depth) {
         return chainStands(root + "/chain", depth) && chainStands(scratch + "/copy", depth);
     }},
    {"Backup",
     [](const QString &root, const QString &) {
         TreeResult failure;
         const QString archive = backupDirectory(QDir(root + "/chain"), failure);
         if (failure.ok() && archive.isEmpty())
             return TreeResult::failure(root, "no archive");
         return failure;
     },
     [](const QString &root, const QString &, int depth) {
         return chainStands(root + "/chain", depth) && !QDir(root).entryList({"*.zip"}, QDir::Files).isEmpty();
     }},
    {"Comparison",
     [](const QString &root, const QString &) {
         const OutsideTree tree = OutsideTree::open(root);
         const FolderComparison compared = compareFolders(tree, "chain", tree, "chain");
         if (!compared.failure.ok())
             return compared.failure;
         return compared.same ? TreeResult() : TreeResult::failure(root, compared.difference);
     },
     [](const QString &root, const QString &, int depth) { return chainStands(root + "/chain", depth); }},
};

class DeepTreeWalk : public ::testing::TestWithParam<DeepWalk>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(::mkdir(QFile::encodeName(root()).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(scratch()).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(root() + "/chain").constData(), 0700), 0);
    }
    void TearDown() override
    {
        removeChain(root() + "/chain");
        removeChain(scratch() + "/copy");
    }

    QString root() const { return m_dir.path() + "/root"; }
    QString scratch() const { return m_dir.path() + "/scratch"; }

    QTemporaryDir m_dir;
};

TEST_P(DeepTreeWalk, GoesThroughATreeAtTheBound)
{
    // The folders below the walk's start: "chain" itself is its start.
    ASSERT_TRUE(makeChain(root() + "/chain", outsideTreeDepthLimit));
    const TreeResult walked = GetParam().run(root(), scratch());
    EXPECT_TRUE(walked.ok()) << qPrintable(walked.describe());
    EXPECT_TRUE(GetParam().done(root(), scratch(), outsideTreeDepthLimit));
}

// One level past the bound. A chain far deeper (100,000 levels, past any path
// length) overflowed the stack of the removal and the copy when they took a
// call per level; making and clearing one costs seconds of folder removals,
// so the case at the bound's next level stands for it.
TEST_P(DeepTreeWalk, StopsPastTheBoundNamingTheFolderAndTheBound)
{
    ASSERT_TRUE(makeChain(root() + "/chain", outsideTreeDepthLimit + 1));
    const TreeResult walked = GetParam().run(root(), scratch());
    ASSERT_FALSE(walked.ok());
    EXPECT_TRUE(walked.describe().endsWith(
        QStringLiteral(": nested deeper than %1 folder levels").arg(outsideTreeDepthLimit)))
        << qPrintable(walked.describe());
    // The folder named is the first one past the bound.
    const QString below = walked.path.mid(walked.path.indexOf(QStringLiteral("/chain/")) + 6);
    EXPECT_EQ(below, QStringLiteral("/d").repeated(outsideTreeDepthLimit + 1)) << qPrintable(walked.path);
}

INSTANTIATE_TEST_SUITE_P(Walks, DeepTreeWalk, ::testing::ValuesIn(deepWalks),
                         [](const ::testing::TestParamInfo<DeepWalk> &info) { return std::string(info.param.name); });

} // namespace
