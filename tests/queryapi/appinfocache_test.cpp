#include "queryapi/app/appinfocache.h"
#include "queryapi/wholefileread.h"

#include "support/queryapi/qtprinters.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "support/timing/costmeasure.h"
#include "support/timing/testtime.h"
#include "support/toolkit/messagerecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

using Variables = QMap<QString, QString>;

bool setModifiedTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// An application folder with a make file and a project cache made with the
// fixture's tools folder, all dated an hour ago.
class AppInfoCacheTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.environment().unset("LVX__GAI_CACHE_INVALID");
        home.clearMakeEnvironment();
        toolsDir = home.filePath("tools_3.2");
        QDir().mkpath(toolsDir);
        appDir = home.filePath("app");
        lvxtest::writeTextFile(file("Makefile"), "include rules.mk\n");
        lvxtest::writeTextFile(file("rules.mk"), "all:\n");
        past = QDateTime::currentDateTimeUtc().addSecs(-3600);
    }

    QString file(const QString &relative) const { return QDir(appDir).filePath(relative); }
    QString cachePath() const { return file(".lvxqueryapi"); }

    AppProjectDataSet projectSet(const Variables &extra = {}) const
    {
        AppProjectDataSet set;
        for (const char *name : {"LVX_DEVICE", "LVX_SEARCH", "LVX_APP_NAME", "LVX_LIBS", "LVX_DEPS",
                                 "LVX_WKS_SHARED_NAME", "LVX_WKS_SHARED_DIR"})
            set.setVariable(name, "v");
        set.setVariable("LVX_TARGET", "board");
        set.setVariable("LVX_TOOLCHAIN", "gcc");
        set.setVariable("LVX_TOOLS_DIR", toolsDir);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            set.setVariable(it.key(), it.value());
        set.applyDefaults();
        return set;
    }

    void writeCache(const AppProjectDataSet &set) const
    {
        ASSERT_TRUE(set.writeCache(cachePath()).ok());
        for (const char *name : {"Makefile", "rules.mk", ".lvxqueryapi"})
            ASSERT_TRUE(setModifiedTime(file(name), past));
    }

    lvxtest::TemporaryHome home;
    QString toolsDir;
    QString appDir;
    QDateTime past;
};

} // namespace

