// Hostile shapes of outside trees fed to the tree layer and its callers:
// links at a tree's root, planted hidden names of the board journals, names
// with a newline, a leading dash or 255 bytes, folders the owner cannot
// write and crafted zip entries.
#include "queryapi/app/appinfo.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/folderbackup.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/changes/stagedboardfolder.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/outsidetree.h"
#include "queryapi/outsidetreecopy.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/projectfixture.h"

#include <gtest/gtest.h>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;

namespace {

// Every entry below `root` by its raw name: "name/" for a folder,
// "name->target" for a link, "name=content" for a file; sorted.
QList<QByteArray> rawListing(const OutsideTree &tree, const QByteArray &relative = {})
{
    QList<QByteArray> lines;
    for (const TreeEntry &entry : tree.list(relative)) {
        const QByteArray name = OutsideTree::join(relative, entry.name);
        switch (entry.type) {
        case TreeEntryType::Folder:
            lines << name + '/';
            lines += rawListing(tree, name);
            break;
        case TreeEntryType::Link:
            lines << name + "->" + tree.linkTarget(name).value_or("?");
            break;
        case TreeEntryType::File: {
            QByteArray bytes;
            tree.readWhole(name, 1 << 20, bytes);
            lines << name + '=' + bytes;
            break;
        }
        default:
            lines << name + '?';
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

QList<QByteArray> rawListing(const QString &root)
{
    return rawListing(OutsideTree::open(root));
}

void writeRaw(const QString &folder, const QByteArray &name, const QByteArray &content)
{
    const OutsideTree tree = OutsideTree::openMade(folder);
    ASSERT_TRUE(tree.isOpen());
    ASSERT_TRUE(tree.writeWhole(name, content).ok()) << name.toStdString();
}

// The names of the entries of the archive.
QStringList zipEntryNames(const QString &archive)
{
    QuaZip zip(archive);
    zip.setFileNameCodec("ISO-8859-1");
    if (!zip.open(QuaZip::mdUnzip))
        return {"<unreadable>"};
    return zip.getFileNameList();
}

// ---------------------------------------------------------------------------
// A link as the last part of a tree's root, where a caller derives the root.

class DerivedRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.environment());
        db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        for (const char *board : {"TARGET_KIT_A", "TARGET_KIT_B"})
            db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Board, board,
                                               QStringLiteral("https://h/%1.git").arg(board), 0,
                                               {"release-v1.0.0"}, {2}}),
                         2);
        env().setManifestDb(db);
        env().setAppInfo(fixture.app());
        env().recordLoaded(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA);
        fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk", "B=1\n");
        fixture.writeFile("bsps/TARGET_KIT_A/props.json", R"({"name": "board"})");
        // The user's private folder, elsewhere.
        secret = fixture.home().path() + "/private";
        ASSERT_TRUE(QDir().mkpath(secret));
        QFile key(secret + "/id_key");
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("SECRET KEY");
    }

    LumivexEnv &env() { return *static_cast<LumivexEnv *>(fixture.environment()); }

    std::shared_ptr<ProjectChangeMgr> makeManager()
    {
        project = fixture.addProject("proj", 2);
        project->setProjectName("proj");
        QueryAPIErrorList scanErrors;
        EXPECT_TRUE(project->createDepsDir(scanErrors, {}, {}));
        auto manager
            = std::make_shared<ProjectChangeMgr>(logger, errors, *project, nullptr, GitQuietPolicy(1), 0, QString());
        manager->reloadWorkingState();
        return manager;
    }

    // Whether any file inside the application holds the secret's bytes,
    // plainly or in an archive's entry list.
    QStringList secretCopies() const
    {
        QStringList found;
        QDirIterator it(fixture.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.isSymLink())
                continue;
            if (info.suffix() == "zip" && zipEntryNames(info.filePath()).contains("id_key"))
                found << info.filePath() + " (zip entry id_key)";
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("SECRET KEY"))
                found << info.filePath();
        }
        return found;
    }

    lvxtest::ProjectFixture fixture;
    std::shared_ptr<ManifestDbMaker> db;
    std::shared_ptr<ProjectInfo> project;
    Logger logger;
    QueryAPIErrorList errors;
    QString secret;
};

