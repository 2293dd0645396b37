// The change manager's board requests and the file steps a commit calls:
// board folders removed with a backup, renamed and installed, the TARGET
// line, lvx.mk, ".lvx" files and asset folders, on temporary trees.
#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/boardnames.h"
#include "queryapi/changes/folderbackup.h"
#include "queryapi/changes/stagedboardfolder.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/filehelpers.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/killedchild.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/refusedfiles.h"

#include <gtest/gtest.h>

#include <JlCompress.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include "projectchangemgrtestaccess.h"

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;

namespace {

// The test manifest gives every library and board this one release. The request files below spell
// the same tag out in their text, so a change here must be made in those literals too, or the
// requests would name a version that the manifest does not have.
const QString filesRelease = QStringLiteral("release-v1.0.0");

// "path=content" of every entry below `root` ("path/" for a folder), sorted.
QStringList folderListing(const QString &root)
{
    QStringList lines;
    // Hidden and System are both needed: without Hidden, entries such as "src/.hidden" or ".git/"
    // would vanish from the comparison. Links are not followed into, because FollowSymlinks is not
    // given, so a linked folder counts as one entry and its content stays out of the listing. A
    // root that is missing or is a plain file gives an empty list.
    QDirIterator it(root, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        // isDir() looks through a link, so a link to a folder is listed as "name/", just like a
        // real folder. A test that must tell the two apart has to ask isSymLink() itself.
        if (info.isDir()) {
            lines << relative + "/";
            continue;
        }
        QFile file(info.filePath());
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        lines << relative + "=" + QString::fromUtf8(file.readAll());
    }
    // QDirIterator promises no order, so the lines are sorted. An expected list must be in this
    // order too: a folder's own line "src/" comes before "src/.hidden=h", and a list put together
    // by hand has to be sorted before it is compared.
    lines.sort();
    return lines;
}

// Lists one level only, with hidden names, so that a leftover ".staging", ".replaced" or
// ".removed" folder makes an exact comparison fail. The order is by character code:
// "TARGET_KIT_B.1.zip" comes before "TARGET_KIT_B.zip", and "TARGET_KIT_C" before "liba", since
// capitals sort before small letters.
QStringList entryNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A file that cannot be opened gives "<missing>", so that an absent file and an empty one compare
// differently. Bytes that are no valid UTF-8 are replaced while decoding, which is why the tests
// on raw makefile bytes read the file themselves.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// A project "proj" of kind 2 (or 1) in an application with the boards
// TARGET_KIT_A (the active target) and TARGET_KIT_B in its bsps folder, the
// local library liba and the shared libc; the manifest knows the boards
// TARGET_KIT_A..C, TARGET_KIT_C needing libe.
class ProjectChangeFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This must come first, as env() dereferences the environment pointer without a check. A
        // failed ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(fixture.environment());
        db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        for (const char *lib : {"liba", "libc", "libe"})
            addGroup(lvxtest::GroupKind::Library, lib);
        for (const char *board : {"TARGET_KIT_A", "TARGET_KIT_B", "TARGET_KIT_C"})
            addGroup(lvxtest::GroupKind::Board, board);
        // The one dependency in the manifest. It is the source of "deps/libe.lvxx" in an installed
        // TARGET_KIT_C: the fetched folder has no such file, so the install has to work it out
        // from here.
        db->addDependency({"TARGET_KIT_C", filesRelease}, {"libe", filesRelease});
        env().setManifestDb(db);
        env().setAppInfo(fixture.app());
        // The manifest and the application are handed over by the two calls above instead of being
        // loaded, so the flags for both are recorded by hand.
        env().recordLoaded(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA);
    }

    void addGroup(lvxtest::GroupKind kind, const QString &id)
    {
        db->addGroup(lvxtest::makeDbGroup({kind, id, "https://h/" + id + ".git", 0, {filesRelease}, {2}}), 2);
    }

    LumivexEnv &env() { return *static_cast<LumivexEnv *>(fixture.environment()); }

    // Writes the files first and scans last, so the project knows what was on disk at this call. A
    // test that wants a request file or a lock to be part of the project writes it before calling
    // this; a board folder written afterwards is on disk but not among the project's boards.
    std::shared_ptr<ProjectInfo> scannedProject(int kind = 2)
    {
        // A request line is URL, release and place, separated by "#". $$LOCAL$$ stands for the
        // project's own libs folder and $$ASSET_REPO$$ for the shared one: the lvx.mk test finds
        // these two as "./libs/liba" and "../../shared/libc/release-v1.0.0".
        fixture.writeFile("proj/deps/liba.lvx", "https://h/liba.git#release-v1.0.0#$$LOCAL$$/liba\n");
        fixture.writeFile("proj/deps/libc.lvx",
                          "https://h/libc.git#release-v1.0.0#$$ASSET_REPO$$/libc/release-v1.0.0\n");
        fixture.writeFile("proj/libs/liba/src/a.c", "int a;");
        for (const char *board : {"KIT_A", "KIT_B"}) {
            fixture.writeFile(QStringLiteral("bsps/TARGET_%1/bsp.mk").arg(board), "B=1\n");
            fixture.writeFile(QStringLiteral("bsps/TARGET_%1/props.json").arg(board), R"({"name": "board"})");
        }
        // Only KIT_B gets a hidden file in a subfolder, so the backup tests, which remove KIT_B,
        // also show that hidden files and nested folders reach the archive.
        fixture.writeFile("bsps/TARGET_KIT_B/src/.hidden", "h");
        auto project = fixture.addProject("proj", kind);
        project->setProjectName("proj");
        QueryAPIErrorList scanErrors;
        EXPECT_TRUE(project->createDepsDir(scanErrors, {}, {})) << errorLines(scanErrors).join('\n').toStdString();
        return project;
    }

    // Makes a manager on the project as it was scanned, with nothing queued, so a test that loops
    // over cases makes a new one for each case to drop pending renames, removals and imports.
    // Messages from making it land in the shared `errors` list too, so tests that compare the list
    // exactly clear it after this call where such messages can occur.
    std::shared_ptr<ProjectChangeMgr> makeManager(ProjectInfo &project)
    {
        auto manager
            = std::make_shared<ProjectChangeMgr>(logger, errors, project, nullptr, GitQuietPolicy(1), 0, QString());
        manager->reloadWorkingState();
        return manager;
    }

    // The fetched copy of the local board TARGET_KIT_C in the libs folder
    // and its request file.
    AssetRequestPtr fetchedLocalBoard()
    {
        // Besides returning the request, this puts the download and its request file back on disk.
        // Tests call it a second time, after an install has used both up, to stage the state of a
        // run that stopped before deleting them.
        fixture.writeFile("proj/libs/TARGET_KIT_C/bsp.mk", "C=1\n");
        fixture.writeFile("proj/libs/TARGET_KIT_C/props.json", R"({"name": "kit c"})");
        // Stands for the repository data of a download. It must not appear in an installed board,
        // and a refused install or one that is taken back must still have it in the download.
        fixture.writeFile("proj/libs/TARGET_KIT_C/.git/HEAD", "ref");
        fixture.writeFile("proj/deps/TARGET_KIT_C.lvx",
                          "https://h/TARGET_KIT_C.git#release-v1.0.0#$$LOCAL$$/TARGET_KIT_C\n");
        // The last argument makes the request a direct one, whose file belongs in deps. With false
        // the file belongs in libs, as the "libz" requests further down show.
        return AssetRequest::create("https://h/TARGET_KIT_C.git", filesRelease, "$$LOCAL$$/TARGET_KIT_C", true);
    }

    QString boards(const QString &relative = QString()) const
    {
        return fixture.path("bsps") + (relative.isEmpty() ? QString() : "/" + relative);
    }

    // Declared first and therefore destroyed last, after the manifest, the logger and the messages
    // of the test.
    lvxtest::ProjectFixture fixture;
    std::shared_ptr<ManifestDbMaker> db;
    Logger logger;
    // Each manager made by makeManager() reports into this one list, and nothing empties it
    // between steps. A test that expects an exact list has to clear it first, or the lines of
    // earlier steps are compared as well.
    QueryAPIErrorList errors;
};

// importCustomBsp() takes the name by reference and writes back the name it will use. An empty
// name is taken from the folder, and a leading "TARGET_" is dropped: "TARGET_abc" gives "abc", and
// a given "TARGET_xyz" gives "xyz". The name can be changed even when the import is refused, as
// for the folder without the prefix, so callers have to go by the result and not by the name.
TEST_F(ProjectChangeFilesTest, ImportNames)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    fixture.writeFile("outside/TARGET_abc/bsp.mk");
    fixture.writeFile("outside/abc/bsp.mk");
    const QString abc = fixture.path("outside/TARGET_abc");
    const QString notBoard = fixture.path("outside/abc");
    struct Case
    {
        const char *name;
        QString folder;
        QString given;
        bool result;
        // The value of the by-reference name after the call. For a missing folder the given "keep"
        // must come back unchanged.
        QString name_after;
        QStringList errors;
    };
    const Case cases[] = {
        {"the folder's name", abc, "", true, "abc", {}},
        {"a given name", abc, "TARGET_xyz", true, "xyz", {}},
        {"a plain given name", abc, "mine", true, "mine", {}},
        {"a folder without TARGET_", notBoard, "", false, "abc",
         {"ERROR:The source folder for the custom BSP (" + notBoard
          + ") is named incorrectly. It must start with TARGET_. "}},
        {"a missing folder", fixture.path("outside/TARGET_none"), "keep", false, "keep",
         {"ERROR:The source folder for the custom BSP doesn't exist. Looking for : "
          + fixture.path("outside/TARGET_none")}},
        {"a name that would leave the bsps folder", abc, "../x", false, "../x",
         {"ERROR:The target name '../x' is not valid: it may hold only letters, digits, '.', '_' and '-'."}},
    };
    // One manager serves all the cases, so the queue grows from case to case. It holds three
    // entries after the three accepted imports, and each refused import must leave it at three.
    QList<std::pair<QDir, QString>> queued;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        QString name = c.given;
        EXPECT_EQ(manager->importCustomBsp(QDir(c.folder), name), c.result);
        EXPECT_EQ(name, c.name_after);
        EXPECT_EQ(errorLines(errors), c.errors);
        if (c.result)
            queued.append({QDir(c.folder), c.name_after});
        EXPECT_EQ(manager->bspCopies(), queued);
    }
    // The same entry twice is queued twice; a cancel takes the first exact one.
    QString again = "abc";
    // The queue now holds four entries: abc, xyz, mine, abc. Cancelling "ab" matches none, as
    // folder and name must both be equal; cancelling "abc" takes the first and leaves xyz, mine,
    // abc. That is why the expected list loses its front and gains an entry at the end.
    EXPECT_TRUE(manager->importCustomBsp(QDir(abc), again));
    manager->cancelCustomBspImport(QDir(abc), "ab");
    manager->cancelCustomBspImport(QDir(abc), "abc");
    queued.removeFirst();
    queued.append({QDir(abc), "abc"});
    EXPECT_EQ(manager->bspCopies(), queued);
    // A copy is queued without the checks.
    manager->addBspCopy(QDir(notBoard), "TARGET_q");
    // The source folder has no "TARGET_" prefix, which importCustomBsp() refused above. Here it is
    // queued, and the name rules still apply: "TARGET_q" is shortened to "q" and an empty name
    // becomes the folder's "abc".
    manager->addBspCopy(QDir(notBoard), "");
    EXPECT_EQ(manager->bspCopies().mid(queued.size()),
              (QList<std::pair<QDir, QString>>{{QDir(notBoard), "q"}, {QDir(notBoard), "abc"}}));
    EXPECT_EQ(manager->customBspImportList().size(), queued.size() + 2);
}