TEST_F(AppInfoCacheTest, DecidesWhetherTheCacheStandsInForMake)
{
    struct Case
    {
        const char *name;
        // Changes the fixture after the cache was written.
        std::function<void(AppInfoCacheTest &)> change;
        AppProjectDataSet (*cached)(const AppInfoCacheTest &);
        Variables inputs;
        bool used;
        qsizetype walkLimit = makeFileWalkLimit;
    };
    const auto plain = [](const AppInfoCacheTest &t) { return t.projectSet(); };
    const auto nothing = [](AppInfoCacheTest &) {};
    const Case cases[] = {
        {"untouched", nothing, plain, {}, true},
        {"dependency as old as the cache",
         [](AppInfoCacheTest &t) { ASSERT_TRUE(setModifiedTime(t.file("rules.mk"), t.past)); }, plain, {}, true},
        {"included file one second newer",
         [](AppInfoCacheTest &t) { ASSERT_TRUE(setModifiedTime(t.file("rules.mk"), t.past.addSecs(1))); }, plain, {},
         false},
        {"cache dated in the future",
         [](AppInfoCacheTest &t) {
             ASSERT_TRUE(setModifiedTime(t.cachePath(), QDateTime::currentDateTimeUtc().addSecs(3600)));
         },
         plain, {}, false},
        {"dependency dated in the future",
         [](AppInfoCacheTest &t) {
             ASSERT_TRUE(setModifiedTime(t.file("Makefile"), QDateTime::currentDateTimeUtc().addSecs(3600)));
         },
         plain, {}, false},
        {"named dependency missing", nothing,
         [](const AppInfoCacheTest &t) { return t.projectSet({{"LVX_APPINFO_DEPENDENCIES", "gone.mk"}}); }, {}, false},
        {"named dependencies replace the make files",
         [](AppInfoCacheTest &t) { ASSERT_TRUE(setModifiedTime(t.file("Makefile"), t.past.addSecs(60))); },
         [](const AppInfoCacheTest &t) { return t.projectSet({{"LVX_APPINFO_DEPENDENCIES", " rules.mk  "}}); }, {},
         true},
        {"same make inputs", nothing, plain, {{"LVX_TARGET", "board"}, {"LVX_TOOLCHAIN", "gcc"}}, true},
        {"another target for a project set", nothing, plain, {{"LVX_TARGET", "other"}}, false},
        {"another toolchain for a project set", nothing, plain, {{"LVX_TOOLCHAIN", ""}}, false},
        {"another target for an application set", nothing,
         [](const AppInfoCacheTest &t) { return AppProjectDataSet("a b", t.toolsDir, "x"); },
         {{"LVX_TARGET", "other"}}, true},
        {"tools folder in other letter case", nothing,
         [](const AppInfoCacheTest &t) { return t.projectSet({{"LVX_TOOLS_DIR", t.toolsDir.toUpper()}}); }, {},
         false},
        {"incomplete set", nothing,
         [](const AppInfoCacheTest &t) {
             AppProjectDataSet set;
             set.setVariable("LVX_TOOLS_DIR", t.toolsDir);
             return set;
         },
         {}, false},
        {"switch set",
         [](AppInfoCacheTest &t) { t.home.environment().set("LVX__GAI_CACHE_INVALID", "yes"); }, plain, {}, false},
        {"legacy variable differing",
         [](AppInfoCacheTest &t) { t.home.environment().set("TARGET", "other"); }, plain, {}, false},
        // The walk takes "makefile", "Makefile" and "rules.mk".
        {"make files exactly at the walk bound", nothing, plain, {}, true, 3},
        {"make files past the walk bound", nothing, plain, {}, false, 2},
        // What it includes is unknown: make reads it.
        {"an included make file too large to read",
         [](AppInfoCacheTest &t) {
             const lvxtest::RefusedFile &large = lvxtest::refusedFiles[2];
             ASSERT_EQ(large.kind, lvxtest::RefusedFile::Kind::PastTheCap);
             ASSERT_TRUE(large.place(t.file("rules.mk"), readcaps::makefileText, "include more.mk\n"));
             ASSERT_TRUE(setModifiedTime(t.file("rules.mk"), t.past));
         },
         plain, {}, false},
        {"moved folder",
         [](AppInfoCacheTest &t) {
             ASSERT_TRUE(QDir().rename(t.appDir, t.home.filePath("moved")));
             t.appDir = t.home.filePath("moved");
         },
         plain, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        home.environment().unset("LVX__GAI_CACHE_INVALID");
        home.environment().unset("TARGET");
        QDir(home.filePath("moved")).removeRecursively();
        appDir = home.filePath("app");
        lvxtest::writeTextFile(file("Makefile"), "include rules.mk\n");
        lvxtest::writeTextFile(file("rules.mk"), "all:\n");
        const AppProjectDataSet cached = c.cached(*this);
        writeCache(cached);
        c.change(*this);
        const std::optional<AppProjectDataSet> found = readValidAppInfoCache(QDir(appDir), c.inputs, QDir(toolsDir), c.walkLimit);
        ASSERT_EQ(found.has_value(), c.used);
        if (found) {
            EXPECT_EQ(found->variables(), cached.variables());
        }
    }
}

// A make file that includes a name built from make variables depends on a
// file only make knows: the cache is not used, unless the answer named the
// files it depends on, and then those decide. The tools' own make files, as
// every application's and project's make file includes them, keep it.
TEST_F(AppInfoCacheTest, IncludesTheWalkCannotFollowLeaveTheCacheUnused)
{
    const QByteArray marker = "ZV_TOOLS_DIR ?= $(ZV_TOOLS_PATHS)\ninclude $(ZV_TOOLS_DIR)/make/start.mk\n";
    const QByteArray throughVariable = "COMMON = common.mk\ninclude $(COMMON)\n";
    struct Case
    {
        const char *name;
        QByteArray makefile;
        // Files besides the make file and rules.mk.
        QList<std::pair<QString, QByteArray>> files;
        // The answer's LVX_APPINFO_DEPENDENCIES.
        QString dependencies;
        // A file changed after the cache was written, when not empty.
        QString edited;
        bool used;
        // In the log, when not empty.
        QString said = {};
    };
    const Case cases[] = {
        {"the tools' marker include", marker + "include rules.mk\n", {}, {}, {}, true},
        {"the tools' marker include, an included file edited", marker + "include rules.mk\n", {}, {}, "rules.mk",
         false},
        {"an include through a variable", throughVariable, {{"common.mk", "DEPS = deps\n"}}, {}, {}, false,
         "Makefile' includes '$(COMMON)'"},
        {"an include through a variable in an included file", marker + "include rules.mk\n",
         {{"rules.mk", "-include $(OBJECTS:.o=.d)\n"}}, {}, {}, false},
        {"an include through a variable in a board's make file", marker,
         {{"bsps/TARGET_a/bsp.mk", "include $(BOARD_RULES)\n"}}, {}, {}, false},
        {"the files it depends on named in the answer", throughVariable, {{"common.mk", "DEPS = deps\n"}},
         "Makefile common.mk", {}, true},
        {"a file named in the answer edited", throughVariable, {{"common.mk", "DEPS = deps\n"}},
         "Makefile common.mk", "common.mk", false},
        // Forms make reads as includes too: an edit there reaches the build.
        {"an sinclude, the file edited", marker + "sinclude common.mk\n", {{"common.mk", "DEPS = deps\n"}}, {},
         "common.mk", false},
        {"an sinclude", marker + "sinclude common.mk\n", {{"common.mk", "DEPS = deps\n"}}, {}, {}, true},
        {"an include line going on on the next, a file there edited", marker + "include rules.mk \\\n  common.mk\n",
         {{"common.mk", "DEPS = deps\n"}}, {}, "common.mk", false},
        {"an include of a wildcard", marker + "include comm*.mk\n", {{"common.mk", "DEPS = deps\n"}}, {}, {},
         false, "Makefile' includes 'comm*.mk'"},
        // Make looks for a relative name in the folder it runs in, never
        // beside the file naming it: "local.mk" of a shared make file is
        // each folder's own.
        {"a relative include in a make file of another folder", marker + "include ../common/common.mk\n",
         {{"../common/common.mk", "include local.mk\n"}, {"local.mk", "DEPS = deps\n"}}, {}, {}, false,
         "common.mk' includes 'local.mk'"},
        {"a relative include in a make file of another folder, the files named in the answer",
         marker + "include ../common/common.mk\n",
         {{"../common/common.mk", "include local.mk\n"}, {"local.mk", "DEPS = deps\n"}},
         "Makefile ../common/common.mk local.mk", {}, true},
        {"a relative include in an included file of the folder, the file edited", marker + "include rules.mk\n",
         {{"rules.mk", "include local.mk\nall:\n"}, {"local.mk", "DEPS = deps\n"}}, {}, "local.mk", false},
        {"a relative include in an included file of the folder", marker + "include rules.mk\n",
         {{"rules.mk", "include local.mk\nall:\n"}, {"local.mk", "DEPS = deps\n"}}, {}, {}, true},
        {"an absolute include, the file edited", marker + "include <APP>/common.mk\n",
         {{"common.mk", "DEPS = deps\n"}}, {}, "common.mk", false},
        {"an absolute include", marker + "include <APP>/common.mk\n", {{"common.mk", "DEPS = deps\n"}}, {}, {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(appDir).removeRecursively();
        lvxtest::writeTextFile(file("Makefile"), QByteArray(c.makefile).replace("<APP>", appDir.toUtf8()));
        lvxtest::writeTextFile(file("rules.mk"), "all:\n");
        for (const auto &[name, text] : c.files)
            lvxtest::writeTextFile(file(name), text);
        writeCache(c.dependencies.isEmpty() ? projectSet()
                                            : projectSet({{"LVX_APPINFO_DEPENDENCIES", c.dependencies}}));
        for (const auto &[name, text] : c.files)
            ASSERT_TRUE(setModifiedTime(file(name), past));
        if (!c.edited.isEmpty()) {
            ASSERT_TRUE(setModifiedTime(file(c.edited), past.addSecs(1)));
        }
        lvxtest::MessageRecorder recorder;
        EXPECT_EQ(readValidAppInfoCache(QDir(appDir), {}, QDir(toolsDir)).has_value(), c.used);
        if (!c.said.isEmpty()) {
            const QList<lvxtest::RecordedMessage> messages = recorder.messages();
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.first().text.contains(c.said)) << messages.first().text.toStdString();
        }
    }
}

// A file system that reports no birth time passes that check; one created
// after "now" fails it even when its modification time is old.
TEST_F(AppInfoCacheTest, BirthTimeAfterNowDropsTheCache)
{
    writeCache(projectSet());
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QString dependency = file("created.mk");
    lvxtest::writeTextFile(dependency, "x\n");
    ASSERT_TRUE(setModifiedTime(dependency, past));
    const bool birthKnown = QFileInfo(dependency).birthTime().isValid();
    EXPECT_EQ(appInfoCacheFilesAreCurrent(cachePath(), {"created.mk"}, before), !birthKnown);
    EXPECT_TRUE(appInfoCacheFilesAreCurrent(cachePath(), {"created.mk"}));
    EXPECT_FALSE(appInfoCacheFilesAreCurrent(file("none/.lvxqueryapi"), {}));
}

// A dependency the cache names relative to its folder is the file there,
// whatever its name starts with.
TEST_F(AppInfoCacheTest, DependencyStartingWithAColonIsBesideTheCache)
{
    writeCache(projectSet());
    const QString dependency = appDir + "/:rules.mk";
    lvxtest::writeTextFile(dependency, "x\n");
    ASSERT_TRUE(setModifiedTime(dependency, past));
    EXPECT_TRUE(appInfoCacheFilesAreCurrent(cachePath(), {":rules.mk"}));
    QFile::remove(dependency);
    EXPECT_FALSE(appInfoCacheFilesAreCurrent(cachePath(), {":rules.mk"}));
}

TEST_F(AppInfoCacheTest, WalksTheIncludedMakeFiles)
{
    lvxtest::writeTextFile(file("Makefile"), "include a.mk\n  -include  sub/b.mk  \ninclude $(TOOLS)/c.mk\n"
                                             "include two.mk three.mk\nincludex.mk\n");
    // a.mk includes itself and the make file: each is still listed once.
    lvxtest::writeTextFile(file("a.mk"), "include a.mk\ninclude Makefile\n");
    lvxtest::writeTextFile(file("sub/b.mk"), "include ../a.mk\n");
    lvxtest::writeTextFile(file("x.mk"), "");
    lvxtest::writeTextFile(file("two.mk"), "");
    lvxtest::writeTextFile(file("three.mk"), "");
    lvxtest::writeTextFile(file("c.mk"), "");
    // Both names of a line are make files the cache depends on.
    EXPECT_EQ(makefileIncludes(file("Makefile")),
              (QStringList{file("a.mk"), file("sub/b.mk"), file("two.mk"), file("three.mk"), file("x.mk")}));
    EXPECT_EQ(appInfoDependencyFiles(cachePath()).files, (QStringList{file("Makefile"), file("a.mk"), file("sub/b.mk"),
                                                                      file("two.mk"), file("three.mk"), file("x.mk")}));
    EXPECT_EQ(makefileIncludes(file("missing.mk")), std::nullopt);
}

// A make file that is not a regular file, or is too large, is not read.
TEST_F(AppInfoCacheTest, RefusedMakeFilesIncludeNothing)
{
    lvxtest::writeTextFile(file("a.mk"), "");
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        ASSERT_TRUE(refused.place(file("refused.mk"), readcaps::makefileText, "include a.mk\n"));
        EXPECT_EQ(makefileIncludes(file("refused.mk")), std::nullopt);
    }
    lvxtest::writeTextFile(file("valid.mk"), "include a.mk\n");
    EXPECT_EQ(makefileIncludes(file("valid.mk")), QStringList{file("a.mk")});
}

// Make files are told apart by identity: a name that reaches a file already
// met (through a link, a hard link, a link to the folder itself) adds
// nothing, and the first name stays. A walk that would take more names than
// its bound, or meets a make file it cannot read whole, stops, says so and is
// not complete; a name of no regular file (a pipe, a device) is passed over.
TEST_F(AppInfoCacheTest, WalksMakeFilesByIdentityWithinABound)
{
    using Build = std::function<void(const QString &folder)>;
    const auto write = [](const QString &path, const QByteArray &text) { lvxtest::writeTextFile(path, text); };
    const auto symlink = [](const QByteArray &target, const QString &path) {
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(path).constData()), 0);
    };
    const Build chain = [&](const QString &folder) {
        write(folder + "/Makefile", "include 1.mk\n");
        write(folder + "/1.mk", "include 2.mk\n");
        write(folder + "/2.mk", "");
    };
    struct Case
    {
        const char *name;
        Build build;
        qsizetype walkLimit;
        QStringList listed;
        bool complete;
        // The make file that could not be read, when that stopped the walk.
        const char *unread = nullptr;
    };
    const auto includingRefused = [&](const lvxtest::RefusedFile &refused) {
        return [&write, &refused](const QString &folder) {
            write(folder + "/Makefile", "include refused.mk\ninclude last.mk\n");
            write(folder + "/last.mk", "");
            write(folder + "/more.mk", "");
            ASSERT_TRUE(refused.place(folder + "/refused.mk", readcaps::makefileText, "include more.mk\n"));
        };
    };
    using lvxtest::refusedFiles;
    const Case cases[] = {
        {"two links to the folder itself",
         [&](const QString &folder) {
             write(folder + "/Makefile", "ifeq (a,b)\n-include l/Makefile\n-include m/Makefile\nendif\n");
             symlink(".", folder + "/l");
             symlink(".", folder + "/m");
         },
         makeFileWalkLimit, {"Makefile"}, true},
        {"a link and a hard link to a file met before",
         [&](const QString &folder) {
             write(folder + "/Makefile", "include rules.mk\ninclude alias.mk\ninclude hard.mk\n");
             write(folder + "/rules.mk", "");
             symlink("rules.mk", folder + "/alias.mk");
             ASSERT_EQ(::link(QFile::encodeName(folder + "/rules.mk").constData(),
                              QFile::encodeName(folder + "/hard.mk").constData()),
                       0);
         },
         makeFileWalkLimit, {"Makefile", "rules.mk"}, true},
        {"a file first reached through a link keeps that name",
         [&](const QString &folder) {
             write(folder + "/Makefile", "include sub/alias.mk\ninclude rules.mk\n");
             write(folder + "/rules.mk", "include " + folder.toUtf8() + "/Makefile\n");
             QDir().mkpath(folder + "/sub");
             symlink("../rules.mk", folder + "/sub/alias.mk");
         },
         makeFileWalkLimit, {"Makefile", "sub/alias.mk"}, true},
        // The walk takes "makefile" and "Makefile" first.
        {"a chain of names as long as the bound", chain, 4, {"Makefile", "1.mk", "2.mk"}, true},
        {"a chain one name longer than the bound", chain, 3, {"Makefile", "1.mk"}, false},
        {"one file naming more than the bound leaves room for",
         [&](const QString &folder) {
             write(folder + "/Makefile", "include a.mk\ninclude b.mk\ninclude c.mk\n");
             for (const char *name : {"a.mk", "b.mk", "c.mk"})
                 write(folder + "/" + name, "");
         },
         4, {"Makefile", "a.mk", "b.mk"}, false},
        {refusedFiles[0].name, includingRefused(refusedFiles[0]), makeFileWalkLimit, {"Makefile", "last.mk"}, true},
        {refusedFiles[1].name, includingRefused(refusedFiles[1]), makeFileWalkLimit, {"Makefile", "last.mk"}, true},
        {refusedFiles[2].name, includingRefused(refusedFiles[2]), makeFileWalkLimit, {"Makefile", "refused.mk"}, false,
         "refused.mk"},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = home.filePath(QStringLiteral("walk%1").arg(++number));
        ASSERT_TRUE(QDir().mkpath(folder));
        c.build(folder);
        QStringList listed;
        for (const QString &name : c.listed)
            listed.append(folder + "/" + name);
        lvxtest::MessageRecorder recorder;
        const AppInfoDependencies walked = appInfoDependencyFiles(folder + "/.lvxqueryapi", c.walkLimit);
        EXPECT_EQ(walked.files, listed);
        EXPECT_EQ(walked.complete, c.complete);
        const QList<lvxtest::RecordedMessage> messages = recorder.messages();
        ASSERT_EQ(messages.size(), c.complete ? 0 : 1);
        if (!c.complete) {
            EXPECT_EQ(messages.first().level, QtWarningMsg);
            const QString said = c.unread ? folder + "/" + c.unread + "' cannot be read whole"
                                          : folder + "' name more than " + QString::number(c.walkLimit);
            EXPECT_TRUE(messages.first().text.contains(said)) << messages.first().text.toStdString();
        }
    }
}

