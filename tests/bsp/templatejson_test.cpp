// Board template descriptions: loading with strict types, file lists, and
// evaluation for one device's parameters.
#include "bsp/templatejson.h"
#include "expr/exprbudget.h"
#include "expr/exprcontextchain.h"
#include "queryapi/bsp/bsptemplatefiles.h"
#include "queryapi/bsp/templatefilelist.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/fileopens.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/toolsfolder.h"
#include "support/expr/budgetshapes.h"
#include "support/timing/costmeasure.h"
#include "support/timing/testtime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>

using namespace norda::config_toolkit;
using norda::config_toolkit::expressions::ZvExprBudget;
using lvxtest::writeTextFile;

namespace {

// The message of the exception `action` throws, or "<none>".
template <typename Action>
QString thrownMessage(Action &&action)
{
    // Only std::runtime_error and types derived from it are turned into text. Another kind of
    // exception passes through and fails the test, so an unexpected error type cannot be taken for
    // a refusal.
    try {
        action();
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<none>");
}

// Writes a file map as "destination<-source", with the source relative to the given folder, and
// sorts the lines so that tests do not depend on the map's order. A map from src/a.c to the
// template's a.c gives "src/a.c<-a.c".
QStringList sortedEntries(const TemplateFileMap &files, const QDir &base)
{
    QStringList entries;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        entries << it.key() + "<-" + base.relativeFilePath(it.value());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A summary of what a description holds.
QString summary(const TemplateJson &json)
{
    // A leaf becomes its path, an equals sign and six lists divided by semicolons: files, init
    // files, dependencies, make variables, components, defines. A leaf at the root has an empty
    // path, so a description with just the file list f reads "=f;;;;;".
    QStringList parts;
    // A std::function because the lambda calls itself; it holds a reference to its own variable
    // and may be used only inside this function.
    const std::function<void(const TemplateJson::DataNode &, const QString &)> walk =
        [&](const TemplateJson::DataNode &node, const QString &path) {
            if (node.isLeaf) {
                parts << path + "=" + node.files.join(",") + ";" + node.filesInit.join(",") + ";" + node.deps.join(",")
                             + ";" + node.makefileVars.join(",") + ";" + node.components.join(",") + ";"
                             + node.defines.join(",");
                return;
            }
            // A branch adds its parameter name and the matched value to the path, as in /CORE:CM4.
            // The values are sorted so that the text is the same on each run.
            QStringList keys = node.children.keys();
            std::sort(keys.begin(), keys.end());
            for (const QString &key : keys)
                walk(*node.children.value(key), path + "/" + node.uddKey + ":" + key);
        };
    walk(*json.root(), "");
    // The names from the four kinds of set are put into one sorted list. The kinds are not told
    // apart here, so the rows use a different name for each set.
    QStringList sets = json.dependencySets().keys() + json.makefileVarSets().keys() + json.componentSets().keys()
                       + json.defineSets().keys();
    std::sort(sets.begin(), sets.end());
    parts << "sets:" + sets.join(",");
    return parts.join(" ");
}

} // namespace

// Loads one description per row and compares either its summary or the message of the exception,
// so accepted and refused shapes share one table.
TEST(TemplateJson, LoadsDescriptions)
{
    struct Case
    {
        const char *name;
        QByteArray json;
        QString result; // summary, or the message (%1 the description's path)
    };
    // The whole description is taken from opt/props when that object exists: in the third row its
    // deps win and the TemplateData beside it is ignored. A lone string counts as a list of one.
    // Once udd_key is present the other keys are parameter values, so "files" in the tree row is a
    // branch, and giving it an array is an error. Sets without entries are not kept, which is why
    // "empty" and "none" do not appear in the summary.
    const Case cases[] = {
        {"top level", R"({"TemplateData": {"files": "f"}})", "=f;;;;; sets:"},
        {"opt without props", R"({"opt": {"x": 1}, "TemplateData": {"files": ["f"]}})", "=f;;;;; sets:"},
        {"opt with props", R"({"opt": {"props": {"TemplateData": {"deps": "d"}}}, "TemplateData": {"files": "f"}})",
         "=;;d;;; sets:"},
        {"tree",
         R"({"TemplateData": {"udd_key": "CORE", "CM4": {"files": ["a", "b"], "files_init": "i"},
             "files": {"udd_key": "FLASH", "2048": {"components": "c", "defines": ["d"], "makefile_vars": "m"}}}})",
         "/CORE:CM4=a,b;i;;;; /CORE:files/FLASH:2048=;;;m;c;d sets:"},
        {"sets",
         R"({"TemplateData": {}, "dependency_sets": {"d": "one", "e": ["x", "y"]},
             "makefile_var_sets": {"m": [{"name": "A", "value": "1"}], "empty": []},
             "component_sets": {"c": [{"display": "Q", "options": []}], "none": []},
             "define_sets": {"q": [{"display": "Q", "options": [{"define": "D", "value": "1"}]}]}})",
         "=;;;;; sets:c,d,e,m,q"},
        {"not an object", "[1]", "Expected JSON object."},
        {"syntax error", "{\n  \"TemplateData\": }", "%1:2:20: object is missing after a comma"},
        {"no TemplateData", R"({"dependency_sets": {}})", "Template JSON did not contain TemplateData section"},
        {"TemplateData a string", R"({"TemplateData": "x"})", "TemplateData: expected object but found string"},
        {"opt not an object", R"({"opt": [], "TemplateData": {}})", "opt: expected object but found array"},
        {"props not an object", R"({"opt": {"props": 1}})", "props: expected object but found double"},
        {"udd_key not a string", R"({"TemplateData": {"udd_key": 1}})", "udd_key: expected string but found double"},
        {"branch an array", R"({"TemplateData": {"udd_key": "K", "files": ["f"]}})",
         "files: expected object but found array"},
        {"files holding a number", R"({"TemplateData": {"files": [1]}})", "files: expected string but found double"},
        {"deps an object", R"({"TemplateData": {"deps": {}}})", "deps: expected array but found object"},
        {"section not an object", R"({"TemplateData": {}, "define_sets": []})",
         "define_sets: expected object but found array"},
        {"make variable without value", R"({"TemplateData": {}, "makefile_var_sets": {"m": [{"name": "A"}]}})",
         "value: expected string but found undefined"},
        {"make variable set not an array", R"({"TemplateData": {}, "makefile_var_sets": {"m": {}}})",
         "m: expected array but found object"},
        {"question not an object", R"({"TemplateData": {}, "component_sets": {"c": [1]}})",
         "c: expected object but found double"},
        {"question without options", R"({"TemplateData": {}, "component_sets": {"c": [{"display": "Q"}]}})",
         "options: expected array but found undefined"},
        {"required not a bool",
         R"({"TemplateData": {}, "define_sets": {"c": [{"display": "Q", "required": "yes", "options": []}]}})",
         "required: expected bool but found string"},
        {"component option without display",
         R"({"TemplateData": {}, "component_sets": {"c": [{"display": "Q", "options": [{"name": "n"}]}]}})",
         "display: expected string but found undefined"},
        {"define option without value",
         R"({"TemplateData": {}, "define_sets": {"c": [{"display": "Q", "options": [{"define": "D"}]}]}})",
         "value: expected string but found undefined"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("props.json");
        writeTextFile(path, c.json);
        QString result;
        const QString message = thrownMessage([&] { result = summary(TemplateJson(path)); });
        // The expected text is copied because replace() changes it in place and the row is const.
        // Unlike arg(), replace() accepts rows without %1 silently.
        EXPECT_EQ(message == "<none>" ? result : message, QString(c.result).replace("%1", path));
    }
    EXPECT_EQ(thrownMessage([] { TemplateJson("/no/such/props.json"); }), "Cannot open file /no/such/props.json.");
}

