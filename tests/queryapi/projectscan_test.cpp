// The project scan: request files and their conflicts, search roots, ignore
// rules, boards and assets found on disk, and a rescan after a change.
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/app/projectscanload.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/projectfixture.h"
#include "support/timing/costmeasure.h"
#include "support/timing/testtime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::ProjectFixture;

namespace {

const QByteArray scanBoardProps = R"({"name": "board"})";

QString conflictLine(const QString &name)
{
    return QString("ERROR:Found conflicting asset '%1' in several .lvx files. All '%1' assets will be discarded.")
        .arg(name);
}

class ProjectScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.environment());
        environment.unset("LVX_SEARCH_BACKWARD_COMPAT");
    }

    QStringList relative(const QList<QFileInfo> &entries) const
    {
        const QDir app(fixture.path());
        QStringList paths;
        for (const QFileInfo &entry : entries)
            paths.append(app.relativeFilePath(entry.filePath()));
        return paths;
    }

    // Each request as "name:direct" or "name:indirect", in order.
    static QStringList requestLines(const AssetRequestList &requests)
    {
        QStringList lines;
        for (const AssetRequestPtr &request : requests)
            lines.append(request->repoName() + (request->dependencyType() ? ":direct" : ":indirect"));
        return lines;
    }

    static QStringList conflicts(const ProjectInfo &project)
    {
        return QStringList(project.conflictingAssets().begin(), project.conflictingAssets().end());
    }

    lvxtest::ScopedEnvironment environment;
    ProjectFixture fixture;
};

