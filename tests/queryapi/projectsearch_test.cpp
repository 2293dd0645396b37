// The project search: the file list without duplicates, walks with their
// depth limit and links, ignore files, addme entries and the build filter.
#include "queryapi/app/ignorerules.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/app/projectsearch.h"
#include "queryapi/app/uniquefilelist.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/refusedfiles.h"
#include "support/timing/costmeasure.h"
#include "support/timing/testtime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;

namespace {

class ProjectSearchTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(fixture.environment()); }

    // The entries as paths relative to the application folder.
    QStringList relative(const QList<QFileInfo> &entries) const
    {
        const QDir app(fixture.path());
        QStringList paths;
        for (const QFileInfo &entry : entries)
            paths.append(app.relativeFilePath(entry.filePath()));
        return paths;
    }

    // Scans the project so that its roots and lists are in place.
    void scan(ProjectInfo &project, const QStringList &searchPaths = {}, const QStringList &ignorePaths = {})
    {
        QueryAPIErrorList errors;
        ASSERT_TRUE(project.createDepsDir(errors, searchPaths, ignorePaths)) << errorLines(errors).join('\n').toStdString();
    }

    QueryAPIErrorList errors;
    lvxtest::ProjectFixture fixture;
};

TEST_F(ProjectSearchTest, UniqueFileListKeepsOneEntryPerFile)
{
    fixture.writeFile("files/Name.c");
    fixture.writeFile("files/other.c");
    fixture.makeLink("files/LINK.c", fixture.path("files/other.c"));
    fixture.makeLink("files/link.c", fixture.path("files/other.c"));
    fixture.makeLink("files/here", ".");
    fixture.makeLink("files/dangling.c", fixture.path("files/missing.c"));

    struct Case
    {
        const char *name;
        QStringList added; // relative to "files"
        QStringList expected;
    };
    const Case cases[] = {
        {"the same path twice", {"Name.c", "Name.c"}, {"Name.c"}},
        {"a path spelt differently", {"other.c", "../files/./other.c"}, {"other.c"}},
        // One key, two files: a case-sensitive file system tells them apart.
        {"a case-only difference that names no file", {"Name.c", "name.c"}, {"Name.c", "name.c"}},
        // Every spelling of one file is the entry first added.
        {"two links to the same file", {"LINK.c", "link.c"}, {"LINK.c"}},
        {"a file and a link to it", {"link.c", "other.c"}, {"link.c"}},
        {"spellings through a link to the folder", {"here/here/other.c", "other.c", "here/link.c"}, {"other.c"}},
        // Names of no file are known by their text.
        {"a dangling link and its target's path", {"dangling.c", "missing.c", "dangling.c"},
         {"dangling.c", "missing.c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UniqueFileList list;
        QList<QFileInfo> entries;
        for (const QString &name : c.added)
            entries.append(QFileInfo(fixture.path("files") + "/" + name));
        list.addAll(entries);
        QStringList names;
        for (const QFileInfo &entry : list)
            names.append(entry.fileName());
        EXPECT_EQ(names, c.expected);
        for (const QFileInfo &entry : entries)
            EXPECT_TRUE(list.contains(entry));

        UniqueFileList copy = list;
        EXPECT_FALSE(copy.add(entries.first()));
        copy.clear();
        EXPECT_TRUE(copy.isEmpty());
        EXPECT_TRUE(copy.add(entries.first()));
    }

    // A folder removed and made again at its path is still its entry.
    UniqueFileList list;
    list.add(QFileInfo(fixture.makeDir("files/build")));
    ASSERT_TRUE(QDir(fixture.path("files/build")).removeRecursively());
    fixture.makeDir("files/build");
    EXPECT_TRUE(list.contains(QFileInfo(fixture.path("files/build"))));
}

TEST_F(ProjectSearchTest, IsInsideComparesPathsWithoutCase)
{
    struct Case
    {
        const char *entry;
        const char *directory;
        bool inside;
    };
    const Case cases[] = {
        {"/a/b/c", "/a/b", true},    {"/a/b/c/d", "/a/b", true}, {"/A/B/c", "/a/b", true},
        {"/a/b", "/a/b", false},     {"/a/bc", "/a/b", false},   {"/a/b/c", "/a/b/", true},
        {"a/b/c", "/a/b", false},    {"/a/b/c", "a/b", false},   {"/x/c", "/a/b", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " in " + c.directory);
        EXPECT_EQ(isInside(QFileInfo(c.entry), QFileInfo(c.directory)), c.inside);
    }
}

// A deep tree (a build's) is cut at the bound with a warning, not an error:
// the search's results stand.
TEST_F(ProjectSearchTest, ChainOfTwentyOneFoldersFindsTheTwentiethAndWarnsOfTheNext)
{
    const auto project = fixture.addProject("proj");
    QString chain = "deep";
    QString twentieth;
    for (int level = 1; level <= 21; ++level) {
        chain += QString("/d%1").arg(level);
        fixture.writeFile(chain + "/file.c");
        if (level == 20)
            twentieth = chain;
    }

    QueryAPIErrorList walkErrors;
    UniqueFileList found;
    UniqueFileList visited;
    project->scanTree(true, QFileInfo(fixture.path("deep")), UniqueFileList(), found, walkErrors,
                      ProjectInfo::searchDepth, visited);

    EXPECT_TRUE(relative(found.entries()).contains(twentieth + "/file.c"));
    EXPECT_EQ(found.size(), 20);
    EXPECT_EQ(errorLines(walkErrors),
              QStringList{"WARNING:" + fixture.path(chain) + ": Directory depth limit exceeded"});
}

// Links are followed, but a folder is entered once, by where it really is:
// two links to a parent and a loop end the walk at once, with no error, and
// a dangling link is passed over.
TEST_F(ProjectSearchTest, LinksNeverEnterAFolderTwice)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("src/a.c");
    fixture.writeFile("src/inner/b.c");
    fixture.writeFile("src/inner/deeper/c.c");
    fixture.makeLink("src/inner/up1", fixture.path("src"));
    fixture.makeLink("src/inner/up2", fixture.path("src"));
    fixture.makeLink("src/inner/deeper/loop", fixture.path("src/inner"));
    fixture.makeLink("src/dangling", fixture.path("src/missing"));

    // A few levels are enough to show the walk does not grow with the links
    // (walked by path, three ways back per two levels).
    const int depth = 8;
    QueryAPIErrorList walkErrors;
    UniqueFileList found;
    UniqueFileList visited;
    project->scanTree(true, QFileInfo(fixture.path("src")), UniqueFileList(), found, walkErrors, depth, visited);

    EXPECT_EQ(relative(found.entries()), (QStringList{"src/a.c", "src/inner/b.c", "src/inner/deeper/c.c"}));
    EXPECT_EQ(errorLines(walkErrors), QStringList());

    // The visited list stops a second walk of what the first one saw, also
    // through a link.
    UniqueFileList again;
    project->scanTree(true, QFileInfo(fixture.path("src/inner/up1")), UniqueFileList(), again, walkErrors, depth,
                      visited);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_TRUE(walkErrors.isEmpty());
}

// A walk lists at most a bound of folder entries: a folder that would take
// it past the bound is not listed, and the walk ends there with one error
// naming it.
TEST_F(ProjectSearchTest, AWalkListsNoMoreEntriesThanItsBound)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("src/a.c");
    fixture.writeFile("src/b.c");
    fixture.writeFile("src/sub/c.c");
    fixture.writeFile("outside/x.c");
    fixture.writeFile("outside/y.c");
    fixture.writeFile("wide/z.c");
    fixture.makeLink("src/out", fixture.path("outside"));
    fixture.makeLink("src/root", fixture.path("wide"));
    const QString limitError = "ERROR:%1: Directory search limit of %2 entries exceeded";

    // src lists a.c, b.c, out, root and sub; then out (two files), then root.
    struct Case
    {
        const char *name;
        qsizetype limit;
        QStringList found;
        QString stoppedAt; // relative to the application folder
    };
    const Case cases[] = {
        {"the folder past the bound is the first", 4, {}, "src"},
        {"a linked folder within the bound, the root past it", 7,
         {"src/a.c", "src/b.c", "src/out/x.c", "src/out/y.c"}, "src/root"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList walkErrors;
        UniqueFileList found;
        UniqueFileList visited;
        project->scanTree(true, QFileInfo(fixture.path("src")), UniqueFileList(), found, walkErrors,
                          ProjectInfo::searchDepth, visited, c.limit);
        EXPECT_EQ(relative(found.entries()), c.found);
        EXPECT_EQ(errorLines(walkErrors),
                  QStringList{limitError.arg(fixture.path(c.stoppedAt), QString::number(c.limit))});
    }

    // Without the link to the root, the bound at the count of entries passes.
    QFile::remove(fixture.path("src/root"));
    QueryAPIErrorList walkErrors;
    UniqueFileList found;
    UniqueFileList visited;
    project->scanTree(true, QFileInfo(fixture.path("src")), UniqueFileList(), found, walkErrors,
                      ProjectInfo::searchDepth, visited, 7);
    EXPECT_EQ(relative(found.entries()),
              (QStringList{"src/a.c", "src/b.c", "src/out/x.c", "src/out/y.c", "src/sub/c.c"}));
    EXPECT_EQ(errorLines(walkErrors), QStringList());
}

// A folder named with controls is named on the message's one line.
TEST_F(ProjectSearchTest, FolderPastTheBoundIsNamedOnOneLine)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("x\nERROR: y\x1B[2K/a.c");
    fixture.writeFile("x\nERROR: y\x1B[2K/b.c");
    QueryAPIErrorList walkErrors;
    UniqueFileList found;
    UniqueFileList visited;
    project->scanTree(true, QFileInfo(fixture.path("x\nERROR: y\x1B[2K")), UniqueFileList(), found, walkErrors,
                      ProjectInfo::searchDepth, visited, 1);
    EXPECT_EQ(errorLines(walkErrors),
              QStringList{"ERROR:" + fixture.path("x\\nERROR: y\\x1B[2K") + ": Directory search limit of 1 entries "
                                                                              "exceeded"});
}