// Covers which renames are accepted and under which names the boards are listed afterwards. A
// rename is only noted here: the instance shows its new name at once while the folder keeps its
// old one until applyBspFolderChanges().
TEST_F(ProjectChangeFilesTest, RenameRules)
{
    const auto project = scannedProject();
    // Written after the scan, so TARGET_NEW is no board of the project, yet its folder stands in
    // bsps. It therefore serves two cases: a board the project does not know, and a name that is
    // taken on disk.
    fixture.writeFile("bsps/TARGET_NEW/props.json", R"({"name": "n"})");
    fixture.writeFile("proj/libs/TARGET_EXT/props.json", R"({"name": "e"})");
    const QString a = boards("TARGET_KIT_A");
    const QString b = boards("TARGET_KIT_B");
    using Steps = std::function<bool(ProjectChangeMgr &)>;
    // Looks a board up by its folder and not by its name, because the steps rename the board and
    // then need the same one again. An unknown folder gives a null pointer.
    const auto board = [](ProjectChangeMgr &m, const QString &folder) {
        for (const auto &instance : m.bspInstances()) {
            if (instance->directory().absolutePath() == folder)
                return instance;
        }
        return std::shared_ptr<BspInstance>();
    };
    // Makes an instance straight from a folder, one that the manager has not listed itself.
    // Reading messages go to a list of their own, so they do not disturb the comparison of
    // `errors`.
    const auto external = [](const QString &folder) {
        QueryAPIErrorList readErrors;
        return BspInstance::fromDirectory(readErrors, QDir(folder));
    };
    struct Case
    {
        const char *name;
        Steps steps;
        bool result;
        QString error; // %1 = `folder`
        QStringList names;
        QString folder = {};
    };
    const QString ext = fixture.path("proj/libs/TARGET_EXT");
    // Filled in two steps. The two-argument arg("%1", "NEW") replaces both markers in one pass,
    // which puts a literal "%1" back for the folder that the loop fills in later. Two chained
    // arg() calls would not do: the second would find the restored "%1" and put the board's name
    // there.
    const QString taken = "%1: Cannot rename BSP because the name '%2' is already in use";
    // A name counts as taken when its folder stands in bsps or when another board has a pending
    // rename to it. A board's own folder name and its own pending name are no conflict: renaming
    // KIT_A to Z and then back to KIT_A ends with the old name, and asking for Z twice succeeds
    // twice.
    const Case cases[] = {
        {"queued for removal",
         [&](auto &m) {
             // The instance has to be fetched before removeBsp(), which takes the board out of
             // bspInstances(). Afterwards the lookup would give a null pointer instead of the
             // removed board that the case needs.
             const auto kitB = board(m, b);
             m.removeBsp(QDir(b));
             return m.renameBsp(kitB, "Z");
         },
         false, "%1: Cannot rename removed BSP", {"KIT_A"}, b},
        {"unknown", [&](auto &m) { return m.renameBsp(external(boards("TARGET_NEW")), "Z"); }, false,
         "%1: BSP not found in project", {"KIT_A", "KIT_B"}, boards("TARGET_NEW")},
        {"not in-app",
         [&](auto &m) {
             const auto outside = external(ext);
             // Puts a board from the project's libs folder into the manager's list, so that the
             // rename gets past the "not found in project" check and reaches the rule about boards
             // outside the bsps folder.
             ProjectChangeMgrTestAccess::addBoard(m, outside);
             return m.renameBsp(outside, "Z");
         },
         false, "%1: Only in-app BSPs can be renamed", {"KIT_A", "KIT_B", "EXT"}, ext},
        {"renamed", [&](auto &m) { return m.renameBsp(board(m, a), "Z"); }, true, "", {"Z", "KIT_B"}},
        {"back to its folder name",
         [&](auto &m) { return m.renameBsp(board(m, a), "Z") && m.renameBsp(board(m, a), "KIT_A"); }, true, "",
         {"KIT_A", "KIT_B"}},
        {"its pending name",
         [&](auto &m) { return m.renameBsp(board(m, a), "Z") && m.renameBsp(board(m, a), "Z"); }, true, "",
         {"Z", "KIT_B"}},
        {"a taken folder", [&](auto &m) { return m.renameBsp(board(m, a), "NEW"); }, false, taken.arg("%1", "NEW"),
         {"KIT_A", "KIT_B"}, a},
        {"a name another board is taking",
         [&](auto &m) { return m.renameBsp(board(m, b), "Z") && m.renameBsp(board(m, a), "Z"); }, false,
         taken.arg("%1", "Z"), {"KIT_A", "Z"}, a},
        {"a name that is no folder name", [&](auto &m) { return m.renameBsp(board(m, a), "a/b"); }, false,
         "The target name 'a/b' is not valid: it may hold only letters, digits, '.', '_' and '-'.",
         {"KIT_A", "KIT_B"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const auto manager = makeManager(*project);
        EXPECT_EQ(c.steps(*manager), c.result);
        QStringList names;
        for (const auto &instance : manager->bspInstances())
            names << instance->name();
        EXPECT_EQ(names, c.names);
        // Puts the case's folder in for "%1". The message about an invalid name has no such marker
        // and names no folder, so its case leaves `folder` empty.
        const QString expected = c.error.isEmpty() ? QString() : "ERROR:" + QString(c.error).replace("%1", c.folder);
        EXPECT_EQ(errorLines(errors), expected.isEmpty() ? QStringList() : QStringList{expected});
    }
}

TEST_F(ProjectChangeFilesTest, RemovalQueuesEachFolderOnce)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    manager->removeBsp(QDir(boards("TARGET_KIT_B")));
    // Another spelling of the folder queued just before. Paths are compared after "x/.." is
    // resolved, so the queue still holds one entry; the folder x need not exist for that.
    manager->removeBsp(QDir(boards("x/../TARGET_KIT_B")));
    manager->removeBsp(QDir(boards("TARGET_NONE")));
    EXPECT_EQ(manager->bspFoldersToRemove(), QList<QDir>{QDir(boards("TARGET_KIT_B"))});
    // Of the two scanned boards KIT_A is left: a board goes from the list as soon as it is queued,
    // while its folder stays until the commit. The missing folder changes neither list and leaves
    // just the error.
    EXPECT_EQ(manager->bspInstances().size(), 1);
    EXPECT_EQ(errorLines(errors),
              QStringList{"ERROR:" + boards("TARGET_NONE") + ": Cannot remove BSP: directory does not exist"});
}

// A board is deleted only after its backup, and only once it has left its
// place whole. One that cannot leave its place stays there, queued, and gets
// a second backup at the next try; one whose deletion fails stays out of
// its place, hidden, and the next commit deletes it without another backup.
TEST_F(ProjectChangeFilesTest, RemovalWithBackup)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    const QString kitB = boards("TARGET_KIT_B");
    const QString setAside = boards(".TARGET_KIT_B.removed");
    // Taken before anything happens, as the yardstick for the board that stays, for the board set
    // aside and for both unpacked archives.
    const QStringList original = folderListing(kitB);
    ASSERT_EQ(original, (QStringList{"bsp.mk=B=1\n", "props.json={\"name\": \"board\"}", "src/", "src/.hidden=h"}));
    manager->removeBsp(QDir(kitB));

    // The board cannot be renamed aside.
    OutsideTree::setStepHookForTesting([&](const QString &path) { return path == kitB ? EBUSY : 0; });
    EXPECT_FALSE(manager->applyBspFolderChanges());
    // The hook is static and would outlast this test, so it is cleared as soon as the call is
    // done, before any check that could end the test early.
    OutsideTree::setStepHookForTesting({});
    const QString busy = QString::fromLocal8Bit(std::strerror(EBUSY));
    EXPECT_EQ(errorLines(errors),
              (QStringList{"INFO:A backup of a removed BSP has been created at " + kitB + ".zip",
                           "ERROR:Unable to open remove the folder " + kitB + ".",
                           "ERROR:" + kitB + ": cannot be renamed to " + setAside + ": " + busy}));
    // Still queued and unchanged on disk, so a retry starts again from the beginning, backup
    // included. This is where the second archive below comes from.
    EXPECT_EQ(manager->bspFoldersToRemove(), QList<QDir>{QDir(kitB)});
    EXPECT_EQ(folderListing(kitB), original);

    // The board leaves its place, and its deletion fails.
    errors.clear();
    // This remover fails for the set-aside folder alone and works normally for others. The hook is
    // gone, so the rename to ".TARGET_KIT_B.removed" now succeeds and the failure comes one step
    // later than before.
    ProjectChangeMgrTestAccess::setTreeRemover(*manager, [&](const QDir &folder, QString &why) {
        if (folder.absolutePath() == setAside) {
            why = "busy";
            return int(TreeRemovalFailed);
        }
        return removeDirectoryTree(folder, why);
    });
    EXPECT_FALSE(manager->applyBspFolderChanges());
    // The archive is named ".1.zip" because ".zip" exists from the first try: a backup never
    // replaces an earlier one here.
    EXPECT_EQ(errorLines(errors),
              (QStringList{"INFO:A backup of a removed BSP has been created at " + kitB + ".1.zip",
                           "ERROR:Unable to open remove the folder " + kitB + ".", "ERROR:busy",
                           "INFO:What is left of the removed BSP " + kitB + " is deleted at the next commit."}));
    // The queue no longer holds the board. From here on the hidden folder is the record of the
    // unfinished removal, which a later commit finds by its name on disk.
    EXPECT_TRUE(manager->bspFoldersToRemove().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(kitB)) << "no board in its place while it is deleted";
    EXPECT_EQ(folderListing(setAside), original);

    // The next commit.
    errors.clear();
    ProjectChangeMgrTestAccess::setTreeRemover(*manager, removeDirectoryTree);
    EXPECT_TRUE(manager->applyBspFolderChanges());
    EXPECT_EQ(errorLines(errors), QStringList{"INFO:An interrupted removal of the BSP " + kitB + " was completed."});
    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_KIT_A", "TARGET_KIT_B.1.zip", "TARGET_KIT_B.zip"}));
    // Both archives must unpack to the complete board, the one from the failed first try included.
    // Each gets an unpack folder of its own, so files missing from one cannot be covered by those
    // of the other.
    for (const QString &archive : {kitB + ".zip", kitB + ".1.zip"}) {
        SCOPED_TRACE(archive.toStdString());
        const QString unpacked = fixture.path("unpacked/" + QFileInfo(archive).fileName());
        ASSERT_FALSE(JlCompress::extractDir(archive, unpacked).isEmpty());
        EXPECT_EQ(folderListing(unpacked), original);
    }
}

// A folder whose backup cannot be written is kept, whoever deletes it.
TEST_F(ProjectChangeFilesTest, NoDeleteWithoutABackup)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    const QString kitB = boards("TARGET_KIT_B");
    // The 8192 equal bytes pack down to very little, but the cap of 64 bytes still stops the
    // archive: the fixed parts of a zip with a single entry alone take 30 + 46 + 22 = 98 bytes.
    fixture.writeFile("bsps/TARGET_KIT_B/big.bin", QByteArray(8192, 'x'));
    fixture.writeFile("proj/libs/liba/big.bin", QByteArray(8192, 'y'));
    manager->removeBsp(QDir(kitB));
    bool removed = true;
    bool assetRemoved = true;
    {
        // The cap holds for the whole process until the end of the block. The two results are
        // therefore kept in variables and checked outside, where the test's own output can be
        // written without a limit.
        lvxtest::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.isSet());
        removed = manager->applyBspFolderChanges();
        assetRemoved = manager->removeAssetDirectory(QDir(fixture.path("proj/libs/liba")));
    }
    EXPECT_FALSE(removed);
    EXPECT_FALSE(assetRemoved);
    // Each refusal says why the backup could not be made.
    EXPECT_EQ(errorLines(errors),
              (QStringList{"ERROR:Unable to create a backup of " + kitB + ", so it was not removed.",
                           "ERROR:" + kitB + ".zip: the backup cannot be written: File too large",
                           "ERROR:Unable to create a backup of " + fixture.path("proj/libs/liba")
                               + ", so it was not removed.",
                           "ERROR:" + fixture.path("proj/libs/liba") + ".zip: the backup cannot be written: File too large"}));
    EXPECT_TRUE(QFileInfo::exists(kitB + "/big.bin"));
    EXPECT_TRUE(QFileInfo::exists(fixture.path("proj/libs/liba/big.bin")));
    EXPECT_EQ(manager->bspFoldersToRemove(), QList<QDir>{QDir(kitB)});
    // The exact lists also show that no broken ".zip" was left beside the boards or the library. A
    // later attempt could take such a piece for a backup.
    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_KIT_A", "TARGET_KIT_B"}));
    EXPECT_EQ(entryNames(fixture.path("proj/libs")), (QStringList{"liba"}));

    // A missing folder needs no backup.
    errors.clear();
    // Removing what is not there counts as done: the result is true, with no archive and no
    // message.
    EXPECT_TRUE(manager->removeAssetDirectory(QDir(fixture.path("proj/libs/none"))));
    EXPECT_FALSE(QFileInfo::exists(fixture.path("proj/libs/none.zip")));
    EXPECT_TRUE(errors.isEmpty());
}

// A pending rename moves the folder at the commit, and the target follows when the renamed board
// is the active one. KIT_A is active, so its new name MAIN becomes the pending target, while
// renaming KIT_B to SIDE does not touch the target.
TEST_F(ProjectChangeFilesTest, CommitRenamesFollowTheActiveTarget)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    // Looks boards up by the name they have now. Once renamed, KIT_A would be found as "MAIN".
    const auto boardNamed = [&](const QString &name) { return manager->findBspInstanceByName(name); };
    ASSERT_TRUE(manager->renameBsp(boardNamed("KIT_A"), "MAIN"));
    ASSERT_TRUE(manager->renameBsp(boardNamed("KIT_B"), "SIDE"));
    // An earlier commit already renamed KIT_B's folder: nothing to do there.
    ASSERT_TRUE(QDir().rename(boards("TARGET_KIT_B"), boards("TARGET_SIDE")));
    EXPECT_TRUE(manager->applyBspFolderChanges()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(errorLines(errors), QStringList());
    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_MAIN", "TARGET_SIDE"}));
    EXPECT_EQ(manager->pendingTarget(), "MAIN");
    EXPECT_EQ(fileText(boards("TARGET_MAIN/bsp.mk")), "B=1\n");
}

