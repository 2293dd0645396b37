// Board support instances: reading a board folder, finding the board of a
// path, finishing a downloaded copy, and removing folder trees.
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/capabilities.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/hostileentries.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/plainenvironment.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

// No "opt" block at all, so a board read from this text is expected to provide no capabilities.
const QByteArray plainProps = R"({"name": "board"})";
// Capabilities sit under opt.props. They come back as "bsp_gen2,led" once sorted, which the
// expected strings below rely on.
const QByteArray boardProps = R"({"opt": {"props": {"capabilities": ["bsp_gen2", "led"]}}})";

// A board "TARGET_BOARD" whose release depends on a library by its latest tag.
std::shared_ptr<ManifestDbMaker> makeBoardDb()
{
    // The board has one release and the library two fixed 2.x releases plus a floating tag. Which
    // fixed release the tag ends up as tells the tests what the locking took into account: 2.5.0
    // when nothing restricts it, 2.0.0 when a lock history or an SDK holds that one.
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    const auto board = lvxtest::makeBspGroup(lvxtest::GroupSpec().withId("board-id").withUri("https://h/TARGET_BOARD"));
    lvxtest::addBspItem(board, lvxtest::commitSpec("release-v1.0.0"));
    db->addGroup(board, 2);
    const auto lib = lvxtest::makeLibGroup(
        lvxtest::GroupSpec().withId("lib-id").withUri("https://h/lib").withDefaultLocation(1));
    for (const char *commit : {"release-v2.0.0", "release-v2.5.0", "latest-v2.X"})
        lvxtest::addLibItem(lib, lvxtest::commitSpec(commit));
    db->addGroup(lib, 2);
    // The dependency names the floating tag, not a fixed release, so finishing a copy has to lock
    // it before deps/lib.lvxx can be written.
    db->addDependency({"board-id", "release-v1.0.0"}, {"lib-id", "latest-v2.X"});
    return db;
}

AssetRequestPtr boardRequest()
{
    // URI and commit are those of the group and item in makeBoardDb(), which is how the board's
    // dependency on the library can be found.
    return AssetRequest::create("https://h/TARGET_BOARD", "release-v1.0.0", "$$LOCAL$$/TARGET_BOARD", true);
}

// A downloaded copy: a ".git" folder with a read-only folder and a link to
// `outside`, the make file BOARD.mk and a props.json.
QString writeDownloadedBoard(const QString &root, const QString &outside, const QByteArray &props = boardProps)
{
    // The name after "TARGET_" matches BOARD.mk below. The rename step starts from that file, as
    // the error texts in StopsAtTheFirstFailedStep show.
    const QString board = root + "/TARGET_BOARD";
    writeTextFile(board + "/.git/objects/ab/cdef", "object");
    // The file has to exist before its folder goes to mode 0500, as nothing can be added to or
    // removed from a folder without write permission. An ordinary user can empty the folder again
    // only after the permission is given back.
    writeTextFile(board + "/.git/locked/file", "x");
    ::chmod(QFile::encodeName(board + "/.git/locked").constData(), 0500);
    // A removal that followed this link would delete the files in `outside`, so keep.txt there
    // serves as the witness.
    QFile::link(outside, board + "/.git/outside-link");
    writeTextFile(board + "/BOARD.mk", "# make file\n");
    writeTextFile(board + "/props.json", props);
    return board;
}