// A link is followed where it stays in the project, the application or the
// root walked; one leading elsewhere (up past the application, into the
// system's folders) is neither a result nor walked, and a warning names it.
TEST_F(ProjectSearchTest, LinksLeadingOutAreSkippedWithAWarning)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/src/a.c");
    fixture.writeFile("shared/b.c");
    // Next to the application folder.
    const QString elsewhere = fixture.path("../elsewhere");
    fixture.writeFile("../elsewhere/x.c");
    fixture.makeLink("proj/src/in-project", "../src");
    fixture.makeLink("proj/src/in-application", "../../shared");
    fixture.makeLink("proj/up", "../../../../../../../../..");
    fixture.makeLink("proj/out", elsewhere);
    fixture.makeLink("proj/out.c", elsewhere + "/x.c");
    fixture.makeLink("proj/self", "/proc/self");
    const QString warning = "WARNING:%1: not searched, as it leads out of the project and application folders "
                            "(to '%2')";

    static const QRegularExpression cFiles("\\.c$");
    QueryAPIErrorList walkErrors;
    UniqueFileList found;
    UniqueFileList visited;
    project->searchTree(true, cFiles, true, QFileInfo(fixture.path("proj")), UniqueFileList(), found, walkErrors,
                        ProjectInfo::searchDepth, visited);
    EXPECT_EQ(relative(found.entries()), (QStringList{"proj/src/a.c", "proj/src/in-application/b.c"}));
    EXPECT_EQ(errorLines(walkErrors),
              (QStringList{warning.arg(fixture.path("proj/out"), QFileInfo(elsewhere).canonicalFilePath()),
                           warning.arg(fixture.path("proj/out.c"),
                                       QFileInfo(elsewhere + "/x.c").canonicalFilePath()),
                           warning.arg(fixture.path("proj/self"), QFileInfo("/proc/self").canonicalFilePath()),
                           warning.arg(fixture.path("proj/up"), "/")}));

    // A root may lie anywhere: links inside it that stay in it are followed.
    fixture.writeFile("../elsewhere/in/y.c");
    fixture.makeLink("../elsewhere/in/again", "../in");
    QueryAPIErrorList rootErrors;
    UniqueFileList fromRoot;
    UniqueFileList rootVisited;
    project->searchTree(true, cFiles, true, QFileInfo(elsewhere + "/in/again"), UniqueFileList(), fromRoot,
                        rootErrors, ProjectInfo::searchDepth, rootVisited);
    EXPECT_EQ(fromRoot.size(), 1);
    project->searchTree(true, cFiles, true, QFileInfo(elsewhere), UniqueFileList(), fromRoot, rootErrors,
                        ProjectInfo::searchDepth, rootVisited);
    EXPECT_EQ(fromRoot.size(), 2);
    EXPECT_EQ(errorLines(rootErrors), QStringList());
}