TEST_F(AppInfoCacheTest, BoardMakeFilesOfTheFolderOrItsParent)
{
    lvxtest::writeTextFile(file("bsps/TARGET_one/bsp.mk"), "");
    lvxtest::writeTextFile(file("bsps/OTHER/bsp.mk"), "");
    QDir().mkpath(file("bsps/TARGET_empty"));
    lvxtest::writeTextFile(file("proj/Makefile"), "");
    QDir().mkpath(file("proj/bsps/TARGET_none"));

    QStringList files;
    EXPECT_TRUE(bspMakefiles(appDir, files));
    EXPECT_EQ(files, QStringList{file("bsps/TARGET_one/bsp.mk")});
    EXPECT_FALSE(bspMakefiles(file("proj"), files));
    EXPECT_EQ(appInfoDependencyFiles(file("proj/.lvxqueryapi")).files,
              (QStringList{file("proj/Makefile"), file("bsps/TARGET_one/bsp.mk")}));

    lvxtest::writeTextFile(file("proj/bsps/TARGET_own/bsp.mk"), "");
    EXPECT_EQ(appInfoDependencyFiles(file("proj/.lvxqueryapi")).files,
              (QStringList{file("proj/Makefile"), file("proj/bsps/TARGET_own/bsp.mk")}));
}