TEST_F(ProjectScanTest, CollectsRequestsAndSettlesConflicts)
{
    struct File
    {
        const char *path; // relative to the project
        QByteArray content;
    };
    struct Case
    {
        const char *name;
        QList<File> files;
        bool libsAtDeps;
        bool collected;
        QStringList requests;
        QStringList conflicting;
        QStringList obsolete;
        QStringList errors;
    };
    const QByteArray a = ProjectFixture::localRequest("a");
    const QByteArray b = ProjectFixture::localRequest("b");
    const Case cases[] = {
        {"deps and libs in order", {{"deps/b.lvx", b}, {"libs/a.lvx", a}}, false, true, {"b:direct", "a:indirect"}, {}, {}, {}},
        {"deps wins over libs", {{"deps/a.lvx", a}, {"libs/a.lvx", a}}, false, true, {"a:direct"}, {}, {"libs/a.lvx"}, {}},
        {"two deps files cancel out, a libs file for the name is dropped",
         {{"deps/a.lvx", a}, {"deps/a2.lvx", a}, {"deps/b.lvx", b}, {"libs/a3.lvx", a}},
         false, true, {"b:direct"}, {"a"}, {}, {conflictLine("a")}},
        {"two libs files cancel out and are both obsolete",
         {{"libs/a.lvx", a}, {"libs/a2.lvx", a}},
         false, true, {}, {"a"}, {"libs/a.lvx", "libs/a2.lvx"}, {conflictLine("a")}},
        {"suffix exact and hidden files left",
         {{"deps/a.LVX", a}, {"deps/.b.lvx", b}, {"deps/c.lvxx", a}}, false, true, {}, {}, {}, {}},
        {"subfolders not searched", {{"deps/sub/a.lvx", a}}, false, true, {}, {}, {}, {}},
        {"an unreadable file fails, the others stay",
         {{"deps/a.lvx", "no request here\n"}, {"deps/b.lvx", b}},
         false, false, {"b:direct"}, {}, {},
         {"ERROR:error creating asset request from file '%P/deps/a.lvx' - expected three parts separated by the '#' "
          "character"}},
        // One folder named twice is one folder: its files are read once.
        {"deps and libs at one folder", {{"deps/a.lvx", a}}, true, true, {"a:indirect"}, {}, {}, {}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("proj%1").arg(index++);
        const auto project = fixture.addProject(name);
        if (c.libsAtDeps)
            project->setLibsDir(project->depsDir());
        for (const File &file : c.files)
            fixture.writeFile(name + "/" + file.path, file.content);

        QueryAPIErrorList errors;
        EXPECT_EQ(project->createDepsDir(errors, {}, {}), c.collected);
        EXPECT_EQ(requestLines(project->requests()), c.requests);
        EXPECT_EQ(conflicts(*project), c.conflicting);
        QStringList obsolete;
        for (const QString &path : relative(project->obsoleteRequestFiles()))
            obsolete.append(path.mid(name.size() + 1));
        EXPECT_EQ(obsolete, c.obsolete);
        QStringList expectedErrors;
        for (const QString &line : c.errors)
            expectedErrors.append(QString(line).replace("%P", fixture.path(name)));
        EXPECT_EQ(errorLines(errors), expectedErrors);
    }
}

TEST_F(ProjectScanTest, BackwardCompatibleSearchReadsRequestFilesAnywhere)
{
    environment.set("LVX_SEARCH_BACKWARD_COMPAT", "1");
    const auto project = fixture.addProject("proj", 1);
    fixture.writeFile("proj/libs/a.lvx", ProjectFixture::localRequest("a"));
    fixture.writeFile("proj/libs/deeper/b.lvx", ProjectFixture::localRequest("b"));
    fixture.writeFile("proj/src/c.lvx", ProjectFixture::localRequest("c"));
    fixture.writeFile("proj/.git/d.lvx", ProjectFixture::localRequest("d"));
    fixture.writeFile("proj/src/e.lvxx", ProjectFixture::localRequest("e"));
    // A build tree deeper than the search goes is passed over with a warning.
    QString deep = "proj/build";
    for (int level = 1; level <= 21; ++level)
        deep += QString("/d%1").arg(level);
    fixture.writeFile(deep + "/f.lvx", ProjectFixture::localRequest("f"));
    // Boards are looked for in the search roots only, not in the bsps folder.
    fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk");
    fixture.writeFile("bsps/TARGET_KIT_A/props.json", scanBoardProps);
    fixture.writeFile("boards/TARGET_KIT_B/bsp.mk");
    fixture.writeFile("boards/TARGET_KIT_B/props.json", scanBoardProps);

    QueryAPIErrorList errors;
    ASSERT_TRUE(project->createDepsDir(errors, {"../boards"}, {})) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(errors.count(LoggingLevels::WARNING), 1) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(requestLines(project->requests()), (QStringList{"a:indirect", "b:direct", "c:direct"}));
    ASSERT_EQ(project->bspInstances().size(), 1);
    EXPECT_EQ(project->bspInstances().first()->name(), "KIT_B");

    environment.unset("LVX_SEARCH_BACKWARD_COMPAT");
    ASSERT_TRUE(project->rescan(errors));
    EXPECT_EQ(requestLines(project->requests()), QStringList{"a:indirect"});
    ASSERT_EQ(project->bspInstances().size(), 1);
    EXPECT_EQ(project->bspInstances().first()->name(), "KIT_A");
}

// Every scan starts its conflict lists afresh: once the user has removed the
// second file, the asset is requested again and nothing is left to delete.
TEST_F(ProjectScanTest, RescanAfterTheConflictIsResolved)
{
    struct Case
    {
        const char *name;
        const char *first;
        const char *second;
        QStringList obsoleteBefore;
    };
    const Case cases[] = {
        {"two deps files", "deps/a.lvx", "deps/a2.lvx", {}},
        {"two libs files", "libs/a.lvx", "libs/a2.lvx", {"libs/a.lvx", "libs/a2.lvx"}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("proj%1").arg(index++);
        const auto project = fixture.addProject(name);
        fixture.writeFile(name + "/" + c.first, ProjectFixture::localRequest("a"));
        fixture.writeFile(name + "/" + c.second, ProjectFixture::localRequest("a"));
        fixture.writeFile(name + "/libs/a/props.json", R"({"opt": {"stop-at": ["."]}})");

        QueryAPIErrorList errors;
        ASSERT_TRUE(project->createDepsDir(errors, {}, {}));
        EXPECT_TRUE(project->requests().isEmpty());
        EXPECT_EQ(conflicts(*project), QStringList{"a"});
        QStringList obsolete;
        for (const QString &path : relative(project->obsoleteRequestFiles()))
            obsolete.append(path.mid(name.size() + 1));
        EXPECT_EQ(obsolete, c.obsoleteBefore);

        ASSERT_TRUE(QFile::remove(fixture.path(name + "/" + c.second)));
        errors.clear();
        ASSERT_TRUE(project->rescan(errors));
        EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
        ASSERT_EQ(project->requests().size(), 1);
        EXPECT_EQ(project->requests().first()->sourceFile(), fixture.path(name + "/" + c.first));
        EXPECT_TRUE(project->conflictingAssets().empty());
        EXPECT_TRUE(project->obsoleteRequestFiles().isEmpty());
        EXPECT_EQ(relative(project->stopAtList().entries()), QStringList{name + "/libs/a"});
        EXPECT_EQ(project->assetInstances().size(), 1);
    }
}

TEST_F(ProjectScanTest, RootsRequestFoldersAndAssets)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/deps/lib.lvx", ProjectFixture::localRequest("lib"));
    fixture.writeFile("proj/deps/gone.lvx", ProjectFixture::localRequest("gone"));
    fixture.writeFile("proj/deps/TARGET_KIT_B.lvx", ProjectFixture::localRequest("TARGET_KIT_B"));
    fixture.writeFile("proj/libs/lib/props.json", R"({"opt": {"ignore": ["gen", 5, null, "none"]}})");
    fixture.writeFile("proj/libs/lib/.zvignore", "tmp\n");
    fixture.writeFile("proj/libs/lib/gen/x.c");
    fixture.writeFile("proj/libs/lib/tmp/y.c");
    fixture.writeFile("proj/libs/TARGET_KIT_B/KIT_B.mk");
    fixture.writeFile("proj/libs/TARGET_KIT_B/props.json", scanBoardProps);
    fixture.writeFile("proj/.zvignore", "build\n");
    fixture.makeDir("proj/build");
    fixture.makeDir("proj/extra");

    QueryAPIErrorList errors;
    ASSERT_TRUE(project->createDepsDir(errors, {"extra", "", "missing"}, {"extra", "missing"}));
    EXPECT_EQ(errorLines(errors),
              QStringList{"WARNING:" + fixture.path("proj/libs/lib") + ": .zvignore should not be used with opt.ignore"});

    EXPECT_EQ(relative(project->searchRoots().entries()), (QStringList{"bsps", "proj", "proj/extra"}));
    // The other kit's board asks for no request folder.
    EXPECT_EQ(relative(project->requestDirs().entries()), QStringList{"proj/libs/lib"});
    EXPECT_EQ(relative(project->ignoreList().entries()),
              (QStringList{"proj/extra", "proj/build", "proj/libs/lib/tmp", "proj/libs/lib/gen"}));
    ASSERT_EQ(project->assetInstances().size(), 2);
    EXPECT_EQ(project->assetInstances().first()->directory().absolutePath(), fixture.path("proj/libs/lib"));
    ASSERT_EQ(project->missingRequests().size(), 1);
    EXPECT_EQ(project->missingRequests().first()->repoName(), "gone");
    // Found by the search although the walk does not enter it.
    ASSERT_EQ(project->bspInstances().size(), 1);
    EXPECT_EQ(project->bspInstances().first()->name(), "KIT_B");
    EXPECT_FALSE(project->currentBspInstance());
}

TEST_F(ProjectScanTest, BoardsFoundOnceAndTheCurrentBoardsIgnoreRules)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk");
    fixture.writeFile("bsps/TARGET_KIT_A/props.json",
                      R"({"opt": {"ignore": ["docs"], "addme": ["docs/api"], "stop-at": ["src"]}})");
    fixture.writeFile("bsps/TARGET_KIT_A/.zvignore", "extra\n");
    fixture.writeFile("bsps/TARGET_KIT_A/sub/.zvignore", "$(SEARCH_unclosed\n../src\n");
    fixture.makeDir("bsps/TARGET_KIT_A/docs/api");
    fixture.makeDir("bsps/TARGET_KIT_A/extra");
    fixture.makeDir("bsps/TARGET_KIT_A/src");
    fixture.writeFile("bsps/TARGET_kit_A/kit_A.mk");
    fixture.writeFile("bsps/TARGET_kit_A/props.json", scanBoardProps);
    fixture.writeFile("proj/TARGET_KIT_C/v1/KIT_C.mk");
    fixture.writeFile("proj/TARGET_KIT_C/v1/props.json", scanBoardProps);

    QueryAPIErrorList errors;
    // The board folder is a root too: found there and by the search, it is one board.
    ASSERT_TRUE(project->createDepsDir(errors, {"../bsps/TARGET_KIT_A", "TARGET_KIT_C/v1"}, {}));
    // The board's invalid ignore line stays with the board pass.
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();

    QStringList boards;
    for (const auto &board : project->bspInstances())
        boards.append(board->name());
    EXPECT_EQ(boards, (QStringList{"KIT_A", "KIT_C", "kit_A"}));
    ASSERT_TRUE(project->currentBspInstance());
    EXPECT_EQ(project->currentBspInstance()->directory().absolutePath(), fixture.path("bsps/TARGET_KIT_A"));

    EXPECT_EQ(relative(project->ignoreList().entries()),
              (QStringList{"bsps/TARGET_KIT_A/extra", "bsps/TARGET_KIT_A/src", "bsps/TARGET_KIT_A/docs"}));
    EXPECT_EQ(relative(project->addmeList().entries()), QStringList{"bsps/TARGET_KIT_A/docs/api"});
    EXPECT_EQ(relative(project->stopAtList().entries()), QStringList{"bsps/TARGET_KIT_A/src"});
}