QByteArray boardFileText(const QString &path)
{
    // The marker text keeps a file that cannot be opened apart from an empty one, so a comparison
    // with the expected content fails with a readable value.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(BspInstance, ReadsKindNameCapabilitiesAndRequestFiles)
{
    struct Case
    {
        const char *name;
        QString folder;
        QStringList files; // relative to the folder, "props.json" gets `props`
        QByteArray props;
        QString expected; // name|kind|capabilities|request file names, or the error start
    };
    // The kind is 1 where props.json and bsp.mk are both present and 0 where just one of them is.
    // Among the request files, c.lvx drops out for its suffix and .hidden.lvxx for its leading
    // dot. Once deps_dir names "mydeps", the file in "deps" is no longer listed.
    const Case cases[] = {
        {"props.json alone", "TARGET_X", {"props.json"}, plainProps, "X|0||"},
        {"props.json and bsp.mk", "TARGET_X", {"props.json", "bsp.mk"}, boardProps, "X|1|bsp_gen2,led|"},
        {"bsp.mk alone", "TARGET_X", {"bsp.mk"}, {}, "X|0||"},
        {"sub folder takes the board's name", "TARGET_X/sub", {"props.json"}, plainProps, "X|0||"},
        {"plain folder", "plain", {"props.json"}, plainProps, "plain|0||"},
        {"request files sorted, hidden left out", "TARGET_X",
         {"props.json", "bsp.mk", "deps/b.lvxx", "deps/A.lvxx", "deps/.hidden.lvxx", "deps/c.lvx"}, plainProps,
         "X|1||A.lvxx,b.lvxx"},
        {"own deps folder", "TARGET_X", {"props.json", "mydeps/a.lvxx", "deps/b.lvxx"},
         R"({"opt": {"props": {"deps_dir": "mydeps"}}})", "X|0||a.lvxx"},
        {"unreadable props.json", "TARGET_X", {"props.json"}, "[]", "ERROR:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(c.folder);
        QDir().mkpath(folder);
        // The case's JSON goes into props.json alone; the content of the other files plays no part
        // in the expected values, so they all get "x".
        for (const QString &file : c.files)
            writeTextFile(folder + "/" + file, file == "props.json" ? c.props : QByteArray("x"));
        QueryAPIErrorList errors;
        const auto board = BspInstance::fromDirectory(errors, QDir(folder));
        // A board that cannot be read gives a null pointer and leaves its reason as the last
        // error, so the checks on a board's contents are skipped.
        if (c.expected.startsWith("ERROR:")) {
            EXPECT_FALSE(board);
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errorLines(errors).last().startsWith(c.expected));
            continue;
        }
        ASSERT_TRUE(board) << errorLines(errors).join('\n').toStdString();
        // The names are sorted here so that the comparison does not depend on the order in which
        // provided() hands them out.
        QStringList capabilities = board->providedCapabilities()->provided().values();
        capabilities.sort();
        QStringList requestNames;
        for (const QString &path : board->requestFiles()) {
            EXPECT_TRUE(QFileInfo(path).isAbsolute());
            requestNames.append(QFileInfo(path).fileName());
        }
        // The four parts are joined into one text so that a failure shows them all. A board X with
        // both files and boardProps gives "X|1|bsp_gen2,led|", with nothing after the last bar
        // because it has no request files.
        EXPECT_EQ(QStringLiteral("%1|%2|%3|%4")
                      .arg(board->name())
                      .arg(board->kind())
                      .arg(capabilities.join(','), requestNames.join(',')),
                  c.expected);
        EXPECT_EQ(board->directory().absolutePath(), QDir(folder).absolutePath());
        // What props.json lists is reported through providedCapabilities(); capabilities() stays
        // empty even for the boards whose JSON names some.
        EXPECT_TRUE(board->capabilities().isEmpty());
    }
}

TEST(BspInstance, CopiesWithANewName)
{
    QTemporaryDir dir;
    writeTextFile(dir.filePath("TARGET_X/props.json"), boardProps);
    writeTextFile(dir.filePath("TARGET_X/bsp.mk"), "");
    writeTextFile(dir.filePath("TARGET_X/deps/a.lvxx"), "x");
    QueryAPIErrorList errors;
    const auto board = BspInstance::fromDirectory(errors, QDir(dir.filePath("TARGET_X")));
    ASSERT_TRUE(board);
    // The source must really hold a request file, or the empty list expected of the copy would
    // prove nothing.
    ASSERT_EQ(board->requestFiles().size(), 1);
    const auto copy = board->cloneWithName("Y");
    // The copy takes over kind, capabilities, JSON and folder, but not the request files, and the
    // name is the one passed in.
    EXPECT_EQ(copy->name(), "Y");
    EXPECT_EQ(copy->kind(), BspComplete);
    EXPECT_TRUE(copy->requestFiles().isEmpty());
    EXPECT_EQ(copy->providedCapabilities(), board->providedCapabilities());
    EXPECT_EQ(copy->bspJson(), board->bspJson());
    EXPECT_EQ(copy->directory(), board->directory());
    // Naming the copy must leave the board it was made from as it was.
    EXPECT_EQ(board->name(), "X");

    // From a plain asset only the asset part is taken.
    BspInstance target(errors);
    AssetInstance plain;
    target.assignFrom(*board);
    target.assignFrom(plain);
    // The name came with the first assignment and survives the second, while the directory is
    // replaced by that of the plain asset.
    EXPECT_EQ(target.name(), "X");
    EXPECT_EQ(target.directory(), plain.directory());
}

TEST(BspInstance, NamesAndFindsTheBoardFolderOfAPath)
{
    QTemporaryDir dir;
    // The expected results are compared as text, so the root they are built from has to be in the
    // same absolute form as the paths returned.
    const QString root = QDir(dir.path()).absolutePath();
    // Each folder stands for one situation: X has a make file named after the board, Y has bsp.mk
    // one level down, Z has none, W has a folder where the file should be, and "plain" has bsp.mk
    // without a "TARGET_" folder above it.
    writeTextFile(root + "/app/TARGET_X/X.mk", "");
    writeTextFile(root + "/app/TARGET_X/config/design.norda", "");
    writeTextFile(root + "/app/TARGET_Y/bsp/bsp.mk", "");
    writeTextFile(root + "/app/TARGET_Y/bsp/deep/file", "");
    writeTextFile(root + "/app/TARGET_Z/config/file", "");
    QDir().mkpath(root + "/app/TARGET_W/W.mk");
    writeTextFile(root + "/app/plain/bsp.mk", "");

    struct Case
    {
        const char *name;
        QString path;
        QString expected;
    };
    // The search goes upwards from the path. From TARGET_Y/bsp/deep/file it passes "deep" and
    // stops at "bsp", which holds bsp.mk. From TARGET_X/config/design.norda it reaches TARGET_X,
    // which holds X.mk. Without a make file that is a regular file, or without a "TARGET_" folder
    // on the way, the answer is empty.
    const Case folderCases[] = {
        {"file below a board with N.mk", root + "/app/TARGET_X/config/design.norda", root + "/app/TARGET_X"},
        {"board folder itself", root + "/app/TARGET_X", root + "/app/TARGET_X"},
        {"nearest bsp.mk below the board", root + "/app/TARGET_Y/bsp/deep/file", root + "/app/TARGET_Y/bsp"},
        {"board without a make file", root + "/app/TARGET_Z/config/file", ""},
        {"a folder named like the make file", root + "/app/TARGET_W", ""},
        {"no board ancestor", root + "/app/plain", ""},
        {"empty", "", ""},
        {"root", "/", ""},
    };
    for (const Case &c : folderCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bspDirectoryFromPath(c.path), c.expected);
    }

    // These folders are not created here, so the name has to follow from the path text. The prefix
    // is looked for in the folder itself and its direct parent: /a/TARGET_X/sub gives "X", but
    // /a/TARGET_X/sub/deeper is one level too far and gives its own name.
    const Case nameCases[] = {
        {"board folder", "/a/TARGET_X", "X"},
        {"folder below a board", "/a/TARGET_X/sub", "X"},
        {"two levels below", "/a/TARGET_X/sub/deeper", "deeper"},
        {"prefix is case-sensitive", "/a/target_X", "target_X"},
    };
    for (const Case &c : nameCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bspNameOfDirectory(QDir(c.path)), c.expected);
    }
}

