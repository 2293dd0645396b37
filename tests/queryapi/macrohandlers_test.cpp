// The values of the pseudo-variables over a temporary application: context
// values, device-support libraries, the APPINFO file, the file searches, and
// command lines whose values stay whole arguments.
#include "queryapi/app/appinfo.h"
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/macros/macroevaluator.h"
#include "queryapi/tools/tool.h"
#include "support/queryapi/macroproject.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace varentek::lvx::lvxqueryapi;
using Status = MacroEvaluator::EvalStatus;

namespace {

// The three results of one expand() call kept together, so a test can compare them or take a file
// path out of the output.
struct Expansion
{
    Status status;
    QString output;
    QString errors;
};

// The tests run against an application with two projects, first() in "proj" and second() in "my
// proj", whose folder has a blank in its name. Expected values are written with path markers,
// because the application folder differs from run to run.
class MacroHandlersTest : public ::testing::Test
{
protected:
    // The environment is checked before anything uses it, and the tools are loaded before the
    // application is marked as loaded. The "gen" folder is filled after that load, so its Tool
    // object is built by hand.
    void SetUp() override
    {
        ASSERT_TRUE(app.environment());
        ASSERT_TRUE(app.loadTools()) << lvxtest::errorLines(app.environment()->errors()).join('\n').toStdString();
        app.markApplicationLoaded();
        const QString folder = app.toolsDir() + "/gen";
        // Empty files are enough: TOOLPATH cares whether the file exists, not what it holds. Only
        // "run.exe" is written, so that asking for "bin/run" can fail.
        lvxtest::writeTextFile(folder + "/gen.sh", "");
        lvxtest::writeTextFile(folder + "/bin/run.exe", "");
        tool = std::make_shared<Tool>(ToolOrigin{}, "gen", "Gen", Version(), QDir(folder));
    }

    // "%A" stands for the application folder, "%P" for the first project's,
    // "%T" for the tools directory.
    QString paths(QString text) const
    {
        // The three capital-letter markers are replaced one after the other. Other percent texts
        // in the tables, such as "%space", "%1" and "%2", pass through unchanged and reach the
        // evaluator as written.
        return text.replace("%A", app.fixture().path())
            .replace("%P", app.fixture().path("proj"))
            .replace("%T", app.toolsDir());
    }

    // Makes a new evaluator for each call, so changes a test has just made to the application or
    // project are seen. Markers in the text are resolved first, which lets a case pass an absolute
    // path as a macro argument.
    Expansion expand(const ProjectInfo *project, const QString &text, bool withTool = false)
    {
        MacroEvaluator evaluator(app.environment(), project);
        Expansion result{Status::SUCCESS, {}, {}};
        result.status = evaluator.expand(withTool ? tool : nullptr, paths(text), result.output, result.errors);
        return result;
    }

    // Runs expand() and compares all three results, resolving markers in the expected output and
    // errors too. The output is compared on failure as well, since text before the failing macro
    // is kept.
    void expectExpansion(const ProjectInfo *project, const QString &text, bool withTool, Status status,
                         const QString &output, const QString &errors)
    {
        SCOPED_TRACE(text.toStdString());
        const Expansion result = expand(project, text, withTool);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.output, paths(output));
        EXPECT_EQ(result.errors, paths(errors));
    }

    lvxtest::MacroProject app;
    std::shared_ptr<const Tool> tool;
};

// Names the project in a table row; the loop turns it into a pointer. None becomes a null project.
enum class Served { First, Second, None };

} // namespace