struct LocalBoardCase
{
    const char *name;
    // Kind 2 is the one whose local boards are installed into the bsps folder. With kind 1 the
    // install succeeds without doing anything.
    int kind = 2;
    bool existing = false;   // the in-app folder is there already
    bool copyFails = false;  // the bsps folder cannot be made
    bool active = false;     // the board is the active target
    // Not compared when `copyFails` is set, because the bsps path is then a plain file with no
    // entries.
    QStringList boardsAfter; // entries of the bsps folder
    QStringList libsAfter;   // entries of the libs folder
    // Whether the request file in proj/deps is still there afterwards. It goes together with the
    // download: both stay when nothing was installed, so that a later commit can try again.
    bool lvxKept = false;
    bool result = true;
};

class LocalBoardInstallTest : public ProjectChangeFilesTest, public ::testing::WithParamInterface<LocalBoardCase>
{
};

// Follows a fetched board from proj/libs into the bsps folder. The install copies the download
// without its repository data, adds the template files and the request files of its dependencies,
// gives the board the prefix "APP_", and then deletes the download and its request file.
TEST_P(LocalBoardInstallTest, InstallsFetchedLocalBoards)
{
    const LocalBoardCase &c = GetParam();
    const auto project = scannedProject(c.kind);
    const auto manager = makeManager(*project);
    const AssetRequestPtr request = fetchedLocalBoard();
    fixture.writeFile("templates/TARGET_KIT_C/design.cfg", "template");
    const AssetRequestPtr fetched = fetchedLocalBoard();
    if (c.existing)
        fixture.writeFile("bsps/TARGET_APP_KIT_C/mine.txt", "kept");
    // The target is set under the fetched name KIT_C. The install renames the board to APP_KIT_C
    // and has to carry the pending target along, or the makefile would name a board that has no
    // folder.
    if (c.active)
        manager->setActiveTarget("KIT_C", false);
    if (c.copyFails) {
        // A plain file at the bsps path makes it impossible to create a folder below it. This
        // fails the copy at its start, before any file of the board is read.
        ASSERT_TRUE(QDir(boards()).removeRecursively());
        fixture.writeFile("bsps", "a file where the folder belongs");
    }
    // Hands the manager the list that the fetch step of a commit would otherwise fill, so the
    // install can be tested without fetching anything.
    ProjectChangeMgrTestAccess::setLocalBspAssets(*manager, {request});
    errors.clear();
    EXPECT_EQ(manager->installLocalBspAssets(), c.result) << errorLines(errors).join('\n').toStdString();
    if (!c.copyFails) {
        EXPECT_EQ(entryNames(boards()), c.boardsAfter);
    }
    EXPECT_EQ(entryNames(fixture.path("proj/libs")), c.libsAfter);
    EXPECT_EQ(QFileInfo::exists(fixture.path("proj/deps/TARGET_KIT_C.lvx")), c.lvxKept);
    const QString installed = boards("TARGET_APP_KIT_C");
    if (c.kind == 2 && !c.existing && !c.copyFails) {
        // Each group of files has its own source: bsp.mk and props.json come from the download,
        // design.cfg from the templates, and deps/libe.lvxx from the manifest's dependency of
        // TARGET_KIT_C. The missing ".git/" shows that the repository data is left behind.
        EXPECT_EQ(folderListing(installed),
                  (QStringList{"bsp.mk=C=1\n", "deps/",
                               "deps/libe.lvxx=https://h/libe.git#release-v1.0.0#$$ASSET_REPO$$/libe/release-v1.0.0\n",
                               "design.cfg=template", "props.json={\"name\": \"kit c\"}"}));
    }
    if (c.existing) {
        EXPECT_EQ(folderListing(installed), QStringList{"mine.txt=kept"}) << "the board standing there";
        // The repository data must still be in the download. Had the install stripped it before
        // looking at the destination, a refusal would leave a download that is no longer the one
        // fetched.
        EXPECT_EQ(fileText(fixture.path("proj/libs/TARGET_KIT_C/.git/HEAD")), "ref") << "the download as fetched";
        EXPECT_TRUE(errorLines(errors).contains("ERROR:Cannot install the BSP 'APP_KIT_C': the folder " + installed
                                                + " already exists. The downloaded BSP stays in "
                                                + fixture.path("proj/libs/TARGET_KIT_C")
                                                + " until that folder is renamed or removed."))
            << errorLines(errors).join('\n').toStdString();
    }
    EXPECT_EQ(manager->pendingTarget(), c.active ? "APP_KIT_C" : "");
    if (c.copyFails) {
        EXPECT_TRUE(errorLines(errors).contains("ERROR:Failed to copy files from "
                                                + fixture.path("proj/libs/TARGET_KIT_C") + " to " + installed));
        // The fetched copy keeps its content.
        EXPECT_EQ(fileText(fixture.path("proj/libs/TARGET_KIT_C/bsp.mk")), "C=1\n");
    }
}

// The positions follow LocalBoardCase: kind, existing, copyFails, active, the bsps entries, the
// libs entries, lvxKept, result. Only "fresh" ends with the download gone; "kind1" reports success
// although nothing was installed, so its download and request stay in use where they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalBoardInstallTest,
    ::testing::Values(
        LocalBoardCase{"fresh", 2, false, false, true, {"TARGET_APP_KIT_C", "TARGET_KIT_A", "TARGET_KIT_B"}, {"liba"}},
        // Refused before anything is deleted: the request and the download stay.
        LocalBoardCase{"existing", 2, true, false, false, {"TARGET_APP_KIT_C", "TARGET_KIT_A", "TARGET_KIT_B"},
                       {"TARGET_KIT_C", "liba"}, true, false},
        LocalBoardCase{"kind1", 1, false, false, false, {"TARGET_KIT_A", "TARGET_KIT_B"}, {"TARGET_KIT_C", "liba"},
                       true},
        LocalBoardCase{"failingCopy", 2, false, true, false, {}, {"TARGET_KIT_C", "liba"}, true, false}),
    [](const ::testing::TestParamInfo<LocalBoardCase> &info) { return std::string(info.param.name); });

// A copy that breaks off part-way leaves no board behind, so the next
// install copies the fetched board again instead of taking the part for it.
TEST_F(ProjectChangeFilesTest, AFailedInstallLeavesNoPartialBoard)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    const AssetRequestPtr request = fetchedLocalBoard();
    const QByteArray big(4096, 'b');
    // At 4096 bytes this is the one file above the cap of 1024 set below. The name sorts last, so
    // the small files are copied before it and there really is a partial copy to clean up.
    fixture.writeFile("proj/libs/TARGET_KIT_C/zz_big.bin", big);
    fixture.writeFile("templates/TARGET_KIT_C/design.cfg", "template");
    const AssetRequestPtr fetched = fetchedLocalBoard();
    ProjectChangeMgrTestAccess::setLocalBspAssets(*manager, {request});
    const QString installed = boards("TARGET_APP_KIT_C");
    {
        lvxtest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(manager->installLocalBspAssets());
    }
    EXPECT_FALSE(QFileInfo::exists(installed)) << "a partial board";
    // The download keeps the full file. It is the source for the next attempt and may go only once
    // the board stands complete in its place.
    EXPECT_EQ(fileText(fixture.path("proj/libs/TARGET_KIT_C/zz_big.bin")).toUtf8(), big);
    EXPECT_TRUE(QFileInfo::exists(fixture.path("proj/deps/TARGET_KIT_C.lvx")));

    errors.clear();
    // The same manager is asked again without setting its list anew: a failed install must keep
    // the request among those still to be installed.
    EXPECT_TRUE(manager->installLocalBspAssets()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(fileText(installed + "/zz_big.bin").toUtf8(), big);
    EXPECT_EQ(fileText(installed + "/design.cfg"), "template");
    EXPECT_FALSE(QFileInfo::exists(fixture.path("proj/libs/TARGET_KIT_C")));
}

// A fetched board of "f00.bin".."f29.bin" whose "f15.bin" is larger than
// the file size cap of a killed child, so that the child dies while copying
// it, half way through the board.
constexpr rlim_t killingFileSize = 64 * 1024;

// The numbers are padded to two digits, so the order by name is also the order by number: f07
// before f15 before f16. The tests rely on this when they take f14 as copied and f16 as not yet
// reached.
void writeBoardFiles(lvxtest::ProjectFixture &fixture, const QString &folder, const QByteArray &tag)
{
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("%1/f%2.bin").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
        // f15 gets 4 * 65536 = 262144 bytes, four times the cap of the child. Each other file
        // holds just the tag and its number, such as "board 7", so a mixed-up file would be
        // noticed.
        fixture.writeFile(name, i == 15 ? QByteArray(4 * killingFileSize, 'x') : tag + QByteArray::number(i));
    }
}

// kill -9 in the middle of an install leaves the board out of its place and
// the download and its request as they were; the next commit clears the
// unfinished copy away and installs the board whole.
TEST_F(ProjectChangeFilesTest, AnInstallKilledMidCopyIsNeverTakenForInstalled)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    const AssetRequestPtr request = fetchedLocalBoard();
    writeBoardFiles(fixture, "proj/libs/TARGET_KIT_C", "board ");
    fixture.writeFile("templates/TARGET_KIT_C/design.cfg", "template");
    ProjectChangeMgrTestAccess::setLocalBspAssets(*manager, {request});
    const QString fetched = fixture.path("proj/libs/TARGET_KIT_C");
    const QStringList download = folderListing(fetched);
    const QString installed = boards("TARGET_APP_KIT_C");
    const QString staging = boards(".TARGET_APP_KIT_C.staging");

    // The install runs in a child process that dies with SIGKILL once it writes past the cap. What
    // it did on disk stays, while the manager in this process still has its list as set above and
    // can play the next commit.
    ASSERT_TRUE(lvxtest::diesOfSigkill([&] { manager->installLocalBspAssets(); }, killingFileSize));
    // f14 present and f16 absent prove that the child died in the middle of the copy. Without
    // these two checks the test would also pass if the child had died before doing anything.
    EXPECT_TRUE(QFileInfo::exists(staging + "/f14.bin")) << "killed at f15.bin";
    EXPECT_FALSE(QFileInfo::exists(staging + "/f16.bin")) << "killed at f15.bin";
    EXPECT_FALSE(QFileInfo::exists(installed)) << "a partial board in place";
    EXPECT_EQ(folderListing(fetched), download);
    EXPECT_TRUE(QFileInfo::exists(fixture.path("proj/deps/TARGET_KIT_C.lvx")));

    // The next commit.
    errors.clear();
    EXPECT_TRUE(manager->applyBspFolderChanges()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(errorLines(errors), QStringList{"INFO:An unfinished copy of the BSP " + installed + " was removed."});
    // No trace of the staging folder, and the board is not installed either: this step only clears
    // up, and the install that follows does the copying.
    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_KIT_A", "TARGET_KIT_B"}));
    EXPECT_TRUE(manager->installLocalBspAssets()) << errorLines(errors).join('\n').toStdString();
    // Keeps just the thirty numbered files of the download's listing, which drops the ".git"
    // entries. The files an installed board has besides are added next, and the list is sorted
    // again to match the order of folderListing().
    QStringList board = download.filter(QRegularExpression("^f\\d\\d\\.bin="));
    board << "bsp.mk=C=1\n" << "deps/" << "design.cfg=template" << "props.json={\"name\": \"kit c\"}"
          << "deps/libe.lvxx=https://h/libe.git#release-v1.0.0#$$ASSET_REPO$$/libe/release-v1.0.0\n";
    board.sort();
    EXPECT_EQ(folderListing(installed), board);
    EXPECT_FALSE(QFileInfo::exists(fetched));
    EXPECT_FALSE(QFileInfo::exists(fixture.path("proj/deps/TARGET_KIT_C.lvx")));
    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_APP_KIT_C", "TARGET_KIT_A", "TARGET_KIT_B"}));
}

// A run stopped after the board stood in place, before the download and the
// request were gone, is finished by the next one: the board it finds is the
// one it would install.
TEST_F(ProjectChangeFilesTest, AnInstallStoppedAfterTheBoardStoodIsFinished)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    fixture.writeFile("templates/TARGET_KIT_C/design.cfg", "template");
    ProjectChangeMgrTestAccess::setLocalBspAssets(*manager, {fetchedLocalBoard()});
    ASSERT_TRUE(manager->installLocalBspAssets()) << errorLines(errors).join('\n').toStdString();
    const QString installed = boards("TARGET_APP_KIT_C");
    const QStringList board = folderListing(installed);

    // Brings the download and its request back beside the finished board, which is the state on
    // disk if the first run had stopped before deleting them.
    ProjectChangeMgrTestAccess::setLocalBspAssets(*manager, {fetchedLocalBoard()});
    errors.clear();
    EXPECT_TRUE(manager->installLocalBspAssets()) << errorLines(errors).join('\n').toStdString();
    // Counts errors instead of asking for an empty list, so an informational message about the
    // finished install would be allowed.
    EXPECT_EQ(errors.errorCount(), 0);
    // The board found is kept exactly as it stood. Had it been taken for a stranger's folder, the
    // install would have been refused as in the "existing" case above.
    EXPECT_EQ(folderListing(installed), board);
    EXPECT_FALSE(QFileInfo::exists(fixture.path("proj/libs/TARGET_KIT_C")));
    EXPECT_FALSE(QFileInfo::exists(fixture.path("proj/deps/TARGET_KIT_C.lvx")));
    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_APP_KIT_C", "TARGET_KIT_A", "TARGET_KIT_B"}));
}

