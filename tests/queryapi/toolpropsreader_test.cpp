// Tool description files and their program entries: which snippets give a
// tool and which give exactly which report.
#include "queryapi/tools/toolpropsreader.h"

#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/tools/toolscanner.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/toolsfolder.h"
#include "support/timing/costmeasure.h"
#include "support/timing/testtime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>


using namespace varentek::lvx::lvxqueryapi;

namespace {

// The core member without braces around it, so that a case can close the object at once or put
// another member after it.
const QByteArray validCore = R"("core": {"id": "t", "name": "T", "version": "1.2"})";

// `opt` is put in as it stands and need not be an object: withOpt("[]") is how a case hands over
// an 'opt' of the wrong type.
QByteArray withOpt(const QByteArray &opt)
{
    return "{" + validCore + ", \"opt\": " + opt + "}";
}

// Adds `members` after a comma to the one program, or nothing when they are empty. The program
// names a make target and no exe, which keeps reports about an executable out of the cases that
// test other members. Being the first in its array, it shows up in the reports as opt.programs[0].
QByteArray withProgram(const QByteArray &members)
{
    return withOpt(R"({"programs": [{"id": "p", "display-name": "P", "type": "none", "short-name": "sn",
                   "cmd-make-target": "run")" + (members.isEmpty() ? QByteArray() : ", " + members) + "}]}");
}

// read() leaves the description file's path in `path`, and reports() puts %P in its place, so
// read() has to come first. The error list gathers over all reads of one test; a test that
// compares reports after several reads must clear it between them.
class ToolPropsTest : public ::testing::Test
{
protected:
    // Reads `json` as <temp>/<folder>/props.json; the tool, or null.
    std::shared_ptr<Tool> read(const QByteArray &json, const QString &suffix = QString(),
                               const QString &folder = QStringLiteral("t"))
    {
        path = lvxtest::writeToolFolder(dir.path(), folder, json);
        // A new database for each call, so that the id "t", which many cases use, does not meet a
        // tool from an earlier read.
        ToolScanner scanner(logger, errors, std::make_shared<ToolDb>(), suffix);
        QList<std::shared_ptr<Tool>> tools;
        const bool ok = scanner.processTool(path, ToolOrigin{}, tools);
        // The return value and the list must agree: true comes with exactly one tool, and a false
        // that still left one in the list fails here.
        EXPECT_EQ(ok, tools.size() == 1);
        return tools.isEmpty() ? nullptr : tools.first();
    }

    // The temporary folder has another name on each run, so its path is swapped for %P before
    // lines are compared. The swap is made in the list of lines, not in the stored errors.
    QStringList reports() const { return lvxtest::errorLines(errors).replaceInStrings(path, "%P"); }

    QTemporaryDir dir;
    Logger logger;
    QueryAPIErrorList errors;
    // Set by read(), or by hand in a test that writes its file itself, as PropFilesList does.
    QString path;
};

} // namespace

