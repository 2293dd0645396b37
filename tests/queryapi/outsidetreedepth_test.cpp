// Walks over whole trees from outside (a removal, a copy, a backup, a
// comparison, a checksum, the scan for request files) nest as deep as the tree does: each is a loop with a depth
// bound, which a tree at the bound passes and a deeper one, made by handle
// past any path length, fails cleanly, naming the folder and the bound.
#include "queryapi/changes/folderbackup.h"
#include "queryapi/outsidetree.h"
#include "queryapi/outsidetreecompare.h"
#include "queryapi/outsidetreecopy.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/filehelpers.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/folderchain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCryptographicHash>

#include <functional>
#include <ostream>

#include <sys/stat.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

using lvxtest::folderChainStands;

// The file at the chain's deep end: a request file, for the scan to find,
// and the checksum's only content.
const QByteArray leaf = "deep.lvxx";
const QByteArray leafBytes = "https://h/deep#t#$$LOCAL$$/deep\n";

bool chainStands(const QString &root, int depth)
{
    return folderChainStands(root, depth, leaf);
}

// A failure reported as "<path>: <cause>", the last of `errors`.
TreeResult lastFailure(const QueryAPIErrorList &errors)
{
    if (errors.isEmpty())
        return TreeResult::failure({}, "failed without an error");
    const QString text = QString::fromUtf8(errors.last().what());
    const qsizetype split = text.lastIndexOf(QStringLiteral(": "));
    return TreeResult::failure(text.left(split), text.mid(split + 2));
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
    // A checksum that left the deep file out would miss an edit made there.
    {"Checksum",
     [](const QString &root, const QString &) {
         TreeResult failure;
         const QString checksum = directoryChecksum(QDir(root + "/chain"), &failure);
         if (!failure.ok())
             return checksum.isEmpty() ? failure : TreeResult::failure(root, "a checksum with a failure");
         const QString whole = QString::fromLatin1(QCryptographicHash::hash(leafBytes, QCryptographicHash::Md5).toHex());
         return checksum == whole ? TreeResult() : TreeResult::failure(root, "a checksum without the deep file");
     },
     [](const QString &root, const QString &, int depth) { return chainStands(root + "/chain", depth); }},
    {"RequestScan",
     [](const QString &root, const QString &) {
         AssetRequestList requests;
         QueryAPIErrorList errors;
         if (!scanLvxxFiles(QDir(root + "/chain"), requests, errors))
             return requests.isEmpty() ? lastFailure(errors) : TreeResult::failure(root, "requests from a failed scan");
         if (requests.size() != 1 || requests.first()->repoName() != "deep")
             return TreeResult::failure(root, "the deep request not found");
         return TreeResult();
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
        lvxtest::removeFolderChain(root() + "/chain", leaf);
        lvxtest::removeFolderChain(scratch() + "/copy", leaf);
    }

    QString root() const { return m_dir.path() + "/root"; }
    QString scratch() const { return m_dir.path() + "/scratch"; }

    QTemporaryDir m_dir;
};

TEST_P(DeepTreeWalk, GoesThroughATreeAtTheBound)
{
    // The folders below the walk's start: "chain" itself is its start.
    ASSERT_TRUE(lvxtest::makeFolderChain(root() + "/chain", outsideTreeDepthLimit, leaf, leafBytes));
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
    ASSERT_TRUE(lvxtest::makeFolderChain(root() + "/chain", outsideTreeDepthLimit + 1, leaf, leafBytes));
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