// A folder in the board's place that holds the same bytes as the board an
// install would put there, under another name or beside a hidden file, is
// not that board: the install refuses it and keeps the download and its
// request, and nothing hidden stays.
TEST_F(ProjectChangeFilesTest, AFolderWithTheBoardsBytesIsNotTheBoard)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &board)> change;
    };
    // Both changes leave the bytes of all files taken together as they were: ".notes" is empty,
    // and the renamed file keeps its content. A comparison by content alone would take either
    // folder for the installed board, so names and hidden entries have to count as well.
    const Case cases[] = {
        {"a hidden file more", [&](const QString &board) { lvxtest::writeTextFile(board + "/.notes", {}); }},
        {"a file under another name",
         [&](const QString &board) { ASSERT_TRUE(QFile::rename(board + "/props.json", board + "/props2.json")); }},
    };
    const auto project = scannedProject();
    fixture.writeFile("templates/TARGET_KIT_C/design.cfg", "template");
    const QString installed = boards("TARGET_APP_KIT_C");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString ignored;
        // Removes the board of the case before, so that the install below starts with a free
        // place. For a folder that does not exist, as in the first round, TreeRemoved is the
        // result too.
        ASSERT_EQ(removeDirectoryTree(QDir(installed), ignored), TreeRemoved);
        const auto manager = makeManager(*project);
        ProjectChangeMgrTestAccess::setLocalBspAssets(*manager, {fetchedLocalBoard()});
        ASSERT_TRUE(manager->installLocalBspAssets()) << errorLines(errors).join('\n').toStdString();
        // Changes the board after a complete install, so the folder differs from a finished one in
        // this single point. The second install then meets it as the folder standing in its way.
        c.change(installed);
        const QStringList standing = folderListing(installed);

        ProjectChangeMgrTestAccess::setLocalBspAssets(*manager, {fetchedLocalBoard()});
        errors.clear();
        EXPECT_FALSE(manager->installLocalBspAssets());
        EXPECT_TRUE(errorLines(errors).contains("ERROR:Cannot install the BSP 'APP_KIT_C': the folder " + installed
                                                + " already exists. The downloaded BSP stays in "
                                                + fixture.path("proj/libs/TARGET_KIT_C")
                                                + " until that folder is renamed or removed."))
            << errorLines(errors).join('\n').toStdString();
        EXPECT_EQ(folderListing(installed), standing);
        EXPECT_EQ(fileText(fixture.path("proj/libs/TARGET_KIT_C/bsp.mk")), "C=1\n");
        EXPECT_TRUE(QFileInfo::exists(fixture.path("proj/deps/TARGET_KIT_C.lvx")));
        EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_APP_KIT_C", "TARGET_KIT_A", "TARGET_KIT_B"}));
        EXPECT_EQ(entryNames(fixture.path("proj/libs")), (QStringList{"TARGET_KIT_C", "liba"}));
    }
}

// Boards of the longest name, from a repository of the longest name, are
// installed, imported over and removed whole: every name made from them fits
// the file system.
TEST_F(ProjectChangeFilesTest, BoardsOfTheLongestNamesAreInstalledReplacedAndRemoved)
{
    const auto project = scannedProject();
    // "TARGET_" has 7 characters, so the repository name comes to exactly maxBoardNameBytes. The
    // board's name has that length without the prefix, which makes its folder 7 bytes longer
    // still. Backups and hidden work folders add their own endings, and the hidden name of a
    // download being installed is built from both names.
    const QString repo = "TARGET_" + QString(maxBoardNameBytes - 7, 'r');
    const QString name(maxBoardNameBytes, 'n');
    const QString board = boards("TARGET_" + name);
    fixture.writeFile("proj/libs/" + repo + "/bsp.mk", "C=1\n");
    fixture.writeFile("proj/libs/" + repo + "/props.json", R"({"name": "long"})");
    fixture.writeFile("proj/deps/" + repo + ".lvx", "https://h/" + repo.toUtf8() + ".git#release-v1.0.0#$$LOCAL$$/"
                                                         + repo.toUtf8() + "\n");
    fixture.writeFile("outside/TARGET_x/bsp.mk", "X=1\n");
    const auto manager = makeManager(*project);
    const AssetRequestPtr request
        = AssetRequest::create("https://h/" + repo + ".git", filesRelease, "$$LOCAL$$/" + repo, true);
    // The board is added under a chosen name, so it is installed as "TARGET_" plus that name and
    // does not get the "APP_" prefix of a board without one.
    ASSERT_TRUE(manager->addBspAsset(request, name, false)) << errorLines(errors).join('\n').toStdString();
    ProjectChangeMgrTestAccess::setLocalBspAssets(*manager, {request});
    EXPECT_TRUE(manager->installLocalBspAssets()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(fileText(board + "/bsp.mk"), "C=1\n");

    // Imports another board over the one just installed. The replaced board is backed up as
    // ".zip", and removing the imported one then makes ".1.zip"; these are the two archives
    // expected at the end.
    QString queued = name;
    ASSERT_TRUE(manager->importCustomBsp(QDir(fixture.path("outside/TARGET_x")), queued));
    EXPECT_TRUE(manager->copyImportedBsps()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(fileText(board + "/bsp.mk"), "X=1\n");

    manager->removeBsp(QDir(board));
    EXPECT_TRUE(manager->applyBspFolderChanges()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(errors.errorCount(), 0) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_KIT_A", "TARGET_KIT_B", "TARGET_" + name + ".1.zip",
                                                 "TARGET_" + name + ".zip"}));
    EXPECT_EQ(entryNames(fixture.path("proj/libs")), QStringList{"liba"});
    EXPECT_FALSE(QFileInfo::exists(fixture.path("proj/deps/" + repo + ".lvx")));
}

// A board is added only under a name that no board folder takes at the
// commit: a folder that stands there, or a pending rename to that name.
TEST_F(ProjectChangeFilesTest, AddedBoardsNeverTakeAStandingFolder)
{
    using Steps = std::function<void(ProjectChangeMgr &)>;
    struct Case
    {
        const char *name;
        QString boardName;
        Steps before;
        bool added;
    };
    // The commit applies removals and renames before it installs, so a name counts as free if its
    // folder will be gone by then: KIT_B may be used once it is queued for removal or renamed. The
    // other way round, SIDE is taken by a pending rename although no such folder exists yet.
    const Case cases[] = {
        {"a free name", "KIT_NEW", [](ProjectChangeMgr &) {}, true},
        {"a board's folder", "KIT_B", [](ProjectChangeMgr &) {}, false},
        {"a folder that is no board", "PLAIN", [](ProjectChangeMgr &) {}, false},
        {"a board queued for removal", "KIT_B",
         [this](ProjectChangeMgr &m) { m.removeBsp(QDir(boards("TARGET_KIT_B"))); }, true},
        {"a board renamed away", "KIT_B",
         [](ProjectChangeMgr &m) { ASSERT_TRUE(m.renameBsp(m.findBspInstanceByName("KIT_B"), "SIDE")); }, true},
        {"a pending rename's name", "SIDE",
         [](ProjectChangeMgr &m) { ASSERT_TRUE(m.renameBsp(m.findBspInstanceByName("KIT_B"), "SIDE")); }, false},
    };
    // A folder without props.json, which is not listed as a board. Its name is taken all the same,
    // since an install under it would meet the user's files.
    fixture.writeFile("bsps/TARGET_PLAIN/readme.txt", "mine");
    const auto project = scannedProject();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto manager = makeManager(*project);
        c.before(*manager);
        errors.clear();
        const AssetRequestPtr request
            = AssetRequest::create("https://h/TARGET_KIT_C.git", filesRelease, "$$LOCAL$$/TARGET_KIT_C", true);
        EXPECT_EQ(manager->addBspAsset(request, c.boardName, false), c.added);
        EXPECT_EQ(manager->addedAssets().size(), c.added ? 1 : 0);
        if (!c.added) {
            EXPECT_EQ(errorLines(errors), QStringList{"ERROR:" + boards("TARGET_" + c.boardName)
                                                      + ": Cannot add BSP because the name '" + c.boardName
                                                      + "' is already in use"});
        }
    }
}

// kill -9 while an import copies leaves the board as it was; the next
// commit clears the unfinished copy away.
TEST_F(ProjectChangeFilesTest, AnImportKilledMidCopyLeavesTheBoard)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    // A file that the imported folder lacks. It makes the old board recognisable and would be lost
    // if the import worked directly in the board's folder.
    fixture.writeFile("bsps/TARGET_KIT_A/mine.c", "mine");
    writeBoardFiles(fixture, "outside/TARGET_KIT_A", "new ");
    const QStringList before = folderListing(boards("TARGET_KIT_A"));
    // An empty name means the source folder's own, so this import goes over the standing
    // TARGET_KIT_A.
    manager->addBspCopy(QDir(fixture.path("outside/TARGET_KIT_A")), QString());

    ASSERT_TRUE(lvxtest::diesOfSigkill([&] { manager->copyImportedBsps(); }, killingFileSize));
    EXPECT_EQ(folderListing(boards("TARGET_KIT_A")), before);
    EXPECT_TRUE(QFileInfo::exists(boards(".TARGET_KIT_A.staging/f14.bin"))) << "killed at f15.bin";

    errors.clear();
    EXPECT_TRUE(manager->applyBspFolderChanges()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(errorLines(errors),
              QStringList{"INFO:An unfinished copy of the BSP " + boards("TARGET_KIT_A") + " was removed."});
    // There is no TARGET_KIT_A.zip either: the new board is first copied in full to the staging
    // folder, and the old one is backed up and touched only after that. A run stopped while
    // copying therefore has nothing to undo.
    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_KIT_A", "TARGET_KIT_B"}));
    EXPECT_EQ(folderListing(boards("TARGET_KIT_A")), before);
}

// kill -9 right after an import deleted the board it replaces: the next
// commit leaves a whole board in place, the new one, and nothing hidden.
TEST_F(ProjectChangeFilesTest, AnImportKilledAfterTheOldBoardWentIsCompleted)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    fixture.writeFile("bsps/TARGET_KIT_A/mine.c", "mine");
    fixture.writeFile("outside/TARGET_KIT_A/bsp.mk", "new\n");
    // An import lays its files over the board. The expected listing is therefore the old one with
    // just bsp.mk changed: mine.c and props.json are not in the imported folder but have to be in
    // the result.
    QStringList imported = folderListing(boards("TARGET_KIT_A"));
    imported.replaceInStrings("bsp.mk=B=1\n", "bsp.mk=new\n");
    manager->addBspCopy(QDir(fixture.path("outside/TARGET_KIT_A")), QString());
    // Whatever folder holds the old board, the child dies once it is deleted.
    ProjectChangeMgrTestAccess::setTreeRemover(*manager, [](const QDir &folder, QString &why) {
        // Asked before the deletion, since the file that marks the old board is gone afterwards.
        // The signal is raised after the deletion, so the child dies with the old board already
        // off the disk.
        const bool oldBoard = QFileInfo::exists(folder.filePath("mine.c"));
        const int removed = removeDirectoryTree(folder, why);
        if (oldBoard)
            ::raise(SIGKILL);
        return removed;
    });

    ASSERT_TRUE(lvxtest::diesOfSigkill([&] { manager->copyImportedBsps(); }));
    // The remover that raises SIGKILL was also set in this process's manager. It has to be
    // replaced before the next commit, which might otherwise kill the test program itself when it
    // deletes a folder with mine.c in it.
    ProjectChangeMgrTestAccess::setTreeRemover(*manager, removeDirectoryTree);
    errors.clear();
    EXPECT_TRUE(manager->applyBspFolderChanges()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(folderListing(boards("TARGET_KIT_A")), imported);
    // The backup was written before the old board was deleted, so it survives the killed run. The
    // hidden work folders are gone.
    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_KIT_A", "TARGET_KIT_A.zip", "TARGET_KIT_B"}));
}