// A link to a folder holding it is a loop: one to the application from a
// project would walk every project beside it, once per such link. It is
// left with a warning, unless the walk has been there already.
TEST_F(ProjectSearchTest, LinksBackToAFolderHoldingThemAreLoops)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/src/a.c/x");
    fixture.writeFile("other/b.c/x");
    fixture.makeLink("proj/src/application", "../..");
    fixture.makeLink("proj/src/project", "..");
    fixture.makeLink("proj/src/here", ".");
    // Named as a result where its name matches, as any folder is.
    fixture.makeLink("proj/src/loop.c", "../..");

    static const QRegularExpression cFiles("\\.c$");
    QueryAPIErrorList walkErrors;
    UniqueFileList found;
    UniqueFileList visited;
    project->searchTree(true, cFiles, false, QFileInfo(fixture.path("proj")), UniqueFileList(), found, walkErrors,
                        ProjectInfo::searchDepth, visited);
    EXPECT_EQ(relative(found.entries()), (QStringList{"proj/src/a.c", "proj/src/loop.c"}));
    const QString application = QFileInfo(fixture.path()).canonicalFilePath();
    const QString warning = "WARNING:%1: not searched, as it leads back to '%2', a folder holding it";
    EXPECT_EQ(errorLines(walkErrors), (QStringList{warning.arg(fixture.path("proj/src/application"), application),
                                                   warning.arg(fixture.path("proj/src/loop.c"), application)}));
}