// Loads one component question and one define question and checks the fields, both those that are
// written and those left to their defaults. A flag that is not given counts as false.
TEST(TemplateJson, ReadsQuestions)
{
    QTemporaryDir dir;
    writeTextFile(dir.filePath("ble.txt"), "src/ble.c:ble/ble.c\n");
    writeTextFile(dir.filePath("props.json"), R"({"TemplateData": {},
        "component_sets": {"c": [{"display": "Radio", "description": "Which radio", "required": true,
            "options": [{"name": "BLE", "display": "Bluetooth", "files": "ble.txt", "default": true},
                        {"name": "NONE", "display": "None"}]}]},
        "define_sets": {"d": [{"display": "Clock", "options": [{"define": "CLK", "value": "8", "display": "8 MHz"},
                                                               {"define": "CLK", "value": "16"}]}]}})");
    const TemplateJson json(dir.filePath("props.json"));
    const TemplateQuestion radio = json.componentSets().value("c").first();
    EXPECT_TRUE(radio.isComponent);
    EXPECT_EQ(radio.display, "Radio");
    EXPECT_EQ(radio.description, "Which radio");
    EXPECT_TRUE(radio.required);
    ASSERT_EQ(radio.options.size(), 2);
    EXPECT_EQ(radio.options[0].name, "BLE");
    EXPECT_EQ(radio.options[0].display, "Bluetooth");
    EXPECT_TRUE(radio.options[0].isDefault);
    // The option's file list is already expanded after loading; no evaluation for a device has
    // taken place.
    EXPECT_EQ(sortedEntries(radio.options[0].files, QDir(dir.path())), QStringList{"ble/ble.c<-src/ble.c"});
    EXPECT_FALSE(radio.options[1].isDefault);

    const TemplateQuestion clock = json.defineSets().value("d").first();
    EXPECT_FALSE(clock.isComponent);
    EXPECT_FALSE(clock.required);
    ASSERT_EQ(clock.options.size(), 2);
    // A define option takes its name from "define". Two options may share it, as both of these set
    // CLK and differ only in the value.
    EXPECT_EQ(clock.options[0].name, "CLK");
    EXPECT_EQ(clock.options[0].value, "8");
    // A define option may leave out its display text and then has an empty one, whereas a
    // component option without it is refused in LoadsDescriptions.
    EXPECT_EQ(clock.options[1].display, "");
}

TEST(TemplateJson, OptionFileListsHaveNoParameters)
{
    QTemporaryDir dir;
    writeTextFile(dir.filePath("opt.txt"), "`${CORE}`/a.c:a.c\n");
    writeTextFile(dir.filePath("props.json"), R"({"TemplateData": {}, "component_sets": {"c": [{"display": "Q",
        "options": [{"name": "n", "display": "N", "files": "opt.txt"}]}]}})");
    // The constructor alone must throw. Option lists are expanded while loading, before a device
    // is known, so CORE has no value at that point, and the message has to name it.
    const QString message = thrownMessage([&] { TemplateJson json(dir.filePath("props.json")); });
    EXPECT_NE(message, "<none>");
    EXPECT_TRUE(message.contains("CORE")) << message.toStdString();
}