TEST_F(ProjectScanTest, FailuresEndTheScan)
{
    {
        SCOPED_TRACE("deps folder that cannot be made");
        const auto project = fixture.addProject("proj1");
        fixture.writeFile("proj1/file");
        project->setDepsDir(QDir(fixture.path("proj1/file/deps")));
        QueryAPIErrorList errors;
        EXPECT_FALSE(project->createDepsDir(errors, {}, {}));
        EXPECT_EQ(errorLines(errors), QStringList{"ERROR:unable to create 'deps' folder"});
    }
    {
        SCOPED_TRACE("ignore file of a root with an invalid line");
        const auto project = fixture.addProject("proj2");
        fixture.writeFile("proj2/.zvignore", "$(SEARCH_lib\n");
        QueryAPIErrorList errors;
        EXPECT_FALSE(project->createDepsDir(errors, {}, {}));
        EXPECT_EQ(errorLines(errors), QStringList{"ERROR:the zvignore file '" + fixture.path("proj2/.zvignore")
                                                  + "' contains a line '$(SEARCH_lib' that is invalid"});
    }
    {
        SCOPED_TRACE("asset whose props.json does not read");
        const auto project = fixture.addProject("proj3");
        fixture.writeFile("proj3/deps/lib.lvx", ProjectFixture::localRequest("lib"));
        fixture.writeFile("proj3/libs/lib/props.json", "{ not json");
        QueryAPIErrorList errors;
        EXPECT_FALSE(project->createDepsDir(errors, {}, {}));
        EXPECT_EQ(errors.errorCount(), 1);
        ASSERT_EQ(project->missingRequests().size(), 1);
        EXPECT_TRUE(project->assetInstances().isEmpty());
    }
}