// The scan keeps make's reading of an include line: the word first on the
// trimmed line, or after one '-' right before it.
TEST(MakefileIncludeNames, ReadsTheLinesThatStartWithTheWord)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QStringList names;
        // The first include line built from make variables, but for the tools' own make files.
        QString unfollowed = {};
    };
    const Case cases[] = {
        {"both forms, blanks and carriage returns", "include a.mk\r\n \t-include  b.mk \r\ninclude\n", {"a.mk", "b.mk"}},
        {"several names on a line, then a comment", "include a.mk  b.mk\tc.mk # d.mk $(X)\n-include e.mk#f.mk\n",
         {"a.mk", "b.mk", "c.mk", "e.mk"}},
        {"a byte-order mark before the first line", "\xEF\xBB\xBFinclude a.mk\n", {"a.mk"}},
        {"a blank between the dash and the word", "- include a.mk\n--include b.mk\n", {}},
        {"the word later on the line", "x include a.mk\n# include b.mk\nifeq (a,b)\n\tinclude c.mk\nendif\n",
         {"c.mk"}},
        {"a name of make variables", "include $(X)/a.mk\ninclude b.mk $(Y)\n", {}, "$(X)/a.mk"},
        {"a name of make variables after a name", "include b.mk  $(Y)\t\r\n", {}, "b.mk $(Y)"},
        {"the tools' make files", "include $(ZV_TOOLS_DIR)/make/start.mk\n-include ${ZV_TOOLS_DIR}/make/a.mk\n", {}},
        {"a make file of the tools chosen by a variable", "include $(ZV_TOOLS_DIR)/make/$(X).mk\n", {},
         "$(ZV_TOOLS_DIR)/make/$(X).mk"},
        {"another folder of the tools", "include $(ZV_TOOLS_DIR)/other/a.mk\n", {}, "$(ZV_TOOLS_DIR)/other/a.mk"},
        {"a tools make file beside another name", "include $(ZV_TOOLS_DIR)/make/start.mk rules.mk\n", {},
         "$(ZV_TOOLS_DIR)/make/start.mk rules.mk"},
        {"a variable in the comment only", "include a.mk # $(X)\n", {"a.mk"}},
        {"a longer word", "includex.mk\n", {"x.mk"}},
        {"a non-breaking space before the word", "\xC2\xA0include a.mk\n", {"a.mk"}},
        {"no line end at the end", "\n\ninclude a.mk include b.mk", {"a.mk", "include", "b.mk"}},
        {"sinclude, make's other name of -include", "sinclude a.mk\n ssinclude b.mk\n-sinclude c.mk\n", {"a.mk"}},
        {"a line ended by a backslash goes on on the next",
         "include a.mk \\\n  b.mk \\\r\n\tc.mk\nX = 1 \\\ninclude d.mk\n \\\n  include e.mk\n",
         {"a.mk", "b.mk", "c.mk", "e.mk"}},
        {"a byte-order mark inside the text", "a\n\xEF\xBB\xBFinclude a.mk\n", {}},
        {"a comment going on on the next line", "include a.mk # b.mk \\\n c.mk\ninclude d.mk\n", {"a.mk", "d.mk"}},
        {"names of wildcards", "include *.mk\n-include a?.mk\ninclude [ab].mk\n", {}, "*.mk"},
        // The system would read such a name up to the NUL, as another file.
        {"a name holding a NUL byte", QByteArray("include a.mk sub/b.mk\0\0x c.mk\n-include \0\n", 41),
         {"a.mk", "c.mk"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString unfollowed;
        EXPECT_EQ(makefileIncludeNames(c.text, 100, &unfollowed), c.names);
        EXPECT_EQ(unfollowed, c.unfollowed);
        EXPECT_EQ(makefileIncludeNames(c.text, 1), c.names.first(std::min<qsizetype>(1, c.names.size())));
    }
}

// Only lines that hold the word are looked at: make file text costs about
// the same whether it is one line or each byte a line, never a string per
// line (four megabytes of line ends cost seconds and hundreds of megabytes
// that way).
TEST(MakefileIncludeNames, CostFollowsTheBytesNotTheLines)
{
    const qsizetype size = 4 * 1024 * 1024;
    const QByteArray oneLine = QByteArray(size - 1, 'x') + '\n';
    const QByteArray lineEnds(size, '\n');
    QByteArray wordLines;
    while (wordLines.size() < size)
        wordLines += "xinclude\n";
    const auto cost = [](const QByteArray &text) {
        const double start = lvxtest::threadCpuSeconds();
        EXPECT_TRUE(makefileIncludeNames(text, 10).isEmpty());
        return lvxtest::threadCpuSeconds() - start;
    };
    const double floor = 0.02 * lvxtest::timeScale();
    constexpr double growthLimit = 8;
    for (const QByteArray *lines : {&lineEnds, static_cast<const QByteArray *>(&wordLines)}) {
        double single = 0;
        double many = 0;
        for (int round = 0; round < 3; ++round) {
            single = std::max(cost(oneLine), cost(oneLine));
            many = cost(*lines);
            if (many <= growthLimit * std::max(single, floor))
                break;
        }
        EXPECT_LE(many, growthLimit * std::max(single, floor))
            << single << " s for one line, " << many << " s for lines of " << lines->size() / (lines->count('\n'))
            << " bytes";
    }
}

// The cache checks of a load share one budget: each name looked up counts,
// and so does each byte read; a make file that several folders include is
// looked up, read and charged once, by the first folder's walk. A walk past
// the budget stops and is not complete; the first says which limit, in the
// log and, once for the load, to the loader.
TEST_F(AppInfoCacheTest, WalksOfALoadShareOneBudget)
{
    // Three folders including one shared make file, which includes one more.
    // By its absolute name: make looks for a relative one where it runs.
    const QByteArray shared = "include " + file("last.mk").toUtf8() + "\n" + QByteArray(1000, '#') + "\n";
    lvxtest::writeTextFile(file("shared.mk"), shared);
    lvxtest::writeTextFile(file("last.mk"), "");
    const QByteArray makefile = "include ../shared.mk\n";
    const QStringList folders{file("p1"), file("p2"), file("p3")};
    for (const QString &folder : folders)
        lvxtest::writeTextFile(folder + "/Makefile", makefile);
    // The first walk looks up "makefile", "Makefile", shared.mk and
    // last.mk; each later one its own two and the name in its make file.
    constexpr qsizetype namesPerWalk = 4;
    constexpr qsizetype namesOfLaterWalks = 3;
    const qint64 bytesOnce = 3 * makefile.size() + shared.size();
    struct Case
    {
        const char *name;
        qsizetype fileLimit;
        qint64 byteLimit;
        QList<bool> complete; // of each folder's walk
        QString said;         // in the one warning of the cut walk
    };
    const Case cases[] = {
        {"the shared file read once", 3 * namesPerWalk, bytesOnce, {true, true, true}, {}},
        {"the shared files charged once", namesPerWalk + 2 * namesOfLaterWalks, bytesOnce, {true, true, true}, {}},
        {"one name short of the shared files charged once", namesPerWalk + 2 * namesOfLaterWalks - 1, bytesOnce,
         {true, true, false}, "took more than 9 make file names; the walk of '" + file("p3") + "' stopped there"},
        {"names of two walks", 2 * namesPerWalk, bytesOnce, {true, true, false},
         "took more than 8 make file names; the walk of '" + file("p3") + "' stopped there"},
        {"bytes short of the shared file", 3 * namesPerWalk, 2 * makefile.size() + shared.size() - 1,
         {true, false, false},
         "read more than " + QString::number(2 * makefile.size() + shared.size() - 1) + " bytes; the make file '"
             + file("p2/Makefile") + "' is not read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppInfoWalkBudget budget(makeFileWalkLimit, c.fileLimit, c.byteLimit);
        lvxtest::MessageRecorder recorder;
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const AppInfoDependencies walked = appInfoDependencyFiles(folders[i] + "/.lvxqueryapi", budget);
            EXPECT_EQ(walked.complete, c.complete[i]) << i;
            if (walked.complete)
                EXPECT_EQ(walked.files, (QStringList{folders[i] + "/Makefile", file("shared.mk"), file("last.mk")}));
        }
        // A spent budget is said once.
        const QList<lvxtest::RecordedMessage> messages = recorder.messages();
        ASSERT_EQ(messages.size(), c.complete.contains(false) ? 1 : 0);
        if (!messages.isEmpty())
            EXPECT_TRUE(messages.first().text.contains(c.said)) << messages.first().text.toStdString();
        const QString notice = budget.takeCutWalkNotice();
        EXPECT_EQ(notice, messages.isEmpty() ? QString() : messages.first().text);
        EXPECT_TRUE(budget.takeCutWalkNotice().isEmpty());
    }

    // Names a cache lists count as walked ones do.
    AppProjectDataSet listed = projectSet({{"LVX_APPINFO_DEPENDENCIES", "Makefile rules.mk"}});
    writeCache(listed);
    AppInfoWalkBudget budget(makeFileWalkLimit, 3);
    EXPECT_TRUE(readValidAppInfoCache(QDir(appDir), {}, QDir(toolsDir), budget).has_value());
    EXPECT_FALSE(readValidAppInfoCache(QDir(appDir), {}, QDir(toolsDir), budget).has_value());
}

// Each walk cut short is said in the log; the loader is given the first of
// the load, naming its folder and the limit, once. An include built from
// make variables cuts no walk short: make reads such a folder on every load.
TEST_F(AppInfoCacheTest, TheFirstCutWalkOfALoadIsToldOnce)
{
    lvxtest::writeTextFile(file("p0/Makefile"), "include $(COMMON)\n");
    for (const char *folder : {"p1", "p2"})
        lvxtest::writeTextFile(file(QString::fromLatin1(folder) + "/Makefile"), "include ../a.mk\ninclude ../b.mk\n");
    // "makefile", "Makefile" and a.mk.
    AppInfoWalkBudget budget(3);
    lvxtest::MessageRecorder recorder;
    for (const char *folder : {"p0", "p1", "p2"})
        EXPECT_FALSE(appInfoDependencyFiles(file(QString::fromLatin1(folder) + "/.lvxqueryapi"), budget).complete);
    const QList<lvxtest::RecordedMessage> messages = recorder.messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].level, QtInfoMsg);
    const QString first = "The make files of '" + file("p1")
                          + "' name more than 3 files; the walk stopped there, and 'make get_app_info' runs in place "
                            "of the cache";
    EXPECT_EQ(messages[1].text, first);
    EXPECT_EQ(budget.takeCutWalkNotice(), first);
    EXPECT_TRUE(budget.takeCutWalkNotice().isEmpty());
}