// Gives each clone test a fresh temporary folder, a manifest database known to one environment,
// and a second environment without one. The database pointer is kept here as well, so that a test
// can apply an SDK filter to the database the environment already uses.
class BspCloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The pointer is dereferenced further down in this function, so a null one has to end the
        // set-up here.
        ASSERT_NE(environment.get(), nullptr);
        outside = dir.filePath("outside");
        writeTextFile(outside + "/keep.txt", "keep");
        db = makeBoardDb();
        // The database is set through the concrete environment type, hence the cast. As a cast to
        // a reference it throws on a wrong type instead of giving null.
        dynamic_cast<LumivexEnv &>(*environment.get()).setManifestDb(db);
    }

    // Each call writes to the same download/TARGET_BOARD folder, so a second call in a test adds
    // to what an earlier clone left there.
    std::shared_ptr<BspInstance> downloadedBoard(const QByteArray &props = boardProps)
    {
        const QString folder = writeDownloadedBoard(dir.filePath("download"), outside, props);
        return BspInstance::fromDirectory(errors, QDir(folder));
    }

    QTemporaryDir dir;
    lvxtest::PlainEnvironment environment;
    // An environment without a manifest database.
    lvxtest::PlainEnvironment bareEnvironment;
    QString outside;
    std::shared_ptr<ManifestDbMaker> db;
    // cloneFromDownload() takes no error list. What it reports appears in this one, which was
    // handed to fromDirectory(), so the list has to live as long as the boards read with it.
    QueryAPIErrorList errors;
};

TEST_F(BspCloneTest, FinishesADownloadedCopy)
{
    const auto board = downloadedBoard();
    ASSERT_TRUE(board);
    const QString folder = board->directory().absolutePath();
    // No lock manager is passed, so no earlier choice binds the floating tag and the newest
    // matching release is taken.
    ASSERT_TRUE(board->cloneFromDownload(*boardRequest(), environment.get(), nullptr, true, "NEW"))
        << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
    // The folder has to go although it holds a read-only folder and a link; the next check shows
    // that the link's target was left alone.
    EXPECT_FALSE(QFileInfo::exists(folder + "/.git"));
    EXPECT_EQ(boardFileText(outside + "/keep.txt"), "keep");
    // The make file is moved, not copied: the old name is gone and the content stands under the
    // new one.
    EXPECT_FALSE(QFileInfo::exists(folder + "/BOARD.mk"));
    EXPECT_EQ(boardFileText(folder + "/NEW.mk"), "# make file\n");
    // The library's floating tag is locked to its newest 2.x release.
    EXPECT_EQ(boardFileText(folder + "/deps/lib.lvxx"), "https://h/lib#release-v2.5.0#$$ASSET_REPO$$/lib/release-v2.5.0\n");
    // Just the dependency gets a request file; the board itself does not.
    EXPECT_EQ(QDir(folder + "/deps").entryList(QDir::Files), QStringList{"lib.lvxx"});

    // With a lock manager of the caller's, whose history holds another 2.x release.
    writeTextFile(dir.filePath("locks/locking_commit.log"), "lib release-v2.0.0\n");
    // The history names release-v2.0.0 for the library, and that choice has to win over the newer
    // 2.5.0 which the first run wrote.
    const auto locks = LatestLockMgr::create(QDir(dir.path()), QDir(dir.filePath("locks")), db, errors);
    // The folder is the one from the first run, so its deps/lib.lvxx with 2.5.0 is still there and
    // must be replaced by the new text.
    const auto again = downloadedBoard();
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->cloneFromDownload(*boardRequest(), environment.get(), locks, true, QString()));
    EXPECT_EQ(boardFileText(folder + "/deps/lib.lvxx"), "https://h/lib#release-v2.0.0#$$ASSET_REPO$$/lib/release-v2.0.0\n");
    // An empty name keeps the folder's board name.
    EXPECT_EQ(boardFileText(folder + "/BOARD.mk"), "# make file\n");
}