// Expands one list per row and checks the message together with the entries gathered. It covers
// trimming, comments, placeholders, the rule that both paths stay inside their folder, and clashes
// between lines.
TEST(TemplateFileList, ExpandsLines)
{
    struct Case
    {
        const char *name;
        QByteArray list;
        QStringList entries; // sorted "destination<-source relative to the template"
        QString error;
    };
    // Blanks are trimmed at the ends of a line but kept inside it, so "my file.c: dst.c" has the
    // destination " dst.c". Paths are judged after placeholders are expanded: the row with 1+1 is
    // refused as ../2.c. The number in a refusal counts lines from 1. A repeated destination is
    // accepted when its source is the same and refused when it differs. A line without a colon
    // gets the same message as one with too many.
    const Case cases[] = {
        {"plain", "a.c:src/a.c\n  b.h:inc/b.h  \r\n", {"inc/b.h<-b.h", "src/a.c<-a.c"}, ""},
        {"skipped lines", "\n   \n# a:b\n   # c:d\na:b", {"b<-a"}, ""},
        {"blanks inside kept", "my file.c: dst.c", {" dst.c<-my file.c"}, ""},
        {"empty destination", "a.c:", {"<-a.c"}, ""},
        {"proper source", "./src/../lib/x.c:x.c", {"x.c<-lib/x.c"}, ""},
        {"absolute source", "a:a\n/abs/x.c:x.c", {"a<-a"}, "%1:2: the path /abs/x.c must stay inside its folder."},
        {"escaping source", "../v2/x.c:x.c", {}, "%1:1: the path ../v2/x.c must stay inside its folder."},
        {"escaping inside", "src/../../x.c:x.c", {}, "%1:1: the path src/../../x.c must stay inside its folder."},
        {"escaping placeholder", "../`${1+1}`.c:x.c", {}, "%1:1: the path ../2.c must stay inside its folder."},
        {"escaping destination", "a.c:src/../../x.c", {}, "%1:1: the path src/../../x.c must stay inside its folder."},
        {"absolute destination", "a.c:/abs/x.c", {}, "%1:1: the path /abs/x.c must stay inside its folder."},
        {"placeholder", "`${1+1}`.c:two.c", {"two.c<-2.c"}, ""},
        {"same source twice", "a:x\na:x", {"x<-a"}, ""},
        {"two colons", "a:b:c", {}, "Invalid filelist entry in list.txt. Line 'a:b:c' was evaluated to 'a:b:c' which "
                                    "has multiple colons."},
        {"no colon", "  abc ", {}, "Invalid filelist entry in list.txt. Line 'abc' was evaluated to 'abc' which has "
                                   "multiple colons."},
        {"one destination from two sources", "a:x\nb:x", {"x<-a"},
         "Invalid filelist entries in list.txt. Destination x appeared multiple times with different sources."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        // The template lies two levels below the temporary root, so a path that climbs out of it,
        // such as ../v2/x.c, still points into the test's own area.
        const QDir dir(root.filePath("t/v1"));
        writeTextFile(dir.filePath("list.txt"), c.list);
        TemplateFileMap files;
        expressions::ZvExprContextChain chain({});
        const QString message = thrownMessage([&] { expandTemplateFileList(dir, files, {"list.txt"}, chain); });
        EXPECT_EQ(message, c.error.isEmpty() ? "<none>" : c.error.arg(dir.filePath("list.txt")));
        EXPECT_EQ(sortedEntries(files, dir), c.entries);
    }
    QTemporaryDir dir;
    TemplateFileMap files;
    expressions::ZvExprContextChain chain({});
    EXPECT_EQ(thrownMessage([&] { expandTemplateFileList(QDir(dir.path()), files, {"missing.txt"}, chain); }),
              "Cannot open file " + QDir(dir.path()).absoluteFilePath("missing.txt") + ".");
}

// A file list is named by the template: one outside its folder is refused
// before it is read, even when it exists.
TEST(TemplateFileList, ListNamesStayInsideTheTemplate)
{
    struct Case
    {
        QString listName;
        bool refused;
    };
    // outside.txt is a well-formed list that really exists, so a refusal can only be due to where
    // it lies.
    QTemporaryDir root;
    const QDir dir(root.filePath("t/v1"));
    writeTextFile(root.filePath("t/outside.txt"), "a.c:a.c\n");
    writeTextFile(dir.filePath("lists/inside.txt"), "a.c:a.c\n");
    // Covers leaving by a leading "..", leaving after first entering a subfolder, and an absolute
    // path. The last row has ".." in its name but ends inside, so it is taken: the place reached
    // decides, not the spelling.
    const Case cases[] = {
        {"../outside.txt", true},
        {"lists/../../outside.txt", true},
        {root.filePath("t/outside.txt"), true},
        {"lists/inside.txt", false},
        {"./lists/../lists/inside.txt", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listName.toStdString());
        TemplateFileMap files;
        expressions::ZvExprContextChain chain({});
        const QString message = thrownMessage([&] { expandTemplateFileList(dir, files, {c.listName}, chain); });
        if (c.refused) {
            // No list has been opened yet, so the message starts with the template folder and not
            // with a list name and line number.
            EXPECT_EQ(message, dir.absolutePath() + ": the path " + c.listName + " must stay inside its folder.");
            EXPECT_TRUE(files.isEmpty());
        } else {
            EXPECT_EQ(message, "<none>");
            EXPECT_EQ(sortedEntries(files, dir), QStringList{"a.c<-a.c"});
        }
    }
}

// Descriptions and file lists come with a template from outside: what is
// not a regular file, or is too large, is refused by name.
TEST(TemplateJson, RefusedDescriptionsAndFileListsAreNamed)
{
    const qint64 cap = varentek::lvx::lvxqueryapi::readcaps::templateFile;
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        QTemporaryDir dir;
        const QString props = dir.filePath("props.json");
        // The text handed over would load without error from an ordinary file, so the refusal
        // concerns the kind or size of the file and not its contents.
        ASSERT_TRUE(refused.place(props, cap, R"({"TemplateData": {"files": "f"}})"));
        EXPECT_EQ(thrownMessage([&] { TemplateJson json(props); }), refused.error(props, cap));

        const QString list = dir.filePath("list.txt");
        ASSERT_TRUE(refused.place(list, cap, "a:b\n"));
        TemplateFileMap files;
        expressions::ZvExprContextChain chain({});
        EXPECT_EQ(thrownMessage([&] { expandTemplateFileList(QDir(dir.path()), files, {"list.txt"}, chain); }),
                  refused.error(list, cap));
        // A refused list must not leave entries behind, since the same map is used again for the
        // good list below.
        EXPECT_TRUE(files.isEmpty());

        writeTextFile(dir.filePath("good.txt"), "a:b\n");
        EXPECT_EQ(thrownMessage([&] { expandTemplateFileList(QDir(dir.path()), files, {"good.txt"}, chain); }),
                  "<none>");
        EXPECT_EQ(sortedEntries(files, QDir(dir.path())), QStringList{"b<-a"});
    }
}