// Nothing in the system's folders is walked, even when named as a root.
TEST_F(ProjectSearchTest, SystemFoldersAreNotWalked)
{
    const auto project = fixture.addProject("proj");
    for (const QString root : {"/proc", "/sys/kernel", "/dev"}) {
        SCOPED_TRACE(root.toStdString());
        QueryAPIErrorList walkErrors;
        UniqueFileList found;
        UniqueFileList visited;
        project->scanTree(false, QFileInfo(root), UniqueFileList(), found, walkErrors, ProjectInfo::searchDepth,
                          visited, 64);
        EXPECT_TRUE(found.isEmpty());
        EXPECT_EQ(errorLines(walkErrors),
                  QStringList{"WARNING:" + root + ": not searched, as it lies in a system folder ('" + root + "')"});
    }
}

TEST_F(ProjectSearchTest, IgnoreFileLines)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/deps/lib.lvx", lvxtest::ProjectFixture::localRequest("lib"));
    fixture.writeFile("proj/libs/lib/sub/x.c");
    fixture.writeFile("proj/present.c");
    fixture.writeFile("proj/:gen.c");
    fixture.writeFile("proj/dir/sub/y.c");
    fixture.writeFile("outside/z.c");
    scan(*project);

    struct Case
    {
        const char *name;
        QString line;
        QStringList ignored; // relative to the application folder
        QStringList errors;
    };
    const QString ignoreFile = fixture.path("proj/.zvignore");
    const Case cases[] = {
        {"comment", "  # present.c", {}, {}},
        {"blank line", "   ", {}, {}},
        {"empty line", "", {}, {}},
        {"missing path", "missing.c", {}, {}},
        {"path, trimmed and cleaned", "  ./dir/../present.c  ", {"proj/present.c"}, {}},
        {"absolute path", fixture.path("outside/z.c"), {"outside/z.c"}, {}},
        // Qt would take it for a resource path: it is the file in the project.
        {"name starting with ':'", ":gen.c", {"proj/:gen.c"}, {}},
        {"unclosed reference",
         "$(SEARCH_lib/sub",
         {},
         {"ERROR:the zvignore file '" + ignoreFile + "' contains a line '$(SEARCH_lib/sub' that is invalid"}},
        {"reference to a requested asset", "$(SEARCH_lib)/sub", {"proj/libs/lib/sub"}, {}},
        {"reference alone to an unknown asset", "$(SEARCH_other)/sub", {}, {}},
        {"text before a reference to an unknown asset", "dir$(SEARCH_other)/sub", {"proj/dir/sub"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture.writeFile("proj/.zvignore", "present.c-is-not-here\n" + c.line.toUtf8() + "\n");
        UniqueFileList ignored;
        QueryAPIErrorList fileErrors;
        readIgnoreFile(*project, ignoreFile, ignored, fileErrors);
        EXPECT_EQ(relative(ignored.entries()), c.ignored);
        EXPECT_EQ(errorLines(fileErrors), c.errors);
    }

    UniqueFileList ignored;
    QueryAPIErrorList fileErrors;
    readIgnoreFile(*project, fixture.path("proj/none/.zvignore"), ignored, fileErrors);
    EXPECT_EQ(errorLines(fileErrors),
              QStringList{"ERROR:cannot open file '" + fixture.path("proj/none/.zvignore") + "' for reading"});
}

// An ignore file comes with the project: one that is not a regular file, or
// is too large, is refused by name and ignores nothing.
TEST_F(ProjectSearchTest, RefusedIgnoreFilesAreNamed)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/present.c", "int p;");
    const QString ignoreFile = fixture.path("proj/.zvignore");
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        ASSERT_TRUE(refused.place(ignoreFile, readcaps::argumentText, "present.c\n"));
        UniqueFileList ignored;
        QueryAPIErrorList fileErrors;
        readIgnoreFile(*project, ignoreFile, ignored, fileErrors);
        EXPECT_TRUE(ignored.isEmpty());
        EXPECT_EQ(errorLines(fileErrors), QStringList{"ERROR:" + refused.error(ignoreFile, readcaps::argumentText)});
    }
    QFile::remove(ignoreFile);
    fixture.writeFile("proj/.zvignore", "present.c\n");
    UniqueFileList ignored;
    QueryAPIErrorList fileErrors;
    readIgnoreFile(*project, ignoreFile, ignored, fileErrors);
    EXPECT_EQ(relative(ignored.entries()), QStringList{"proj/present.c"});
    EXPECT_TRUE(fileErrors.isEmpty());
}