TEST_F(MacroHandlersTest, ContextValues)
{
    struct Case
    {
        Served project;
        QString text;
        bool withTool;
        Status status;
        QString output;
        QString errors;
    };
    // Brackets around a macro make an empty result visible as "[]". ADDITIONAL_DEVICES puts its
    // argument between the items, and "%space" is the way to write a blank. MPN_LIST_OPT yields
    // option and value together, or nothing when there is no list or no project. Relative tool
    // paths start at the tools directory, so the tool's folder is "gen" and its script
    // "gen/gen.sh".
    const Case cases[] = {
        {Served::First, "x $$DEVICE$$ y", false, Status::SUCCESS, "x DEV1 y", ""},
        {Served::First, "[$$ADDITIONAL_DEVICES:%space$$]", false, Status::SUCCESS, "[A B]", ""},
        {Served::First, "[$$ADDITIONAL_DEVICES:,$$]", false, Status::SUCCESS, "[A,B]", ""},
        {Served::First, "[$$ADDITIONAL_DEVICES: and $$]", false, Status::SUCCESS, "[A and B]", ""},
        {Served::Second, "[$$ADDITIONAL_DEVICES:%space$$]", false, Status::SUCCESS, "[]", ""},
        {Served::First, "$$MPN_LIST_OPT$$", false, Status::SUCCESS, "--check-mpn-list M1,M2", ""},
        {Served::Second, "[$$MPN_LIST_OPT$$]", false, Status::SUCCESS, "[]", ""},
        {Served::None, "[$$MPN_LIST_OPT$$]", false, Status::SUCCESS, "[]", ""},
        {Served::First, "$$PROJECT_DIR$$", false, Status::SUCCESS, "%P", ""},
        {Served::Second, "$$PROJECTDIR$$/x", false, Status::SUCCESS, "%A/my proj/x", ""},
        {Served::None, "$$APP_DIR$$|$$APPDIR$$", false, Status::SUCCESS, "%A|%A", ""},
        // Boards belong to the first project, whichever project is served.
        {Served::Second, "$$BSP_DIR$$", false, Status::SUCCESS, "%P/bsps/TARGET_KIT_A", ""},
        {Served::None, "$$BSPDIR$$", false, Status::SUCCESS, "%P/bsps/TARGET_KIT_A", ""},
        {Served::None, "$$TOOL_DIR:absolute$$", true, Status::SUCCESS, "%T/gen", ""},
        {Served::None, "$$TOOLDIR:relative$$", true, Status::SUCCESS, "gen", ""},
        {Served::First, "$$TOOLDIR:lvx3x_lvx2x$$", true, Status::SUCCESS, "%T/gen", ""},
        {Served::None, "$$TOOLPATH:gen.sh:absolute$$", true, Status::SUCCESS, "%T/gen/gen.sh", ""},
        {Served::None, "$$TOOLPATH:gen.sh:relative$$", true, Status::SUCCESS, "gen/gen.sh", ""},
        // The application's data name its type, so the absolute form.
        {Served::None, "$$TOOLPATH:bin/run.exe:lvx3x_lvx2x$$", true, Status::SUCCESS, "%T/gen/bin/run.exe", ""},
        // This platform's programs have no suffix to try.
        {Served::None, "$$TOOLPATH:bin/run:absolute$$", true, Status::FAILED, "",
         "file 'bin/run' does not exists relative to the tool directory '%T/gen'.\n"},
    };
    for (const Case &c : cases) {
        // The raw pointers stay owned by the application fixture, which outlives the loop.
        const ProjectInfo *project = c.project == Served::First ? app.first().get()
            : c.project == Served::Second                       ? app.second().get()
                                                                : nullptr;
        expectExpansion(project, c.text, c.withTool, c.status, c.output, c.errors);
    }
}

TEST_F(MacroHandlersTest, ApplicationTypeDecidesTheCompatibleForms)
{
    // An untyped application (type 1) and a project of one.
    app.fixture().app()->setAppType(1);
    // For the lvx3x_lvx2x form TOOLDIR needs a project, while TOOLPATH also works without one.
    // With type 1 both give the relative path.
    const auto untyped = app.addScannedProject("untyped", 1);
    expectExpansion(untyped.get(), "$$TOOLPATH:gen.sh:lvx3x_lvx2x$$", true, Status::SUCCESS, "gen/gen.sh", "");
    expectExpansion(untyped.get(), "$$TOOLDIR:lvx3x_lvx2x$$", true, Status::SUCCESS, "gen", "");
    // The type is read when the evaluator is made.
    MacroEvaluator evaluator(app.environment(), untyped.get());
    // Changing the type between construction and the call gives the last check its meaning: an
    // evaluator that looked it up late would see 2 instead of 1.
    app.fixture().app()->setAppType(2);
    QString output;
    QString errors;
    EXPECT_EQ(evaluator.expand(tool, "$$TOOLPATH:gen.sh:lvx3x_lvx2x$$", output, errors), Status::SUCCESS);
    EXPECT_EQ(output, "gen/gen.sh");
}