// Follows one description through evaluation: the branch is chosen by parameter, placeholders are
// filled in, and the named sets are collected. Then come the ways in which choosing a branch can
// fail.
TEST(TemplateJson, EvaluatesForADevice)
{
    QTemporaryDir dir;
    // With CORE as CM4 and PI as x this line becomes core/CM4.c:src/CM4_x.c. Both sides of the
    // colon are expanded.
    writeTextFile(dir.filePath("core.txt"), "core/`${CORE}`.c:src/`${CORE}`_`${PI}`.c\n");
    // Names the destination src/CM4_x.c again with another source. That is allowed because
    // ordinary files and init files are kept in separate maps, and clashes are looked for only
    // within one.
    writeTextFile(dir.filePath("init.txt"), "init.c:src/CM4_x.c\n");
    writeTextFile(dir.filePath("ble.txt"), "ble.c:ble/ble.c\n");
    // The leaf names the unknown set "nope" in three lists, and it is passed over without an
    // error. The order of d2 before d1 is deliberate as well: it shows that dependencies follow
    // the leaf's order and not that of the sets.
    writeTextFile(dir.filePath("props.json"), R"({"opt": {"props": {
        "TemplateData": {"udd_key": "CORE",
            "CM4": {"files": "core.txt", "files_init": "init.txt", "deps": ["d2", "nope", "d1"],
                    "makefile_vars": ["m1", "nope", "m2"], "components": ["c", "nope"], "defines": "d"},
            "CM0": {"udd_key": "FLASH", "256": {}}},
        "dependency_sets": {"d1": "lib-a", "d2": ["lib-b", "lib-c"]},
        "makefile_var_sets": {"m1": [{"name": "A", "value": "1"}, {"name": "B", "value": "1"}],
                              "m2": [{"name": "B", "value": "2"}]},
        "component_sets": {"c": [{"display": "Radio", "options": [{"name": "BLE", "display": "BLE", "files": "ble.txt"}]}]},
        "define_sets": {"d": [{"display": "Clock", "options": [{"define": "CLK", "value": "8"}]}]}}}})");
    const TemplateJson json(dir.filePath("props.json"));
    const QDir base(dir.path());

    // A parameter named like a constant of the math context hides it.
    const TemplateData data = json.evaluateTemplateForDevice({{"CORE", "CM4"}, {"PI", "x"}});
    EXPECT_EQ(sortedEntries(data.files, base), QStringList{"src/CM4_x.c<-core/CM4.c"});
    EXPECT_EQ(sortedEntries(data.initFiles, base), QStringList{"src/CM4_x.c<-init.c"});
    // The set d2 gives lib-b and lib-c, then d1 gives lib-a.
    EXPECT_EQ(data.dependencyFiles, (QStringList{"lib-b", "lib-c", "lib-a"}));
    // B is set to 1 by m1 and then to 2 by m2; the set named later wins.
    EXPECT_EQ(data.makefileVars, (QHash<QString, QString>{{"A", "1"}, {"B", "2"}}));
    ASSERT_EQ(data.componentQuestions.size(), 1);
    EXPECT_EQ(sortedEntries(data.componentQuestions[0].options[0].files, base), QStringList{"ble/ble.c<-ble.c"});
    ASSERT_EQ(data.defineQuestions.size(), 1);
    EXPECT_EQ(data.defineQuestions[0].options[0].name, "CLK");

    struct Case
    {
        const char *name;
        QHash<QString, QString> parameters;
        QString error;
    };
    // The parameter is asked for level by level: CM0 leads to a second choice by FLASH, so a
    // device without FLASH fails only there. Values are compared with regard to case, so cm4 does
    // not match CM4.
    const Case failures[] = {
        {"no parameter", {}, "Device did not contain parameter CORE"},
        {"inner parameter missing", {{"CORE", "CM0"}}, "Device did not contain parameter FLASH"},
        {"value in another case", {{"CORE", "cm4"}}, "Templates did not address value cm4 for parameter CORE"},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownMessage([&] { json.evaluateTemplateForDevice(c.parameters); }), c.error);
    }
    // The chosen leaf is an empty object, which is a valid result with nothing in it.
    EXPECT_NO_THROW(json.evaluateTemplateForDevice({{"CORE", "CM0"}, {"FLASH", "256"}}));
    // Without the parameter the math context answers.
    EXPECT_TRUE(json.evaluateTemplateForDevice({{"CORE", "CM4"}}).files.keys().join(",").startsWith("src/CM4_3.14"));
}

TEST(TemplateJson, AnIdentifierNobodyKnowsFailsTheEvaluation)
{
    QTemporaryDir dir;
    writeTextFile(dir.filePath("list.txt"), "a.c:`${NO_SUCH_PARAMETER}`.c\n");
    writeTextFile(dir.filePath("props.json"), R"({"TemplateData": {"files": "list.txt"}})");
    // Loading succeeds although the list names an unknown identifier, because the leaf's own lists
    // are expanded for a device only. The failure has to come from the evaluation below.
    const TemplateJson json(dir.filePath("props.json"));
    const QString message = thrownMessage([&] { json.evaluateTemplateForDevice({{"CORE", "CM4"}}); });
    EXPECT_NE(message, "<none>");
}

