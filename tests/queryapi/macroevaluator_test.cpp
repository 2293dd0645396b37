// The expansion pass, its syntax and the checks every handler shares.
#include "queryapi/macros/macroevaluator.h"
#include "queryapi/tools/tool.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/plainenvironment.h"

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;
using Status = MacroEvaluator::EvalStatus;

namespace {

// Evaluators in these tests get a null project, so a name that needs one ends in a "must be used
// in the context of a project" message. That exposes name lookup, argument checks and message
// order without any project files on disk.
class MacroEvaluatorTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so evaluator() is not reached with
    // a null environment.
    void SetUp() override { ASSERT_TRUE(environment.get()); }

    // Returns a fresh evaluator loaded with caller-supplied values. Two are chosen for their
    // spelling: A$B can be reached only by escaping the dollar inside the name, and the value of
    // HOLDS itself looks like a macro, which shows whether results are scanned a second time.
    MacroEvaluator evaluator() const
    {
        MacroEvaluator result(environment.get(), nullptr);
        result.setExtraMacros({{"CONFIG_FILE", "/My Designs/a.lvx"},
                               {"OUTPUT_FILE", "/tmp/out"},
                               {"A$B", "dollar"},
                               {"HOLDS", "has $$DEVICE$$"}});
        return result;
    }

    lvxtest::PlainEnvironment environment;
    // The folder need not exist: the cases that pass this tool fail on a missing project or a bad
    // argument before its path would reach the output.
    const std::shared_ptr<const Tool> tool =
        std::make_shared<Tool>(ToolOrigin{}, "t", "T", Version(), QDir("/tools/t"));
};

} // namespace

// Expansion stops at the first macro that fails and keeps the text produced before it. For
// "a$$CONFIG_FILE$$b$$BAD$$c$$WORSE$$" the output is "a/My Designs/a.lvxb", and WORSE is not
// reported.
TEST_F(MacroEvaluatorTest, ExpandsInOnePassFromLeftToRight)
{
    struct Case
    {
        QString text;
        bool withTool;
        Status status;
        QString output;
        QString errors;
    };
    // The placeholder takes the handler's own name, which may differ from the spelling in the
    // text: PROJECTDIR is reported as PROJECT_DIR, and TOOL_DIR as TOOLDIR.
    const QString projectMessage = "'%1' must be used in the context of a project.";
    // A backslash counts only before a dollar: "\$$" gives "$$", since the first dollar is escaped
    // and the second then stands alone, while "b\c" keeps its backslash. Complaints about one
    // macro are joined by commas and ended by one newline. A wrong argument count comes first;
    // ADDITIONAL_DEVICES adds the missing project to it, whereas FINDFILE and CFGARGS report the
    // count alone. With the right count, FINDDIR lists the project, the expression, the scope and
    // the fallback together.
    const Case cases[] = {
        {"", false, Status::SUCCESS, "", ""},
        {"$", false, Status::SUCCESS, "$", ""},
        {"a $ b\\c", false, Status::SUCCESS, "a $ b\\c", ""},
        {"cost \\$5 and \\$$", false, Status::SUCCESS, "cost $5 and $$", ""},
        {"x$$", false, Status::FAILED, "x", "missing trailing '$$' characters: x$$\n"},
        {"$$CONFIG_FILE", false, Status::FAILED, "", "missing trailing '$$' characters: $$CONFIG_FILE\n"},
        {"a$$$$b", false, Status::FAILED, "a", "empty pseudo variable sequence '$$$$' is not allowed: a$$$$b\n"},
        {"$$A\\$B$$!", false, Status::SUCCESS, "dollar!", ""},
        {"$$device$$", false, Status::FAILED, "", "pseudo variable 'device' is not a valid value\n"},
        {"$$ DEVICE$$", false, Status::FAILED, "", "pseudo variable ' DEVICE' is not a valid value\n"},
        {"$$APP_INFO$$", false, Status::FAILED, "", "pseudo variable 'APP_INFO' is not a valid value\n"},
        {"$$DEVICE$$", false, Status::FAILED, "", projectMessage.arg("DEVICE") + "\n"},
        {"$$ADDITIONAL_DEVICES$$", false, Status::FAILED, "",
         "invalid number of arguments for 'ADDITIONAL_DEVICES' pseudo variable, expected 1 (separator), got 0,"
             + projectMessage.arg("ADDITIONAL_DEVICES") + "\n"},
        {"$$APPINFO:x$$", false, Status::FAILED, "",
         "invalid number of arguments for 'APP_INFO' pseudo variable, expected 0 (), got 1,"
             + projectMessage.arg("APP_INFO") + "\n"},
        {"$$PROJECTDIR$$", false, Status::FAILED, "", projectMessage.arg("PROJECT_DIR") + "\n"},
        {"$$FINDFILE$$", false, Status::FAILED, "",
         "invalid number of arguments for 'FINDFILE' pseudo variable, expected 3 (regexp, search_scope and "
         "return_type), got 0\n"},
        {"$$FINDDIR:[:nowhere:full:maybe$$", false, Status::FAILED, "",
         projectMessage.arg("FINDDIR")
             + ",invalid argument '[' for 'FINDDIR'. It was not a valid regular expression.,invalid argument "
               "'nowhere' for 'FINDDIR'. Must be 'bsp', 'project', 'all', or 'bsp_project'.,invalid argument "
               "'maybe' for 'FINDDIR'. Must be 'project', 'error', or 'ignore'.\n"},
        {"$$CFGARGS:a:b:c:d:e$$", false, Status::FAILED, "",
         "invalid number of arguments for 'CFGARGS' pseudo variable, expected 6 (regexp, design_file, "
         "config_file, design_flag, config_flag and search_scope), got 5\n"},
        {"$$TOOL_DIR:absolute$$", false, Status::FAILED, "", "'TOOLDIR' must be used in the context of a tool.\n"},
        {"$$TOOLDIR:lvx3x_lvx2x$$", true, Status::FAILED, "", projectMessage.arg("TOOLDIR") + "\n"},
        {"$$TOOLDIR:full$$", true, Status::FAILED, "",
         "invalid argument 'full' for 'TOOLDIR'. Must be 'relative', 'absolute', or 'lvx3x_lvx2x'\n"},
        {"$$TOOLPATH:f:x$$", false, Status::FAILED, "",
         "'TOOLPATH' must be used in the context of a tool.,invalid argument 'x' for 'TOOLPATH'. Must be "
         "'relative', 'absolute', or 'lvx3x_lvx2x'\n"},
        {"$$BSPDIR$$", false, Status::FAILED, "", "'BSP_DIR' must be used in the context of an application.\n"},
        {"$$APPDIR$$", false, Status::FAILED, "", "'APP_DIR' must be used in the context of an application.\n"},
        {"[$$MPN_LIST_OPT$$]", false, Status::SUCCESS, "[]", ""},
        {"$$CONFIG_FILE:x$$", false, Status::FAILED, "",
         "invalid number of arguments for 'CONFIG_FILE' pseudo variable, expected 0 (), got 1\n"},
        {"a$$CONFIG_FILE$$b$$BAD$$c$$WORSE$$", false, Status::FAILED, "a/My Designs/a.lvxb",
         "pseudo variable 'BAD' is not a valid value\n"},
        {"<$$HOLDS$$>", false, Status::SUCCESS, "<has $$DEVICE$$>", ""},
    };
    // One evaluator serves the whole table, so a failed expansion must leave nothing behind that
    // changes the next case.
    MacroEvaluator macros = evaluator();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Both strings start empty for each case, so the comparisons do not depend on whether
        // expand() clears or appends.
        QString output;
        QString errors;
        EXPECT_EQ(macros.expand(c.withTool ? tool : nullptr, c.text, output, errors), c.status);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(errors, c.errors);
    }
}