// The addme filter looks each entry's folders up in the ignore list: an
// entry is kept when it is an ignored entry or lies in one, by whatever
// spelling; the walk then brings back what the kept entries hold.
TEST_F(ProjectScanTest, AddmeEntriesLyingInIgnoredOnesAreKept)
{
    struct Case
    {
        const char *name;
        QStringList ignore; // relative to the asset
        QStringList addme;
        QStringList kept;
        QStringList found; // the asset's files a search finds
    };
    const QStringList all{"gen/deep/er/z.c", "gen/keep/x.c", "gen2/y.c", "other/w.c"};
    const QStringList notIgnored{"gen2/y.c", "other/w.c"};
    // "../../alias" is the project's link to the asset's "gen".
    const Case cases[] = {
        {"the ignored folder itself", {"gen"}, {"gen"}, {"gen"}, all},
        {"a folder in it", {"gen"}, {"gen/keep"}, {"gen/keep"}, QStringList{"gen/keep/x.c"} + notIgnored},
        {"a file deep in it", {"gen"}, {"gen/deep/er/z.c"}, {"gen/deep/er/z.c"},
         QStringList{"gen/deep/er/z.c"} + notIgnored},
        {"a folder whose name starts alike", {"gen"}, {"gen2/y.c"}, {}, notIgnored},
        {"a folder elsewhere", {"gen"}, {"other/w.c"}, {}, notIgnored},
        {"nothing ignored", {}, {"gen/keep"}, {}, all},
        // Kept, but an ignored file is no result.
        {"an ignored file", {"other/w.c"}, {"other/w.c"}, {"other/w.c"}, all.mid(0, 3)},
        {"in the inner of two ignored folders", {"gen", "gen/deep"}, {"gen/deep/er"}, {"gen/deep/er"},
         QStringList{"gen/deep/er/z.c"} + notIgnored},
        {"entries in the list's order", {"gen"}, {"gen/keep", "other/w.c", "gen/deep"}, {"gen/keep", "gen/deep"},
         QStringList{"gen/keep/x.c", "gen/deep/er/z.c"} + notIgnored},
        // By identity: a link's spelling of an ignored folder is that folder.
        {"in the ignored folder through a link", {"gen"}, {"../../alias/keep"}, {"../../alias/keep"},
         QStringList{"../../alias/keep/x.c"} + notIgnored},
        {"ignored through a link", {"../../alias"}, {"gen/keep"}, {"gen/keep"},
         QStringList{"gen/keep/x.c"} + notIgnored},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("proj%1").arg(index++);
        const QString lib = name + "/libs/lib";
        const auto project = fixture.addProject(name);
        fixture.writeFile(name + "/deps/lib.lvx", ProjectFixture::localRequest("lib"));
        for (const char *file : {"gen/keep/x.c", "gen/deep/er/z.c", "gen2/y.c", "other/w.c"})
            fixture.writeFile(lib + "/" + file);
        fixture.makeLink(name + "/alias", "libs/lib/gen");
        const auto quoted = [](const QStringList &paths) {
            return paths.isEmpty() ? QByteArray() : "\"" + paths.join("\", \"").toUtf8() + "\"";
        };
        fixture.writeFile(lib + "/props.json",
                          "{\"opt\": {\"ignore\": [" + quoted(c.ignore) + "], \"addme\": [" + quoted(c.addme) + "]}}");
        const QDir libDir(fixture.path(lib));
        const auto fromLib = [&libDir](const QList<QFileInfo> &entries) {
            QStringList paths;
            for (const QFileInfo &entry : entries)
                paths.append(libDir.relativeFilePath(entry.filePath()));
            return paths;
        };

        QueryAPIErrorList errors;
        ASSERT_TRUE(project->createDepsDir(errors, {}, {})) << errorLines(errors).join('\n').toStdString();
        EXPECT_EQ(fromLib(project->addmeList().entries()), c.kept);
        QStringList notes;
        for (const QString &entry : c.addme) {
            if (!c.kept.contains(entry))
                notes.append("DEBUG:addme path has no effect: " + QDir::cleanPath(libDir.absoluteFilePath(entry)));
        }
        EXPECT_EQ(errorLines(errors), notes);

        static const QRegularExpression cFiles("\\.c$");
        EXPECT_EQ(fromLib(project->searchEntries(true, ProjectInfo::RequestDirs, cFiles, true, {}, errors)), c.found);
    }
}

// Every spelling of one folder (through links, "..") is one entry of the
// ignore and addme lists and one board.
TEST_F(ProjectScanTest, SpellingsOfOneFolderCountOnce)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/deps/lib.lvx", ProjectFixture::localRequest("lib"));
    fixture.writeFile("proj/libs/lib/gen/keep/x.c");
    fixture.makeLink("proj/libs/lib/a", ".");
    fixture.makeLink("proj/libs/lib/b", ".");
    fixture.writeFile("proj/libs/lib/props.json",
                      R"({"opt": {"ignore": ["gen", "a/gen", "b/a/gen", "a/../gen"],
                                  "addme": ["b/gen/keep", "gen/keep", "a/b/gen/keep"]}})");
    fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk");
    fixture.makeLink("proj/TARGET_KIT_A", "../bsps/TARGET_KIT_A");
    fixture.makeLink("bsps/again", ".");

    QueryAPIErrorList errors;
    ASSERT_TRUE(project->createDepsDir(errors, {"../bsps/again/TARGET_KIT_A"}, {"libs/lib/b/gen"}))
        << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(relative(project->ignoreList().entries()), QStringList{"proj/libs/lib/b/gen"});
    EXPECT_EQ(relative(project->addmeList().entries()), QStringList{"proj/libs/lib/b/gen/keep"});
    ASSERT_EQ(project->bspInstances().size(), 1);
    EXPECT_TRUE(project->hasBspInstanceAt(fixture.path("bsps/TARGET_KIT_A")));
    EXPECT_TRUE(project->hasBspInstanceAt(fixture.path("proj/TARGET_KIT_A")));
    EXPECT_FALSE(project->hasBspInstanceAt(fixture.path("bsps")));
}