// Whole lists of reports are compared, so a report too many, one too few or two in another order
// fails a case just as a wrong text does.
TEST_F(ToolPropsTest, SnippetsGiveAToolOrExactReports)
{
    struct Case
    {
        const char *name;
        QByteArray json;
        // Not the same as having no reports: a missing executable is warned of and the tool is
        // still given.
        bool tool;
        // In the order they are made, each with its level in front and %P for the path of the
        // description file.
        QStringList reports;
        // The tool's folder; a "%4" in it is quoted as written.
        const char *folder = "t";
    };
    // Stops right after the path, without the closing quote, because the texts go on differently
    // from there; the cases begin their part with that quote.
    const QString prefix = "ToolsScanner: props file '%P";
    const Case cases[] = {
        {"core only", "{" + validCore + "}", true, {}},
        {"empty object, silently no tool", "{}", false, {}},
        {"top-level array", "[1]", false,
         {"ERROR:ToolsScanner error when processing '%P': the JSON file was empty or did not contain a top-level "
          "object"}},
        {"no core", R"({"opt": {}})", false,
         {"ERROR:" + prefix + "' error -- does not contain a 'core' section or it is not a JSON object"}},
        {"name no string", R"({"core": {"id": "t", "name": 1, "version": "1"}})", false,
         {"ERROR:" + prefix + "' error -- does not contain core.name or it is not a string"}},
        {"id and version bad: the last check is told",
         R"({"core": {"id": 5, "name": "T", "version": "1.x"}})", false,
         {"ERROR:" + prefix + "' error -- is missing or contains an invalid version string"}},
        {"version of one component", R"({"core": {"id": "t", "name": "T", "version": "1"}})", true, {}},
        {"version of four components", R"({"core": {"id": "t", "name": "T", "version": "1.2.3.4"}})", true, {}},
        {"version of five components", R"({"core": {"id": "t", "name": "T", "version": "1.2.3.4.5"}})", false,
         {"ERROR:" + prefix + "' error -- is missing or contains an invalid version string"}},
        {"empty version", R"({"core": {"id": "t", "name": "T", "version": ""}})", false,
         {"ERROR:" + prefix + "' error -- is missing or contains an invalid version string"}},
        {"negative version", R"({"core": {"id": "t", "name": "T", "version": "-1"}})", false,
         {"ERROR:" + prefix + "' error -- is missing or contains an invalid version string"}},
        {"empty component", R"({"core": {"id": "t", "name": "T", "version": "1..2"}})", false,
         {"ERROR:" + prefix + "' error -- is missing or contains an invalid version string"}},
        {"opt no object", withOpt("[]"), false,
         {"ERROR:" + prefix + "' contains the 'opt' entry, but it is not an object - malformed property file"}},
        {"tool no object", withOpt(R"({"tool": 1})"), false,
         {"ERROR:ToolsScanner: props file '%P' contains the 'tool' entry, but it is not an object"}},
        {"make-vars no object: no check, no variables", withOpt(R"({"tool": {"make-vars": 3}})"), true, {}},
        {"every bad make variable is told", withOpt(R"({"tool": {"make-vars": {"A": [], "B": {"linux": null}}}})"),
         false,
         {"ERROR:" + prefix
              + "' the property 'opt.tool.make-vars.A has a value that is neither platform specific, nor a string, "
                "number, or boolean",
          "ERROR:" + prefix
              + "' the property 'opt.tool.make-vars.B.linux' has a value that is not a string, number, or boolean"}},
        {"props no object", withOpt(R"({"props": "x"})"), false,
         {"ERROR:" + prefix + "' contains the 'props' entry, but it is not an object"}},
        {"the first bad prop ends the props", withOpt(R"({"props": {"a": 1, "b": [], "c": []}})"), false,
         {"ERROR:" + prefix
          + "' the property 'opt.props.b has a value that is neither platform specific, nor a string, number, or "
            "boolean"}},
        {"documentation no array", withOpt(R"({"documentation": {}})"), false,
         {"WARNING:error parsing file '%P' - required property 'documentation' is not a JSON array"}},
        {"programs no array", withOpt(R"({"programs": {}})"), false,
         {"ERROR:" + prefix + "' contains the 'programs' entry, but it is not an array"}},
        {"second program a number: entry 2, the rest unread",
         withOpt(R"({"programs": [{"id": "a"}, 7, {}]})"), false,
         {"ERROR:" + prefix + "' does not contain entry 'opt.programs[0].display-name'",
          "ERROR:" + prefix + "' entry 2 in the 'programs' array is not an object"}},
        {"type in other letter case",
         withOpt(R"({"programs": [{"id": "p", "display-name": "P", "type": "Project", "short-name": "s"}]})"), false,
         {"ERROR:the property 'opt.programs[0].type' is invalid, must be 'bsp', 'project', or 'all', or'none'."}},
        {"missing short-name",
         withOpt(R"({"programs": [{"id": "p", "display-name": "P", "type": "all", "cmd-make-target": "m"}]})"), false,
         {"ERROR:" + prefix + "' does not contain entry 'opt.programs[0].short-name'"}},
        {"exe no string", withProgram(R"("exe": 1)"), false,
         {"WARNING:ToolsScanner: props file '%P': 'opt.programs[0].exe' cannot be used with "
          "'opt.programs[0].cmd-make-target'",
          "ERROR:" + prefix + "' contains entry 'opt.programs[0].exe' but it is not a string"}},
        {"exe with a make target: a warning, both kept, no executable check", withProgram(R"("exe": "gone")"), true,
         {"WARNING:ToolsScanner: props file '%P': 'opt.programs[0].exe' cannot be used with "
          "'opt.programs[0].cmd-make-target'"}},
        {"platforms no array", withProgram(R"("platforms": "linux")"), false,
         {"ERROR:" + prefix + "' entry 'opt.programs[0].platforms' exists but is not an array"}},
        {"platforms element no string", withProgram(R"("platforms": ["linux", 2])"), false,
         {"ERROR:" + prefix + "' entry 'opt.programs[0].platforms[1]' is not a string"}},
        {"make-vars value no string: the pieces in their order", withProgram(R"("make-vars": {"K": 1})"), false,
         {"ERROR:" + prefix + "' entry 'opt.programs[0].make-vars.K - value is not a string' is not a string"}},
        {"make-vars no object", withProgram(R"("make-vars": [])"), false,
         {"ERROR:" + prefix + "' entry 'opt.programs[0].make-vars' exists but is not a JSON object"}},
        {"code-gen no array", withProgram(R"("code-gen": {})"), false,
         {"ERROR:" + prefix + "' entry 'opt.programs[0].code-gen' exists but is not an array"}},
        {"code-gen element no object", withProgram(R"("code-gen": [5])"), false,
         {"ERROR:ToolsScanner: props file '%P' entry 'opt.programs[0].code-gen[0]' is not a JSON object"}},
        {"code-gen element no object, in a folder named with placeholders", withProgram(R"("code-gen": [5])"), false,
         {"ERROR:ToolsScanner: props file '%P' entry 'opt.programs[0].code-gen[0]' is not a JSON object"}, "t%4%1"},
        {"second code-gen lacks args",
         withProgram(R"("code-gen": [{"name": "g", "sources": [], "outputs": [], "args": "a", "passes": []},
                                     {"name": "h", "sources": [], "outputs": [], "passes": []}])"),
         false, {"ERROR:" + prefix + "' does not contain entry 'opt.programs[0].code-gen.args'"}},
        {"compat no object", withProgram(R"("compat": 1)"), false,
         {"ERROR:" + prefix + "' contains the 'opt.programs[0].compat' entry, but it is not an object"}},
        {"compat without open", withProgram(R"("compat": {})"), true, {}},
        {"compat.open no object", withProgram(R"("compat": {"open": 1})"), false,
         {"ERROR:" + prefix + "' contains the 'opt.programs[0].compat.open' entry, but it is not an object"}},
        {"compat.open value no string", withProgram(R"("compat": {"open": {"A": "x", "B": 2}})"), false,
         {"ERROR:" + prefix + "' the entry 'opt.programs[0].compat.open.B' does not have a string value"}},
        {"neither exe nor make target: the folder itself",
         withOpt(R"({"programs": [{"id": "p", "display-name": "P", "type": "bsp", "short-name": "sn"}]})"), true,
         {"WARNING:" + prefix + "' program 'sn' the property 'exe' exists, but the file it references is a directory"}},
        {"missing exe and icon warn only",
         withOpt(R"({"programs": [{"id": "p", "exe": "gone", "icon": "i.png", "display-name": "P", "type": "all",
                     "short-name": "sn"}]})"),
         true,
         {"WARNING:" + prefix + "' program 'sn' the property 'exe' exists, but the file it references does not exist",
          "WARNING:" + prefix
              + "' program 'sn' the property 'icon' exists, but the file it references does not exist"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise still hold the reports of the case
        // before.
        errors.clear();
        // Must run before reports(), which needs the path set here. The folder "t%4%1" matters
        // because QString::arg() would take such marks, once they are inside a text, for places
        // still to be filled.
        EXPECT_EQ(read(c.json, QString(), c.folder) != nullptr, c.tool);
        EXPECT_EQ(reports(), c.reports);
    }
}