TEST_F(ProjectSearchTest, AddmeInsideAnIgnoredFolderIsSearched)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/deps/lib.lvx", lvxtest::ProjectFixture::localRequest("lib"));
    fixture.writeFile("proj/libs/lib/props.json",
                      R"({"opt": {"ignore": ["gen"], "addme": ["gen/keep", "gen/one.c", "src/main.c"]}})");
    fixture.writeFile("proj/libs/lib/gen/other.c");
    fixture.writeFile("proj/libs/lib/gen/one.c");
    fixture.writeFile("proj/libs/lib/gen/keep/inner/kept.c");
    fixture.writeFile("proj/libs/lib/src/main.c");

    QueryAPIErrorList scanErrors;
    ASSERT_TRUE(project->createDepsDir(scanErrors, {}, {}));
    // The addme entry that lies in no ignored folder is dropped with a note.
    EXPECT_EQ(errorLines(scanErrors),
              QStringList{"DEBUG:addme path has no effect: " + fixture.path("proj/libs/lib/src/main.c")});
    EXPECT_EQ(relative(project->addmeList().entries()),
              (QStringList{"proj/libs/lib/gen/keep", "proj/libs/lib/gen/one.c"}));

    const QStringList files = relative(project->allFiles(true, ProjectInfo::AllRoots, errors));
    EXPECT_TRUE(files.contains("proj/libs/lib/gen/keep/inner/kept.c"));
    EXPECT_TRUE(files.contains("proj/libs/lib/gen/one.c"));
    EXPECT_TRUE(files.contains("proj/libs/lib/src/main.c"));
    EXPECT_FALSE(files.contains("proj/libs/lib/gen/other.c"));

    // Folders below an ignored one are found only through the addme list too.
    static const QRegularExpression anyName(".*");
    const QStringList dirs = relative(project->searchEntries(true, ProjectInfo::AllRoots, anyName, false, {}, errors));
    EXPECT_TRUE(dirs.contains("proj/libs/lib/gen/keep/inner"));
    EXPECT_FALSE(dirs.contains("proj/libs/lib/gen/keep"));
    EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
}