// What the search leaves out no longer fails the scan: a build tree deeper
// than the bound and a link leading out of the application are passed over,
// each with a warning naming it.
TEST_F(ProjectScanTest, DeepFoldersAndLinksLeadingOutAreLeftWithAWarning)
{
    const auto project = fixture.addProject("proj");
    QString deep = "proj/build";
    for (int level = 1; level <= 20; ++level)
        deep += QString("/d%1").arg(level);
    fixture.writeFile(deep + "/d21/file.c");
    // A board beside the application is not one of the project's.
    fixture.writeFile("../boards/TARGET_KIT_B/bsp.mk");
    fixture.makeLink("proj/boards", "../../boards");
    fixture.writeFile("bsps/TARGET_KIT_A/bsp.mk");

    QueryAPIErrorList errors;
    ASSERT_TRUE(project->createDepsDir(errors, {}, {})) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(errorLines(errors),
              (QStringList{"WARNING:" + fixture.path("proj/boards")
                               + ": not searched, as it leads out of the project and application folders (to '"
                               + QFileInfo(fixture.path("../boards")).canonicalFilePath() + "')",
                           "WARNING:" + fixture.path(deep) + ": Directory depth limit exceeded"}));
    ASSERT_EQ(project->bspInstances().size(), 1);
    EXPECT_EQ(project->bspInstances().first()->name(), "KIT_A");
}

// The scans of one load share a budget: past it, the scan stops and is
// refused, naming the folder and the bound; every later scan of that load
// fails too. Within it, the same tree loads.
TEST_F(ProjectScanTest, ALoadPastItsBudgetIsRefused)
{
    for (int file = 0; file < 100; ++file)
        fixture.writeFile(QString("proj/src/f%1.c").arg(file));
    for (int board = 0; board < 3; ++board)
        fixture.writeFile(QString("bsps/TARGET_B%1/bsp.mk").arg(board));
    const QString refusal = "ERROR:The project scans of this load take more than %1 %2, the most one load may take; "
                            "the scan of '%3' stopped there";

    struct Case
    {
        const char *name;
        qint64 entries;
        qint64 boardFolders;
        QString refused; // empty: loads
    };
    const Case cases[] = {
        {"entries past the bound", 50, 3, refusal.arg("50", "folder entries", fixture.path("proj/src"))},
        {"board folders past the bound", 1000, 2, refusal.arg("2", "board folders", fixture.path("bsps/TARGET_B2"))},
        {"within both", 1000, 3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProjectScanBudget::Limits limits = ProjectScanBudget::defaultLimits();
        limits.entries = c.entries;
        limits.boardFolders = c.boardFolders;
        const auto load = std::make_shared<ProjectScanLoad>(limits);
        const auto project = fixture.addProject("proj");
        project->setScanLoad(load);
        QueryAPIErrorList errors;
        EXPECT_EQ(project->createDepsDir(errors, {}, {}), c.refused.isEmpty());
        EXPECT_EQ(errorLines(errors).filter("ERROR:"), c.refused.isEmpty() ? QStringList() : QStringList{c.refused});
        if (c.refused.isEmpty()) {
            EXPECT_EQ(project->bspInstances().size(), 3);
            continue;
        }
        // A later project of the same load is refused without a second word.
        const auto later = fixture.addProject("later");
        later->setScanLoad(load);
        EXPECT_FALSE(later->createDepsDir(errors, {}, {}));
        EXPECT_EQ(errorLines(errors).filter("ERROR:"), QStringList{c.refused});
    }
}

// Boards are told apart, and addme entries found in the ignored folders, by
// lookups: eight times the boards, or the ignored folders each with an
// entry brought back, cost about eight times the scan and a search of all
// files after it, never the square (1,000 board folders took 25 s compared
// pairwise).
TEST_F(ProjectScanTest, ScanAndSearchCostGrowWithBoardsAndAddmeEntriesNotTheirSquare)
{
    struct Shape
    {
        const char *name;
        // Writes the tree of `size` into the project folder `name`.
        std::function<void(const QString &name, int size)> write;
        int small; // the larger tree is eight times this
        int filesBesides; // files a search of all finds besides one per folder brought back

    };
    const Shape shapes[] = {
        {"board folders",
         [this](const QString &name, int size) {
             for (int board = 0; board < size; ++board)
                 fixture.writeFile(QString("%1/TARGET_B%2/bsp.mk").arg(name).arg(board));
         },
         128, 0},
        {"ignored folders, each bringing one back",
         [this](const QString &name, int size) {
             fixture.writeFile(name + "/deps/lib.lvx", ProjectFixture::localRequest("lib"));
             QByteArrayList ignored;
             QByteArrayList added;
             for (int folder = 0; folder < size; ++folder) {
                 const QByteArray gen = "g" + QByteArray::number(folder);
                 fixture.writeFile(name + "/libs/lib/" + gen + "/keep/k.c");
                 ignored.append('"' + gen + '"');
                 added.append('"' + gen + "/keep\"");
             }
             fixture.writeFile(name + "/libs/lib/props.json", "{\"opt\": {\"ignore\": [" + ignored.join(',')
                                                                  + "], \"addme\": [" + added.join(',') + "]}}");
         },
         256, 2},
    };
    const double floor = 0.02 * lvxtest::timeScale();
    constexpr double growthLimit = 12;
    int index = 0;
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QString smallTree = QString("small%1").arg(index);
        const QString largeTree = QString("large%1").arg(index++);
        shape.write(smallTree, shape.small);
        shape.write(largeTree, 8 * shape.small);
        const auto cost = [&](const QString &tree, int size) {
            const auto project = fixture.addProject(tree);
            QueryAPIErrorList errors;
            const double start = lvxtest::threadCpuSeconds();
            EXPECT_TRUE(project->createDepsDir(errors, {}, {})) << errorLines(errors).join('\n').toStdString();
            const qsizetype files = project->allFiles(true, ProjectInfo::AllRoots, errors).size();
            const double seconds = lvxtest::threadCpuSeconds() - start;
            EXPECT_EQ(project->bspInstances().size() + project->addmeList().size(), size);
            EXPECT_EQ(files, project->addmeList().size() + shape.filesBesides);
            return seconds;
        };
        double smallCost = 0;
        double largeCost = 0;
        for (int round = 0; round < 3; ++round) {
            smallCost = std::max({cost(smallTree, shape.small), cost(smallTree, shape.small), floor});
            largeCost = cost(largeTree, 8 * shape.small);
            if (largeCost <= growthLimit * smallCost)
                break;
        }
        EXPECT_LE(largeCost, growthLimit * smallCost)
            << smallCost << " s for " << shape.small << ", " << largeCost << " s for " << 8 * shape.small;
    }
}