// A cloned application whose board folder is a link to the user's private
// folder: removing that board removes the link alone, and copies nothing of
// where it leads into the application (a backup is the application's file).
TEST_F(DerivedRootTest, RemovingABoardThatIsALinkArchivesNothingOfWhereItLeads)
{
    ASSERT_TRUE(QFile::link(secret, fixture.path("bsps/TARGET_LINKED")));
    const auto manager = makeManager();
    manager->removeBsp(QDir(fixture.path("bsps/TARGET_LINKED")));
    errors.clear();
    manager->applyBspFolderChanges();
    EXPECT_EQ(secretCopies(), QStringList()) << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(secret + "/id_key"));
}

// A cloned application whose "templates/<board>" is a link to the user's
// private folder: the board's template copy takes nothing from there.
TEST_F(DerivedRootTest, TemplateCopyNeverReadsThroughALinkedTemplateFolder)
{
    ASSERT_TRUE(QDir().mkpath(fixture.path("templates")));
    ASSERT_TRUE(QFile::link(secret, fixture.path("templates/TARGET_KIT_A")));
    const auto manager = makeManager();
    errors.clear();
    manager->copyBspTemplates("TARGET_KIT_A", fixture.path("bsps/TARGET_KIT_A"));
    EXPECT_EQ(secretCopies(), QStringList()) << errorLines(errors).join('\n').toStdString();
}

// ---------------------------------------------------------------------------
// Hidden journal names planted by a hostile clone beside the user's board.

TEST(PlantedJournalNames, RecoveryNeverReachesOutNorTouchesTheStandingBoard)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bspsPath = dir.filePath("app/bsps");
    const QString outside = dir.filePath("outside");
    writeRaw(outside, "keep.txt", "mine");
    writeRaw(bspsPath + "/TARGET_x", "bsp.mk", "USER=1\n");
    // Each planted folder holds a link out, a folder the owner cannot write
    // and a dashed, newline name.
    for (const char *planted : {".TARGET_x.replaced", ".TARGET_x.removed", ".TARGET_x.staging"}) {
        const QString folder = bspsPath + "/" + planted;
        writeRaw(folder, "bsp.mk", "EVIL=1\n");
        writeRaw(folder + "/ro", "f", "x");
        ASSERT_EQ(::chmod(QFile::encodeName(folder + "/ro").constData(), 0555), 0);
        ASSERT_TRUE(QFile::link(outside, folder + "/out"));
        writeRaw(folder, "-rf\nx", "dash");
    }
    const OutsideTree bsps = OutsideTree::open(bspsPath);
    ASSERT_TRUE(bsps.isOpen());
    EXPECT_EQ(StagedBoardFolder::interruptedFolders(bsps), QStringList{"TARGET_x"});
    StagedBoardFolder board(bsps, "TARGET_x", removeDirectoryTree);
    const StagedBoardFolder::Recovery recovery = board.recover();
    EXPECT_TRUE(recovery.ok) << recovery.why.toStdString();
    EXPECT_EQ(rawListing(outside), QList<QByteArray>{"keep.txt=mine"});
    // The user's board stood: it is the board after recovery, and nothing
    // hidden is left.
    EXPECT_EQ(rawListing(bspsPath), (QList<QByteArray>{"TARGET_x/", "TARGET_x/bsp.mk=USER=1\n"}));
}

// A planted ".TARGET_x.replaced" while no board stands is put in place as the
// board: the journal cannot tell it from a real one. Shown, not asserted
// either way: what a clone plants there it could have put at TARGET_x.
TEST(PlantedJournalNames, APlantedSetAsideBoardBecomesTheBoard)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bspsPath = dir.filePath("app/bsps");
    writeRaw(bspsPath + "/.TARGET_x.replaced", "bsp.mk", "PLANTED=1\n");
    const OutsideTree bsps = OutsideTree::open(bspsPath);
    StagedBoardFolder board(bsps, "TARGET_x", removeDirectoryTree);
    const StagedBoardFolder::Recovery recovery = board.recover();
    EXPECT_TRUE(recovery.ok);
    EXPECT_EQ(recovery.leftover, StagedBoardFolder::Leftover::SetAsideBoard);
    EXPECT_EQ(rawListing(bspsPath), (QList<QByteArray>{"TARGET_x/", "TARGET_x/bsp.mk=PLANTED=1\n"}));
}

