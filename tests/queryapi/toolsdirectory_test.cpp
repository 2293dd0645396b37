/*
 * Checks how the tools directory is chosen among several sources, tested for its shell programs
 * and read for its version. The fixture lays out real folders in a temporary home, and the tables
 * write that home as %D, which expand() fills in for inputs and expected results alike. A
 * ToolsDirLocator gets the inputs and reports into an error list, which is compared whole. The
 * environment and the current folder belong to the whole process, so the tests that depend on them
 * set them anew for each case.
 */
#include "queryapi/environment/toolsdirectory.h"

#include "queryapi/logger.h"
#include "queryapi/nativepath.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QScopeGuard>

#include <filesystem>
#include <optional>

#include <unistd.h>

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
        // A place for an executable inside the first tools folder, from which the search has to go
        // up two levels.
        QDir().mkpath(home.filePath("x/tools_3.4/proxy/bin"));
        lvxtest::makeToolsFolder(home.filePath("y"), "tools_3.5");
        // Outside both tools folders: an executable here points to none, and the sources ranked
        // below it get their turn.
        QDir().mkpath(home.filePath("bin"));
    }

    // Takes its text by value, since replace() changes the string it is called on.
    QString expand(QString text) const { return text.replace("%D", home.path()); }

    QStringList expand(const QStringList &texts) const
    {
        QStringList result;
        for (const QString &text : texts)
            result.append(expand(text));
        return result;
    }

    // Version order and text order differ on purpose: 3.10 is newer than 3.2 though it sorts
    // before it as text, and 2.99 has the largest second number but is the oldest.
    void installCommonTools() const
    {
        lvxtest::makeToolsFolder(home.filePath("Lumivex"), "tools_3.2");
        lvxtest::makeToolsFolder(home.filePath("Lumivex"), "tools_3.10");
        lvxtest::makeToolsFolder(home.filePath("Lumivex"), "tools_2.99");
    }

    lvxtest::TemporaryHome home;
};

} // namespace