// Each state a killed board copy can leave in the bsps folder is set right at
// the next commit: a whole board stands in place, the old or the new one, and
// nothing hidden stays.
TEST_F(ProjectChangeFilesTest, InterruptedBoardChangesAreSetRightAtTheNextCommit)
{
    struct Case
    {
        const char *name;
        // With both this and `setAside` false, the place holds the old board, which the loop
        // writes there first.
        bool standing;          // TARGET_KIT_A holds the new board
        bool staging;           // .TARGET_KIT_A.staging holds the new board
        bool setAside;          // .TARGET_KIT_A.replaced holds the old board
        QString boardAfter;     // bsp.mk of TARGET_KIT_A afterwards
        QStringList info;
    };
    const QString board = boards("TARGET_KIT_A");
    // The set-aside folder tells whether the staged copy is whole, because the old board is moved
    // away only once the copy is finished. Staged copy alone: unfinished, so it is deleted. Both:
    // the copy is moved in. Set-aside folder alone: the old board goes back. New board in place:
    // the old one is deleted without a message.
    const Case cases[] = {
        {"an unfinished copy", false, true, false, "old", {"INFO:An unfinished copy of the BSP " + board + " was removed."}},
        {"the old board set aside, the new one whole", false, true, true, "new",
         {"INFO:An interrupted replacement of the BSP " + board + " was completed."}},
        {"the old board set aside, no new one", false, false, true, "old",
         {"INFO:An interrupted replacement of the BSP " + board + " was taken back."}},
        {"the new board in place, the old one still aside", true, false, true, "new", {}},
    };
    const auto project = scannedProject();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(board).removeRecursively());
        // The order matters: the old board is written into its place, then moved aside if the case
        // asks for it, and only then is a new one written there. Otherwise the new board would be
        // moved aside instead.
        fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk", "old");
        if (c.setAside) {
            ASSERT_TRUE(QDir().rename(board, boards(".TARGET_KIT_A.replaced")));
        }
        if (c.standing)
            fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk", "new");
        if (c.staging)
            fixture.writeFile("bsps/.TARGET_KIT_A.staging/bsp.mk", "new");
        const auto manager = makeManager(*project);
        errors.clear();
        EXPECT_TRUE(manager->applyBspFolderChanges()) << errorLines(errors).join('\n').toStdString();
        EXPECT_EQ(errorLines(errors), c.info);
        EXPECT_EQ(fileText(board + "/bsp.mk"), c.boardAfter);
        EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_KIT_A", "TARGET_KIT_B"}));
    }
}