TEST_F(MacroHandlersTest, BoardFolderFailures)
{
    // The second project is served, yet the message names "proj" and its new target, because the
    // board is looked up through the first project.
    app.first()->setTarget("KIT_Z");
    expectExpansion(app.second().get(), "$$BSP_DIR$$", false, Status::FAILED, "",
                    "'BSP_DIR': No BSP instance for project 'proj' (target 'KIT_Z')\n");

    // This application has a folder but no projects, so the failure is about missing projects and
    // not about a missing application. It replaces the fixture's application, so it has to come
    // after the check that needs both projects.
    auto empty = std::make_shared<AppInfo>(app.environment());
    empty->setAppDir(QDir(app.fixture().path()));
    app.environment()->setAppInfo(empty);
    // The surplus argument and the missing projects are reported together, and the alias BSPDIR
    // appears under the name BSP_DIR.
    expectExpansion(nullptr, "$$BSPDIR:x$$", false, Status::FAILED, "",
                    "invalid number of arguments for 'BSP_DIR' pseudo variable, expected 0 (), got 1,'BSP_DIR' "
                    "requires that projects must be loaded\n");
}

// Each case builds a project with its own assets and asks for the library twice: in the plain
// form, which reports what is missing, and in the option form, which may leave it out.
TEST_F(MacroHandlersTest, DeviceSupportLibraries)
{
    // Describes one asset: its name is used for the request file in deps and for the folder in
    // libs, and the other fields choose which marker files that folder gets.
    struct Asset
    {
        QString name;
        QByteArray props; // empty: none
        bool deviceSupportXml;
    };
    struct Case
    {
        const char *name;
        QList<Asset> assets;
        Status status;
        QString library; // relative to the project folder; "," between several
        // The message without its closing newline; the comparisons add it.
        QString failure;
    };
    const QString multiple = "found multiple assets that were included in the project with the 'devicesupport.xml' file";
    const QString noDatabase = "device database was not found as an asset referenced by the project";
    // One devicesupport.xml is the answer, and two are an error. Configurator support counts only
    // together with a device database, and then the props.json of all those assets are listed. In
    // the last case "cs2" also has a devicesupport.xml, yet the result is the list of three
    // props.json files and not that one file.
    const Case cases[] = {
        {"one devicesupport.xml", {{"dsl", {}, true}}, Status::SUCCESS, "libs/dsl/devicesupport.xml", ""},
        {"two devicesupport.xml", {{"a", {}, true}, {"b", {}, true}}, Status::FAILED, "", multiple},
        {"nothing", {{"plain", R"({"name": "plain"})", false}}, Status::NOT_FOUND, "",
         "did not find any type of device and configurator support library"},
        {"configurator support without a device database", {{"cs", R"({"configurator_support": true})", false}},
         Status::NOT_FOUND, "", noDatabase},
        {"configurator support with a device database",
         {{"cs", R"({"configurator_support": true})", false}, {"cs2", R"({"configurator_support": true})", true},
          {"db", R"({"devicedb": true})", false}},
         Status::SUCCESS, "libs/cs/props.json,libs/cs2/props.json,libs/db/props.json", ""},
    };
    // Gives each case its own folder, dsl0, dsl1 and so on, so assets written for one case cannot
    // turn up in the next.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("dsl%1").arg(index++);
        for (const Asset &asset : c.assets) {
            // An asset needs both parts: the request that refers to it and the folder it resolves
            // to.
            app.fixture().writeFile(name + "/deps/" + asset.name + ".lvx", lvxtest::ProjectFixture::localRequest(asset.name));
            app.fixture().makeDir(name + "/libs/" + asset.name);
            if (!asset.props.isEmpty())
                app.fixture().writeFile(name + "/libs/" + asset.name + "/props.json", asset.props);
            if (asset.deviceSupportXml)
                app.fixture().writeFile(name + "/libs/" + asset.name + "/devicesupport.xml");
        }
        // The files must all be in place by now, because the project is scanned here.
        const auto project = app.addScannedProject(name);
        QStringList libraries;
        // Turns "libs/cs/props.json,libs/cs2/props.json" into absolute paths joined by commas
        // again. Skipping empty parts matters for the failing cases, where an empty entry would
        // otherwise become the project folder itself.
        for (const QString &library : c.library.split(',', Qt::SkipEmptyParts))
            libraries << app.fixture().path(name + "/" + library);
        const QString library = libraries.join(',');

        const Expansion plain = expand(project.get(), "$$DEVICE_SUPPORT_LIB$$");
        EXPECT_EQ(plain.status, c.status);
        EXPECT_EQ(plain.output, library);
        EXPECT_EQ(plain.errors, c.failure.isEmpty() ? QString() : c.failure + "\n");

        // The option form turns the soft outcomes into nothing at all.
        const Expansion option = expand(project.get(), "[$$DEVICE_SUPPORT_LIB_OPT$$]");
        // Only NOT_FOUND is softened to SUCCESS. Two competing devicesupport.xml files remain
        // FAILED, since leaving the option out would hide the conflict.
        EXPECT_EQ(option.status, c.status == Status::NOT_FOUND ? Status::SUCCESS : c.status);
        if (c.status == Status::SUCCESS) {
            EXPECT_EQ(option.output, "[--library " + library + "]");
        } else if (c.status == Status::NOT_FOUND) {
            EXPECT_EQ(option.output, "[]");
            EXPECT_EQ(option.errors, QString());
        } else {
            EXPECT_EQ(option.errors, c.failure + "\n");
        }
    }
    // Without a project the option form also yields nothing, where other project macros report the
    // missing context.
    expectExpansion(nullptr, "[$$DEVICE_SUPPORT_LIB_OPT$$]", false, Status::SUCCESS, "[]", "");
}