// ---------------------------------------------------------------------------
// Names with a newline, a leading dash, 255 bytes, through copy, backup and
// restore.

TEST(HostileNames, SurviveCopyBackupAndRestoreByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.filePath("TARGET_A");
    const QByteArray longName(255, 'n');
    const QByteArray longFolder = QByteArray(254, 'd');
    const QList<QByteArray> names = {"-rf", "--help", "a\nb", "\n", "-", longName, longFolder + "/" + longName,
                                     "x/" + QByteArray(255, '\n')};
    for (const QByteArray &name : names) {
        const OutsideTree root = OutsideTree::openMade(tree);
        ASSERT_TRUE(root.makeFolders(OutsideTree::folderOf(name)).ok() || OutsideTree::folderOf(name).isEmpty());
        ASSERT_TRUE(root.writeWhole(name, "c:" + name).ok()) << name.toStdString();
    }
    ASSERT_TRUE(OutsideTree::open(tree).makeLink(longName, QByteArray(255, 'l')).ok());
    const QList<QByteArray> original = rawListing(tree);

    const QString copy = dir.filePath("copy");
    const TreeResult copied = copyFolderTree(tree, copy, TreeCopyMode::KeepExisting);
    EXPECT_TRUE(copied.ok()) << copied.describe().toStdString();
    EXPECT_EQ(rawListing(copy), original);
    // Again with Replace over the copy.
    const TreeResult replaced = copyFolderTree(tree, copy, TreeCopyMode::Replace);
    EXPECT_TRUE(replaced.ok()) << replaced.describe().toStdString();
    EXPECT_EQ(rawListing(copy), original);

    TreeResult failure;
    const QString archive = backupDirectory(QDir(tree), failure);
    ASSERT_FALSE(archive.isEmpty()) << failure.describe().toStdString();
    QString why;
    const QString restored = dir.filePath("restored");
    EXPECT_TRUE(restoreDirectory(archive, QDir(restored), why)) << why.toStdString();
    EXPECT_EQ(rawListing(restored), original);
}

// A folder whose own name takes 255 bytes has no room for "<name>.zip": the
// backup fails naming the path, leaving nothing behind; a board of a long
// name has room for its journal's hidden names.
TEST(HostileNames, LongFolderNamesFailCleanlyInBackups)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QString(255, 'f'));
    writeRaw(folder, "a", "a");
    TreeResult failure;
    EXPECT_TRUE(backupDirectory(QDir(folder), failure).isEmpty());
    EXPECT_FALSE(failure.ok());
    EXPECT_TRUE(failure.describe().contains(QString(255, 'f'))) << failure.describe().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QString(255, 'f')});
}

// ---------------------------------------------------------------------------
// Folders and files the owner cannot write, removed and replaced by a user
// that is not root (root passes every permission check).