// Each state a killed install can leave beside a hidden download is read at
// the next commit: the install is finished once its board stood (the board
// as it stands, edits and all, the request gone, also from the requests the
// commit fetches), or taken back to the request and its download, which
// then install again; a folder that came into the board's place stays.
TEST_F(ProjectChangeFilesTest, InterruptedInstallsAreFinishedOrTakenBack)
{
    // The hidden name records the download's folder and, after the plus sign, the folder of the
    // board it becomes. From it alone a later process can tell which install was interrupted and
    // where to put the download back.
    const QString hidden = ".TARGET_KIT_C+TARGET_APP_KIT_C.installed";
    struct Case
    {
        const char *name;
        bool staged;        // .TARGET_APP_KIT_C.staging holds the whole board
        QString standing;   // bsp.mk of a folder in the board's place, if any
        bool request;       // the request file is still there
        bool finished;      // finished rather than taken back
        QStringList info;
    };
    const QString installed = boards("TARGET_APP_KIT_C");
    // What decides is whether the board ever stood, or can still be moved in. A staged board with
    // a free place is moved in and the install finished; a board in place with no staged copy was
    // already moved in, whatever was edited since. A staged copy beside a taken place means the
    // folder there is someone else's, so the install is taken back.
    const Case cases[] = {
        {"hidden, the board staged", true, "", true, true,
         {"INFO:An interrupted installation of the BSP " + installed + " was completed."}},
        {"the board in place and edited", false, "edited", true, true,
         {"INFO:An interrupted installation of the BSP " + installed + " was completed."}},
        {"the request gone already", false, "staged", false, true,
         {"INFO:An interrupted installation of the BSP " + installed + " was completed."}},
        {"a folder of the user's came into the place", true, "mine", true, false,
         {"INFO:An interrupted installation of the BSP " + installed + " was taken back.",
          "INFO:An unfinished copy of the BSP " + installed + " was removed."}},
        {"the board gone", false, "", true, false,
         {"INFO:An interrupted installation of the BSP " + installed + " was taken back."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, whichever way it ended: the board, its staged copy,
        // and the download under its plain and its hidden name.
        for (const QString &name : {installed, boards(".TARGET_APP_KIT_C.staging"),
                                    fixture.path("proj/libs/TARGET_KIT_C"), fixture.path("proj/libs/" + hidden)}) {
            QString ignored;
            ASSERT_EQ(removeDirectoryTree(QDir(name), ignored), TreeRemoved);
        }
        QFile::remove(fixture.path("proj/deps/TARGET_KIT_C.lvx"));
        fetchedLocalBoard();
        // An interrupted install is set up by making a normal download and hiding it under the
        // recorded name, the way the install would have done.
        ASSERT_TRUE(QDir().rename(fixture.path("proj/libs/TARGET_KIT_C"), fixture.path("proj/libs/" + hidden)));
        if (!c.request) {
            ASSERT_TRUE(QFile::remove(fixture.path("proj/deps/TARGET_KIT_C.lvx")));
        }
        if (c.staged)
            fixture.writeFile("bsps/.TARGET_APP_KIT_C.staging/bsp.mk", "staged");
        if (!c.standing.isEmpty())
            fixture.writeFile("bsps/TARGET_APP_KIT_C/bsp.mk", c.standing.toUtf8());
        // The next commit, in a new process: the project as scanned.
        const auto project = scannedProject();
        const auto manager = makeManager(*project);
        // Counts the board requests among the direct ones. The libraries liba and libc are direct
        // requests as well and must not be counted. The list is asked for anew at each call,
        // because the commit may change it.
        const auto boardRequests = [&manager] {
            const AssetRequestList direct = manager->directAssets();
            return std::count_if(direct.cbegin(), direct.cend(), [](const AssetRequestPtr &r) { return r->isBsp(); });
        };
        ASSERT_EQ(boardRequests(), c.request ? 1 : 0);
        errors.clear();
        EXPECT_TRUE(manager->applyBspFolderChanges()) << errorLines(errors).join('\n').toStdString();
        EXPECT_EQ(errorLines(errors), c.info);
        // A folder standing in the board's place keeps its content in both outcomes. With the
        // place empty, the result is the staged board if the install was finished, and no board if
        // it was taken back.
        EXPECT_EQ(fileText(installed + "/bsp.mk"),
                  c.standing.isEmpty() ? (c.finished ? "staged" : "<missing>") : c.standing);
        EXPECT_EQ(entryNames(boards()), (c.finished || !c.standing.isEmpty()
                                             ? QStringList{"TARGET_APP_KIT_C", "TARGET_KIT_A", "TARGET_KIT_B"}
                                             : QStringList{"TARGET_KIT_A", "TARGET_KIT_B"}));
        EXPECT_EQ(entryNames(fixture.path("proj/libs")),
                  c.finished ? QStringList{"liba"} : (QStringList{"TARGET_KIT_C", "liba"}));
        EXPECT_EQ(QFileInfo::exists(fixture.path("proj/deps/TARGET_KIT_C.lvx")), !c.finished);
        // Deleting the request file alone would not do: a request left in the manager's list would
        // make the same commit fetch the finished board once more.
        EXPECT_EQ(boardRequests(), c.finished ? 0 : 1) << "the requests the commit fetches";
        if (!c.finished) {
            EXPECT_EQ(fileText(fixture.path("proj/libs/TARGET_KIT_C/.git/HEAD")), "ref") << "the download as fetched";
        }
    }
}

// A new board goes only into a place where nothing stands when it is renamed
// in: a folder, empty or not, a file or a link that came there since the
// caller looked (another program, the user) is neither replaced, merged with
// nor set aside, and the staged board stays for the caller.
TEST(StagedBoardFolder, ANewBoardNeverTakesAPlaceThatCameToBeTaken)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &place)> make;
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bsps = dir.filePath("bsps");
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    const Case cases[] = {
        {"a folder with the user's files", [&](const QString &place) { write(place + "/mine.c", "mine"); }},
        {"an empty folder", [](const QString &place) { ASSERT_TRUE(QDir().mkpath(place)); }},
        {"a file", [&](const QString &place) { write(place, "mine"); }},
        {"a link out", [&](const QString &place) { ASSERT_TRUE(QFile::link(outside, place)); }},
        {"a broken link", [&](const QString &place) { ASSERT_TRUE(QFile::link(dir.filePath("gone"), place)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(bsps).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(bsps));
        // Opened again for each case, since the bsps folder is deleted and made anew above and an
        // earlier tree would refer to the folder that is gone.
        const OutsideTree bspsTree = OutsideTree::open(bsps);
        StagedBoardFolder board(bspsTree, "TARGET_KIT_A", removeDirectoryTree);
        write(board.staging().filePath("bsp.mk"), "new");
        const QString place = board.destination().absolutePath();
        // The place is filled after the staged board is complete and just before it is moved in.
        // This plays something arriving between the caller's look at the place and the move
        // itself.
        c.make(place);
        const QStringList before = entryNames(bsps);
        // For a file, an empty folder or a link to an empty folder this list is empty, and it
        // still has to be empty afterwards. A board moved into the folder or through the link
        // would show up as "bsp.mk=new".
        const QStringList standing = folderListing(place);

        QString why;
        EXPECT_FALSE(board.putInFreePlace(why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(entryNames(bsps), before);
        EXPECT_EQ(folderListing(place), standing);
        EXPECT_EQ(folderListing(board.staging().absolutePath()), QStringList{"bsp.mk=new"});
    }
    // The counterpart with nothing in the way: the move succeeds, and the staging folder is gone
    // since it has become the board.
    ASSERT_TRUE(QDir(bsps).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(bsps));
    const OutsideTree bspsTree = OutsideTree::open(bsps);
    StagedBoardFolder board(bspsTree, "TARGET_KIT_A", removeDirectoryTree);
    write(board.staging().filePath("bsp.mk"), "new");
    QString why;
    EXPECT_TRUE(board.putInFreePlace(why)) << why.toStdString();
    EXPECT_EQ(entryNames(bsps), QStringList{"TARGET_KIT_A"});
    EXPECT_EQ(folderListing(board.destination().absolutePath()), QStringList{"bsp.mk=new"});
}

// A leftover name that holds a link or a file is nothing an interrupted run
// made: the next commit never renames it into a board's place, deletes it or
// what it leads to, and says so. A folder set aside beside it is still put
// back.
TEST_F(ProjectChangeFilesTest, LeftoverNamesThatHoldNoFolderAreNeverTakenOrDeleted)
{
    enum class Kind { None, OldBoard, NewBoard, LinkOut, File };
    struct Case
    {
        const char *name;
        bool standing;     // TARGET_KIT_A holds the old board
        Kind staging;      // at .TARGET_KIT_A.staging
        Kind setAside;     // at .TARGET_KIT_A.replaced
        QString boardAfter; // bsp.mk of TARGET_KIT_A afterwards
        QString foreign;   // the leftover name that is not a folder
    };
    // A link or file at a leftover name blocks only what depends on it. With a link staged, the
    // old board set aside is still put back. With a file set aside, even a complete staged board
    // is not moved in, as the state no longer matches one that a board change leaves, and the
    // place stays empty.
    const Case cases[] = {
        {"a link set aside, no board", false, Kind::None, Kind::LinkOut, "<missing>", ".TARGET_KIT_A.replaced"},
        {"a link set aside beside the board", true, Kind::None, Kind::LinkOut, "old", ".TARGET_KIT_A.replaced"},
        {"a link staged, the old board aside", false, Kind::LinkOut, Kind::OldBoard, "old",
         ".TARGET_KIT_A.staging"},
        {"a link staged beside the board", true, Kind::LinkOut, Kind::None, "old", ".TARGET_KIT_A.staging"},
        {"a file staged beside the board", true, Kind::File, Kind::None, "old", ".TARGET_KIT_A.staging"},
        {"a file set aside, a new board staged", false, Kind::NewBoard, Kind::File, "<missing>",
         ".TARGET_KIT_A.replaced"},
    };
    fixture.writeFile("outside/mine/keep.txt", "mine");
    const QString outside = fixture.path("outside/mine");
    const QString board = boards("TARGET_KIT_A");
    const auto project = scannedProject();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two calls are needed to clear a name that may hold different things:
        // removeDirectoryTree() takes folders away, and QFile::remove() takes a file or the link
        // itself without touching what the link leads to.
        for (const QString &name : {QString("TARGET_KIT_A"), QString(".TARGET_KIT_A.staging"),
                                    QString(".TARGET_KIT_A.replaced")}) {
            QString ignored;
            ASSERT_EQ(removeDirectoryTree(QDir(boards(name)), ignored), TreeRemoved);
            QFile::remove(boards(name));
        }
        if (c.standing)
            fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk", "old");
        for (const auto &[name, kind] : {std::pair{QString(".TARGET_KIT_A.staging"), c.staging},
                                         std::pair{QString(".TARGET_KIT_A.replaced"), c.setAside}}) {
            if (kind == Kind::OldBoard || kind == Kind::NewBoard)
                fixture.writeFile("bsps/" + name + "/bsp.mk", kind == Kind::OldBoard ? "old" : "new");
            else if (kind == Kind::LinkOut)
                ASSERT_TRUE(QFile::link(outside, boards(name)));
            else if (kind == Kind::File)
                fixture.writeFile("bsps/" + name, "a file");
        }
        const auto manager = makeManager(*project);
        errors.clear();
        // The commit step must report failure in all of these cases, even where the board itself
        // ends up in place, because the user has to deal with the foreign entry by hand.
        EXPECT_FALSE(manager->applyBspFolderChanges());
        const QFileInfo foreign(boards(c.foreign));
        EXPECT_TRUE(errorLines(errors).contains("ERROR:Unable to finish an interrupted change of the BSP " + board
                                                + ": " + foreign.filePath()
                                                + " is no folder a BSP change left; rename or remove it."))
            << errorLines(errors).join('\n').toStdString();
        EXPECT_TRUE(foreign.isSymLink() || foreign.isFile()) << "left where it is";
        EXPECT_FALSE(QFileInfo(board).isSymLink()) << "a link in a board's place";
        EXPECT_EQ(fileText(board + "/bsp.mk"), c.boardAfter);
        // The folder behind the links is checked after each case. Neither the commit nor the
        // clean-up between cases may have reached into it.
        EXPECT_EQ(folderListing(outside), QStringList{"keep.txt=mine"});
    }
}

// Missing templates are no failure. Without a templates folder nothing is said; with templates for
// other boards but not for this one, a warning is given and the result is still true. A template
// that exists replaces the file of the same name in the destination.
TEST_F(ProjectChangeFilesTest, TemplateCopies)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    const QString destination = fixture.path("dest");
    EXPECT_TRUE(manager->copyBspTemplates("TARGET_X", destination));
    EXPECT_TRUE(errors.isEmpty());
    fixture.writeFile("templates/TARGET_Y/a.cfg", "y");
    EXPECT_TRUE(manager->copyBspTemplates("TARGET_X", destination));
    EXPECT_EQ(errorLines(errors),
              QStringList{"WARNING:'" + fixture.path() + "' contains template configuration files for some BSPs but "
                          "not for 'TARGET_X'. Therefore, manual configuration of the chosen BSP is likely required "
                          "for the application to function as intended."});
    errors.clear();
    fixture.writeFile("dest/a.cfg", "old");
    EXPECT_TRUE(manager->copyBspTemplates("TARGET_Y", destination));
    EXPECT_EQ(fileText(destination + "/a.cfg"), "y");
    EXPECT_TRUE(errors.isEmpty());
}

// Checks which make file is changed and how its line is rewritten. A project below the
// application's folder uses common.mk, even when it has a Makefile of its own; a project in the
// root uses Makefile and, without one, makefile. The cases with both spellings need a file system
// that tells upper from lower case.
TEST_F(ProjectChangeFilesTest, TargetLine)
{
    const auto offRoot = scannedProject();
    const auto root = fixture.addProject("", 2, true);
    root->setTarget("KIT_A");
    const QStringList paths{"common.mk", "Makefile", "makefile", "proj/Makefile"};
    using Files = QMap<QString, QString>;
    struct Case
    {
        const char *name;
        std::shared_ptr<ProjectInfo> project;
        QString pending;
        Files before;
        Files after; // files not named keep their content
        QString error;
    };
    // The rewritten line is put in a fixed form: "  TARGET =KIT_A" with CRLF ends becomes
    // "TARGET=KIT_B" with LF, and a last line without a newline gets one. With no pending target,
    // or one equal to the current KIT_A, the file is not touched, so even "TARGET=x" stays.
    const Case cases[] = {
        {"off root: common.mk", offRoot, "KIT_B",
         {{"common.mk", "A=1\r\n  TARGET =KIT_A\r\n"}, {"proj/Makefile", "TARGET=KIT_A\n"}},
         {{"common.mk", "A=1\nTARGET=KIT_B\n"}}, ""},
        {"root: Makefile first", root, "KIT_B", {{"Makefile", "TARGET=x\n"}, {"makefile", "TARGET=y\n"}},
         {{"Makefile", "TARGET=KIT_B\n"}}, ""},
        {"root: makefile", root, "KIT_B", {{"makefile", "TARGET=y"}}, {{"makefile", "TARGET=KIT_B\n"}}, ""},
        {"no pending target", root, "", {{"Makefile", "TARGET=x"}}, {}, ""},
        {"pending target is the current one", root, "KIT_A", {{"Makefile", "TARGET=x"}}, {}, ""},
        {"no make file", root, "KIT_B", {}, {},
         "ERROR:Unable to open the makefile to update the target. Make sure that the makefile exists and has "
         "read/writeable permissions. Makefile: " + fixture.path("Makefile") + "."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &path : paths)
            QFile::remove(fixture.path(path));
        for (auto it = c.before.cbegin(); it != c.before.cend(); ++it)
            fixture.writeFile(it.key(), it.value().toUtf8());
        errors.clear();
        const auto manager = makeManager(*c.project);
        ASSERT_TRUE(manager->setActiveTarget(c.pending, false));
        EXPECT_EQ(manager->setTargetInMakefile(), c.error.isEmpty());
        EXPECT_EQ(errorLines(errors), c.error.isEmpty() ? QStringList() : QStringList{c.error});
        for (const QString &path : paths) {
            SCOPED_TRACE(path.toStdString());
            // Looks for the expected text in `after`, then in `before`, then takes "<missing>". A
            // file that a case does not name in `after` must therefore keep its content, and one
            // named in neither must not have been created.
            EXPECT_EQ(fileText(fixture.path(path)),
                      c.after.value(path, c.before.value(path, QStringLiteral("<missing>"))));
        }
    }
    // A write that fails part-way leaves the old file.
    for (const QString &path : paths)
        QFile::remove(fixture.path(path));
    // The file has 9 + 8192 = 8201 bytes, so writing it again breaks off at the cap of 64. The old
    // file survives because the new text must not be written over it in place.
    const QByteArray big = "TARGET=x\n" + QByteArray(8192, '#');
    fixture.writeFile("Makefile", big);
    const auto manager = makeManager(*root);
    ASSERT_TRUE(manager->setActiveTarget("KIT_B", false));
    bool written = true;
    {
        lvxtest::FileSizeLimit limit(64);
        written = manager->setTargetInMakefile();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(fileText(fixture.path("Makefile")), QString::fromUtf8(big));
    // Also finds a temporary file whose name contains "Makefile"; a failed write must not leave
    // one behind.
    EXPECT_EQ(entryNames(fixture.path()).filter("Makefile"), QStringList{"Makefile"});
}

// The makefile is the user's: one that is not a regular file, or is too
// large, is named and left as it is.
TEST_F(ProjectChangeFilesTest, RefusedMakefilesAreLeftAlone)
{
    const auto root = fixture.addProject("", 2, true);
    root->setTarget("KIT_A");
    const QString path = fixture.path("Makefile");
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        ASSERT_TRUE(refused.place(path, readcaps::makefileText, "TARGET=KIT_A\n"));
        const QFileInfo before(path);
        errors.clear();
        const auto manager = makeManager(*root);
        ASSERT_TRUE(manager->setActiveTarget("KIT_B", false));
        EXPECT_FALSE(manager->setTargetInMakefile());
        EXPECT_EQ(errorLines(errors), QStringList{"ERROR:" + refused.error(path, readcaps::makefileText)});
        // Compares the kind of entry and the size without reading the content, since some of the
        // refused entries are no regular files.
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
    }
    // At the cap a target of the same length is written; a longer one would
    // make a file the next read refuses, so the file stays as it is.
    const QByteArray targetLine = "TARGET=KIT_A\n";
    const QByteArray commentLine = QByteArray(63, '#') + '\n';
    // Builds a file of exactly the allowed size. The TARGET line takes 13 bytes, whole comment
    // lines of 64 bytes fill most of the rest, and the next statement adds one shorter comment
    // line for the remainder. With a cap that is a multiple of 64, that remainder is 51 bytes: 50
    // "#" and a newline.
    QByteArray atCap = commentLine.repeated((readcaps::makefileText - targetLine.size()) / commentLine.size());
    atCap += QByteArray(readcaps::makefileText - targetLine.size() - atCap.size() - 1, '#') + '\n' + targetLine;
    ASSERT_EQ(atCap.size(), readcaps::makefileText);
    const struct
    {
        const char *target;
        // KIT_B is as long as KIT_A, so the file stays at the cap and is written. KIT_BB is one
        // character longer and would make it cap + 1 bytes, the size that the expected refusal
        // names.
        bool written;
    } growths[] = {{"KIT_B", true}, {"KIT_BB", false}};
    for (const auto &growth : growths) {
        SCOPED_TRACE(growth.target);
        QFile::remove(path);
        fixture.writeFile("Makefile", atCap);
        errors.clear();
        const auto manager = makeManager(*root);
        ASSERT_TRUE(manager->setActiveTarget(growth.target, false));
        EXPECT_EQ(manager->setTargetInMakefile(), growth.written);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        if (growth.written) {
            EXPECT_TRUE(after.endsWith("TARGET=KIT_B\n"));
            EXPECT_EQ(after.size(), readcaps::makefileText);
        } else {
            EXPECT_EQ(after, atCap);
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errorLines(errors).last().contains(readCapRefusal(readcaps::makefileText + 1,
                                                                          readcaps::makefileText)))
                << errorLines(errors).join('\n').toStdString();
        }
    }
    QFile::remove(path);
    fixture.writeFile("Makefile", "TARGET=KIT_A\n");
    errors.clear();
    const auto manager = makeManager(*root);
    ASSERT_TRUE(manager->setActiveTarget("KIT_B", false));
    EXPECT_TRUE(manager->setTargetInMakefile());
    EXPECT_EQ(fileText(path), "TARGET=KIT_B\n");
}

// A make file need not be UTF-8: only the TARGET line changes, every other
// byte stays as it was.
TEST_F(ProjectChangeFilesTest, MakefileBytesOutsideTheTargetLineStay)
{
    // The text holds bytes that are not valid UTF-8: 0xE9 and 0xFF in the comment and a cut-off
    // 0xC3 at the end. Decoding and encoding the file as text would replace them, so the check
    // reads the raw bytes and does not use fileText().
    const auto root = fixture.addProject("", 2, true);
    root->setTarget("KIT_A");
    fixture.writeFile("Makefile", "# caf\xe9 \xff\nTARGET=KIT_A\nNAME=\xc3\n");
    const auto manager = makeManager(*root);
    ASSERT_TRUE(manager->setActiveTarget("KIT_B", false));
    EXPECT_TRUE(manager->setTargetInMakefile());
    QFile file(fixture.path("Makefile"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "# caf\xe9 \xff\nTARGET=KIT_B\nNAME=\xc3\n");
    EXPECT_EQ(errorLines(errors), QStringList());
}

// Shows how lvx.mk follows from the project: one SEARCH_ line for each library and for the active
// board, with paths relative to the project's folder, then the components and the register map
// file. Boards that are not active are left out, though they have a folder and a request file.
TEST_F(ProjectChangeFilesTest, LvxMkFromTheProject)
{
    fixture.writeFile("proj/libs/TARGET_KIT_B.lvx",
                      "https://h/TARGET_KIT_B.git#release-v1.0.0#$$LOCAL$$/TARGET_KIT_B\n");
    // The register map file is chosen by component: the project has "core", which matches the key
    // "COMPONENT_core". Together with the device DEV1 this gives
    // "DEVICE_DEV1_SVD=$(SEARCH_liba)/x.svd" at the end of the file.
    fixture.writeFile("proj/libs/liba/props.json",
                      R"({"core": {"id": "liba", "name": "liba", "version": "1.0"},
                          "opt": {"svd": {"COMPONENT_core": "x.svd"}}})");
    const auto project = scannedProject();
    project->setDevice("DEV1");
    project->setComponents({"core"});
    const auto manager = makeManager(*project);
    ASSERT_TRUE(manager->writeLvxMk(nullptr)) << errorLines(errors).join('\n').toStdString();
    const QString text = fileText(fixture.path("proj/libs/lvx.mk"));
    // The newline on both sides makes these checks match a whole line, so a longer path or a name
    // that merely begins the same way does not pass.
    EXPECT_TRUE(text.contains("\nSEARCH_liba=./libs/liba\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nSEARCH_libc=../../shared/libc/release-v1.0.0\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nSEARCH_TARGET_KIT_A=../bsps/TARGET_KIT_A\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("KIT_B")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("COMPONENTS += MW_LIBA\nCOMPONENTS += MW_LIBC\n"
                              "\n# Register map file\nDEVICE_DEV1_SVD=$(SEARCH_liba)/x.svd\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("generate make targets")) << text.toStdString();

    // Another write replaces the file whole; one that fails keeps it.
    bool written = true;
    // Changes what the file would hold, so that a failed write can be told from one that did
    // nothing: after the failure the old text with KIT_A must still be there, and the write
    // without the cap then brings in KIT_B.
    manager->setActiveTarget("KIT_B", false);
    {
        lvxtest::FileSizeLimit limit(64);
        written = manager->writeLvxMk(nullptr);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(fileText(fixture.path("proj/libs/lvx.mk")), text);
    EXPECT_EQ(errorLines(errors),
              QStringList{"ERROR:Cannot open file '" + fixture.path("proj/libs/lvx.mk") + "' for writing."});
    errors.clear();
    ASSERT_TRUE(manager->writeLvxMk(nullptr));
    EXPECT_TRUE(fileText(fixture.path("proj/libs/lvx.mk")).contains("\nSEARCH_TARGET_KIT_B=../bsps/TARGET_KIT_B\n"));
    EXPECT_TRUE(fileText(fixture.path("proj/libs/lvx.mk")).contains("\nSEARCH_LVX_MK+=$(SEARCH_TARGET_KIT_B)\n"));

    ASSERT_TRUE(manager->writeAppMk(nullptr));
    EXPECT_TRUE(fileText(fixture.path("proj/libs/app.mk")).startsWith("#\n# This file is generated by Lumivex"));
    EXPECT_EQ(fileText(fixture.path("proj/libs/app.mk")).count('\n'), 5);
}

// An indirect request is written to the libs folder. Removing a local asset deletes its request
// file and its folder, the folder only after a backup, so "liba.zip" takes the place of "liba".
TEST_F(ProjectChangeFilesTest, LvxFilesAndLocalAssetFolders)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    manager->writeLvxFile(AssetRequest::create("https://h/libz.git", filesRelease, "$$LOCAL$$/libz", false));
    EXPECT_EQ(fileText(fixture.path("proj/libs/libz.lvx")), "https://h/libz.git#release-v1.0.0#$$LOCAL$$/libz\n");

    const AssetRequestPtr liba = manager->currentRequest("liba");
    ASSERT_TRUE(liba);
    EXPECT_TRUE(manager->removeLvxFile(liba)) << errorLines(errors).join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(fixture.path("proj/deps/liba.lvx")));
    EXPECT_EQ(entryNames(fixture.path("proj/libs")), (QStringList{"liba.zip", "libz.lvx"}));
    EXPECT_EQ(errorLines(errors), QStringList{"INFO:A backup of a removed asset has been created at: "
                                              + fixture.path("proj/libs/liba.zip")});

    // Nothing to remove is no failure, for an asset that is not local.
    errors.clear();
    // This request has neither a file nor a local folder. Removing it succeeds without a message,
    // and being a shared asset it causes no backup.
    EXPECT_TRUE(manager->removeLvxFile(
        AssetRequest::create("https://h/libq.git", filesRelease, "$$ASSET_REPO$$/libq/release-v1.0.0", true)));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ProjectChangeFilesTest, ChecksumFilesAndTheLockHistory)
{
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    const QDir exported(fixture.path("proj/imports/libx"));
    fixture.writeFile("proj/imports/libx/a.h", "a");
    // The checksum goes into "libx.cksum" beside the folder and not inside it. A file within the
    // folder would change the very checksum it records, and the comparison below, which computes
    // it again, would fail.
    manager->writeChecksumFile(exported);
    const QString path = fixture.path("proj/imports/libx.cksum");
    EXPECT_EQ(fileText(path), directoryChecksum(exported) + "\n");
    QFile file(path);
    EXPECT_EQ(readFirstLine(file), directoryChecksum(exported));
    manager->removeChecksumFile(exported);
    EXPECT_FALSE(QFileInfo::exists(path));

    EXPECT_TRUE(manager->writeLatestLockFile()) << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(manager->latestLockMgr()->historyFilePath()));
}

// Removing one board, renaming the active one and installing a fetched local
// board leave the bsps folder, the backup, lvx.mk and the target as a commit
// expects them.
TEST_F(ProjectChangeFilesTest, BoardChangesEndToEnd)
{
    const auto project = scannedProject();
    fixture.writeFile("common.mk", "TARGET=KIT_A\n");
    fixture.writeFile("templates/TARGET_KIT_C/design.cfg", "template");
    const AssetRequestPtr fetched = fetchedLocalBoard();
    // The manager is made after the files are in place, and then all three kinds of board change
    // are queued before the first of them is carried out, so that they have to work together in
    // one commit.
    const auto manager = makeManager(*project);
    const QStringList kitB = folderListing(boards("TARGET_KIT_B"));
    manager->removeBsp(QDir(boards("TARGET_KIT_B")));
    ASSERT_TRUE(manager->renameBsp(manager->findBspInstanceByName("KIT_A"), "MAIN"));
    ProjectChangeMgrTestAccess::setLocalBspAssets(*manager, {fetchedLocalBoard()});

    // The steps run in the order of a commit. The folder changes come first, so that removed and
    // renamed boards have left their old names before the install, and the target line and lvx.mk
    // are written last, with the final names.
    EXPECT_TRUE(manager->applyBspFolderChanges()) << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(manager->installLocalBspAssets()) << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(manager->setTargetInMakefile());
    EXPECT_TRUE(manager->writeLvxMk(nullptr));

    EXPECT_EQ(entryNames(boards()), (QStringList{"TARGET_APP_KIT_C", "TARGET_KIT_B.zip", "TARGET_MAIN"}));
    const QString unpacked = fixture.path("unpacked");
    ASSERT_FALSE(JlCompress::extractDir(boards("TARGET_KIT_B.zip"), unpacked).isEmpty());
    EXPECT_EQ(folderListing(unpacked), kitB);
    EXPECT_EQ(entryNames(boards("TARGET_APP_KIT_C")), (QStringList{"bsp.mk", "deps", "design.cfg", "props.json"}));
    EXPECT_EQ(entryNames(fixture.path("proj/libs")), (QStringList{"liba", "lvx.mk"}));
    EXPECT_FALSE(QFileInfo::exists(fixture.path("proj/deps/TARGET_KIT_C.lvx")));
    EXPECT_EQ(manager->pendingTarget(), "MAIN");
    EXPECT_EQ(fileText(fixture.path("common.mk")), "TARGET=MAIN\n");
    EXPECT_TRUE(fileText(fixture.path("proj/libs/lvx.mk")).contains("\nSEARCH_TARGET_MAIN=../bsps/TARGET_MAIN\n"));
    // An exact list: apart from the note about the backup nothing may be reported. The template
    // for TARGET_KIT_C exists, so no warning about missing templates appears either.
    EXPECT_EQ(errorLines(errors),
              (QStringList{"INFO:A backup of a removed BSP has been created at " + boards("TARGET_KIT_B.zip")}));
}

// An indirect dependency that becomes direct loses its latest lock; the
// project's redundant request files go, and the report says so.
TEST_F(ProjectChangeFilesTest, PromotedLocksAndRedundantRequestFiles)
{
    // libe is known by a request file in libs alone and is therefore indirect. libz has one in
    // both deps and libs, which makes the one in libs redundant.
    fixture.writeFile("proj/libs/libe.lvx", "https://h/libe.git#release-v1.0.0#$$LOCAL$$/libe\n");
    fixture.writeFile("proj/deps/libz.lvx", "https://h/libz.git#release-v1.0.0#$$LOCAL$$/libz\n");
    fixture.writeFile("proj/libs/libz.lvx", "https://h/libz.git#release-v1.0.0#$$LOCAL$$/libz\n");
    fixture.writeFile("proj/deps/assetlocks.json",
                      R"([{"asset-name": "libe", "locked-commit": "release-v1.0.0"},
                          {"asset-name": "libc", "locked-commit": "release-v1.0.0"}])");
    const auto project = scannedProject();
    const auto manager = makeManager(*project);
    ASSERT_TRUE(manager->latestLockMgr());
    ASSERT_EQ(manager->latestLockMgr()->locks().keys(), (QStringList{"libc", "libe"}));
    // Requests libe again, now as a direct dependency. This makes it a promoted asset, whose lock
    // unlockPromotedAssets() has to drop.
    ASSERT_TRUE(manager->updateAsset(AssetRequest::create("https://h/libe.git", filesRelease, "$$LOCAL$$/libe", true),
                                     false));
    manager->unlockPromotedAssets();
    // libc keeps its lock although it is a direct dependency too: it was direct from the start,
    // and only a change from indirect to direct removes a lock.
    EXPECT_EQ(manager->latestLockMgr()->locks().keys(), QStringList{"libc"});
    EXPECT_TRUE(manager->writeLatestLockFile()) << errorLines(errors).join('\n').toStdString();
    EXPECT_FALSE(fileText(manager->latestLockMgr()->historyFilePath()).contains("libe"));

    ASSERT_EQ(project->obsoleteRequestFiles().size(), 1);
    // The path is kept beforehand, because the file is gone after the removal and both the list of
    // removed files and the report are compared with it.
    const QString redundant = project->obsoleteRequestFiles().first().absoluteFilePath();
    manager->removeRedundantLvxFiles();
    EXPECT_FALSE(QFileInfo::exists(redundant));
    EXPECT_EQ(manager->removedLvxFiles(), QList<QFileInfo>{QFileInfo(redundant)});
    EXPECT_TRUE(manager->changeReport().contains("unused lvx file " + redundant + " removed"));
}

} // namespace