// The cases go down the ranks: TEST_TOOLS_DIR, LVX_TOOLS_DIR, the application, the executable's
// folder, ZV_TOOLS_PATHS, a common install. Where the application or the executable wins over a
// different folder from the next source, a warning names both; the two sources above them win
// without one.
TEST_F(ToolsDirTest, ResolvesByPrecedence)
{
    struct Case
    {
        const char *name;
        // Filled in the order testToolsDir, responseToolsDir, testAppDir, applicationToolsDir.
        // std::nullopt in the last lets the search go on to the executable, while an application
        // that is there but requests nothing ends it with an empty path and the result true.
        ToolsDirInputs inputs;
        // std::nullopt takes the variable out of the environment.
        std::optional<QString> zvToolsPaths;
        bool commonInstall;
        bool result;
        QString path;
        QString source;
        QStringList errors;
    };
    const QString exeDir = "%D/x/tools_3.4/proxy/bin";
    // A chosen folder need not exist: nothing creates %D/t/tools_9.9, yet it is the result of the
    // first case. ZV_TOOLS_PATHS is different: it is split at blanks and its first existing folder
    // is taken, and if none exists the search fails, even with a common install at hand. Paths are
    // compared in cleaned form, so "%D/x/./tools_3.4" agrees with "%D/x/tools_3.4" and gives no
    // warning.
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
        // The cases share one home, so an install left by an earlier case would be found by the
        // last one, which expects nothing anywhere.
        QDir(home.filePath("Lumivex")).removeRecursively();
        if (c.commonInstall)
            installCommonTools();

        // A copy, because the cases are const and their paths still hold %D.
        ToolsDirInputs inputs = c.inputs;
        inputs.testToolsDir = expand(inputs.testToolsDir);
        inputs.responseToolsDir = expand(inputs.responseToolsDir);
        inputs.testAppDir = expand(inputs.testAppDir);
        // Left alone when not set, as a value here would count as an application's request.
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
    // The search starts with the given folder itself and goes up by name:
    // "tools_3.4.1/not/made/yet" is found though nothing made it. The name may have text around
    // the pattern, as in mytools_3.4_old, and the whole folder name is returned.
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

// A folder's name is shown on the message's one line, its controls by code.
TEST_F(ToolsDirTest, ValidatesTheShellPrograms)
{
    struct Case
    {
        const char *name;
        const char *folder; // below the home
        // Which shell programs the folder is given; it plays no part when `exists` is false.
        int programs;
        bool exists;
        bool result;
        QStringList errors;
    };
    const Case cases[] = {
        {"complete", "v/tools_1.0", lvxtest::AllShellPrograms, true, true, {}},
        {"no bash", "v/tools_1.0", lvxtest::ShellMake, true, false,
         {"ERROR:The tools directory was resolved to '%D/v/tools_1.0' which does not contain 'norda-shell/bin/bash'"}},
        {"neither", "v/tools_1.0", lvxtest::NoShellPrograms, true, false,
         {"ERROR:The tools directory was resolved to '%D/v/tools_1.0' which does not contain 'norda-shell/bin/make'",
          "ERROR:The tools directory was resolved to '%D/v/tools_1.0' which does not contain 'norda-shell/bin/bash'"}},
        {"missing folder", "v/tools_1.0", lvxtest::NoShellPrograms, false, false,
         {"ERROR:The tools directory was resolved to '%D/v/tools_1.0' which does not exist"}},
        {"missing, named with controls", "v/a\nERROR: b\x1B[2K\r/tools_1.0", lvxtest::NoShellPrograms, false, false,
         {"ERROR:The tools directory was resolved to '%D/v/a\\nERROR: b\\x1B[2K\\r/tools_1.0' which does not exist"}},
        {"no bash, named with controls", "v/a\x0B\u2028b/tools_1.0", lvxtest::ShellMake, true, false,
         {"ERROR:The tools directory was resolved to '%D/v/a\\x0B\\u2028b/tools_1.0' which does not contain "
          "'norda-shell/bin/bash'"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The names are UTF-8 bytes in the table, which matters for U+2028.
        const QString folder = home.filePath(QString::fromUtf8(c.folder));
        // Several cases use the same v/tools_1.0. Without the removal "no bash" would find the
        // bash made for "complete".
        QDir(home.filePath("v")).removeRecursively();
        if (c.exists)
            lvxtest::makeToolsFolder(QFileInfo(folder).path(), "tools_1.0", c.programs);
        QueryAPIErrorList errors;
        Logger logger;
        // The inputs stay empty, since the folder to check is handed to validateToolsDir()
        // directly.
        ToolsDirLocator locator({}, errors, logger);
        EXPECT_EQ(locator.validateToolsDir(folder), c.result);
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
    // Numbers that the name does not give become 0, and text after them is ignored: tools_12.30.7x
    // gives 12.30.7.0. Just the last folder of the path counts, so /a/tools_3.4/bin has no
    // version. The names alone are read; none of these folders is created.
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
        // A start value that no name in the table yields, to show that a failed parse leaves the
        // caller's version as it was.
        Version version(QStringLiteral("9.9.9.9"));
        EXPECT_EQ(ToolsDirLocator::parseToolsVersion(c.path, version), c.result);
        EXPECT_EQ(version.toString(true), c.version);
    }
}

// A tools folder named in bytes that are no text, or relative to a current
// folder so named, is refused: its text would name the twin beside it
// ("\xEF\xBF\xBD" for "\xE9"), which another user could have made. From a
// current folder named in text a relative folder comes back absolute, as
// the programs started elsewhere (make, git) need it.
TEST_F(ToolsDirTest, TakesNoFolderNamedInOtherBytes)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char *name;
        ToolsDirInputs inputs;
        QByteArray zvToolsPaths; // empty: unset
        QByteArray currentFolder; // below the home; "<removed>": one that was removed
        bool result;
        QString path;
        QStringList errors;
    };
    // arg() fills %1 with the source's name and leaves %D for expand(), because only digits after
    // the % mark a place. The byte is expected as the four characters \xE9.
    const QString noTextFolder = "ERROR:The current folder '%D/w\\xE9' is not named in UTF-8 text, so the tools "
                                 "directory 'tools_3.5' from the %1 cannot be followed from it: give the tools "
                                 "directory's absolute path.";
    // The last two cases are the counterpart: the same relative folder, followed from a current
    // folder named in text, comes back absolute, and "./tools_3.5" loses its dot.
    const Case cases[] = {
        {"ZV_TOOLS_PATHS in other bytes", {"", "", "%D/bin", std::nullopt}, "%D/w\xE9/tools_3.5", "y", false, "",
         {"ERROR:ZV_TOOLS_PATHS is not UTF-8 text: '%D/w\\xE9/tools_3.5'; give its folders in UTF-8."}},
        {"LVX_TOOLS_DIR relative to such a folder", {"", "tools_3.5", "%D/bin", std::nullopt}, "", "w\xE9", false,
         "", {noTextFolder.arg("LVX_TOOLS_DIR variable")}},
        {"TEST_TOOLS_DIR relative to it", {"tools_3.5", "", "%D/bin", std::nullopt}, "", "w\xE9", false, "",
         {noTextFolder.arg("TEST_TOOLS_DIR variable")}},
        {"ZV_TOOLS_PATHS relative to it", {"", "", "%D/bin", std::nullopt}, "tools_3.5", "w\xE9", false, "",
         {noTextFolder.arg("ZV_TOOLS_PATHS variable")}},
        {"TEST_APP_DIR relative to it", {"", "", "tools_3.5/bin", std::nullopt}, "", "w\xE9", false, "",
         {noTextFolder.arg("executable path")}},
        {"LVX_TOOLS_DIR relative to a removed folder", {"", "tools_3.5", "%D/bin", std::nullopt}, "", "<removed>",
         false, "",
         {"ERROR:The current folder cannot be read (it may have been removed), so the tools directory 'tools_3.5' "
          "from the LVX_TOOLS_DIR variable cannot be followed from it: give the tools directory's absolute path."}},
        {"LVX_TOOLS_DIR relative to a folder named in text", {"", "tools_3.5", "%D/bin", std::nullopt}, "", "y",
         true, "%D/y/tools_3.5", {}},
        {"ZV_TOOLS_PATHS relative to it", {"", "", "%D/bin", std::nullopt}, "./tools_3.5", "y", true,
         "%D/y/tools_3.5", {}},
    };
    // Held as bytes, because a QString cannot keep the lone byte E9: decoding turns it into
    // U+FFFD, the twin's name.
    const fs::path homeFolder(toNativeBytes(home.path()).toStdString());
    // Qt's removal would not find the name that is no text.
    const auto removeLatin1 = qScopeGuard([&homeFolder] {
        std::error_code error;
        // The form with an error code does not throw, as a guard that runs at the end of the scope
        // must not. It is declared before `restore` and so runs after it, when the process has
        // left these folders.
        fs::remove_all(homeFolder / "w\xE9", error);
    });
    // Each folder that is no text beside its twin, which holds tools.
    for (const char *folder : {"w\xE9", "w\xE9/tools_3.5"})
        fs::create_directory(homeFolder / folder);
    // The twin holds a complete tools folder, so code that went by the decoded text would find it
    // and succeed, and the case would fail.
    lvxtest::makeToolsFolder(home.filePath("w\uFFFD"), "tools_3.5");
    // Taken before the first chdir() and kept as bytes, so the way back works whatever the folder
    // is called.
    const QByteArray kept = currentFolder().bytes;
    const auto restore = qScopeGuard([&kept] { ASSERT_EQ(::chdir(kept.constData()), 0); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        // Set as bytes, since a way through QString would already have replaced the E9 under test.
        if (c.zvToolsPaths.isEmpty())
            environment.unset("ZV_TOOLS_PATHS");
        else
            environment.setBytes("ZV_TOOLS_PATHS",
                                 QByteArray(c.zvToolsPaths).replace("%D", toNativeBytes(home.path())));
        // The process enters the folder and then removes it. It stays in a folder that has no path
        // any more, so asking for the current folder fails.
        if (c.currentFolder == "<removed>") {
            fs::create_directory(homeFolder / "removed");
            ASSERT_EQ(::chdir((homeFolder / "removed").c_str()), 0);
            fs::remove(homeFolder / "removed");
        } else {
            // An absolute path, so the change also works from the removed folder of the case
            // before.
            ASSERT_EQ(::chdir((homeFolder / c.currentFolder.toStdString()).c_str()), 0);
        }

        ToolsDirInputs inputs = c.inputs;
        // In this table testAppDir is the one input written with %D; the other two folders are
        // relative on purpose and must reach the locator so.
        inputs.testAppDir = expand(inputs.testAppDir);
        QueryAPIErrorList errors;
        Logger logger;
        ToolsDirLocator locator(inputs, errors, logger);
        QString path;
        QString source;
        // `source` is not compared here; for the refused relative folders its name is part of the
        // report.
        EXPECT_EQ(locator.resolveToolsDir(path, source), c.result);
        EXPECT_EQ(path, expand(c.path));
        EXPECT_EQ(lvxtest::errorLines(errors), expand(c.errors));
    }
}