// One load over two projects, p0 and p1, that reach one asset folder and
// one search root under three names each: requests l0 to l2 of links to
// shared/lib, search paths of links s0 to s2 to shared/root.
class ScanLoadTest : public ProjectScanTest
{
protected:
    void SetUp() override
    {
        ProjectScanTest::SetUp();
        fixture.writeFile("shared/lib/props.json", firstProps);
        fixture.makeDir("shared/lib/src/keep");
        fixture.makeDir("shared/lib/gen");
        fixture.writeFile("shared/root/.zvignore", "# built\n\nbuild\n$(SEARCH_l0)/gen\n");
        fixture.makeDir("shared/root/build");
        for (int i = 0; i < 3; ++i) {
            const QString name = QString::number(i);
            fixture.makeLink("links/s" + name, fixture.path("shared/root"));
            searchPaths.append("../links/s" + name);
        }
        for (const QString &project : {"p0", "p1"}) {
            projects.append(fixture.addProject(project));
            for (int i = 0; i < 3; ++i) {
                const QString name = "l" + QString::number(i);
                fixture.writeFile(project + "/deps/" + name + ".lvx", ProjectFixture::localRequest(name));
                fixture.makeLink(project + "/libs/" + name, fixture.path("shared/lib"));
            }
        }
    }

    bool scan(ProjectInfo &project, const std::shared_ptr<ProjectScanLoad> &load, QueryAPIErrorList &errors)
    {
        project.setScanLoad(load);
        return project.createDepsDir(errors, searchPaths, {});
    }

    // The opt lists name 4 entries, the ignore file holds 4 lines.
    static constexpr char firstProps[]
        = R"({"name": "first", "opt": {"ignore": ["src", "gone"], "addme": ["src/keep"], "stop-at": [5]}})";
    QStringList searchPaths;
    QList<std::shared_ptr<ProjectInfo>> projects;
};

TEST_F(ScanLoadTest, ALoadReadsEachFileOnceForEveryNameAndProject)
{
    const auto load = std::make_shared<ProjectScanLoad>();
    QueryAPIErrorList errors;
    ASSERT_TRUE(scan(*projects[0], load, errors)) << errorLines(errors).join('\n').toStdString();
    // Changed while the load goes on: its later projects still see what it read.
    fixture.writeFile("shared/lib/props.json", R"({"name": "second", "opt": {"ignore": ["gen"]}})");
    fixture.writeFile("shared/root/.zvignore", "other\n");
    fixture.makeDir("shared/root/other");
    ASSERT_TRUE(scan(*projects[1], load, errors)) << errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();

    for (const QString &name : {"p0", "p1"}) {
        SCOPED_TRACE(name.toStdString());
        const ProjectInfo &project = *projects[name.back().digitValue()];
        QStringList folders;
        for (const auto &asset : project.assetInstances()) {
            folders.append(relative({QFileInfo(asset->directory().absolutePath())}));
            EXPECT_EQ(asset->property("name").toString(), "first");
        }
        // Each request its own instance, at its own name of the folder.
        EXPECT_EQ(folders, (QStringList{name + "/libs/l0", name + "/libs/l1", name + "/libs/l2"}));
        // The root's rules once, from its first name; the asset's opt lists
        // from the project's own name of the asset.
        EXPECT_EQ(relative(project.ignoreList().entries()),
                  (QStringList{"links/s0/build", name + "/libs/l0/gen", name + "/libs/l0/src"}));
        EXPECT_EQ(relative(project.addmeList().entries()), QStringList{name + "/libs/l0/src/keep"});
    }

    // A rescan is a load of its own: it reads the files as they are now.
    ASSERT_TRUE(projects[1]->rescan(errors)) << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(projects[1]->assetInstances().first()->property("name").toString(), "second");
    EXPECT_EQ(relative(projects[1]->ignoreList().entries()), (QStringList{"links/s0/other", "p1/libs/l0/gen"}));
}