// Every program naming a missing executable is warned of once. Telling a
// new warning from those given costs no scan of them: eight times the
// programs cost about eight times the CPU time, far from the 64 of a scan.
TEST_F(ToolPropsTest, MissingExecutablesCostTimeInStepWithThePrograms)
{
    // The short name is part of the warning's text, so it carries the number: `programs` entries
    // then give as many different warnings. They have no make target, which would switch the
    // executable check off.
    const auto description = [](int programs) {
        QByteArrayList entries;
        for (int i = 0; i < programs; ++i) {
            const QByteArray number = QByteArray::number(i);
            entries.append(R"({"id": "p)" + number + R"(", "exe": "gone", "display-name": "P", "type": "all", )"
                           + R"("short-name": "s)" + number + R"("})");
        }
        return withOpt(R"({"programs": [)" + entries.join(", ") + "]}");
    };
    // CPU seconds for writing and reading one description. Building the text and clearing the old
    // errors happen before the clock starts, so neither weighs on the result.
    const auto cost = [&](int programs) {
        const QByteArray json = description(programs);
        errors.clear();
        // The thread's CPU time and not the time of day, so that waiting while other processes run
        // is not counted.
        const double start = lvxtest::threadCpuSeconds();
        // The folder is named for the size, such as t2000 and t16000, so the two sizes do not
        // write over each other's file.
        EXPECT_TRUE(read(json, QString(), QStringLiteral("t%1").arg(programs)));
        const double seconds = lvxtest::threadCpuSeconds() - start;
        // Asked after the clock is read. Without it a run that dropped warnings would pass as a
        // fast one.
        EXPECT_EQ(errors.count(LoggingLevels::WARNING), programs);
        return seconds;
    };
    cost(100); // first use
    // Below the floor time is not judged: fixed costs and noise.
    const double floor = 0.02 * lvxtest::timeScale();
    // From 2000 to 16000 programs is a factor of 8: cost in step grows 8 times, a scan's 64 times,
    // and 24 lies between with room for noise. When the small run stays below the floor, the floor
    // is used instead: with a timeScale() of 1 the large run may then take 24 * 0.02 = 0.48 s.
    constexpr double growthLimit = 24;
    // Back to back, the smaller twice and taken at its slower run, so that a
    // busy moment weighs on both sizes alike; another round only for what
    // noise can explain, not for a scan.
    double small = 0;
    double large = 0;
    for (int round = 0; round < 3; ++round) {
        const double smallFirst = cost(2000);
        large = cost(16000);
        // The slower run makes the quotient smaller, so one lucky fast run of the small size
        // cannot fail the test.
        small = std::max(smallFirst, cost(2000));
        const double growth = large / std::max(small, floor);
        // A growth up to 24 has passed and one above 48 is taken for real; both end the rounds.
        // Only what lies between is measured again: 30 gets another round, 64 goes straight to the
        // failing check below. After the third round its numbers count, whatever they are.
        if (growth <= growthLimit || growth > 2 * growthLimit)
            break;
    }
    // Judges the last round measured, not the best one, by the same quotient written as a product.
    EXPECT_LE(large, growthLimit * std::max(small, floor))
        << small << " s for 2000 programs, " << large << " s for 16000";
}