// The copy must carry the extra macros as well as the environment and the null project.
// OUTPUT_FILE resolves, DEVICE fails for want of a project, and the blank between them stays in
// the output.
TEST_F(MacroEvaluatorTest, ACopyExpandsAsItsSource)
{
    const MacroEvaluator source = evaluator();
    MacroEvaluator copy(source);
    QString output;
    QString errors;
    EXPECT_EQ(copy.expand(nullptr, "$$OUTPUT_FILE$$ $$DEVICE$$", output, errors), Status::FAILED);
    EXPECT_EQ(output, "/tmp/out ");
    EXPECT_EQ(errors, "'DEVICE' must be used in the context of a project.\n");
}

// Blanks in the text separate arguments; blanks inside a value do not. "--config $$CONFIG_FILE$$"
// therefore gives two arguments although the path contains a space.
TEST_F(MacroEvaluatorTest, ArgumentsKeepEachValueWhole)
{
    struct Case
    {
        QString text;
        Status status;
        // Empty on failure, even when complete arguments came before the bad macro; expand(), by
        // contrast, keeps its partial output.
        QStringList arguments;
        QString errors;
    };
    // A macro that expands to nothing and stands alone adds no argument, so "\$ $$MPN_LIST_OPT$$
    // x" gives "$" and "x". A blank between the markers belongs to the name and does not split the
    // text, which is why ' DEVICE' is reported with its space.
    const Case cases[] = {
        {"--config $$CONFIG_FILE$$ --out $$OUTPUT_FILE$$", Status::SUCCESS,
         {"--config", "/My Designs/a.lvx", "--out", "/tmp/out"}, ""},
        {"  a   b  ", Status::SUCCESS, {"a", "b"}, ""},
        {"--file=$$CONFIG_FILE$$.bak", Status::SUCCESS, {"--file=/My Designs/a.lvx.bak"}, ""},
        {"\\$ $$MPN_LIST_OPT$$ x", Status::SUCCESS, {"$", "x"}, ""},
        {"$$HOLDS$$", Status::SUCCESS, {"has $$DEVICE$$"}, ""},
        {"a $$ DEVICE$$ b", Status::FAILED, {}, "pseudo variable ' DEVICE' is not a valid value\n"},
        {"a $$CONFIG_FILE", Status::FAILED, {}, "missing trailing '$$' characters: a $$CONFIG_FILE\n"},
        {"a $$DEVICE_SUPPORT_LIB_OPT:x$$", Status::FAILED, {},
         "invalid number of arguments for 'DEVICE_SUPPORT_LIB_OPT' pseudo variable, expected 0 (), got 1\n"},
    };
    MacroEvaluator macros = evaluator();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList arguments;
        QString errors;
        EXPECT_EQ(macros.expandArguments(nullptr, c.text, arguments, errors), c.status);
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_EQ(errors, c.errors);
    }
}