// The expressions of one evaluation of a template, over all its lists and
// options, share one budget: a few bytes that ask for gigabytes, each call
// within its own cap, or many texts each within the budget, fail the
// evaluation naming the description and the limit, before they are made.
TEST(TemplateJson, ExpressionsOfOneEvaluationShareOneBudget)
{
    using namespace lvxtest::exprshapes;
    // The limits are read from the budget class, so the expected messages follow if its values
    // change. The rows near the limit do not: their sizes are chosen for the present one.
    const QString characters = QStringLiteral("produce at most %1 characters").arg(ZvExprBudget::maxCharacters);
    const QString names = QStringLiteral("expand at most %1 names").arg(ZvExprBudget::maxNames);
    // Made, appended and copied into the line: 983040 characters charged.
    const QString third = placeholder(cappedPadsConcatenated(5));
    struct Case
    {
        const char *name;
        QString list;
        QString initList;
        QString limit; // the rule broken, empty when the evaluation succeeds
    };
    // Two lines charge 2 x 983040 = 1966080 characters and pass; a third brings the sum to 2949120
    // and is refused. The rows with an init line repeat this across both lists, which shows that
    // they draw on the same budget. The parameter rows come to the edge from the other side: 32
    // values of 65536 characters make 2097152 and pass, and one more does not.
    const Case cases[] = {
        {"split and joined", "src/a.c:" + placeholder(splitJoinProducts(1)), "", characters},
        {"500 capped terms concatenated", "src/a.c:" + placeholder(cappedPadsConcatenated(500)), "", characters},
        {"900 wire lists in one min", "src/a.c:" + placeholder(wireListsInOneMin(900)), "", names},
        {"64 backtracking matches", "src/a.c:" + placeholder(backtrackingMatches(64)), "", characters},
        {"a huge name on a 73-byte line", "src/main.c:" + placeholder(splitJoinProduct()), "", characters},
        {"two lines", "a.c:a" + third + "\nb.c:b" + third, "", ""},
        {"three lines", "a.c:a" + third + "\nb.c:b" + third + "\nc.c:c" + third, "", characters},
        {"a line and an init line", "a.c:a" + third, "b.c:b" + third, ""},
        {"two lines and an init line", "a.c:a" + third + "\nb.c:b" + third, "c.c:c" + third, characters},
        {"a parameter named 32 times", "a.c:" + placeholder("LONG").repeated(32), "", ""},
        {"and 33 times", "a.c:" + placeholder("LONG").repeated(33), "", characters},
    };
    QTemporaryDir dir;
    const QString props = dir.filePath("props.json");
    writeTextFile(props, R"({"TemplateData": {"files": "list.txt", "files_init": "init.txt"}})");
    // Loaded once for all rows, while the two lists are rewritten for each. This works because an
    // evaluation reads the leaf's lists afresh.
    const TemplateJson json(props);
    const QHash<QString, QString> device{{"LONG", QString(64 * 1024, 'p')}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeTextFile(dir.filePath("list.txt"), c.list.toUtf8() + "\n");
        // Where a row has no init list this writes a single empty line, which the expansion skips.
        writeTextFile(dir.filePath("init.txt"), c.initList.toUtf8() + "\n");
        TemplateData data;
        const QString message = thrownMessage([&] { data = json.evaluateTemplateForDevice(device); });
        if (c.limit.isEmpty()) {
            EXPECT_EQ(message, "<none>");
            // Makes sure that a row expected to pass really produced files and did not just end
            // without an exception.
            EXPECT_FALSE(data.files.isEmpty());
        } else {
            // The message starts with the description's path and not with a list's, since the
            // budget belongs to the whole evaluation.
            EXPECT_EQ(message, props + ": The expressions of one evaluation may " + c.limit + ".");
        }
    }
    // The line of the issue is 73 bytes.
    EXPECT_EQ(("src/main.c:" + placeholder(splitJoinProduct())).size(), 73);
}

// A description whose leaf names one set `names` times, the set holding
// `entries` entries: questions (each `question`), dependency files or
// makefile variables.
QByteArray setNamedAgain(const char *kind, int names, int entries, const QString &question = {})
{
    // For "deps" with two names and two entries the result is {"TemplateData": {"deps":
    // ["s","s"]}, "dependency_sets": {"s": ["x0","x1"]}}. A kind other than "questions" or "deps"
    // gives makefile variables.
    const QString leafKey = kind == QLatin1String("questions") ? "components"
        : kind == QLatin1String("deps")                        ? "deps"
                                                               : "makefile_vars";
    const QString setsKey = kind == QLatin1String("questions") ? "component_sets"
        : kind == QLatin1String("deps")                        ? "dependency_sets"
                                                               : "makefile_var_sets";
    QStringList set;
    // Dependency files and variables are numbered so that the entries of the set differ; a
    // question is repeated unchanged.
    for (int i = 0; i < entries; ++i) {
        set.append(leafKey == "components" ? question
                   : leafKey == "deps"     ? QString("\"x%1\"").arg(i)
                                           : QString(R"({"name":"v%1","value":"1"})").arg(i));
    }
    return ("{\"TemplateData\": {\"" + leafKey + "\": [" + QStringList(names, "\"s\"").join(',') + "]}, \"" + setsKey
            + "\": {\"s\": [" + set.join(',') + "]}}")
        .toUtf8();
}