TEST_F(ToolPropsTest, ParseErrorsAreReported)
{
    // The text breaks off in the middle of the object, so the parser itself fails, before any
    // check of the sections.
    const std::shared_ptr<Tool> tool = read("{ \"core\": ");
    EXPECT_FALSE(tool);
    // Ends the test when there is no report, since first() below must not be called on an empty
    // list.
    ASSERT_EQ(errors.size(), 1);
    // What follows the colon is the parser's own message, so just the part before it is compared.
    EXPECT_TRUE(reports().first().startsWith("ERROR:ToolsScanner error when processing '%P': "));

}

TEST_F(ToolPropsTest, FieldsOfAFullDescription)
{
    // Both files must be there before the read, in the folder "t" that read() uses by default: a
    // missing exe or icon brings a warning, and the test expects no reports at all.
    lvxtest::writeTextFile(dir.filePath("t/bin/srv"), "#!/bin/sh\n");
    lvxtest::writeTextFile(dir.filePath("t/srv.png"), "png");
    // One description with every section filled, and values picked to show how they are changed on
    // the way in: blanks, dots and repeats in the lists, and two documentation entries that do not
    // fit.
    const std::shared_ptr<Tool> tool = read(R"({
        // comments go before parsing
        "core": {"id": "t", "name": "T", "version": "1.2"},
        "opt": {
            "tool": {"make-vars": {"ALL": "a", "NUM": {"linux": "l", "other": 2}, "ANY": {"": "x"}}},
            "props": {"flag": true, "per": {"linux": 3}},
            "documentation": [
                {"type": "help", "title": "Help", "location": "https://example.com/t/help.html", "path": []},
                {"type": "help", "title": "No path array", "location": "x", "path": "p"},
                7
            ],
            "programs": [{
                "id": "srv", "exe": "bin/srv", "display-name": "Server", "type": "none", "short-name": "srv",
                "icon": "srv.png", "platforms": ["linux"],
                "priority-extensions": [" .c", "c", ".h"], "extensions": ["..x", "y"],
                "file-names": ["M", "M", " M"], "open-file": "o", "new-file": "n", "export-memory": "e",
                "prj-make-targets": ["a", "a"], "app-make-targets": ["b"], "make-vars": {"V": "v"},
                "code-gen": [{"name": "g", "sources": ["s"], "outputs": ["o"], "args": "-x", "passes": ["p"]}],
                "compat": {"open": {"K": "k"}}
            }]
        }
    })");
    // Prints the reports when no tool came, as the pointer is used from here on.
    ASSERT_TRUE(tool) << reports().join('\n').toStdString();
    // The documentation entry whose path is no array and the 7 are left out without a word, unlike
    // a 'documentation' that is no array, which is reported and costs the tool.
    EXPECT_EQ(reports(), QStringList());
    EXPECT_EQ(tool->id(), "t");
    EXPECT_EQ(tool->name(), "T");
    EXPECT_EQ(tool->version().toString(), "1.2");
    EXPECT_EQ(tool->directory().absolutePath(), dir.filePath("t"));

    EXPECT_EQ(tool->makeVar("ALL", "linux"), "a");
    // "elsewhere" has no entry of its own in ANY, so the general one answers for it.
    EXPECT_EQ(tool->makeVar("ANY", "elsewhere"), "x");
    EXPECT_EQ(tool->makeVar("NUM", "linux"), "l");
    // The number 2 is accepted on reading and the variable counts as present for "other", though
    // makeVar() does not give its digits as text. Ask hasMakeVar() whether a variable is there,
    // not makeVar().
    EXPECT_TRUE(tool->hasMakeVar("NUM", "other"));
    EXPECT_EQ(tool->makeVar("NUM", "other"), "");
    // The order is part of the check. NUM, which has an entry for linux itself, comes before ALL
    // and ANY, which hold for any platform; the file has ALL first.
    EXPECT_EQ(tool->makeVarNames("linux"), (QStringList{"NUM", "ALL", "ANY"}));
    // Props keep their JSON type, so true and 3 come back as a boolean and a number.
    EXPECT_EQ(tool->prop("flag", "x"), QJsonValue(true));
    EXPECT_EQ(tool->prop("per", "linux"), QJsonValue(3));
    // "per" has a value for linux alone and no general one to fall back on.
    EXPECT_FALSE(tool->hasProp("per", "windows"));

    // A web address is joined as a path, like any relative location.
    ASSERT_EQ(tool->documentation().size(), 1);
    EXPECT_EQ(tool->documentation().first().location(), dir.filePath("t") + "/https://example.com/t/help.html");

    ASSERT_EQ(tool->programs().size(), 1);
    // A reference into the tool's own program, so `tool` has to stay alive while it is used.
    const Program &program = *tool->programs().first();
    // The link back to the tool has to be locked before use, which works here because `tool` still
    // holds the object.
    EXPECT_EQ(program.tool.lock(), tool);
    EXPECT_EQ(program.exe, "bin/srv");
    // Blanks and the leading dot are removed before repeats are dropped: " .c" becomes "c", equal
    // to the second entry, and one of the two stays.
    EXPECT_EQ(program.priorityExtensions, (QStringList{"c", "h"}));
    // Just one leading dot is taken off, so "..x" is stored as ".x".
    EXPECT_EQ(program.extensions, (QStringList{".x", "y"}));
    // File names lose repeats but are not trimmed: the second "M" goes, while " M" with its blank
    // is another name and stays.
    EXPECT_EQ(program.fileNames, (QStringList{"M", " M"}));
    EXPECT_EQ(program.platforms, QStringList{"linux"});
    // Make targets are kept as listed, repeats included, unlike extensions and file names.
    EXPECT_EQ(program.prjMakeTargets, (QStringList{"a", "a"}));
    EXPECT_EQ(program.appMakeTargets, QStringList{"b"});
    EXPECT_EQ((QStringList{program.openFile, program.newFile, program.exportMemory}), (QStringList{"o", "n", "e"}));
    EXPECT_EQ(program.makeVars.value("V"), "v");
    // The pairs of compat.open in the file end up in openVars.
    EXPECT_EQ(program.openVars.value("K"), "k");
    ASSERT_EQ(program.codeGenerators.size(), 1);
    EXPECT_EQ(program.codeGenerators.first()->args, "-x");
    EXPECT_EQ(program.codeGenerators.first()->passes, QStringList{"p"});
}