TEST_F(BspCloneTest, ResolvesInTheFullViewAndLocksInTheSdkView)
{
    // The SDK holds the library's 2.0.0 but not the board.
    db->applySdkFilter(std::make_shared<SdkItem>(
        "kit", Version(u"1.0"), QString(), QList<ItemKeyPtr>{std::make_shared<const ItemKey>("lib", "release-v2.0.0")},
        0, SdkOrigin{}));
    // Makes sure that the filter really hides the board. The clone can then find the board's
    // dependencies only by looking past the filter.
    ASSERT_FALSE(db->groupByRepoName("TARGET_BOARD"));
    const auto board = downloadedBoard();
    ASSERT_TRUE(board);
    ASSERT_TRUE(board->cloneFromDownload(*boardRequest(), environment.get(), nullptr, true, "NEW"))
        << errorLines(errors).join('\n').toStdString();
    // Release 2.5.0 is newer but not in the kit, so the floating tag has to become 2.0.0, the one
    // library release the kit holds.
    EXPECT_EQ(boardFileText(board->directory().absoluteFilePath("deps/lib.lvxx")),
              "https://h/lib#release-v2.0.0#$$ASSET_REPO$$/lib/release-v2.0.0\n");
    // The board is still hidden after the call, so looking it up in the full view must not leave
    // the filter switched off.
    EXPECT_FALSE(db->groupByRepoName("TARGET_BOARD"));
}

TEST_F(BspCloneTest, NamesStartingWithAColonStayFileNames)
{
    // Qt reads a name starting with ":" as a resource path; these are plain files.
    const auto board = downloadedBoard(R"({"opt": {"props": {"deps_dir": ":deps"}}})");
    ASSERT_TRUE(board);
    const QString folder = board->directory().absolutePath();
    ASSERT_TRUE(board->cloneFromDownload(*boardRequest(), environment.get(), nullptr, true, ":NEW"))
        << errorLines(errors).join('\n').toStdString();
    // The checks put the folder in front, so these paths start with "/" and Qt reads them as
    // ordinary files. The clone has to do likewise for a name such as ":NEW.mk".
    EXPECT_TRUE(QFileInfo(folder + "/:NEW.mk").isFile());
    EXPECT_TRUE(QFileInfo(folder + "/:deps/lib.lvxx").isFile());
    // The answer is empty because the clone renamed BOARD.mk to :NEW.mk, so TARGET_BOARD no longer
    // holds a make file that carries its name.
    EXPECT_EQ(bspDirectoryFromPath(folder + "/:deps"), QString());
    writeTextFile(dir.filePath("app/TARGET_:X/:X.mk"), "");
    // The board's name is ":X" here and its make file ":X.mk". The "sub" folder does not exist,
    // and the board above it is found all the same.
    EXPECT_EQ(bspDirectoryFromPath(dir.filePath("app/TARGET_:X/sub")), QDir(dir.filePath("app/TARGET_:X")).absolutePath());
}