TEST_F(MacroHandlersTest, ApplicationDataFileIsLeftForTheTool)
{
    // Gives the data files a folder of their own inside the fixture's home. It has to be created
    // before TMPDIR names it, because a missing temporary folder is a failure.
    const QString temporary = app.fixture().home().filePath("tmp");
    QDir().mkpath(temporary);
    app.fixture().home().environment().set("TMPDIR", temporary);

    const Expansion first = expand(app.first().get(), "$$APPINFO$$");
    // The same request is made twice to show that each expansion writes a new file and does not
    // reuse or overwrite the earlier one.
    const Expansion again = expand(app.first().get(), "$$APPINFO$$");
    ASSERT_EQ(first.status, Status::SUCCESS) << first.errors.toStdString();
    // The value is the file's path with "@" in front, so the tests drop one character before
    // opening it.
    ASSERT_TRUE(first.output.startsWith("@" + temporary + "/LVXQUERYAPI_")) << first.output.toStdString();
    EXPECT_NE(again.output, first.output);

    const QString path = first.output.mid(1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first line repeats the path of the file itself, without the "@", followed by the
    // project's variables.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "LVX_CACHE_FULLPATH=" + path + "\nLVX_DEVICE=DEV1\nLVX_TARGET=KIT_A\n");
    // None of the group and other read or write bits may be set, so other users can neither read
    // nor change the data.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // A project without variables still gets the path line.
    const Expansion bare = expand(app.second().get(), "$$APPINFO$$");
    ASSERT_EQ(bare.status, Status::SUCCESS);
    QFile bareFile(bare.output.mid(1));
    ASSERT_TRUE(bareFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(bareFile.readAll()), "LVX_CACHE_FULLPATH=" + bare.output.mid(1) + "\n");

    // A file the tool would read cut short is a failure, not a result.
    {
        // Sixteen bytes cannot hold even "LVX_CACHE_FULLPATH=", which is 19 characters long, so
        // the write is cut short however brief the temporary path is. The block keeps the limit
        // object from outliving this check.
        lvxtest::FileSizeLimit limit(16);
        // If the limit could not be set, the expansion would simply succeed, so the test stops
        // here.
        ASSERT_TRUE(limit.isSet());
        const Expansion cut = expand(app.first().get(), "$$APPINFO$$");
        EXPECT_EQ(cut.status, Status::FAILED);
        EXPECT_TRUE(cut.errors.startsWith("cannot write temporary file '" + temporary + "/LVXQUERYAPI_"))
            << cut.errors.toStdString();
    }
}

// With no temporary folder (TMPDIR names a missing one) the file is made
// nowhere: Qt's empty answer would put it at the root of the file system.
TEST_F(MacroHandlersTest, ApplicationDataFileWithoutATemporaryFolderIsAFailure)
{
    // This folder is named but not created.
    const QString missing = app.fixture().home().filePath("gone");
    app.fixture().home().environment().set("TMPDIR", missing);
    // The listing taken before the call is compared with one taken after it, so matching files
    // already at the root do not disturb the result.
    const QStringList atTheRoot = QDir::root().entryList({"LVXQUERYAPI_*"}, QDir::AllEntries | QDir::System);
    const Expansion expanded = expand(app.first().get(), "$$APPINFO$$");
    EXPECT_EQ(expanded.status, Status::FAILED);
    EXPECT_EQ(expanded.output, QString());
    EXPECT_EQ(expanded.errors,
              "cannot make a temporary file: the temporary folder '" + missing + "' (TMPDIR) is no folder\n");
    EXPECT_EQ(QDir::root().entryList({"LVXQUERYAPI_*"}, QDir::AllEntries | QDir::System), atTheRoot);
}

TEST_F(MacroHandlersTest, FileSearches)
{
    struct Case
    {
        Served project;
        QString text;
        Status status;
        QString output;
        QString errors;
    };
    // Several matches are listed one per line after a blank line, the board's file before the
    // design's.
    const QString multipleNorda = "found multiple files matching 'norda':\n\n%P/bsps/TARGET_KIT_A/config/board.norda\n"
                                  "%P/design/main.norda\n";
    // The project scope leaves out the board folder although it lies inside the project: "norda"
    // finds one file there, but two with bsp_project or all. FINDDIR matches file names and
    // returns the containing folder; two matches in the same folder still count as several.
    // CFGARGS takes the folder of the matched file, or the project folder if there is none, and
    // resolves both names against it, so "../x.cfg" from the board's config folder becomes
    // "TARGET_KIT_A/x.cfg". A missing design file drops its flag and path. Flags such as "%1" are
    // copied literally.
    const Case cases[] = {
        // Names only, unanchored, case-sensitive.
        {Served::First, "$$FINDFILE:norda:project:absolute$$", Status::SUCCESS, "%P/design/main.norda", ""},
        {Served::First, "$$FINDFILE:norda:project:full$$", Status::SUCCESS, "%P/design/main.norda", ""},
        {Served::First, "$$FINDFILE:main\\.norda:project:relative$$", Status::SUCCESS, "design/main.norda", ""},
        {Served::First, "$$FINDFILE:design/main:project:absolute$$", Status::NOT_FOUND, "",
         "No files found that match the expression given\n"},
        {Served::First, "$$FINDFILE:MAIN:project:absolute$$", Status::NOT_FOUND, "",
         "No files found that match the expression given\n"},
        {Served::First, "$$FINDFILE:norda:bsp:absolute$$", Status::SUCCESS,
         "%P/bsps/TARGET_KIT_A/config/board.norda", ""},
        {Served::First, "$$FINDFILE:norda:bsp_project:absolute$$", Status::FAILED, "", multipleNorda},
        {Served::First, "$$FINDFILE:norda:all:absolute$$", Status::FAILED, "", multipleNorda},
        {Served::First, "$$FINDFILE:one\\.c:all:relative$$", Status::SUCCESS, "src/one.c", ""},
        {Served::Second, "$$FINDFILE:norda:bsp:absolute$$", Status::NOT_FOUND, "",
         "No files found that match the expression given\n"},
        {Served::First, "$$FINDFILE:\\.c$:project:absolute$$", Status::FAILED, "",
         "found multiple files matching '\\.c$':\n\n%P/src/one.c\n%P/src/two.c\n"},

        {Served::First, "$$FINDDIR:one\\.c:project:absolute:error$$", Status::SUCCESS, "%P/src", ""},
        {Served::First, "$$FINDDIR:board:bsp_project:relative:error$$", Status::SUCCESS,
         "bsps/TARGET_KIT_A/config", ""},
        {Served::First, "$$FINDDIR:\\.c$:project:absolute:error$$", Status::FAILED, "",
         "found multiple directories matching '\\.c$':\n\n%P/src/one.c\n%P/src/two.c\n"},
        {Served::First, "$$FINDDIR:none:project:absolute:error$$", Status::FAILED, "",
         "did not found a directory that matched the expressions 'none'.\n"},
        {Served::First, "a$$FINDDIR:none:project:absolute:ignore$$", Status::NOT_FOUND, "a", "\n"},
        {Served::First, "$$FINDDIR:none:project:full:project$$", Status::SUCCESS, "%P", ""},
        {Served::First, "[$$FINDDIR:none:project:relative:project$$]", Status::SUCCESS, "[.]", ""},

        {Served::First, "$$CFGARGS:main\\.norda:main.norda:main.cfg:--design:--config:project$$", Status::SUCCESS,
         "--design %P/design/main.norda --config %P/design/main.cfg", ""},
        {Served::First, "$$CFGARGS:main\\.norda:none.norda:main.cfg:--design:--config:project$$", Status::SUCCESS,
         "--config %P/design/main.cfg", ""},
        {Served::First, "$$CFGARGS:board:board.norda:../x.cfg:-d:-c:bsp$$", Status::SUCCESS,
         "-d %P/bsps/TARGET_KIT_A/config/board.norda -c %P/bsps/TARGET_KIT_A/x.cfg", ""},
        {Served::First, "$$CFGARGS:none:design/main.norda:c.cfg:%2:%1:project$$", Status::SUCCESS,
         "%2 %P/design/main.norda %1 %P/c.cfg", ""},
        {Served::First, "$$CFGARGS:none:%P/design/main.norda:c.cfg:-d:-c:project$$", Status::SUCCESS,
         "-d %P/design/main.norda -c %P/c.cfg", ""},
        {Served::Second, "$$CFGARGS:norda:a.norda:a.cfg:-d:-c:bsp$$", Status::SUCCESS, "-c %A/my proj/a.cfg", ""},
        {Served::First, "$$CFGARGS:norda:a:b:-d:-c:bsp_project$$", Status::FAILED, "", multipleNorda},
        {Served::First, "$$CFGARGS:(:a:b:-d:-c:project$$", Status::FAILED, "",
         "invalid argument '(' for 'CFGARGS'. It was not a valid regular expression.\n"},
    };
    for (const Case &c : cases) {
        // Whatever is not First means the second project here; this table has no row without a
        // project.
        const ProjectInfo *project = c.project == Served::First ? app.first().get() : app.second().get();
        expectExpansion(project, c.text, false, c.status, c.output, c.errors);
    }
}

// A folder past the depth bound is left out of a search with a warning, as
// a deep build tree is: the file searches go on with what they found.
TEST_F(MacroHandlersTest, AFolderPastTheDepthBoundIsLeftOutOfFileSearches)
{
    QString chain = "deep";
    // Nests 21 folders, d1 to d21, below "deep", which puts file.c past the bound while other.c in
    // d1 stays within it.
    for (int level = 1; level <= 21; ++level)
        chain += QString("/d%1").arg(level);
    app.fixture().writeFile(chain + "/file.c");
    app.fixture().writeFile("deep/d1/other.c");
    const auto deep = app.addScannedProject("deep");

    // The skipped folder gives NOT_FOUND with the usual message, not FAILED, and the warning does
    // not appear in the errors.
    expectExpansion(deep.get(), "$$FINDFILE:file:project:absolute$$", false, Status::NOT_FOUND, "",
                    "No files found that match the expression given\n");
    expectExpansion(deep.get(), "$$FINDFILE:other:project:absolute$$", false, Status::SUCCESS,
                    app.fixture().path("deep/d1/other.c"), "");
    // With "ignore" the missing folder leaves just the closing newline in the errors.
    expectExpansion(deep.get(), "$$FINDDIR:file:project:absolute:ignore$$", false, Status::NOT_FOUND, "", "\n");
    // No match means the project folder is used. Neither "a" nor "b" was written: the design
    // option is dropped, while the config path is given without the file having to exist.
    expectExpansion(deep.get(), "$$CFGARGS:file:a:b:-d:-c:project$$", false, Status::SUCCESS,
                    "-c " + app.fixture().path("deep/b"), "");
}

// A search stopped at its bound never looked past it: the design may lie
// there, so CFGARGS fails rather than name the project folder's.
TEST_F(MacroHandlersTest, ASearchStoppedAtItsBoundFailsEveryFileSearch)
{
    // Eight files in "a" are more than the limit of 4 set below, and the design lies in another
    // folder, "zcfg", which the stopped search does not get to.
    for (int file = 0; file < 8; ++file)
        app.fixture().writeFile(QString("bounded/a/%1.c").arg(file));
    app.fixture().writeFile("bounded/zcfg/main.norda");
    const auto bounded = app.addScannedProject("bounded");
    // Run first with the normal limit, to show that the design can be found and that the later
    // failure comes from the limit alone.
    expectExpansion(bounded.get(), "$$CFGARGS:main\\.norda:main.norda:main.cfg:-d:-c:project$$", false,
                    Status::SUCCESS,
                    "-d " + app.fixture().path("bounded/zcfg/main.norda") + " -c "
                        + app.fixture().path("bounded/zcfg/main.cfg"),
                    "");

    // Lowering the limit after the scan affects the searches that follow. The CFGARGS text is the
    // same as before, so its earlier answer must not be reused.
    bounded->setSearchEntryLimit(4);
    const QString stop = "ERROR:" + app.fixture().path("bounded/a") + ": Directory search limit of 4 entries exceeded\n";
    // For CFGARGS the distinction matters most: a search that finds nothing is a success using the
    // project folder, so a stopped search must not be taken for one.
    for (const char *text : {"$$CFGARGS:main\\.norda:main.norda:main.cfg:-d:-c:project$$",
                             "$$FINDFILE:main\\.norda:project:absolute$$"})
        expectExpansion(bounded.get(), text, false, Status::FAILED, "",
                        "Encountered errors while searching for files:\n\n" + stop);
}

TEST_F(MacroHandlersTest, CommandLineValuesStayWholeArguments)
{
    // The blank in "dev libs" puts a space into the library path, which would break into two
    // arguments if the expanded text were split.
    app.fixture().writeFile("blank/deps/dsl.lvx", lvxtest::ProjectFixture::localRequest("dev libs"));
    app.fixture().writeFile("blank/libs/dev libs/devicesupport.xml");
    const auto blank = app.addScannedProject("blank");

    struct Case
    {
        // A direct pointer is used because a third project takes part. The shared pointer "blank"
        // is declared before the table and keeps that project alive.
        const ProjectInfo *project;
        QString text;
        QStringList arguments;
    };
    // An empty value leaves the text around it, so "--device=$$DEVICE$$" becomes "--device=" for a
    // project without a device. Blanks that ADDITIONAL_DEVICES puts between its items do separate
    // arguments, giving "A" and "B", while a comma keeps "A,B" whole. An empty flag in CFGARGS,
    // written as "::", adds no empty argument before the path. Option macros with nothing to say
    // disappear entirely.
    const Case cases[] = {
        {app.second().get(), "--dir $$PROJECT_DIR$$ --device=$$DEVICE$$", {"--dir", "%A/my proj", "--device="}},
        {app.first().get(), "$$CFGARGS:main\\.norda:main.norda:main.cfg:--design:--config:project$$",
         {"--design", "%P/design/main.norda", "--config", "%P/design/main.cfg"}},
        {app.first().get(), "$$CFGARGS:main\\.norda:main.norda:main.cfg::--config:project$$",
         {"%P/design/main.norda", "--config", "%P/design/main.cfg"}},
        {app.first().get(), "x $$ADDITIONAL_DEVICES:%space$$ y", {"x", "A", "B", "y"}},
        {app.first().get(), "x $$ADDITIONAL_DEVICES:,$$ y", {"x", "A,B", "y"}},
        {app.first().get(), "$$MPN_LIST_OPT$$", {"--check-mpn-list", "M1,M2"}},
        {blank.get(), "$$DEVICE_SUPPORT_LIB_OPT$$ -q", {"--library", "%A/blank/libs/dev libs/devicesupport.xml", "-q"}},
        {app.second().get(), "$$DEVICE_SUPPORT_LIB_OPT$$ $$MPN_LIST_OPT$$ -q", {"-q"}},
        // A file named like an option is one value, never options of its own.
        {app.first().get(), "--in $$FINDFILE:--all:project:relative$$", {"--in", "--all files.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        MacroEvaluator evaluator(app.environment(), c.project);
        QStringList arguments;
        QString errors;
        EXPECT_EQ(evaluator.expandArguments(nullptr, c.text, arguments, errors), Status::SUCCESS)
            << errors.toStdString();
        // Markers are resolved item by item, after the expected list is already divided, so blanks
        // in the real paths cannot change the number of arguments.
        QStringList expected;
        for (const QString &argument : c.arguments)
            expected << paths(argument);
        EXPECT_EQ(arguments, expected);
    }
}

// evaluateMacros() takes a folder instead of a project, finds the project itself, returns the text
// and collects failures in a list.
TEST_F(MacroHandlersTest, EnvironmentChoosesTheProjectOfItsMacroOperation)
{
    struct Case
    {
        const char *name;
        QString projectDir;
        QString text;
        QString result;
        QStringList errors;
    };
    // In the error list a message carries a severity prefix and no closing newline, unlike the
    // string filled by expand().
    const QString noProject = "ERROR:'PROJECT_DIR' must be used in the context of a project.";
    // With two projects an empty folder selects neither, and an unknown folder does not fall back
    // to one of them. Paths are compared after tidying: "%A/proj/../my proj/" is the same folder
    // as "%A/my proj". Missing a project is an error only if the text needs it, so APP_DIR still
    // works.
    const Case cases[] = {
        {"two projects and no folder: none", "", "$$PROJECT_DIR$$", "", {noProject}},
        {"the project of that folder", "%A/my proj", "<$$PROJECT_DIR$$>", "<%A/my proj>", {}},
        {"a folder spelt another way", "%A/proj/../my proj/", "$$PROJECT_DIR$$", "%A/my proj", {}},
        {"a folder of no project", "%A/elsewhere", "$$PROJECT_DIR$$", "", {noProject}},
        {"no project needed", "", "$$APP_DIR$$ \\$x", "%A $x", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case keeps earlier errors out of the comparison.
        QueryAPIErrorList errors;
        EXPECT_EQ(app.environment()->evaluateMacros(errors, nullptr, c.text, paths(c.projectDir)), paths(c.result));
        QStringList expected;
        for (const QString &line : c.errors)
            expected << paths(line);
        EXPECT_EQ(lvxtest::errorLines(errors), expected);
    }
}

TEST_F(MacroHandlersTest, EnvironmentUsesTheOnlyProjectOrNoneWithoutApplication)
{
    // Builds an application with a single project, shared with the fixture's own application. With
    // one candidate, the empty folder passed below is enough to select it.
    auto single = std::make_shared<AppInfo>(app.environment());
    single->setAppDir(QDir(app.fixture().path()));
    single->addProject(app.second());
    app.environment()->setAppInfo(single);
    QueryAPIErrorList errors;
    EXPECT_EQ(app.environment()->evaluateMacros(errors, nullptr, "$$PROJECT_DIR$$", ""), paths("%A/my proj"));
    // Uses the same error list as the call before, so the emptiness check that follows covers
    // both.
    EXPECT_EQ(app.environment()->evaluateMacros(errors, tool, "$$TOOLDIR:absolute$$", ""), paths("%T/gen"));
    EXPECT_TRUE(errors.isEmpty());

    // A second fixture that is not marked as loaded, so even the folder of "proj" leads to no
    // project.
    lvxtest::MacroProject unloaded;
    ASSERT_TRUE(unloaded.environment());
    // The "a " before the failing macro is not returned: this call gives an empty string on
    // failure, where expand() keeps the partial text.
    EXPECT_EQ(unloaded.environment()->evaluateMacros(errors, nullptr, "a $$DEVICE$$",
                                                     unloaded.fixture().path("proj")),
              QString());
    // The list was empty before this call, so exactly one line is expected.
    EXPECT_EQ(lvxtest::errorLines(errors), QStringList{"ERROR:'DEVICE' must be used in the context of a project."});
}