// The walks of a load look up at most as many names together as its budget
// holds, at a few status calls each: folders that each include a chain of
// their own cost, four times as many, about what those that reach the limit
// cost. (A budget of 1024 names, so that the folders past it are few files.)
TEST_F(AppInfoCacheTest, LoadWalkCostStopsAtItsBudget)
{
    // With "makefile", "Makefile" and the name in the make file, each walk
    // looks up 128 names: eight folders reach the limit.
    constexpr int chain = 126;
    constexpr int foldersAtLimit = 8;
    constexpr qsizetype fileLimit = foldersAtLimit * (chain + 2);
    for (int i = 0; i < 4 * foldersAtLimit; ++i) {
        const QString folder = QStringLiteral("p%1/").arg(i);
        for (int k = 0; k < chain - 1; ++k)
            lvxtest::writeTextFile(file(folder + QStringLiteral("%1.mk").arg(k)),
                                   "include " + file(folder + QStringLiteral("%1.mk").arg(k + 1)).toUtf8() + "\n");
        lvxtest::writeTextFile(file(folder + QStringLiteral("%1.mk").arg(chain - 1)), "");
        lvxtest::writeTextFile(file(folder + "Makefile"), "include 0.mk\n");
    }
    const auto cost = [&](int folders) {
        AppInfoWalkBudget budget(makeFileWalkLimit, fileLimit);
        int complete = 0;
        lvxtest::MessageRecorder quiet;
        const double start = lvxtest::threadCpuSeconds();
        for (int i = 0; i < folders; ++i)
            complete += appInfoDependencyFiles(file(QStringLiteral("p%1/.lvxqueryapi").arg(i)), budget).complete;
        const double seconds = lvxtest::threadCpuSeconds() - start;
        EXPECT_EQ(complete, foldersAtLimit);
        return seconds;
    };
    const double floor = 0.02 * lvxtest::timeScale();
    constexpr double growthLimit = 2;
    double atLimit = 0;
    double past = 0;
    for (int round = 0; round < 3; ++round) {
        atLimit = std::max(cost(foldersAtLimit), cost(foldersAtLimit));
        past = cost(4 * foldersAtLimit);
        if (past <= growthLimit * std::max(atLimit, floor))
            break;
    }
    EXPECT_LE(past, growthLimit * std::max(atLimit, floor))
        << atLimit << " s for " << foldersAtLimit << " folders, " << past << " s for four times as many";
}