// An ignored folder met again through links brings back nothing new: its
// addme entries are taken once per walk, not once per name that leads to
// it (5,000 links times 5,000 entries made a load of minutes). Eight times
// the links and the entries cost about eight times the walk, not 64.
TEST_F(ProjectSearchTest, LinksToAnIgnoredFolderCostTheirNumberAndItsEntries)
{
    // A project requesting "lib", which ignores its folder gen and adds
    // back `entries` folders in it, each holding a file; `links` links in
    // the project lead to gen.
    const auto projectWith = [this](const QString &name, int links, int entries) {
        const auto project = fixture.addProject(name);
        fixture.writeFile(name + "/deps/lib.lvx", lvxtest::ProjectFixture::localRequest("lib"));
        QByteArrayList added;
        for (int i = 0; i < entries; ++i) {
            fixture.writeFile(name + "/libs/lib/gen/a" + QString::number(i) + "/x.c");
            added.append("\"gen/a" + QByteArray::number(i) + '"');
        }
        fixture.writeFile(name + "/libs/lib/gen/other.c");
        fixture.writeFile(name + "/libs/lib/props.json",
                          R"({"opt": {"ignore": ["gen"], "addme": [)" + added.join(',') + "]}}");
        for (int i = 0; i < links; ++i)
            fixture.makeLink(name + "/l" + QString::number(i), fixture.path(name + "/libs/lib/gen"));
        scan(*project);
        return project;
    };
    // Blocks allocated where they are counted (a count of work that a busy
    // machine leaves as it is), else CPU time: the least of a few walks.
    const auto walkCost = [this](const ProjectInfo &project, const QString &name, int entries) {
        static const QRegularExpression cFiles("\\.c$");
        double least = -1;
        for (int round = 0; round < 3; ++round) {
            QueryAPIErrorList walkErrors;
            UniqueFileList found;
            UniqueFileList visited;
            const qint64 allocations = lvxtest::allocationCount();
            const double start = lvxtest::threadCpuSeconds();
            project.searchTree(true, cFiles, true, QFileInfo(fixture.path(name)), project.ignoreList(), found,
                               walkErrors, ProjectInfo::searchDepth, visited);
            const double cost = allocations < 0 ? lvxtest::threadCpuSeconds() - start
                                                : double(lvxtest::allocationCount() - allocations);
            EXPECT_EQ(found.size(), entries);
            EXPECT_TRUE(walkErrors.isEmpty()) << errorLines(walkErrors).join('\n').toStdString();
            least = least < 0 ? cost : std::min(least, cost);
        }
        return least;
    };
    const auto small = projectWith("small", 16, 16);
    const auto large = projectWith("large", 128, 128);
    const double base = walkCost(*small, "small", 16);
    const double scaled = walkCost(*large, "large", 128);
    const double floor = lvxtest::allocationCount() < 0 ? 0.002 * lvxtest::timeScale() : 1000;
    EXPECT_LE(scaled, 10 * std::max(base, floor)) << base << " for 16 links and entries, " << scaled << " for 128";
}