// The suffix is added unless the name already ends in it, letter case included: "SRV.EXE" does not
// end in ".exe" and becomes "SRV.EXE.exe".
TEST_F(ToolPropsTest, ExecutableSuffixIsAppendedOnAnExactCaseTest)
{
    struct Case
    {
        const char *exe;
        QString suffix;
        QString stored;
    };
    const Case cases[] = {
        {"srv", ".exe", "srv.exe"},
        {"srv.exe", ".exe", "srv.exe"},
        {"SRV.EXE", ".exe", "SRV.EXE.exe"},
        {"srv", "", "srv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exe);
        errors.clear();
        const std::shared_ptr<Tool> tool =
            read(withOpt(QStringLiteral(R"({"programs": [{"id": "p", "exe": "%1", "display-name": "P", "type": "all",
                                            "short-name": "s"}]})")
                             .arg(c.exe)
                             .toUtf8()),
                 c.suffix);
        // None of these executables exists in the folder, which is warned of but still gives the
        // tool. Reports are therefore not compared here.
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->programs().first()->exe, c.stored);
    }
}

TEST_F(ToolPropsTest, ExecutableCheckRetriesWithExe)
{
    // Just srv.exe exists, while the entry says "srv" and read() passes no suffix. That no warning
    // comes shows that the check also looks for the name with ".exe" added.
    lvxtest::writeTextFile(dir.filePath("t/srv.exe"), "x");
    const std::shared_ptr<Tool> tool =
        read(withOpt(R"({"programs": [{"id": "p", "exe": "srv", "display-name": "P", "type": "all", "short-name": "s"}]})"));
    ASSERT_TRUE(tool);
    EXPECT_EQ(reports(), QStringList());
}