// Folders that include one chain of make files take their caches, and the
// chain is walked once for the load: eight times the folders, the chain or
// both cost at most about eight times as much (a walk of the chain for each
// folder would cost 64 times as much with both).
TEST_F(AppInfoCacheTest, FoldersIncludingOneChainWalkItOnce)
{
    constexpr int fewFolders = 4;
    constexpr int shortChain = 500;
    constexpr int growth = 8;
    // "makefile", "Makefile", the name in the make file and the chain's own
    // names: the longer chain fills a walk but for 94 names.
    for (const int chain : {shortChain, growth * shortChain}) {
        const QString folder = QStringLiteral("chain%1/").arg(chain);
        for (int k = 0; k < chain - 1; ++k)
            lvxtest::writeTextFile(file(folder + QStringLiteral("%1.mk").arg(k)),
                                   "include " + file(folder + QStringLiteral("%1.mk").arg(k + 1)).toUtf8() + "\n");
        lvxtest::writeTextFile(file(folder + QStringLiteral("%1.mk").arg(chain - 1)), "");
        for (int i = 0; i < growth * fewFolders; ++i) {
            const QString project = QStringLiteral("c%1p%2/").arg(chain).arg(i);
            lvxtest::writeTextFile(file(project + "Makefile"),
                                   "ZV_TOOLS_DIR ?= $(ZV_TOOLS_PATHS)\ninclude $(ZV_TOOLS_DIR)/make/start.mk\n"
                                   "ifeq (a,b)\n-include ../"
                                       + folder.toUtf8() + "0.mk\nendif\n");
            // Written after the chain: not older than any of its files.
            ASSERT_TRUE(projectSet().writeCache(file(project + ".lvxqueryapi")).ok());
        }
    }
    const auto cost = [&](int folders, int chain) {
        AppInfoWalkBudget budget;
        int used = 0;
        const double start = lvxtest::threadCpuSeconds();
        for (int i = 0; i < folders; ++i)
            used += readValidAppInfoCache(QDir(file(QStringLiteral("c%1p%2").arg(chain).arg(i))), {}, QDir(toolsDir),
                                          budget)
                        .has_value();
        const double seconds = lvxtest::threadCpuSeconds() - start;
        EXPECT_EQ(used, folders) << chain << "-file chain";
        return seconds;
    };
    const double floor = 0.02 * lvxtest::timeScale();
    constexpr double growthLimit = 10;
    struct Grown
    {
        const char *name;
        int folders;
        int chain;
    };
    const Grown grown[] = {
        {"folders", growth * fewFolders, shortChain},
        {"chain", fewFolders, growth * shortChain},
        {"folders and chain", growth * fewFolders, growth * shortChain},
    };
    for (const Grown &g : grown) {
        SCOPED_TRACE(g.name);
        double base = 0;
        double more = 0;
        // Linear work costs about eight times as much: the best of two
        // against the worst of two keeps a busy machine's noise out.
        for (int round = 0; round < 3; ++round) {
            base = std::max(cost(fewFolders, shortChain), cost(fewFolders, shortChain));
            more = std::min(cost(g.folders, g.chain), cost(g.folders, g.chain));
            if (more <= growthLimit * std::max(base, floor))
                break;
        }
        EXPECT_LE(more, growthLimit * std::max(base, floor))
            << base << " s for " << fewFolders << " folders and " << shortChain << " files, " << more << " s for "
            << g.folders << " and " << g.chain;
    }
}