// Addme entries deep below an ignored folder cost a walk their depth, not
// its square: a walk meeting the folder finds the folders above each entry,
// and a path near the system's limit (1,600 levels) must not cost each
// entry its prefixes looked up one by one by name (20 times the walk for
// eight times the depth in a build without sanitizers, whose own cost per
// folder hides much of it).
TEST_F(ProjectSearchTest, DeepAddmeEntriesCostTheirDepth)
{
    static constexpr int entries = 16;
    const auto treeOf = [this](int depth) {
        const QString name = "d" + QString::number(depth);
        const auto project = fixture.addProject(name);
        fixture.writeFile(name + "/deps/lib.lvx", lvxtest::ProjectFixture::localRequest("lib"));
        QString chain = "gen";
        for (int level = 0; level < depth; ++level)
            chain += "/a";
        QByteArrayList added;
        for (int i = 0; i < entries; ++i) {
            fixture.writeFile(name + "/libs/lib/" + chain + "/x" + QString::number(i) + "/x.c");
            added.append('"' + chain.toUtf8() + "/x" + QByteArray::number(i) + '"');
        }
        fixture.writeFile(name + "/libs/lib/props.json",
                          R"({"opt": {"ignore": ["gen"], "addme": [)" + added.join(',') + "]}}");
        scan(*project);
        return project;
    };
    const auto walkCost = [this](const ProjectInfo &project, int depth) {
        static const QRegularExpression cFiles("\\.c$");
        QueryAPIErrorList walkErrors;
        UniqueFileList found;
        UniqueFileList visited;
        const double start = lvxtest::threadCpuSeconds();
        project.searchTree(true, cFiles, true, QFileInfo(fixture.path("d" + QString::number(depth) + "/libs/lib")),
                           project.ignoreList(), found, walkErrors, ProjectInfo::searchDepth, visited);
        const double cost = lvxtest::threadCpuSeconds() - start;
        EXPECT_EQ(found.size(), entries);
        return cost;
    };
    const auto shallow = treeOf(200);
    const auto deep = treeOf(8 * 200);
    const double floor = 0.002 * lvxtest::timeScale();
    constexpr double growthLimit = 10;
    // A busy machine may slow one walk and not the other: the least of a
    // few is kept.
    double base = 0;
    double scaled = 0;
    for (int round = 0; round < 3; ++round) {
        base = std::max({walkCost(*shallow, 200), walkCost(*shallow, 200), floor});
        scaled = walkCost(*deep, 8 * 200);
        if (scaled <= growthLimit * base)
            break;
    }
    EXPECT_LE(scaled, growthLimit * base) << base << " s at 200 levels, " << scaled << " s at 1,600";
}