// An ignore file's lines name paths from its folder: one file linked into
// two folders holds two sets of rules.
TEST_F(ScanLoadTest, AnIgnoreFileLinkedIntoTwoFoldersNamesPathsFromEach)
{
    fixture.makeLink("p0/.zvignore", fixture.path("shared/root/.zvignore"));
    QueryAPIErrorList errors;
    ASSERT_TRUE(scan(*projects[0], std::make_shared<ProjectScanLoad>(), errors))
        << errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(relative(projects[0]->ignoreList().entries()),
              (QStringList{"p0/libs/l0/gen", "links/s0/build", "p0/libs/l0/src"}));
}

// Each kind of read is charged once for what the load holds: request files
// per project, ignore lines and opt entries per project that takes them
// (not per name it reaches them by), a props.json's bytes once. One unit
// less than the load takes refuses it at the project and folder where the
// budget ran out, naming the bound.
TEST_F(ScanLoadTest, TheLoadsBudgetChargesEachReadOnce)
{
    using Work = ProjectScanBudget::Work;
    struct Case
    {
        const char *name;
        Work work;
        qint64 taken;
        const char *refusedText;
        const char *refusedFolder;
    };
    const Case cases[] = {
        {"request files", Work::Requests, 6, "asset requests", "p1"},
        {"ignore lines and opt entries", Work::RuleLines, 16, "ignore and addme lines", "p1/libs/l0"},
        {"props.json bytes", Work::PropsBytes, qint64(qstrlen(firstProps)), "bytes of props.json files", "p0/libs/l0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const qint64 limit : {c.taken, c.taken - 1}) {
            ProjectScanBudget::Limits limits = ProjectScanBudget::defaultLimits();
            qint64 *bounds[] = {&limits.entries, &limits.boardFolders, &limits.requests, &limits.ruleLines,
                                &limits.propsBytes};
            *bounds[int(c.work)] = limit;
            const auto load = std::make_shared<ProjectScanLoad>(limits);
            QueryAPIErrorList errors;
            const bool first = scan(*projects[0], load, errors);
            const bool second = scan(*projects[1], load, errors);
            if (limit == c.taken) {
                EXPECT_TRUE(first && second) << errorLines(errors).join('\n').toStdString();
                EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
                continue;
            }
            EXPECT_EQ(first, QString(c.refusedFolder).startsWith("p1"));
            EXPECT_FALSE(second);
            EXPECT_EQ(errorLines(errors),
                      QStringList{QString("ERROR:The project scans of this load take more than %1 %2, the most one "
                                          "load may take; the scan of '%3' stopped there")
                                      .arg(QString::number(limit), c.refusedText, fixture.path(c.refusedFolder))});
        }
    }
}

// Eight times the requests of one asset hold its properties once: what the
// project holds grows by the requests, not by their props.json.
TEST_F(ProjectScanTest, ManyRequestsOfOneAssetHoldItsPropertiesOnce)
{
    QByteArray props = R"({"name": "big", "data": [)";
    for (int i = 0; props.size() < 1024 * 1024; ++i)
        props += (i ? ",\"" : "\"") + QByteArray::number(i).rightJustified(24, 'x') + '"';
    fixture.writeFile("shared/big/props.json", props + "]}");
    const auto heldBy = [&](int requests) {
        const QString name = QString("requests%1").arg(requests);
        const auto project = fixture.addProject(name);
        for (int i = 0; i < requests; ++i) {
            const QString asset = "l" + QString::number(i);
            fixture.writeFile(name + "/deps/" + asset + ".lvx", ProjectFixture::localRequest(asset));
            fixture.makeLink(name + "/libs/" + asset, fixture.path("shared/big"));
        }
        QueryAPIErrorList errors;
        const qint64 before = lvxtest::allocatedBytes();
        EXPECT_TRUE(project->createDepsDir(errors, {}, {})) << errorLines(errors).join('\n').toStdString();
        EXPECT_EQ(project->assetInstances().size(), requests);
        return lvxtest::allocatedBytes() - before;
    };
    const qint64 fewer = heldBy(8);
    const qint64 more = heldBy(64);
    // Holding a parse per request would add 56 of them, each more than the
    // file's bytes.
    EXPECT_LT(more - fewer, props.size()) << fewer / 1024 << " KiB -> " << more / 1024 << " KiB";
}

} // namespace

