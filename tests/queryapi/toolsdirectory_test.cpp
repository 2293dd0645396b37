#include "queryapi/environment/toolsdirectory.h"

#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <optional>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// A machine with two tools folders and a program folder inside the first.
class ToolsDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        lvxtest::makeToolsFolder(home.filePath("x"), "tools_3.4");
        QDir().mkpath(home.filePath("x/tools_3.4/proxy/bin"));
        lvxtest::makeToolsFolder(home.filePath("y"), "tools_3.5");
        QDir().mkpath(home.filePath("bin"));
    }

    QString expand(QString text) const { return text.replace("%D", home.path()); }

    QStringList expand(const QStringList &texts) const
    {
        QStringList result;
        for (const QString &text : texts)
            result.append(expand(text));
        return result;
    }

    void installCommonTools() const
    {
        lvxtest::makeToolsFolder(home.filePath("Lumivex"), "tools_3.2");
        lvxtest::makeToolsFolder(home.filePath("Lumivex"), "tools_3.10");
        lvxtest::makeToolsFolder(home.filePath("Lumivex"), "tools_2.99");
    }

    lvxtest::TemporaryHome home;
};

} // namespace

TEST_F(ToolsDirTest, ResolvesByPrecedence)
{
    struct Case
    {
        const char *name;
        ToolsDirInputs inputs;
        std::optional<QString> zvToolsPaths;
        bool commonInstall;
        bool result;
        QString path;
        QString source;
        QStringList errors;
    };
    const QString exeDir = "%D/x/tools_3.4/proxy/bin";
    const Case cases[] = {
        {"test override, trailing slashes removed",
         {"%D/t/tools_9.9//", "%D/y/tools_3.5", exeDir, QString("%D/y/tools_3.5")},
         QString("%D/y/tools_3.5"), true, true, "%D/t/tools_9.9", "TEST_TOOLS_DIR variable", {}},
        {"response file, backslashes removed too",
         {"", "%D/y/tools_3.5\\/\\", exeDir, QString("%D/x/tools_3.4")},
         std::nullopt, true, true, "%D/y/tools_3.5", "LVX_TOOLS_DIR variable", {}},
        {"application beats the executable, with a warning",
         {"", "", exeDir, QString("%D/y/tools_3.5")},
         QString("%D/x/tools_3.4"), true, true, "%D/y/tools_3.5", "application settings",
         {"WARNING:The application requested the tool directory '%D/y/tools_3.5' but the executable was run from "
          "the '%D/x/tools_3.4' directory. Using the directory requested by the application."}},
        {"application and executable agree",
         {"", "", exeDir, QString("%D/x/tools_3.4/")},
         std::nullopt, false, true, "%D/x/tools_3.4", "application settings", {}},
        {"application without a request is taken as it is",
         {"", "", "%D/bin", QString("")},
         QString("%D/y/tools_3.5"), true, true, "", "application settings", {}},
        {"executable beats ZV_TOOLS_PATHS, with a warning",
         {"", "", exeDir, std::nullopt},
         QString("%D/y/tools_3.5"), true, true, "%D/x/tools_3.4", "executable path",
         {"WARNING:The executable was a run from the tool directory '%D/x/tools_3.4' but the ZV_TOOLS_PATHS  "
          "variable is set to use '%D/y/tools_3.5'. Using the directory from the executable path."}},
        {"executable and ZV_TOOLS_PATHS agree",
         {"", "", exeDir, std::nullopt},
         QString("%D/x/./tools_3.4"), false, true, "%D/x/tools_3.4", "executable path", {}},
        {"first existing folder of ZV_TOOLS_PATHS",
         {"", "", "%D/bin", std::nullopt},
         QString("%D/none  %D/y/../y/tools_3.5"), true, true, "%D/y/tools_3.5", "ZV_TOOLS_PATHS variable", {}},
        {"ZV_TOOLS_PATHS without an existing folder beats a common install",
         {"", "", "%D/bin", std::nullopt},
         QString("%D/none %D/gone"), true, false, "", "",
         {"ERROR:The ZV_TOOLS_PATHS variable was set but none of the directories on that path exist."}},
        {"newest common install",
         {"", "", "%D/bin", std::nullopt},
         QString(""), true, true, "%D/Lumivex/tools_3.10", "common install location", {}},
        {"nothing anywhere",
         {"", "", "%D/bin", std::nullopt},
         std::nullopt, false, false, "", "",
         {"ERROR:Unable to find a tools directory in any location."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        if (c.zvToolsPaths)
            environment.set("ZV_TOOLS_PATHS", expand(*c.zvToolsPaths));
        else
            environment.unset("ZV_TOOLS_PATHS");
        QDir(home.filePath("Lumivex")).removeRecursively();
        if (c.commonInstall)
            installCommonTools();

        ToolsDirInputs inputs = c.inputs;
        inputs.testToolsDir = expand(inputs.testToolsDir);
        inputs.responseToolsDir = expand(inputs.responseToolsDir);
        inputs.testAppDir = expand(inputs.testAppDir);
        if (inputs.applicationToolsDir)
            inputs.applicationToolsDir = expand(*inputs.applicationToolsDir);

        QueryAPIErrorList errors;
        Logger logger;
        ToolsDirLocator locator(inputs, errors, logger);
        QString path;
        QString source;
        EXPECT_EQ(locator.resolveToolsDir(path, source), c.result);
        EXPECT_EQ(path, expand(c.path));
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(lvxtest::errorLines(errors), expand(c.errors));
    }
}

TEST_F(ToolsDirTest, FolderOfTheExecutable)
{
    struct Case
    {
        const char *start;
        const char *expected;
    };
    const Case cases[] = {
        {"%D/x/tools_3.4/proxy/bin", "%D/x/tools_3.4"},
        {"%D/x/tools_3.4", "%D/x/tools_3.4"},
        {"%D/x/mytools_3.4_old/bin", "%D/x/mytools_3.4_old"},
        {"%D/x/tools_3.4.1/not/made/yet", "%D/x/tools_3.4.1"},
        {"%D/bin", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        QueryAPIErrorList errors;
        Logger logger;
        ToolsDirInputs inputs;
        inputs.testAppDir = expand(c.start);
        EXPECT_EQ(ToolsDirLocator(inputs, errors, logger).toolsDirFromExecutable(), expand(c.expected));
    }
}

TEST_F(ToolsDirTest, ValidatesTheShellPrograms)
{
    struct Case
    {
        const char *name;
        int programs;
        bool exists;
        bool result;
        QStringList errors;
    };
    const Case cases[] = {
        {"complete", lvxtest::AllShellPrograms, true, true, {}},
        {"no bash", lvxtest::ShellMake, true, false,
         {"ERROR:The tools directory was resolved to '%D/v/tools_1.0' which does not contain 'norda-shell/bin/bash'"}},
        {"neither", lvxtest::NoShellPrograms, true, false,
         {"ERROR:The tools directory was resolved to '%D/v/tools_1.0' which does not contain 'norda-shell/bin/make'",
          "ERROR:The tools directory was resolved to '%D/v/tools_1.0' which does not contain 'norda-shell/bin/bash'"}},
        {"missing folder", lvxtest::NoShellPrograms, false, false,
         {"ERROR:The tools directory was resolved to '%D/v/tools_1.0' which does not exist"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.filePath("v")).removeRecursively();
        if (c.exists)
            lvxtest::makeToolsFolder(home.filePath("v"), "tools_1.0", c.programs);
        QueryAPIErrorList errors;
        Logger logger;
        ToolsDirLocator locator({}, errors, logger);
        EXPECT_EQ(locator.validateToolsDir(home.filePath("v/tools_1.0")), c.result);
        EXPECT_EQ(lvxtest::errorLines(errors), expand(c.errors));
    }
}

TEST_F(ToolsDirTest, VersionFromTheFolderName)
{
    struct Case
    {
        const char *path;
        bool result;
        const char *version;
    };
    const Case cases[] = {
        {"/a/tools_3.4", true, "3.4.0.0"},
        {"/a/tools_3.4.1", true, "3.4.1.0"},
        {"/a/mytools_3.4_old", true, "3.4.0.0"},
        {"/a/tools_12.30.7x", true, "12.30.7.0"},
        {"/a/tools", false, "9.9.9.9"},
        {"/a/tools_3.4/bin", false, "9.9.9.9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Version version(QStringLiteral("9.9.9.9"));
        EXPECT_EQ(ToolsDirLocator::parseToolsVersion(c.path, version), c.result);
        EXPECT_EQ(version.toString(true), c.version);
    }
}