TEST_F(BspCloneTest, StopsAtTheFirstFailedStep)
{
    struct Case
    {
        const char *name;
        QByteArray props;
        // Runs after the board was read and before the clone, so the obstacle it places meets the
        // clone alone. An empty function means that there is nothing to place.
        std::function<void(const QString &folder)> prepare;
        bool withEnvironment;
        // Has no effect when withEnvironment is false, since a null environment is passed then.
        bool withDatabase;
        QString newName;
        QString expected; // first error line, %1 the folder
    };
    // The cases go from what the clone needs before it starts, through the make file's new name,
    // to the deps folder. "../NEW" would put the make file next to the board, at download/NEW.mk,
    // and "../outside-deps" would put the request files in download/outside-deps; both must be
    // refused.
    const Case cases[] = {
        {"no environment", boardProps, {}, false, true, "NEW",
         "ERROR:Cannot finish the downloaded BSP in %1: no tools environment is loaded."},
        {"no manifest database", boardProps, {}, true, false, "NEW",
         "ERROR:Cannot finish the downloaded BSP in %1: the manifest database could not be loaded: Retrieving the "
         "manifest database, but it was not requested in the call to loadEnvironmentData()"},
        {"malformed deps folder name", R"({"opt": {"props": {"deps_dir": ["a", "b"]}}})", {}, true, true, "NEW",
         "ERROR:File %1/props.json did not have a properly-formatted deps_dir section."},
        {"make file target taken", boardProps, [](const QString &folder) { QDir().mkpath(folder + "/NEW.mk"); },
         true, true, "NEW", "ERROR:cannot rename BSP makefile from '%1/BOARD.mk' to '%1/NEW.mk'"},
        {"new name leaving the board", boardProps, {}, true, true, "../NEW",
         "ERROR:cannot rename BSP makefile from '%1/BOARD.mk' to '%1/../NEW.mk'"},
        {"deps folder leaving the board", R"({"opt": {"props": {"deps_dir": "../outside-deps"}}})", {}, true,
         true, "NEW", "ERROR:The BSP did not contain a '../outside-deps' directory."},
        {"deps folder blocked by a file", boardProps, [](const QString &folder) { writeTextFile(folder + "/deps", "x"); },
         true, true, "NEW", "ERROR:The BSP did not contain a 'deps' directory."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The NEW.mk folder or the deps file of an earlier case would make a later one fail for
        // the wrong reason, so the download is cleared first.
        QDir(dir.filePath("download")).removeRecursively();
        errors.clear();
        const auto board = downloadedBoard(c.props);
        ASSERT_TRUE(board);
        // What reading the board reported is not this test's concern.
        errors.clear();
        const QString folder = board->directory().absolutePath();
        if (c.prepare)
            c.prepare(folder);
        // Picks one of three: no environment, the one with the manifest database, or the one
        // without it.
        ILumivexEnv *env = !c.withEnvironment ? nullptr : c.withDatabase ? environment.get() : bareEnvironment.get();
        EXPECT_FALSE(board->cloneFromDownload(*boardRequest(), env, nullptr, true, c.newName));
        // The first error is the one that names the failed step, so later lines are not compared.
        // The folder is filled in only where the text has a place for it, because arg() warns when
        // there is none.
        EXPECT_EQ(errors.isEmpty() ? QString() : errorLines(errors).first(),
                  c.expected.contains("%1") ? c.expected.arg(folder) : c.expected);
        // Whichever step fails, no request file may have been written, and the two checks that
        // follow look for files that landed outside the board.
        EXPECT_FALSE(QFileInfo::exists(folder + "/deps/lib.lvxx"));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("download/outside-deps")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("download/NEW.mk")));
    }
}

// The make file takes its new name only where nothing stands: a rename that
// fell back to a copy would write the board's make file through a link there
// (into the user's autostart folder, say) and report success.
TEST_F(BspCloneTest, TheMakeFileIsRenamedOntoNothingThatStands)
{
    using lvxtest::HostileEntry;
    for (const lvxtest::HostileCase &hostile : lvxtest::hostileCases) {
        SCOPED_TRACE(hostile.name);
        // The entry's number goes into the names of both the board's folder and the user's folder,
        // so nothing placed for one entry can disturb the next.
        const QString app = dir.filePath(QStringLiteral("app-%1").arg(int(hostile.entry)));
        const QString folder = writeDownloadedBoard(app + "/bsps", outside);
        // 247 letters plus ".mk" make 250 bytes, still within the 255 that Linux file systems
        // commonly allow for a name, so this rename is expected to work.
        const QString newName = hostile.entry == HostileEntry::LongName ? QString(247, 'n') : QString("NEW");
        const QString target = folder + "/" + newName + ".mk";
        const lvxtest::UserFolder user(dir.filePath(QStringLiteral("user-%1").arg(int(hostile.entry))));
        const bool linkedFolder = hostile.entry == HostileEntry::LinkedFolder;
        // For a linked folder the entry takes the place of "bsps" above the board; otherwise it
        // stands where the make file's new name would go.
        ASSERT_TRUE(lvxtest::placeHostileEntry(hostile.entry, linkedFolder ? app + "/bsps" : target, user));
        // Taken after the entry is placed and before the clone, so that a difference later on can
        // come from the clone alone.
        const QList<QByteArray> userBefore = user.snapshot();
        errors.clear();
        const auto board = BspInstance::fromDirectory(errors, QDir(folder));
        ASSERT_TRUE(board);
        BspCloneOptions options;
        // The ".git" folder is not this test's concern.
        options.removeTree = [](const QDir &, QString &) { return int(TreeRemoved); };

        // With these two entries the new name is still free and the rename must succeed. With the
        // others the name is taken, or a folder on the way is a link, and the clone must refuse.
        const bool renamed = hostile.entry == HostileEntry::NameNotUtf8 || hostile.entry == HostileEntry::LongName;
        EXPECT_EQ(board->cloneFromDownload(*boardRequest(), environment.get(), nullptr, true, newName, options),
                  renamed);
        EXPECT_EQ(user.snapshot(), userBefore);
        // Writing through a link whose target is missing would create that target, which a
        // comparison of existing files might not make plain.
        EXPECT_FALSE(QFileInfo::exists(user.notYetFile()));
        const QString lines = errorLines(errors).join('\n');
        if (renamed) {
            EXPECT_TRUE(errors.isEmpty()) << lines.toStdString();
            EXPECT_EQ(boardFileText(target), "# make file\n");
            EXPECT_FALSE(QFileInfo::exists(folder + "/BOARD.mk"));
            continue;
        }
        // A refused rename leaves the make file under its old name with its content whole.
        EXPECT_EQ(boardFileText(folder + "/BOARD.mk"), "# make file\n");
        EXPECT_TRUE(lines.startsWith("ERROR:cannot rename BSP makefile from '" + folder + "/BOARD.mk' to '" + target
                                     + "'"))
            << lines.toStdString();
        // The error has to name what stands in the way: the linked folder itself, or the target
        // followed by a colon and the reason.
        EXPECT_TRUE(lines.contains(linkedFolder ? app + "/bsps" : target + ": ")) << lines.toStdString();
        if (!linkedFolder) {
            // exists() follows links and is false for a dangling one, so the link itself is asked
            // about first.
            EXPECT_TRUE(QFileInfo(target).isSymLink() || QFileInfo(target).exists());
        }
    }
}