// A cloned project may hold links to the user's files where a commit writes:
// each writer refuses the link by name and leaves the file it names byte for
// byte, and writes as ever once a plain file (or none) stands there.
TEST_F(ProjectChangeFilesTest, WritersNeverWriteThroughALink)
{
    struct Case
    {
        const char *name;
        QString relative;       // in the application folder
        QByteArray userContent; // of the file the link names
        std::function<bool(ProjectChangeMgr &)> write;
    };
    const QDir exported(fixture.path("proj/imports/libx"));
    // Two of the writers return nothing, so for them success is read from the message list. This
    // works because the loop clears the list right before each write.
    const auto reported = [this] { return errors.isEmpty(); };
    const Case cases[] = {
        {"the TARGET line of common.mk", "common.mk", "TARGET=KIT_A\n",
         [](ProjectChangeMgr &manager) {
             // The target has to be changed first. With no pending target setTargetInMakefile()
             // would have nothing to write and would succeed without meeting the link.
             return manager.setActiveTarget("KIT_B", false) && manager.setTargetInMakefile();
         }},
        {"lvx.mk", "proj/libs/lvx.mk", "keep\n", [](ProjectChangeMgr &manager) { return manager.writeLvxMk(nullptr); }},
        {"app.mk", "proj/libs/app.mk", "keep\n", [](ProjectChangeMgr &manager) { return manager.writeAppMk(nullptr); }},
        {"a checksum file", "proj/imports/libx.cksum", "keep\n",
         [&](ProjectChangeMgr &manager) {
             manager.writeChecksumFile(exported);
             return reported();
         }},
        {"the lock history", "proj/deps/assetlocks.json", R"([{"asset-name": "liba", "locked-commit": "release-v1.0.0"}])",
         [](ProjectChangeMgr &manager) { return manager.writeLatestLockFile(); }},
        {"a request file", "proj/libs/libz.lvx", "keep\n",
         [&](ProjectChangeMgr &manager) {
             manager.writeLvxFile(AssetRequest::create("https://h/libz.git", filesRelease, "$$LOCAL$$/libz", false));
             return reported();
         }},
    };
    const auto project = scannedProject();
    fixture.writeFile("proj/imports/libx/a.h", "a");
    const QString userFile = fixture.home().path() + "/private/user.txt";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(userFile).absolutePath()));
        QFile user(userFile);
        ASSERT_TRUE(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
        user.write(c.userContent);
        user.close();
        const QString link = fixture.makeLink(c.relative, userFile);
        ASSERT_TRUE(QFileInfo(link).isSymLink());

        errors.clear();
        const auto manager = makeManager(*project);
        // Cleared again after the manager is made, since reading the project may already report
        // the link. The check below wants exactly one refusal, that of the writer.
        errors.clear();
        EXPECT_FALSE(c.write(*manager));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(fileText(userFile).toUtf8(), c.userContent);
        const QStringList lines = errorLines(errors);
        EXPECT_EQ(lines.filter(QFileInfo(link).fileName()).filter("is a link").size(), 1) << lines.join('\n').toStdString();

        // The same writer with a plain file in the link's place.
        ASSERT_TRUE(QFile::remove(link));
        // Puts a plain file with the same content where the link was. The write must now succeed,
        // which shows that the refusal was due to the link and not to the content or the place.
        fixture.writeFile(c.relative, c.userContent);
        errors.clear();
        const auto again = makeManager(*project);
        EXPECT_TRUE(c.write(*again)) << errorLines(errors).join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(link).isFile());
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        // The user's file is compared once more after the successful write, which has to end up in
        // the project's own file.
        EXPECT_EQ(fileText(userFile).toUtf8(), c.userContent);
        ASSERT_TRUE(QFile::remove(link));
    }
}