// Each name of a set adds its entries again, as often as it is named: the
// copies (questions with their options and files, dependency files, makefile
// variables) are names the evaluation writes out.
TEST(TemplateJson, SetsNamedAgainAreCharged)
{
    const QString refusal = QStringLiteral("The expressions of one evaluation may expand at most %1 names.")
                                .arg(ZvExprBudget::maxNames);
    const QString plain = R"({"display":"q","options":[]})";
    const QString withOptions = R"({"display":"q","options":[{"name":"a","display":"A"},{"name":"b","display":"B"},)"
                                R"({"name":"c","display":"C"}]})";
    // The rows sit on both sides of 65536 names. 256 names of a set with 256 plain questions make
    // exactly 65536, and with 257 questions 65792. A question with three options counts as four,
    // so 16384 x 4 = 65536 passes and 16385 x 4 = 65540 is refused. Variables are charged for each
    // copy although the copies fall on the same 256 keys, so that row is at the limit with only
    // 256 results.
    const struct
    {
        const char *name;
        const char *kind;
        int names;
        int entries;
        QString question;
        qsizetype written; // -1 when refused
    } cases[] = {
        {"questions at the limit", "questions", 256, 256, plain, 65536},
        {"one question past it", "questions", 256, 257, plain, -1},
        {"options at the limit", "questions", 16384, 1, withOptions, 16384},
        {"one copy past it", "questions", 16385, 1, withOptions, -1},
        {"dependency files at the limit", "deps", 256, 256, {}, 65536},
        {"one past it", "deps", 257, 256, {}, -1},
        // Named again, a variable is set again.
        {"makefile variables at the limit", "vars", 256, 256, {}, 256},
        {"one set past it", "vars", 257, 256, {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString props = dir.filePath("props.json");
        writeTextFile(props, setNamedAgain(c.kind, c.names, c.entries, c.question));
        for (int i = 0; i < c.entries && c.kind == QLatin1String("deps"); ++i)
            writeTextFile(dir.filePath(QString("x%1").arg(i)), "");
        const TemplateJson json(props);
        TemplateData data;
        // The root of the description is a leaf, so it can be evaluated without device parameters.
        const QString message = thrownMessage([&] { data = json.evaluateTemplateForDevice({}); });
        EXPECT_EQ(message, c.written < 0 ? props + ": " + refusal : "<none>");
        // A row fills only one of the three containers, so their sum is that container's size.
        // After a refusal the data was not assigned and the sum is zero, which is what max() makes
        // of -1.
        EXPECT_EQ(data.componentQuestions.size() + data.dependencyFiles.size() + data.makefileVars.size(),
                  std::max<qsizetype>(c.written, 0));
    }
}

// Cost law: a dependency set named 256 times costs a small multiple of the
// set named once, its paths checked on the file system once (256 times over,
// the checks took 10 s for a 4 KB description).
TEST(TemplateJson, ADependencySetNamedAgainIsCheckedOnce)
{
    QTemporaryDir dir;
    for (int i = 0; i < 256; ++i)
        writeTextFile(dir.filePath(QString("x%1").arg(i)), "");
    // Writes a description for the given number of names and returns the shortest of three
    // evaluations. Loading stays outside the measured time. Taking the minimum and counting the
    // thread's own processor time keeps other load on the machine out of the figure.
    const auto cost = [&](int names) {
        const QString props = dir.filePath(QString("props%1.json").arg(names));
        writeTextFile(props, setNamedAgain("deps", names, 256));
        const TemplateJson json(props);
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            const double start = lvxtest::threadCpuSeconds();
            // Checks that the copies are really made: 256 files for one name and 65536 for 256
            // names.
            EXPECT_EQ(json.evaluateTemplateForDevice({}).dependencyFiles.size(), 256 * names);
            best = std::min(best, lvxtest::threadCpuSeconds() - start);
        }
        return best;
    };
    const double once = cost(1);
    const double again = cost(256);
    // One evaluation of the small description can be too short to measure well. The floor stops a
    // tiny value from making the bound below unreasonably tight, and it grows with the time scale
    // of the test run.
    const double floor = 0.02 * lvxtest::timeScale();
    // The larger description yields 256 times as many entries but may take at most 24 times as
    // long, or 24 times the floor. Checking the paths again for each name would grow with the
    // number of names.
    EXPECT_LE(again, 24 * std::max(once, floor)) << once << " s named once, " << again << " s named 256 times";
}

// Without udd_key the root itself is the leaf, so an empty parameter map is enough. The dependency
// file x is not on disk, which shows that evaluation does not require it to exist.
TEST(TemplateJson, ALeafRootNeedsNoParameters)
{
    QTemporaryDir dir;
    writeTextFile(dir.filePath("props.json"), R"({"TemplateData": {"deps": "d"}, "dependency_sets": {"d": "x"}})");
    const TemplateJson json(dir.filePath("props.json"));
    EXPECT_EQ(json.evaluateTemplateForDevice({}).dependencyFiles, QStringList{"x"});
}

// Sources and file lists are copied or read from a template that came from
// outside: one that leads out of the template folder through a link (its own
// or a folder's) is refused like one that leaves it by its text, so that a
// template never copies a file of the user's into a board.
TEST(TemplateFileList, LinksLeadingOutOfTheTemplateAreRefused)
{
    struct Case
    {
        QString listName;
        QByteArray line;
        QString refusedPath; // empty when the list is taken
    };
    QTemporaryDir root;
    // "home" lies beside the template's tree and not in it; the links made below lead either there
    // or back into the template.
    const QDir dir(root.filePath("t/v1"));
    writeTextFile(root.filePath("home/.ssh/id_key"), "KEY");
    writeTextFile(root.filePath("home/list.txt"), "k.c:k.c\n");
    writeTextFile(dir.filePath("src/a.c"), "a");
    writeTextFile(dir.filePath("src/b.c"), "b");
    // Three links lead out: a source file, a folder and a file list. The two after them, alias.c
    // and sources, stay inside and must be accepted, so being a link is no reason for refusal.
    ASSERT_TRUE(QFile::link(root.filePath("home/.ssh/id_key"), dir.filePath("src/k.c")));
    ASSERT_TRUE(QFile::link(root.filePath("home/.ssh"), dir.filePath("keys")));
    ASSERT_TRUE(QFile::link(root.filePath("home/list.txt"), dir.filePath("linked.txt")));
    ASSERT_TRUE(QFile::link(dir.filePath("src/a.c"), dir.filePath("src/alias.c")));
    ASSERT_TRUE(QFile::link(dir.filePath("src"), dir.filePath("sources")));
    // The last row names a source that does not exist. It is taken, because expansion judges where
    // a path leads and not whether the file is there.
    const Case cases[] = {
        {"list.txt", "src/k.c:k.c", "src/k.c"},
        {"list.txt", "keys/id_key:k.c", "keys/id_key"},
        {"linked.txt", "", "linked.txt"},
        {"list.txt", "src/alias.c:a.c", ""},
        {"list.txt", "sources/a.c:a.c", ""},
        {"list.txt", "src/not-yet.c:n.c", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.listName + " " + c.line).toStdString());
        // The row for linked.txt has no line of its own. Writing it would follow the link and
        // overwrite home/list.txt, whose existing content is what the row needs.
        if (!c.line.isEmpty())
            writeTextFile(dir.filePath(c.listName), c.line + "\n");
        TemplateFileMap files;
        expressions::ZvExprContextChain chain({});
        const QString message = thrownMessage([&] { expandTemplateFileList(dir, files, {c.listName}, chain); });
        if (c.refusedPath.isEmpty()) {
            EXPECT_EQ(message, "<none>");
            EXPECT_EQ(files.size(), 1);
        } else {
            // Only the end is compared, because the beginning differs: a refused list name is
            // reported without a line number, a refused source with one.
            EXPECT_TRUE(message.endsWith("the path " + c.refusedPath + " must stay inside its folder."))
                << message.toStdString();
            // The content of the linked file must not find its way into the message.
            EXPECT_FALSE(message.contains("KEY"));
            EXPECT_TRUE(files.isEmpty());
        }
    }

    // An option's list is expanded when the description loads and again for
    // the device: a line whose first expansion writes a placeholder leads
    // out only at the second, and is refused there, naming the line, before
    // anything is copied into the board.
    struct TwoStepCase
    {
        const char *name;
        QByteArray line;
        QString refusedPath; // empty when the line is taken
        QString refusal = {}; // what refuses the lines otherwise
    };
    // `${"`${"}`X`${"}"}`` expands to `${X}`.
    const TwoStepCase twoStepCases[] = {
        {"source", R"(`${"`${"}`"../"."../"."home/.ssh/id_key"`${"}"}``:k.c)", "../../home/.ssh/id_key"},
        {"source through a link", R"(`${"`${"}`"ke"."ys/id_key"`${"}"}``:k.c)", "keys/id_key"},
        {"destination", R"(src/a.c:`${"`${"}`"../"."../"."k.c"`${"}"}``)", "../../k.c"},
        {"inside", R"(`${"`${"}`"sr"."c/a.c"`${"}"}``:`${"`${"}`"a".".c"`${"}"}``)", ""},
        {"one destination, two sources", "src/a.c:a.c\n" R"(src/b.c:`${"`${"}`"a".".c"`${"}"}``)", "",
         "Invalid filelist entries in option.txt. Destination a.c appeared multiple times with different sources."},
    };
    for (const TwoStepCase &c : twoStepCases) {
        SCOPED_TRACE(c.name);
        writeTextFile(dir.filePath("option.txt"), c.line + "\n");
        writeTextFile(dir.filePath("props.json"), R"({"TemplateData": {"components": "c"}, "component_sets": {"c":
            [{"display": "Q", "options": [{"name": "n", "display": "N", "files": "option.txt"}]}]}})");
        QTemporaryDir board;
        // Runs the whole way from loading to copying in one action, so the message shows the first
        // step that refuses, and the board folder shows whether anything was copied before it.
        QString message = thrownMessage([&] {
            const TemplateJson json(dir.filePath("props.json"));
            const TemplateData data = json.evaluateTemplateForDevice({});
            varentek::lvx::lvxqueryapi::QueryAPIErrorList errors;
            for (const TemplateQuestionOption &option : data.componentQuestions.value(0).options)
                varentek::lvx::lvxqueryapi::updateTemplateFiles(QDir(board.path()), {}, option.files, "MCU-1", errors);
        });
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(message, c.refusal);
            EXPECT_TRUE(QDir(board.path()).isEmpty());
        } else if (c.refusedPath.isEmpty()) {
            EXPECT_EQ(message, "<none>");
            // Both halves of the accepted line are written in two steps: the source becomes
            // src/a.c and the destination a.c. The content proves that the right file was copied.
            QFile copied(board.filePath("a.c"));
            EXPECT_TRUE(copied.open(QIODevice::ReadOnly));
            EXPECT_EQ(copied.readAll(), "a");
        } else {
            EXPECT_EQ(message, dir.filePath("option.txt") + ":1: the path " + c.refusedPath
                                   + " must stay inside its folder.");
            EXPECT_TRUE(QDir(board.path()).isEmpty()) << QDir(board.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",").toStdString();
        }
    }
}

// Dependency files are read as request files from a template that came from
// outside: one that leaves the template folder, by its text or through a
// link, is refused, so that a template never feeds a file of the user's to
// the reader. Those that stay inside come back cleaned, as they are read.
TEST(TemplateJson, DependencyFilesThatLeadOutOfTheTemplateAreRefused)
{
    // One row is one path in a dependency set, either taken in the form given here or refused.
    struct Case
    {
        QString path;
        QString taken; // what the evaluation holds, empty when refused
    };
    QTemporaryDir root;
    const QDir dir(root.filePath("t/v1"));
    writeTextFile(root.filePath("home/.ssh/id_key"), "KEY");
    writeTextFile(root.filePath("home/x.lvx"), "the user's");
    writeTextFile(dir.filePath("sub/x.lvx"), "x");
    ASSERT_TRUE(QFile::link(root.filePath("home/.ssh/id_key"), dir.filePath("key.lvx")));
    ASSERT_TRUE(QFile::link(root.filePath("home/.ssh"), dir.filePath("keys")));
    ASSERT_TRUE(QFile::link(dir.filePath("sub"), dir.filePath("inner")));
    // In the third row keys is a link to a folder outside, but ".." is resolved in the text first,
    // so the path becomes sub/x.lvx and is taken. The row with inner shows that a link staying
    // inside keeps its own name in the result and is not replaced by its target.
    const Case cases[] = {
        {"sub/x.lvx", "sub/x.lvx"},
        {"inner/x.lvx", "inner/x.lvx"},
        {"keys/../sub/x.lvx", "sub/x.lvx"},
        {"../../home/x.lvx", ""},
        {root.filePath("home/x.lvx"), ""},
        {"key.lvx", ""},
        {"keys/id_key", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        writeTextFile(dir.filePath("props.json"),
                      R"({"TemplateData": {"deps": "d"}, "dependency_sets": {"d": ")" + c.path.toUtf8() + "\"}}");
        // Loading is not expected to fail for any row; the paths are checked when the description
        // is evaluated.
        const TemplateJson json(dir.filePath("props.json"));
        TemplateData data;
        const QString message = thrownMessage([&] { data = json.evaluateTemplateForDevice({}); });
        if (!c.taken.isEmpty()) {
            EXPECT_EQ(message, "<none>");
            EXPECT_EQ(data.dependencyFiles, QStringList{c.taken});
        } else {
            EXPECT_TRUE(message.endsWith("the path " + c.path + " must stay inside its folder."))
                << message.toStdString();
            // The evaluation threw before the assignment, so the data still has its initial, empty
            // state.
            EXPECT_TRUE(data.dependencyFiles.isEmpty());
        }
    }
}

// A file list's name is read as it is checked: ".." by its text, never
// through a link in the template that leads out.
TEST(TemplateFileList, NameWithDotsIsReadInsideTheTemplate)
{
    // Two lists could answer to the name keys/../list.txt. Following the link keys first and then
    // going up reaches home/list.txt with k.c; resolving the dots in the text reaches the
    // template's own list with a.c. The expected entry tells which one was read.
    QTemporaryDir root;
    const QDir dir(root.filePath("t/v1"));
    writeTextFile(root.filePath("home/list.txt"), "k.c:k.c\n");
    writeTextFile(root.filePath("home/.ssh/id_key"), "KEY");
    writeTextFile(dir.filePath("list.txt"), "a.c:a.c\n");
    writeTextFile(dir.filePath("a.c"), "a");
    ASSERT_TRUE(QFile::link(root.filePath("home/.ssh"), dir.filePath("keys")));
    TemplateFileMap files;
    expressions::ZvExprContextChain chain({});
    expandTemplateFileList(dir, files, {"keys/../list.txt"}, chain);
    EXPECT_EQ(sortedEntries(files, dir), QStringList{"a.c<-a.c"});
}

// A description names its file lists as often as it likes, under any
// spelling or link: each list is read once for loading and once for each evaluation, and the maps are the
// same as for one name. A list of names past the cap, or a description that
// names more lists in all than it may, is refused by the description's name.
TEST(TemplateJson, EachFileListIsReadOncePerReading)
{
    using varentek::lvx::lvxqueryapi::maxFileListNames;
    QTemporaryDir dir;
    writeTextFile(dir.filePath("list.txt"), "core/a`${1+1}`.c:src/a.c\ninc/a.h:a.h\n");
    // Links to the list are the list: each would read it again.
    ASSERT_TRUE(QDir(dir.path()).mkdir("lists"));
    ASSERT_TRUE(QFile::link("list.txt", dir.filePath("link.txt")));
    ASSERT_TRUE(QFile::link("../list.txt", dir.filePath("lists/again.txt")));
    // Alternates two spellings of the same file: names(3) gives list.txt, ./list.txt, list.txt.
    // Comparing names as text would therefore not recognise the repetition.
    const auto names = [](int times) {
        QJsonArray array;
        for (int i = 0; i < times; ++i)
            array.append(i % 2 ? QStringLiteral("./list.txt") : QStringLiteral("list.txt"));
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    // Uses the same array for the files and the init files and gives each option its own array, so
    // the names in a description number 2 x files + options x optionFiles.
    const auto description = [](const QByteArray &files, int options, const QByteArray &optionFiles) {
        QByteArray choices;
        for (int i = 0; i < options; ++i) {
            choices += QByteArray(i ? "," : "") + R"({"name": "n)" + QByteArray::number(i) + R"(", "display": "N", "files": )"
                       + optionFiles + "}";
        }
        return R"({"TemplateData": {"components": "c", "files": )" + files + R"(, "files_init": )" + files
               + R"(}, "component_sets": {"c": [{"display": "D", "options": [)" + choices + "]}]}}";
    };
    const QString props = dir.filePath("props.json");
    const QString pastTheCap = props + " is refused: One list of file lists names 257 of them, more than the 256 allowed.";
    struct Case
    {
        const char *what;
        QByteArray description;
        // The first row names 256 + 256 + 4 x 200 = 1312 lists and stays under both limits. The
        // two rows after the links hold 257 names in one array, one more than the 256 allowed. In
        // the last row no array is too long, but 1 + 1 + 20 x 256 = 5122 exceeds the total of
        // 4096.
        QString refusal; // empty when admitted
    } cases[] = {
        {"each array names the list many times", description(names(maxFileListNames), 4, names(200)), {}},
        {"through links",
         description(R"(["link.txt", "lists/again.txt", "list.txt"])", 2, R"(["lists/again.txt", "link.txt"])"), {}},
        {"one array past the cap", description(names(maxFileListNames + 1), 1, names(1)), pastTheCap},
        {"an option's array past the cap", description(names(1), 1, names(maxFileListNames + 1)), pastTheCap},
        {"more names in all than a description may hold", description(names(1), 20, names(maxFileListNames)),
         props + " is refused: It holds more list file references than the 4096 allowed."},
    };
    const QHash<QString, QString> device{{"CORE", "CM4"}};
    lvxtest::FileOpens opens(dir.filePath("list.txt"));
    // Without a working watch the counts would mean nothing, so the test stops here.
    ASSERT_TRUE(opens.isWatching());
    // A description that names the list once per array gives the reference: its numbers of opens
    // and its maps are what the longer descriptions must match. Measuring them avoids fixing a
    // number of opens per reading.
    writeTextFile(props, description(names(1), 1, names(1)));
    const TemplateJson single(props);
    const int loadOpens = opens.take();
    const TemplateData expected = single.evaluateTemplateForDevice(device);
    const int evaluationOpens = opens.take();
    // A reference of zero would let the comparisons below pass without the list having been read.
    ASSERT_GE(loadOpens, 1);
    ASSERT_GE(evaluationOpens, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeTextFile(props, c.description);
        // Drops what has been counted so far, so the next count covers only this row's loading.
        opens.take();
        if (!c.refusal.isEmpty()) {
            // Both limits are enforced while loading, so a refused description has no evaluation
            // to look at.
            EXPECT_EQ(thrownMessage([&] { TemplateJson loaded(props); }), c.refusal);
            continue;
        }
        const TemplateJson loaded(props);
        EXPECT_EQ(opens.take(), loadOpens);
        const TemplateData data = loaded.evaluateTemplateForDevice(device);
        EXPECT_EQ(opens.take(), evaluationOpens);
        EXPECT_EQ(data.files, expected.files);
        EXPECT_EQ(data.initFiles, expected.initFiles);
        // Each option repeats the list many times or reaches it through links, and must still end
        // up with the same map as the single option of the reference.
        for (const TemplateQuestionOption &option : data.componentQuestions.first().options)
            EXPECT_EQ(option.files, expected.componentQuestions.first().options.first().files);
    }
}