TEST_F(BspCloneTest, RetriesABusyGitFolderSevenTimes)
{
    struct Case
    {
        const char *name;
        // What the replaced removal returns on each attempt. Busy is worth another try, failed
        // ends the clone at once.
        int removal;
        int debugEntries;
    };
    const Case cases[] = {{"busy every time", TreeRemovalBusy, 7}, {"failed at once", TreeRemovalFailed, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const auto board = downloadedBoard();
        ASSERT_TRUE(board);
        int attempts = 0;
        BspCloneOptions options;
        // Without this the test would sit through the real pause between attempts.
        options.retryWait = std::chrono::milliseconds(0);
        options.removeTree = [&](const QDir &, QString &text) {
            // The counter goes up after it is used, so the first attempt reports "busy 0" and the
            // seventh "busy 6". The text thus shows which attempt an error line came from.
            text = QStringLiteral("busy %1").arg(attempts++);
            return c.removal;
        };
        EXPECT_FALSE(board->cloneFromDownload(*boardRequest(), environment.get(), nullptr, true, "NEW", options));
        QStringList expected;
        // Attempt number and error text run in step, from #0 with "busy 0" to #6 with "busy 6".
        // The last failed attempt gets its debug entry too, before the error follows.
        for (int attempt = 0; attempt < c.debugEntries; ++attempt)
            expected.append(QStringLiteral("DEBUG:Failed to remove the .git folder from the downloaded BSP, attempt "
                                           "#%1, error: 'busy %1', retrying ...")
                                .arg(attempt));
        const QString gitFolder = board->directory().absoluteFilePath(".git");
        // The error carries the text of the last attempt, hence attempts - 1: "busy 6" after seven
        // busy attempts, "busy 0" after a single failed one.
        expected.append(QStringLiteral(
                            "ERROR:An internal error occurred while attempting to clone the BSP. One of the steps "
                            "that we do when cloning a BSP is to download a temporary copy of the BSP from the "
                            "remote git server and then remove the .git folder in that temporary folder. We were "
                            "unable to remove the .git folder from the downloaded BSP. The BSP .git folder is "
                            "'%1'.Error: 'busy %2'")
                            .arg(gitFolder)
                            .arg(attempts - 1));
        EXPECT_EQ(errorLines(errors), expected);
        EXPECT_EQ(attempts, c.debugEntries == 0 ? 1 : 7);
        // The make file still has its old name, which shows that the .git folder is dealt with
        // before the rename.
        EXPECT_TRUE(QFileInfo::exists(board->directory().absoluteFilePath("BOARD.mk")));
    }
}

TEST(BspRequestFiles, WritingStopsAtTheFirstRequestThatFails)
{
    QTemporaryDir dir;
    const auto db = makeBoardDb();
    QueryAPIErrorList errors;
    const auto locks = LatestLockMgr::createInMemory(db, errors);
    // The middle request carries "../../b" and is the one whose file cannot be created; the
    // requests around it are sound.
    const AssetRequestList requests{
        std::make_shared<AssetRequest>(QUrl("https://h/a"), "t", "a", 0, "a", false),
        std::make_shared<AssetRequest>(QUrl("https://h/b"), "t", "b", 0, "../../b", false),
        std::make_shared<AssetRequest>(QUrl("https://h/c"), "t", "c", 0, "c", false)};
    EXPECT_FALSE(writeAssetRequestFiles(requests, QDir(dir.path()), QDir(dir.path()), *locks, *db, true, errors));
    // The file written before the failure stays, and the request after it is not reached.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.lvxx"});
    EXPECT_EQ(errorLines(errors), QStringList{"ERROR:cannot create lvx file '" + dir.filePath("b.lvxx") + "'"});
    // Without the middle request the same call succeeds, so the failure was due to that request
    // alone. That a.lvxx is already there does not matter.
    EXPECT_TRUE(writeAssetRequestFiles({requests.first(), requests.last()}, QDir(dir.path()), QDir(dir.path()), *locks, *db, true, errors));
}

TEST(BspRequestFiles, AFailureStopsWritingEvenWhenTheListHeldItsError)
{
    QTemporaryDir dir;
    const auto db = makeBoardDb();
    // The kit holds the library only: locking another asset fails.
    db->applySdkFilter(std::make_shared<SdkItem>(
        "kit", Version(u"1.0"), QString(), QList<ItemKeyPtr>{std::make_shared<const ItemKey>("lib", "release-v2.0.0")},
        0, SdkOrigin{}));
    struct Case
    {
        const char *name;
        // "x" is not in the kit, so it fails while being locked. "lib" is in the kit and can be
        // locked, but its "../../lib" makes creating the file fail.
        AssetRequestPtr failing;
        QString heldError; // %1: the folder
    };
    const Case cases[] = {
        {"lock", std::make_shared<AssetRequest>(QUrl("https://h/x"), "t", "x", 0, "x", false),
         "Indirect dependency with reponame \"x\" cannot be found in the manifest database after applying the SDK "
         "filter"},
        {"write", std::make_shared<AssetRequest>(QUrl("https://h/lib"), "t", "lib", 0, "../../lib", false),
         "cannot create lvx file '%1/lib.lvxx'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(c.name);
        const QString held = c.heldError.arg(folder);
        QueryAPIErrorList errors;
        // The list already holds the very error that the call is about to report. It is expected
        // to hold that error once at the end, so the list does not grow, and a check for new
        // entries would miss the failure.
        errors.append(QueryAPIError(LoggingLevels::ERROR, held));
        const auto locks = LatestLockMgr::createInMemory(db, errors);
        const auto later = std::make_shared<AssetRequest>(QUrl("https://h/c"), "t", "c", 0, "c", false);
        EXPECT_FALSE(writeAssetRequestFiles({c.failing, later}, QDir(folder), QDir(folder), *locks, *db, true, errors));
        EXPECT_FALSE(QFileInfo::exists(folder + "/c.lvxx"));
        EXPECT_EQ(errorLines(errors), QStringList{"ERROR:" + held});
    }
}

// A fetched board may make its deps folder a link (deps -> ../.., or to a
// folder of the user's, or one of its own): neither its request files nor the
// lock history are written where it leads, and the files there keep every
// byte. A board folder that is itself a link is written as ever.
TEST(BspRequestFiles, ALinkedDepsFolderIsNeverWrittenThrough)
{
    const auto db = makeBoardDb();
    const AssetRequestList requests{std::make_shared<AssetRequest>(QUrl("https://h/a"), "t", "a", 0, "a", false)};
    // Differs from the line that the request for "a" produces, so an overwritten file shows up in
    // the comparison.
    const QByteArray userRequest = "https://h/mine#t#$$LOCAL$$/mine\n";
    const QByteArray userLocks = R"([{"asset-name": "mine", "locked-commit": "release-v1.0.0"}])";
    struct Case
    {
        const char *name;
        QString depsLink;  // the deps folder's link text, %1 the temporary folder; empty: a plain folder
        QString reaches;   // where the files land (or would), %1 the temporary folder
        bool boardIsLink;  // the board folder is reached through a link
        bool written;
    };
    const Case cases[] = {
        {"deps leads up out of the board", "..", "%1", false, false},
        {"deps leads to a folder of the user's", "%1/somewhere", "%1/somewhere", false, false},
        // Nothing in a tree is reached through a link, wherever it leads.
        {"deps leads to a folder inside the board", "kept", "%1/real/kept", true, false},
        {"a board folder that is a link", QString(), "%1/real/deps", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The text is the real place behind the link, worked out by hand: "real/deps" pointing to
        // ".." leads to the temporary folder itself, and "kept" leads to real/kept. The case is
        // const, so the replacement is made on a copy.
        const QString reaches = QString(c.reaches).replace("%1", dir.path());
        const QString board = dir.filePath(c.boardIsLink ? "board" : "real");
        ASSERT_TRUE(QDir().mkpath(dir.filePath("real")));
        if (c.boardIsLink) {
            ASSERT_TRUE(QFile::link(dir.filePath("real"), board));
        }
        // Made before the link is placed, so that the link leads to a real folder and a write
        // through it would succeed if it were tried.
        ASSERT_TRUE(QDir().mkpath(reaches));
        if (c.depsLink.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(board + "/deps"));
        } else {
            ASSERT_TRUE(QFile::link(QString(c.depsLink).replace("%1", dir.path()), board + "/deps"));
        }
        // The files are written by their real path and not through the link, and they exist before
        // the lock manager is created.
        writeTextFile(reaches + "/a.lvxx", userRequest);
        writeTextFile(reaches + "/assetlocks.json", userLocks);

        QueryAPIErrorList errors;
        const auto locks = LatestLockMgr::create(QDir(board), QDir(board + "/deps"), db, errors);
        // What creating the lock manager reported is dropped, so that the lines counted further
        // down come from the two writes alone.
        errors.clear();
        EXPECT_EQ(writeAssetRequestFiles(requests, QDir(board), QDir(board + "/deps"), *locks, *db, true, errors),
                  c.written);
        EXPECT_EQ(locks->writeHistory(requests), c.written);
        const QStringList lines = errorLines(errors);
        // A request that is dropped has its file deleted, never through the link.
        const auto deleteRequestFile = [&] {
            // The deletion gets its own list, so its error can be counted apart from those of the
            // writes: one when refused, none when the file was deleted.
            QueryAPIErrorList deleteErrors;
            const bool deleted = AssetRequest::deleteFile(*requests.front(), QDir(board), QDir(board + "/deps"),
                                                          DependencyRequestFile, deleteErrors);
            EXPECT_EQ(deleteErrors.size(), deleted ? 0 : 1);
            return deleted;
        };
        if (c.written) {
            EXPECT_TRUE(errors.isEmpty()) << lines.join('\n').toStdString();
            // The user's line that stood in this file has been replaced; here the deps folder is a
            // real one and only the board folder is a link.
            EXPECT_EQ(boardFileText(reaches + "/a.lvxx"), "https://h/a#t#$$LOCAL$$/a\n");
            EXPECT_TRUE(deleteRequestFile());
            EXPECT_FALSE(QFile::exists(reaches + "/a.lvxx"));
            continue;
        }
        EXPECT_EQ(boardFileText(reaches + "/a.lvxx"), userRequest);
        EXPECT_EQ(boardFileText(reaches + "/assetlocks.json"), userLocks);
        // One line comes from writing the request files and one from writing the lock history;
        // each has to name the board folder.
        EXPECT_EQ(lines.filter(board).filter("through a link").size(), 2) << lines.join('\n').toStdString();
        EXPECT_FALSE(deleteRequestFile());
        // Read again after the refused deletion, since the earlier check ran before it.
        EXPECT_EQ(boardFileText(reaches + "/a.lvxx"), userRequest);
    }
}

TEST(DirectoryTreeRemoval, RemovesLinksNotWhatTheyPointTo)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside");
    writeTextFile(outside + "/keep.txt", "keep");
    writeTextFile(outside + "/sub/keep.txt", "keep");
    const QString tree = dir.filePath("tree");
    writeTextFile(tree + "/a/b/c.txt", "c");
    // Names with a leading dot are left out of a plain listing. If they were missed, their folder
    // would not be empty and could not be removed.
    writeTextFile(tree + "/.hidden/.file", "h");
    // Written before the folder becomes read-only. What blocks the removal is the folder's missing
    // write permission, not the mode of a file in it, so the folder has to be made writable first.
    writeTextFile(tree + "/readonly/file", "r");
    ::chmod(QFile::encodeName(tree + "/readonly").constData(), 0555);
    ::chmod(QFile::encodeName(tree + "/a/b/c.txt").constData(), 0444);
    ASSERT_TRUE(QFile::link(outside, tree + "/a/link-to-outside"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", tree + "/file-link"));
    // The target does not exist, so exists() is false for this link. It still has to be removed,
    // or the tree cannot go.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), tree + "/dangling"));

    QString errorText;
    EXPECT_EQ(removeDirectoryTree(QDir(tree), errorText), TreeRemoved);
    EXPECT_TRUE(errorText.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tree));
    // Both entries are still there, so neither the folder link nor the file link was followed.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"keep.txt", "sub"}));
    EXPECT_EQ(boardFileText(outside + "/sub/keep.txt"), "keep");
    // The outside folder keeps its own permissions.
    EXPECT_TRUE(QFileInfo(outside).permissions() & QFileDevice::WriteOwner);

    // A link in place of the tree goes; its target stays.
    ASSERT_TRUE(QFile::link(outside, dir.filePath("tree-link")));
    EXPECT_EQ(removeDirectoryTree(QDir(dir.filePath("tree-link")), errorText), TreeRemoved);
    // Asks about the link itself; exists() would answer for the folder it points to.
    EXPECT_FALSE(QFileInfo(dir.filePath("tree-link")).isSymLink());
    EXPECT_EQ(boardFileText(outside + "/keep.txt"), "keep");

    // A tree that is not there counts as removed, so a caller need not look first.
    EXPECT_EQ(removeDirectoryTree(QDir(dir.filePath("never-was")), errorText), TreeRemoved);
}