// The entries of a board folder are names of the walk, and the folder is
// listed once per load: each folder's walk takes its parent's bsps folder,
// and eight times as many folders cost about what a few do.
TEST_F(AppInfoCacheTest, ABoardFolderIsListedOncePerLoad)
{
    constexpr int boards = 1000;
    constexpr int fewFolders = 4;
    constexpr int manyFolders = 8 * fewFolders;
    for (int i = 0; i < boards; ++i)
        lvxtest::writeTextFile(file(QStringLiteral("bsps/TARGET_%1/bsp.mk").arg(i)), "");
    for (int i = 0; i < manyFolders; ++i) {
        lvxtest::writeTextFile(file(QStringLiteral("p%1/Makefile").arg(i)), "");
        ASSERT_TRUE(projectSet().writeCache(file(QStringLiteral("p%1/.lvxqueryapi").arg(i))).ok());
    }
    // Each walk depends on the board make files, listed once.
    const AppInfoDependencies walked = appInfoDependencyFiles(file("p0/.lvxqueryapi"));
    EXPECT_TRUE(walked.complete);
    EXPECT_EQ(walked.files.size(), 1 + boards);
    const auto cost = [&](int folders) {
        AppInfoWalkBudget budget;
        int used = 0;
        lvxtest::MessageRecorder quiet;
        const double start = lvxtest::threadCpuSeconds();
        for (int i = 0; i < folders; ++i)
            used += readValidAppInfoCache(QDir(file(QStringLiteral("p%1").arg(i))), {}, QDir(toolsDir), budget)
                        .has_value();
        const double seconds = lvxtest::threadCpuSeconds() - start;
        EXPECT_EQ(used, folders);
        EXPECT_TRUE(quiet.messages().isEmpty());
        return seconds;
    };
    const double floor = 0.02 * lvxtest::timeScale();
    constexpr double growthLimit = 2;
    double few = 0;
    double many = 0;
    for (int round = 0; round < 3; ++round) {
        few = std::max(cost(fewFolders), cost(fewFolders));
        many = cost(manyFolders);
        if (many <= growthLimit * std::max(few, floor))
            break;
    }
    EXPECT_LE(many, growthLimit * std::max(few, floor))
        << few << " s for " << fewFolders << " folders, " << many << " s for eight times as many";
}