TEST_F(MacroEvaluatorTest, ExtraMacrosNeverTakeTheNameOfABuiltInOne)
{
    MacroEvaluator macros(environment.get(), nullptr);
    // FINDFILE and DEVICE collide with built-in names and CONFIG_FILE does not. The complaint that
    // FINDFILE expects three arguments shows that the built-in handler still answers.
    macros.setExtraMacros({{"FINDFILE", "/b/design.cfg"}, {"DEVICE", "MCU-1"}, {"CONFIG_FILE", "/c"}});
    struct Case
    {
        QString text;
        Status status;
        QString output;
        QString errors;
    };
    const Case cases[] = {
        {"$$DEVICE$$", Status::FAILED, "", "'DEVICE' must be used in the context of a project.\n"},
        {"$$FINDFILE:x$$", Status::FAILED, "",
         "invalid number of arguments for 'FINDFILE' pseudo variable, expected 3 (regexp, search_scope and "
         "return_type), got 1\n"},
        {"$$CONFIG_FILE$$", Status::SUCCESS, "/c", ""},
        // A value of the caller's own takes no arguments.
        {"$$CONFIG_FILE:x$$", Status::FAILED, "",
         "invalid number of arguments for 'CONFIG_FILE' pseudo variable, expected 0 (), got 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString output;
        QString errors;
        EXPECT_EQ(macros.expand(nullptr, c.text, output, errors), c.status);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(errors, c.errors);
    }
}

// Replacements take the opposite precedence to extra macros: they win over built-in names and skip
// the argument and context checks.
TEST_F(MacroEvaluatorTest, AReplacementStandsForItsNameWhateverItsArguments)
{
    MacroEvaluator macros(environment.get(), nullptr);
    // The first part of each value is the text expand() inserts; the second is the argument list
    // for expandArguments(). In CFGARGS the text alone could not show that "/b/in x.y" is one
    // argument, so the list has to accompany it.
    macros.setReplacementMacros({{"FINDFILE", {"/b/design.cfg", {}}},
                                 {"DEVICE", {"MCU-1", {}}},
                                 {"ADDITIONAL_DEVICES", {"MCU-2 MCU-3", {}}},
                                 {"CFGARGS", {"--in /b/in x.y --out /b/out.z", {"--in", "/b/in x.y", "--out", "/b/out.z"}}},
                                 {"OWN", {"own value", {}}}});
    // DEVICE is set both ways on purpose: the cases expect MCU-1, so the replacement also beats an
    // extra macro.
    macros.setExtraMacros({{"DEVICE", "extra"}, {"CONFIG_FILE", "/c"}});
    struct Case
    {
        QString text;
        QString output;
        QStringList arguments;
    };
    // FINDFILE with two arguments and DEVICE without a project would both fail in their built-in
    // handlers; here they succeed.
    const Case cases[] = {
        {"$$FINDFILE:*.cfg:bsp:full$$", "/b/design.cfg", {"/b/design.cfg"}},
        {"$$FINDFILE:x:y$$ $$DEVICE$$", "/b/design.cfg MCU-1", {"/b/design.cfg", "MCU-1"}},
        {"-o $$OWN:a:b$$ $$CONFIG_FILE$$", "-o own value /c", {"-o", "own value", "/c"}},
        // A list keeps its items apart; a plain value is one argument.
        {"$$CFGARGS:p:a:b:c:d:e$$", "--in /b/in x.y --out /b/out.z", {"--in", "/b/in x.y", "--out", "/b/out.z"}},
        {"$$ADDITIONAL_DEVICES:%space$$", "MCU-2 MCU-3", {"MCU-2 MCU-3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString output;
        QString errors;
        EXPECT_EQ(macros.expand(nullptr, c.text, output, errors), Status::SUCCESS);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(errors, "");
        QStringList arguments;
        // The errors string is reused from expand(). It was checked to be empty just above, so
        // text found afterwards comes from this call.
        EXPECT_EQ(macros.expandArguments(nullptr, c.text, arguments, errors), Status::SUCCESS);
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_EQ(errors, "");
    }
}