namespace {

// A tree that takes one kind of the load's budget: `write` writes `size` of
// it into the project folder `name`.
struct BudgetedTree
{
    const char *name;
    ProjectScanBudget::Work work;
    std::function<void(ProjectFixture &fixture, const QString &name, int size)> write;
    int size;
};

const BudgetedTree budgetedTrees[] = {
    {"folder entries", ProjectScanBudget::Work::Entries,
     [](ProjectFixture &fixture, const QString &name, int size) {
         for (int file = 0; file < size; ++file)
             fixture.writeFile(QString("%1/src/f%2.c").arg(name).arg(file));
     },
     2000},
    // Sixteen to a folder: a folder's listing is what its entries take.
    {"board folders", ProjectScanBudget::Work::BoardFolders,
     [](ProjectFixture &fixture, const QString &name, int size) {
         for (int board = 0; board < size; ++board)
             fixture.writeFile(QString("%1/boards/g%2/TARGET_B%3/bsp.mk").arg(name).arg(board / 16).arg(board));
     },
     200},
    {"requests", ProjectScanBudget::Work::Requests,
     [](ProjectFixture &fixture, const QString &name, int size) {
         for (int request = 0; request < size; ++request) {
             const QString asset = "l" + QString::number(request);
             fixture.writeFile(name + "/deps/" + asset + ".lvx", ProjectFixture::localRequest(asset));
             fixture.writeFile(name + "/libs/" + asset + "/props.json", R"({"name": "lib"})");
         }
     },
     200},
    {"ignore lines", ProjectScanBudget::Work::RuleLines,
     [](ProjectFixture &fixture, const QString &name, int size) {
         QByteArray lines;
         for (int line = 0; line < size; ++line)
             lines += "build/output-of-a-step-" + QByteArray::number(line) + "\n";
         fixture.writeFile(name + "/.zvignore", lines);
     },
     4000},
    {"props.json bytes", ProjectScanBudget::Work::PropsBytes,
     [](ProjectFixture &fixture, const QString &name, int size) {
         fixture.writeFile(name + "/deps/lib.lvx", ProjectFixture::localRequest("lib"));
         QByteArray props = R"({"name": "lib", "data": [)";
         for (int i = 0; props.size() < size; ++i)
             props += (i ? ",\"" : "\"") + QByteArray::number(i).rightJustified(24, 'x') + '"';
         fixture.writeFile(name + "/libs/lib/props.json", props + "]}");
     },
     256 * 1024},
};

struct ScanCost
{
    bool loaded = false;
    qint64 allocations = 0;
    qint64 peakBytes = 0;
    qint64 taken = 0;
};

} // namespace

// Past a bound of its budget a load costs what the bound does: with each
// bound set to what a tree takes, a tree eight times as large is refused for
// at most about ten times the work and holds about what the first did. A
// bound checked only after what it bounds is held (a folder listed whole, a
// file parsed whole) holds eight times as much.
TEST_F(ProjectScanTest, PastABoundALoadHoldsNoMoreThanAtIt)
{
    if (lvxtest::allocationCount() < 0)
        GTEST_SKIP() << "blocks are counted in the sanitizer build only";
    constexpr double workLimit = 10;
    constexpr double memoryLimit = 2;
    constexpr qint64 memoryFloor = 256 * 1024;
    const auto costOf = [this](const QString &tree, const ProjectScanBudget::Limits &limits,
                               ProjectScanBudget::Work work) {
        const auto load = std::make_shared<ProjectScanLoad>(limits);
        const auto project = fixture.addProject(tree);
        project->setScanLoad(load);
        QueryAPIErrorList errors;
        ScanCost cost;
        lvxtest::resetPeakAllocated();
        const qint64 allocationsBefore = lvxtest::allocationCount();
        cost.loaded = project->createDepsDir(errors, {}, {});
        cost.allocations = lvxtest::allocationCount() - allocationsBefore;
        cost.peakBytes = lvxtest::peakAllocatedBytes();
        cost.taken = load->budget().taken(work);
        return cost;
    };
    int index = 0;
    for (const BudgetedTree &tree : budgetedTrees) {
        SCOPED_TRACE(tree.name);
        const QString atBound = QString("at%1").arg(index);
        const QString past = QString("past%1").arg(index++);
        tree.write(fixture, atBound, tree.size);
        tree.write(fixture, past, 8 * tree.size);

        ProjectScanBudget::Limits limits = ProjectScanBudget::defaultLimits();
        const qint64 taken = costOf(atBound, limits, tree.work).taken;
        ASSERT_GE(taken, tree.size);
        ASSERT_LT(taken, 8 * tree.size);
        qint64 *bound[] = {&limits.entries, &limits.boardFolders, &limits.requests, &limits.ruleLines,
                           &limits.propsBytes};
        *bound[int(tree.work)] = taken;

        const ScanCost base = costOf(atBound, limits, tree.work);
        const ScanCost refused = costOf(past, limits, tree.work);
        ASSERT_TRUE(base.loaded);
        EXPECT_FALSE(refused.loaded);
        EXPECT_LE(refused.allocations, workLimit * base.allocations)
            << base.allocations << " blocks at the bound, " << refused.allocations << " past it";
        EXPECT_LE(refused.peakBytes, memoryLimit * std::max(base.peakBytes, memoryFloor))
            << base.peakBytes / 1024 << " KiB at the bound, " << refused.peakBytes / 1024 << " KiB past it";
    }
}