TEST_F(ToolPropsTest, PropFilesList)
{
    struct Case
    {
        const char *name;
        QByteArray json;
        // Here %D stands for the folder of the list file: relative entries are joined to it,
        // absolute ones stay as they are.
        QStringList paths;
        QStringList reports;
    };
    // A value that is no string is reported and skipped, and the good entries beside it are kept.
    // Equal reports show once: null and {} both print as '', so the three bad values of the second
    // case give two lines.
    const Case cases[] = {
        {"strings and a number", R"({"prop_files": ["a/props.json", "/abs/p.json", 5]})",
         {"%D/a/props.json", "/abs/p.json"},
         {"ERROR:ToolsScanner: the props file '%P' contains a non-string value '5' in the prop_files property"}},
        {"null and object show empty", R"({"prop_files": [null, {}, true]})", {},
         {"ERROR:ToolsScanner: the props file '%P' contains a non-string value '' in the prop_files property",
          "ERROR:ToolsScanner: the props file '%P' contains a non-string value 'true' in the prop_files property"}},
        {"empty object", "{}", {},
         {"ERROR:ToolsScanner: the props file '%P' either does not contain a prop_files property or that property "
          "is not an array. No tools from this file will be added to the database."}},
        {"array", "[]", {},
         {"ERROR:ToolsScanner: props file '%P' contains a JSON array and not a JSON object, tool/configurator not "
          "added to database"}},
        {"comment before the list", "// list\n{\"prop_files\": [\"x.json\"]}", {"%D/x.json"}, {}},
    };
    // One reader serves all cases. It reports into the fixture's list, which is why clearing that
    // list is enough between them.
    ToolPropsReader reader(logger, errors, QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // read() is not used in this test, so the path is set by hand for reports() to find.
        path = dir.filePath("root/lvxprops.json");
        lvxtest::writeTextFile(path, c.json);
        const QStringList paths = reader.readPropFilesList(path);
        // Copied first, because replaceInStrings() changes the list it is called on and the cases
        // are const.
        EXPECT_EQ(paths, QStringList(c.paths).replaceInStrings("%D", dir.filePath("root")));
        EXPECT_EQ(reports(), c.reports);
    }

    errors.clear();
    // The folder "none" is not created, so the file cannot be opened. The result is an empty list,
    // the same as for a list without usable entries; the report alone tells the two apart.
    path = dir.filePath("none/lvxprops.json");
    EXPECT_EQ(reader.readPropFilesList(path), QStringList());
    EXPECT_EQ(reports(), QStringList{"ERROR:ToolsScanner: cannot open lvxprops file '%P' for reading. The exeternal "
                                     "directory is being skipped."});
}