TEST_F(ProjectSearchTest, ActiveFolderFilter)
{
    const auto project = fixture.addProject("proj");
    project->setToolchain("GCC");
    project->setComponents({"abc"});
    for (const char *file : {"TARGET_KIT_A/a.c", "TARGET_KIT_B/b.c", "TOOLCHAIN_GCC/t.c", "TOOLCHAIN_IAR/u.c",
                             "COMPONENT_abc/c.c", "COMPONENT_ABC/d.c", "CONFIG_Debug/e.c", "CONFIG_Release/f.c",
                             ".git/g.c", ".GIT/h.c", "plain/i.c"})
        fixture.writeFile(QString("proj/src/") + file);
    scan(*project);

    QStringList names;
    for (const QFileInfo &file : project->allFiles(true, ProjectInfo::AllRoots, errors))
        names.append(file.fileName());
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.c", "c.c", "e.c", "h.c", "i.c", "t.c"}));

    names.clear();
    for (const QFileInfo &file : project->allFiles(false, ProjectInfo::AllRoots, errors))
        names.append(file.fileName());
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.c", "b.c", "c.c", "d.c", "e.c", "f.c", "h.c", "i.c", "t.c", "u.c"}));

    // A directory search still names the folder the filter does not enter.
    static const QRegularExpression kitB("TARGET_KIT_B");
    EXPECT_EQ(relative(project->findProjectDirectories(kitB, errors)), QStringList{"proj/src/TARGET_KIT_B"});
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ProjectSearchTest, RootsAreWalkedOnceInTheirOrder)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/src/b.c");
    fixture.writeFile("proj/src/A.c");
    fixture.writeFile("proj/src/inner/c.c");
    fixture.writeFile("proj/other/d.c");
    scan(*project, {"src/inner", "src", "missing"});

    static const QRegularExpression cFiles("\\.c$");
    // A folder that is a root of its own is walked as that root, not inside
    // its parent.
    EXPECT_EQ(relative(project->searchEntries(true, ProjectInfo::SearchRoots, cFiles, true, {}, errors)),
              (QStringList{"proj/other/d.c", "proj/src/inner/c.c", "proj/src/A.c", "proj/src/b.c"}));
    // Only the roots inside "src": its own tree, the inner root once.
    EXPECT_EQ(relative(project->searchEntries(true, ProjectInfo::SearchRoots, cFiles, true, fixture.path("proj"),
                                              errors)),
              (QStringList{"proj/src/inner/c.c", "proj/src/A.c", "proj/src/b.c"}));
    EXPECT_TRUE(project->findBspFiles(cFiles, errors).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// Search and ignore entries are names in the project, whatever they start with.
TEST_F(ProjectSearchTest, EntriesStartingWithAColonNameFoldersOfTheProject)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/:src/a.c");
    fixture.writeFile("proj/:src/:skip/b.c");
    scan(*project, {":src"}, {":src/:skip"});

    EXPECT_TRUE(relative(project->allSearchRoots().entries()).contains("proj/:src"));
    static const QRegularExpression cFiles("\\.c$");
    EXPECT_EQ(relative(project->searchEntries(true, ProjectInfo::SearchRoots, cFiles, true, {}, errors)),
              QStringList{"proj/:src/a.c"});
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ProjectSearchTest, BoardFilesAndProjectFilesAreSearchedApart)
{
    const auto project = fixture.addProject("proj");
    fixture.writeFile("proj/TARGET_KIT_A/bsp.mk");
    fixture.writeFile("proj/TARGET_KIT_A/props.json", R"({"name": "board"})");
    fixture.writeFile("proj/TARGET_KIT_A/src/board.c");
    fixture.writeFile("proj/main.c");
    fixture.writeFile("proj/src/util.c");
    scan(*project);
    ASSERT_TRUE(project->currentBspInstance());

    static const QRegularExpression cFiles("\\.c$");
    EXPECT_EQ(relative(project->findBspFiles(cFiles, errors)), QStringList{"proj/TARGET_KIT_A/src/board.c"});
    EXPECT_EQ(relative(project->findProjectFiles(cFiles, errors)), (QStringList{"proj/main.c", "proj/src/util.c"}));
    EXPECT_EQ(relative(project->allFiles(true, ProjectInfo::AllRoots, errors)).filter(".c"),
              (QStringList{"proj/main.c", "proj/src/util.c", "proj/TARGET_KIT_A/src/board.c"}));
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