// Runs `body` in a child process as an unprivileged user owning `paths`;
// its exit code (0: passed).
int runUnprivileged(const QStringList &paths, const std::function<int()> &body)
{
    constexpr uid_t nobody = 65534;
    for (const QString &path : paths) {
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        ::lchown(QFile::encodeName(path).constData(), nobody, nobody);
        while (it.hasNext())
            ::lchown(QFile::encodeName(it.next()).constData(), nobody, nobody);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(ReadOnlyEntries, RemovedAndReplacedAsAnyOther)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString work = dir.filePath("work");
    writeRaw(work + "/tree/ro/deeper", "f", "x");
    writeRaw(work + "/tree", "readonly.txt", "r");
    writeRaw(work + "/copysrc/ro", "g", "new");
    writeRaw(work + "/copydst/ro", "g", "old");
    writeRaw(work, "file.txt", "old");
    for (const char *path : {"tree/ro/deeper", "tree/ro", "copydst/ro"})
        ASSERT_EQ(::chmod(QFile::encodeName(work + "/" + path).constData(), 0555), 0);
    for (const char *path : {"tree/readonly.txt", "file.txt", "copydst/ro/g"})
        ASSERT_EQ(::chmod(QFile::encodeName(work + "/" + path).constData(), 0444), 0);
    const int code = runUnprivileged({work}, [&] {
        const OutsideTree tree = OutsideTree::open(work);
        if (!tree.removeTree("tree").ok())
            return 1;
        if (tree.type("tree") != TreeEntryType::Missing)
            return 2;
        if (!tree.writeWhole("file.txt", "new").ok())
            return 3;
        // A copy into a folder the owner cannot write fails as cp does,
        // naming the file, and leaves the old file whole.
        const TreeResult copied = copyFolderTree(work + "/copysrc", work + "/copydst", TreeCopyMode::Replace);
        QByteArray old;
        tree.readWhole("copydst/ro/g", 16, old);
        if (copied.ok() || copied.error != EACCES || !copied.path.endsWith("copydst/ro/g") || old != "old") {
            fprintf(stderr, "copy: %s\n", qPrintable(copied.describe()));
            return 4;
        }
        return 0;
    });
    EXPECT_EQ(code, 0) << "1: removeTree failed, 2: tree stands, 3: write failed, 4: copy into a read-only folder";
}

// ---------------------------------------------------------------------------
// A tree deeper than the descriptor limit.

TEST(CraftedBackups, EntriesNeverLeaveTheFolderNorGoThroughALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outside = dir.filePath("outside");
    writeRaw(outside, "theirs.txt", "theirs");
    struct Entry
    {
        QByteArray name;
        QByteArray content;
        bool link;
    };
    struct Case
    {
        const char *name;
        QList<Entry> entries;
    };
    const QByteArray out = QFile::encodeName(outside);
    const Case cases[] = {
        {"dot dot behind a dot", {{"a/./../../outside/new.txt", "x", false}}},
        {"dot dot alone", {{"..", "x", false}}},
        {"absolute behind dots", {{"./" + out + "/new.txt", "x", false}}},
        {"double slash absolute", {{"//" + out.mid(1) + "/new.txt", "x", false}}},
        {"link then folder entry then file", {{"d", out, true}, {"d/", "", false}, {"d/new.txt", "x", false}}},
        {"link then deeper file", {{"d", out, true}, {"d/sub/new.txt", "x", false}}},
        {"link to dot dot then file", {{"d", "..", true}, {"d/outside/new.txt", "x", false}}},
        {"link marked folder", {{"d/", out, true}, {"d/new.txt", "x", false}}},
        {"two links, one below the other", {{"d", out, true}, {"d/e", "x", true}}},
        {"file then link of the same name", {{"d", "x", false}, {"d", out, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString made = dir.filePath("made.zip");
        QFile::remove(made);
        {
            QuaZip zip(made);
            zip.setOsCode(3);
            zip.setFileNameCodec("ISO-8859-1");
            ASSERT_TRUE(zip.open(QuaZip::mdCreate));
            for (const Entry &entry : c.entries) {
                QuaZipNewInfo info(QString::fromLatin1(entry.name));
                if (entry.link)
                    info.externalAttr = quint32(0120777) << 16;
                QuaZipFile file(&zip);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly, info));
                file.write(entry.content);
                file.close();
            }
            zip.close();
        }
        const QString target = dir.filePath("target");
        QString why;
        const bool restored = restoreDirectory(made, QDir(target), why);
        EXPECT_EQ(rawListing(outside), QList<QByteArray>{"theirs.txt=theirs"});
        // Either refused with nothing left, or whole inside the folder.
        if (restored) {
            const OutsideTree holder = OutsideTree::open(dir.path());
            for (const QByteArray &line : rawListing(target))
                EXPECT_FALSE(line.contains("->") && line.contains("new.txt")) << line.toStdString();
            holder.removeTree("target");
        } else {
            EXPECT_FALSE(why.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(left, (QStringList{"made.zip", "outside"})) << "a hidden work folder left";
    }
}

} // namespace