// A cloned project may make a whole folder a link (deps -> ../.., or to any
// folder of the user's): nothing a commit writes there lands where it leads,
// the user's files there keep every byte, and the refusal says why.
TEST_F(ProjectChangeFilesTest, WritersNeverWriteOutThroughALinkedFolder)
{
    struct Case
    {
        const char *name;
        QString folder;   // of the project, made a link
        QString fileName; // the file written there
        std::function<bool(ProjectChangeMgr &)> write;
        QByteArray userContent = "the user's own\n";
    };
    // Here an error count of zero is enough, so warnings and informational lines do not turn a
    // write into a failure.
    const auto reported = [this] { return errors.errorCount() == 0; };
    // Returns a writer for either kind of request. `direct` is captured by value because it is a
    // parameter that is gone when the writer runs; the captures by reference belong to the test
    // and live long enough.
    const auto requestWriter = [&](bool direct) {
        return [&, direct](ProjectChangeMgr &manager) {
            manager.writeLvxFile(AssetRequest::create("https://h/libz.git", filesRelease, "$$LOCAL$$/libz", direct));
            return reported();
        };
    };
    const Case cases[] = {
        {"the lock history", "deps", "assetlocks.json",
         [](ProjectChangeMgr &manager) { return manager.writeLatestLockFile(); },
         R"([{"asset-name": "libq", "locked-commit": "release-v1.0.0"}])"},
        {"a direct request file", "deps", "libz.lvx", requestWriter(true)},
        {"an indirect request file", "libs", "libz.lvx", requestWriter(false)},
        {"lvx.mk", "libs", "lvx.mk", [](ProjectChangeMgr &manager) { return manager.writeLvxMk(nullptr); }},
        {"app.mk", "libs", "app.mk", [](ProjectChangeMgr &manager) { return manager.writeAppMk(nullptr); }},
        {"a checksum file", "imports", "libx.cksum",
         [&](ProjectChangeMgr &manager) {
             manager.writeChecksumFile(QDir(fixture.path("proj/imports/libx")));
             return reported();
         }},
    };
    struct Link
    {
        const char *name;
        QString target;  // the link's text
        QString reaches; // the folder it leads to
    };
    const QString home = fixture.home().path();
    // A link's text is read from the folder that holds the link. For proj/deps, "../.." goes from
    // proj to the application and from there to the folder above it, which is the fixture's home.
    // The second link reaches a folder outside by its absolute path.
    const Link links[] = {
        {"up out of the project", "../..", home},
        {"to a folder of the user's", home + "/somewhere", home + "/somewhere"},
    };
    const auto project = scannedProject();
    fixture.writeFile("proj/imports/libx/a.h", "a");
    for (const Case &c : cases) {
        for (const Link &link : links) {
            SCOPED_TRACE(std::string(c.name) + ", " + link.name);
            ASSERT_TRUE(QDir().mkpath(link.reaches + "/libx"));
            QFile user(link.reaches + "/" + c.fileName);
            ASSERT_TRUE(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
            user.write(c.userContent);
            user.close();
            const QString folder = fixture.path("proj/" + c.folder);
            ASSERT_TRUE(QDir().mkpath(folder));
            // The real folder is moved aside rather than deleted, so that the project can be
            // restored after each link and the next case finds it as scanned.
            ASSERT_TRUE(QDir().rename(folder, folder + ".real"));
            ASSERT_TRUE(QFile::link(link.target, folder));
            // In the first case the folder reached contains the whole application, so an unchanged
            // listing also proves that nothing was written anywhere in the project itself.
            const QStringList outsideBefore = folderListing(link.reaches);

            errors.clear();
            const auto manager = makeManager(*project);
            errors.clear();
            EXPECT_FALSE(c.write(*manager));
            EXPECT_EQ(folderListing(link.reaches), outsideBefore);
            const QStringList lines = errorLines(errors);
            EXPECT_EQ(lines.filter("leads out of " + fixture.path("proj")).size(), 1)
                << lines.join('\n').toStdString();

            ASSERT_TRUE(QFile::remove(folder));
            ASSERT_TRUE(QDir().rename(folder + ".real", folder));
            // The removal has to succeed, which shows once more that the user's file is still
            // there, and it leaves the folder ready for the next case.
            ASSERT_TRUE(QFile::remove(link.reaches + "/" + c.fileName));
        }
    }
}

// A project folder that is itself a link is the user's own choice: every
// writer of a commit writes into it as into any other project.
TEST_F(ProjectChangeFilesTest, AProjectReachedThroughALinkIsWrittenAsEver)
{
    const QString real = fixture.home().path() + "/elsewhere/proj";
    ASSERT_TRUE(QDir().mkpath(real));
    // The link is made before the scan, so the project's files are written through it into the
    // real folder from the start.
    ASSERT_TRUE(QFileInfo(fixture.makeLink("proj", real)).isSymLink());
    const auto project = scannedProject();
    fixture.writeFile("proj/imports/libx/a.h", "a");
    const auto manager = makeManager(*project);
    errors.clear();
    EXPECT_TRUE(manager->writeLatestLockFile());
    manager->writeLvxFile(AssetRequest::create("https://h/libz.git", filesRelease, "$$LOCAL$$/libz", true));
    manager->writeLvxFile(AssetRequest::create("https://h/liby.git", filesRelease, "$$LOCAL$$/liby", false));
    EXPECT_TRUE(manager->writeLvxMk(nullptr));
    EXPECT_TRUE(manager->writeAppMk(nullptr));
    manager->writeChecksumFile(QDir(fixture.path("proj/imports/libx")));
    EXPECT_EQ(errors.errorCount(), 0) << errorLines(errors).join('\n').toStdString();
    // The files are looked for under the real path. Finding them there shows that the writers went
    // through the link and did not replace it with a folder of their own.
    for (const char *written : {"deps/assetlocks.json", "deps/libz.lvx", "libs/liby.lvx", "libs/lvx.mk", "libs/app.mk",
                                "imports/libx.cksum"})
        EXPECT_TRUE(QFileInfo(real + "/" + written).isFile()) << written;
}

// What a commit deletes or copies in the project's own folders never reaches
// through one that is a link leading out: the user's files there stay byte
// for byte, the refusal names the tree, and without the link all works.
class LinkedFolderTest : public ProjectChangeFilesTest
{
protected:
    struct Link
    {
        const char *name;
        QString target;  // the link's text, relative to the linked folder's parent
        QString reaches; // the folder it leads to
    };

    struct Step
    {
        const char *name;
        QString folder;      // made a link, relative to the application
        QString userFile;    // relative to where the link leads
        // Empty for steps that add files instead of deleting one. The run without a link then
        // neither puts a file there beforehand nor expects one to be gone.
        QString projectFile; // put in the folder before the run without the link
        std::function<bool(ProjectChangeMgr &)> run;
    };

    // Runs each step with its folder a link leading out, then as a plain folder.
    void runWithLinks(ProjectInfo &project, const QList<Step> &steps, const QString &tree)
    {
        const QString home = fixture.home().path();
        for (const Step &step : steps) {
            const QString folder = fixture.path(step.folder);
            // Counts the levels from the linked folder to above the application: "bsps" gives 1
            // and the link "..", "proj/deps" gives 2 and "../..". As a link is read from its
            // parent folder, both end in the folder that holds the application. The loop leaves a
            // trailing slash, which is cut off below.
            const int depth = int(step.folder.count('/')) + 1;
            QString up;
            for (int i = 0; i < depth; ++i)
                up += "../";
            const Link links[] = {
                {"up out of the application", up.chopped(1), QDir::cleanPath(fixture.path() + "/..")},
                {"to a folder of the user's", home + "/somewhere", home + "/somewhere"},
            };
            for (const Link &link : links) {
                SCOPED_TRACE(std::string(step.name) + ", " + link.name);
                lvxtest::writeTextFile(link.reaches + "/" + step.userFile, "the user's own\n");
                ASSERT_TRUE(QDir().mkpath(folder));
                ASSERT_TRUE(QDir().rename(folder, folder + ".real"));
                ASSERT_TRUE(QFile::link(link.target, folder));
                // Makes sure that the link leads where the case says. With a wrong number of steps
                // up, the listing of the other folder would stay unchanged for no good reason and
                // the test would prove nothing.
                ASSERT_EQ(QFileInfo(folder).canonicalFilePath(), QFileInfo(link.reaches).canonicalFilePath());
                const QStringList outsideBefore = folderListing(link.reaches);

                errors.clear();
                const auto manager = makeManager(project);
                errors.clear();
                EXPECT_FALSE(step.run(*manager));
                EXPECT_EQ(folderListing(link.reaches), outsideBefore);
                const QStringList lines = errorLines(errors);
                EXPECT_EQ(lines.filter("leads out of " + tree + " through a link").size(), 1)
                    << lines.join('\n').toStdString();

                ASSERT_TRUE(QFile::remove(folder));
                ASSERT_TRUE(QDir().rename(folder + ".real", folder));
                // Gone already where a step went through the link.
                QFile::remove(link.reaches + "/" + step.userFile);
            }
            SCOPED_TRACE(std::string(step.name) + ", without a link");
            // The same step on the real folder, with a file to work on. It must succeed without an
            // error and, where a file was given, that file must be gone; so a remover that refuses
            // everything does not pass.
            if (!step.projectFile.isEmpty())
                fixture.writeFile(step.folder + "/" + step.projectFile, "the project's\n");
            errors.clear();
            const auto manager = makeManager(project);
            errors.clear();
            EXPECT_TRUE(step.run(*manager)) << errorLines(errors).join('\n').toStdString();
            EXPECT_EQ(errors.errorCount(), 0) << errorLines(errors).join('\n').toStdString();
            if (!step.projectFile.isEmpty()) {
                EXPECT_FALSE(QFileInfo::exists(fixture.path(step.folder + "/" + step.projectFile)));
            }
        }
    }
};

TEST_F(LinkedFolderTest, RemoversNeverDeleteThroughIt)
{
    // libs/libz.lvx is redundant beside deps/libz.lvx.
    fixture.writeFile("proj/deps/libz.lvx", "https://h/libz.git#release-v1.0.0#$$LOCAL$$/libz\n");
    fixture.writeFile("proj/libs/libz.lvx", "https://h/libz.git#release-v1.0.0#$$LOCAL$$/libz\n");
    const auto project = scannedProject();
    ASSERT_EQ(project->obsoleteRequestFiles().size(), 1);
    // Returns a step that removes one request. All captures are by value, since the step is stored
    // in the list and runs after this call has returned.
    const auto removeRequest = [this](const QString &repo, bool direct) {
        return [this, repo, direct](ProjectChangeMgr &manager) {
            const bool removed = manager.removeLvxFile(
                AssetRequest::create("https://h/" + repo + ".git", filesRelease, "$$LOCAL$$/" + repo, direct));
            return removed && errors.errorCount() == 0;
        };
    };
    // The project is scanned once, before the steps, so its list of redundant files still names
    // libs/libz.lvx when the last steps run. An earlier step has deleted that file by then, and
    // `projectFile` puts one back for the run without a link.
    const QList<Step> steps = {
        {"a direct request file", "proj/deps", "libz.lvx", "libz.lvx", removeRequest("libz", true)},
        {"an indirect request file", "proj/libs", "libz.lvx", "libz.lvx", removeRequest("libz", false)},
        // Its request file is gone already: only the folder is removed.
        {"a local asset's folder", "proj/libs", "liby/a.c", "liby/a.c", removeRequest("liby", true)},
        {"a redundant request file", "proj/libs", "libz.lvx", "libz.lvx",
         [](ProjectChangeMgr &manager) { return manager.removeRedundantLvxFiles(); }},
        {"a checksum file", "proj/imports", "libx.cksum", "libx.cksum",
         [this](ProjectChangeMgr &manager) {
             return manager.removeChecksumFile(QDir(fixture.path("proj/imports/libx")));
         }},
    };
    // The tree named in the refusals is the project's folder here, as these removers work inside
    // the project. The board test below passes the application's folder instead, because the bsps
    // folder belongs to the application.
    runWithLinks(*project, steps, fixture.path("proj"));
}

TEST_F(LinkedFolderTest, BoardCopiesNeverGoThroughIt)
{
    const auto project = scannedProject();
    // Lies outside the application and outside the folder the link leads to. The source of the
    // import thus stays readable in each case, and only the destination goes through the link.
    lvxtest::writeTextFile(fixture.home().path() + "/outside/TARGET_xyz/bsp.mk", "X=1\n");
    fixture.writeFile("templates/TARGET_KIT_A/design.cfg", "template");
    fixture.writeFile("templates/TARGET_KIT_C/design.cfg", "template");
    const AssetRequestPtr fetched = fetchedLocalBoard();
    // These steps write into the bsps folder, so each `userFile` has the name that a copy going
    // through the link would overwrite. The unchanged listing of the folder behind the link then
    // covers both an overwritten file and a newly added one.
    const QList<Step> steps = {
        {"an imported board", "bsps", "TARGET_xyz/bsp.mk", "",
         [this](ProjectChangeMgr &manager) {
             manager.addBspCopy(QDir(fixture.home().path() + "/outside/TARGET_xyz"), "");
             return manager.copyImportedBsps();
         }},
        {"a fetched local board", "bsps", "TARGET_APP_KIT_C/bsp.mk", "",
         [&fetched](ProjectChangeMgr &manager) {
             ProjectChangeMgrTestAccess::setLocalBspAssets(manager, {fetched});
             return manager.installLocalBspAssets();
         }},
        {"template files", "bsps", "TARGET_KIT_A/design.cfg", "",
         [this](ProjectChangeMgr &manager) {
             return manager.copyBspTemplates("TARGET_KIT_A", boards("TARGET_KIT_A"));
         }},
    };
    runWithLinks(*project, steps, fixture.path());
}
