/*
 * Checks the notices that tell a user about deprecated options and variables, proxy trouble, a
 * missing super-manifest and early-access packs, and how the git quiet policy is stored. Most
 * tests walk a table and compare the resulting error list as lines of level, colon and text. The
 * tests on EnvironmentNoticesTest create real environments in a temporary home, where variables
 * and registry files must be in place before an environment is made. Environment variables and
 * Qt's proxy settings belong to the whole process, so tests reset what they depend on instead of
 * trusting what they find.
 */
#include "support/queryapi/errorlines.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "tests/support/toolkit/fakeproxyhelper.h"
#include "toolkit/consolenotices.h"

#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"

#include <QDir>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::EnvironmentPtr;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using lvxtest::errorLines;

namespace {

// The word before the first colon is the level as errorLines() prints it, not part of the message.
// The rest is compared character by character, so a change of wording in the product has to be
// repeated here.
const QString offlineOption =
    "ERROR:The commandline option '--offline' has been deprecated. The Lumivex Offline Content package is being "
    "replaced by a more flexible Local Content Storage. For more details, refer to the user guide located in the "
    "stockroom-cli/docs directory.";
const QString toolsOption = "ERROR:The commandline option '--zorvik-tools' is deprecated. You must specify "
                            "environment variable ZV_TOOLS_PATHS or LVX_TOOLS_DIR instead.";
const QString offlineVariable =
    "WARNING:The environment variable ZV_GETLIBS_OFFLINE have been deprecated. The Lumivex Offline Content package "
    "has been replaced by a more flexible Local Content Storage feature. For more details, refer to the user guide "
    "located in the stockroom-cli/docs directory.";
const QString offlinePathVariable =
    "WARNING:The environment variable ZV_GETLIBS_OFFLINE_PATH have been deprecated. The Lumivex Offline Content "
    "package has been replaced by a more flexible Local Content Storage feature. For more details, refer to the user "
    "guide located in the stockroom-cli/docs directory.";

// Stands in the list before each check of options or variables, which shows that new notices are
// appended and that earlier entries survive.
const QueryAPIError earlier(LoggingLevels::INFO, "earlier");

} // namespace

// The name is compared as a whole and without regard to letter case: "XTERM" passes, while
// "xterm-color" and " xterm" with its leading blank do not.
TEST(ConsoleNotices, TerminalTakesAnsiEscapes)
{
    const std::pair<const char *, bool> cases[] = {
        {"xterm", true}, {"XTERM", true}, {"xterm-256Color", true}, {"", false},
        {"vt100", false}, {"xterm-color", false}, {" xterm", false}, {"screen-256color", false},
    };
    for (const auto &[term, takes] : cases) {
        SCOPED_TRACE(term);
        EXPECT_EQ(terminalTakesAnsiEscapes(term), takes);
    }
}

// Notices follow the order of the known options, not that of the command line: "--offline" is
// given before "--zorvik-tools", yet the notice for the tools option comes first. The caller's own
// entries come before the built-in ones.
TEST(ConsoleNotices, DeprecatedOptions)
{
    // The entry names the option without its dashes; it is matched by "--legacy". The level ERROR
    // is added by the check, as the text holds none.
    const QList<DeprecatedOption> legacy{{"legacy", "Use --modern instead."}};
    struct Case
    {
        const char *name;
        // Unlike the argv of main(), the vector has no closing null pointer, so the check must
        // stop at the count. A null inside the range is passed over and the search goes on behind
        // it, as the row "absent argument" shows.
        std::vector<const char *> argv;
        QList<DeprecatedOption> entries;
        bool addDefaults;
        QStringList notices;
        // True as soon as one known option was found, which here is the same as having a notice.
        bool given;
    } cases[] = {
        {"double dash", {"prog", "--offline"}, {}, true, {offlineOption}, true},
        {"single dash is not the option", {"prog", "-offline"}, {}, true, {}, false},
        {"defaults in their order", {"prog", "--offline", "file", "--zorvik-tools", "--other"}, {}, true,
         {toolsOption, offlineOption}, true},
        {"without defaults", {"prog", "--offline"}, {}, false, {}, false},
        {"own entries first", {"prog", "--offline", "--legacy"}, legacy, true,
         {"ERROR:Use --modern instead.", offlineOption}, true},
        {"absent argument", {"prog", nullptr, "--legacy"}, legacy, false, {"ERROR:Use --modern instead."}, true},
        {"program name only", {"prog"}, legacy, true, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList errors{earlier};
        EXPECT_EQ(checkDeprecatedOptions(static_cast<int>(c.argv.size()), c.argv.data(), errors, c.entries,
                                         c.addDefaults),
                  c.given);
        EXPECT_EQ(errorLines(errors), QStringList{"INFO:earlier"} + c.notices);
    }
}

// The result differs from that of the option check: it is true only when a notice of level ERROR
// was added. A set variable that merely warns gives a notice and false.
TEST(ConsoleNotices, DeprecatedEnvironment)
{
    // The last member picks the level: true makes a set variable an ERROR, false a WARNING.
    const QList<DeprecatedVariable> removed{{"LVX_TEST_REMOVED", "LVX_TEST_REMOVED is gone.", true},
                                            {"LVX_TEST_OLD", "LVX_TEST_OLD is old.", false}};
    struct Case
    {
        const char *name;
        QList<std::pair<const char *, const char *>> variables;
        QList<DeprecatedVariable> entries;
        bool addDefaults;
        QStringList notices;
        bool errorSet;
    } cases[] = {
        {"offline variable warns", {{"ZV_GETLIBS_OFFLINE", "1"}}, {}, true, {offlineVariable}, false},
        {"empty counts as unset", {{"ZV_GETLIBS_OFFLINE", ""}}, {}, true, {}, false},
        {"defaults in their order", {{"ZV_GETLIBS_OFFLINE", "yes"}, {"ZV_GETLIBS_OFFLINE_PATH", "/x"}}, {}, true,
         {offlinePathVariable, offlineVariable}, false},
        {"without defaults", {{"ZV_GETLIBS_OFFLINE", "1"}}, {}, false, {}, false},
        {"own entries first", {{"LVX_TEST_REMOVED", "1"}, {"LVX_TEST_OLD", "1"}, {"ZV_GETLIBS_OFFLINE", "1"}},
         removed, true, {"ERROR:LVX_TEST_REMOVED is gone.", "WARNING:LVX_TEST_OLD is old.", offlineVariable}, true},
        {"warning only", {{"LVX_TEST_OLD", "1"}}, removed, false, {"WARNING:LVX_TEST_OLD is old."}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        // All names used in the table are cleared first. A value from the shell that started the
        // tests, or from the row before, would otherwise add a notice that the row does not
        // expect.
        for (const char *name : {"ZV_GETLIBS_OFFLINE", "ZV_GETLIBS_OFFLINE_PATH", "LVX_TEST_REMOVED", "LVX_TEST_OLD"})
            environment.unset(name);
        for (const auto &[name, value] : c.variables)
            environment.set(name, value);
        QueryAPIErrorList errors{earlier};
        EXPECT_EQ(checkDeprecatedEnvironment(errors, c.entries, c.addDefaults), c.errorSet);
        EXPECT_EQ(errorLines(errors), QStringList{"INFO:earlier"} + c.notices);
    }
}

// Follows one helper through failure, success and an unusable answer. The steps build on each
// other, because the helper's call record and the process's proxy settings carry over from one to
// the next.
TEST(ConsoleNotices, ProxySettingsNotice)
{
    // An empty optional means that no helper was found, which has a message of its own without a
    // path.
    EXPECT_EQ(errorLines(proxySettingsNotice(std::nullopt)),
              QStringList{"WARNING:Failed to load proxy settings. Proxy-helper not found."});

    // The process-wide proxy settings keep this helper from here on.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    lvxtest::FakeProxyHelper helper(dir.path());
    helper.setListing("mode: \nproxy: \n");
    // The exit code alone makes this a failure: the same listing is accepted without a notice once
    // the code is 0.
    helper.setExitCode(1);
    const QFileInfo program(helper.program());
    EXPECT_EQ(errorLines(proxySettingsNotice(program)),
              QStringList{"WARNING:Failed to load proxy settings using proxy-helper located at " + program.filePath() +
                          "."});

    helper.setExitCode(0);
    EXPECT_TRUE(proxySettingsNotice(program).isEmpty());
    // Two calls for two notices: the failure was not remembered, so the helper was asked again.
    // The call with an empty optional ran nothing.
    EXPECT_EQ(helper.calls(), (QStringList{"--config list", "--config list"}));

    // Loaded, but naming no proxy: the user is told, without the password.
    helper.setListing("mode: manual\nproxy: http://user:secret@:3128\n");
    EXPECT_EQ(errorLines(proxySettingsNotice(program)),
              QStringList{"WARNING:The proxy helper's setting 'proxy' names no usable proxy (no host): connections "
                          "are made without a proxy."});
    // Qt holds one proxy factory for the whole process. This replaces whatever was installed above
    // by the system's configuration, so that later tests do not run with the fake helper's
    // settings.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

// The function returns an error object in both cases, so a caller has to look at the level: NONE
// with an empty text means that there is nothing to report.
TEST(ConsoleNotices, SuperManifestUnavailable)
{
    const QueryAPIError unavailable = superManifestUnavailable(false);
    EXPECT_EQ(unavailable.level(), LoggingLevels::ERROR);
    EXPECT_STREQ(unavailable.what(), "Cannot load the super-manifest. Please check your Internet connection or switch "
                                     "to an alternate Manifest DB by using the Lumivex Settings tool.");
    const QueryAPIError available = superManifestUnavailable(true);
    EXPECT_EQ(available.level(), LoggingLevels::NONE);
    EXPECT_STREQ(available.what(), "");
}

namespace {

// A real environment in a temporary home whose pack registries hold a plain
// pack "plain" and an early-access pack "eap".
class EnvironmentNoticesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        // A value inherited from the shell would enable a pack in tests that do not set one.
        home.environment().unset("LVX_ENABLE_EARLY_ACCESS");
        QDir().mkpath(home.filePath("packs/plain"));
        QDir().mkpath(home.filePath("packs/eap"));
        lvxtest::writeTextFile(home.filePath("user/plain.json"),
                               lvxtest::contentPackRegistryFile("g1", "plain", "Plain Pack",
                                                                home.filePath("packs/plain")));
        // The closing true marks the pack as early access; the plain pack above leaves it out. The
        // two files lie in the two separate registry folders that the registries member is given.
        lvxtest::writeTextFile(home.filePath("all/eap.json"),
                               lvxtest::contentPackRegistryFile("g2", "eap", "Preview Pack",
                                                                home.filePath("packs/eap"), true));
    }

    // May return null: the failure is recorded with EXPECT_TRUE because ASSERT_TRUE cannot be used
    // in a function that returns a value. Callers therefore have to assert the pointer before they
    // use it.
    EnvironmentPtr makeEnvironment()
    {
        const char *argv[] = {"prog"};
        QueryAPIErrorList errors;
        EnvironmentPtr env(varentek::lvx::lvxqueryapi::createEnvironment(false, 1, argv, errors));
        EXPECT_TRUE(env) << errorLines(errors).join('\n').toStdString();
        return env;
    }

    lvxtest::TemporaryHome home;
    // Must stay below home, whose paths its initializer uses; members are built in the order they
    // are declared.
    lvxtest::ScopedPackRegistryDirs registries{home.filePath("user"), home.filePath("all")};
};

} // namespace

// The setting is trimmed before it is looked up or shown, so " gone " is reported as "gone". An
// early-access pack is found in any letter case, a plain one only as written.
TEST_F(EnvironmentNoticesTest, EarlyAccessPackNotice)
{
    const QString notFound = "Early Access Pack %1 is enabled but not found on disk";
    struct Case
    {
        const char *name;
        const char *setting; // null: unset
        bool loadPacks;
        std::optional<LoggingLevels> level; // empty: no notice
        QString displayText;
        bool throws;
    } cases[] = {
        {"plain pack", "plain", true, LoggingLevels::INFO, "Plain Pack is enabled<lifetime>reset</lifetime>", false},
        {"early-access pack", "eap", true, LoggingLevels::INFO, "Preview Pack is enabled<lifetime>reset</lifetime>",
         false},
        {"blanks around", "  eap ", true, LoggingLevels::INFO, "Preview Pack is enabled<lifetime>reset</lifetime>",
         false},
        // The scanner enabled the pack in spite of the letter case.
        {"early-access pack in other case", "EAP", true, LoggingLevels::INFO,
         "Preview Pack is enabled<lifetime>reset</lifetime>", false},
        {"plain pack in other case", "PLAIN", true, LoggingLevels::ERROR, notFound.arg("PLAIN"), false},
        {"missing pack", " gone ", true, LoggingLevels::ERROR, notFound.arg("gone"), false},
        // The display text is markup; the id is shown as it stands.
        {"missing pack named in markup", "<img src=\"/dev/zero\">", true, LoggingLevels::ERROR,
         notFound.arg("&lt;img src=&quot;/dev/zero&quot;&gt;"), false},
        {"blank setting", "   ", true, std::nullopt, "", false},
        {"unset setting", nullptr, true, std::nullopt, "", false},
        {"packs never loaded", "eap", false, std::nullopt, "", true},
        {"blank setting, packs never loaded", " ", false, std::nullopt, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is set before the environment exists, and each row makes a new environment,
        // so packs enabled for one row cannot show up in the next.
        if (c.setting)
            home.environment().set("LVX_ENABLE_EARLY_ACCESS", c.setting);
        else
            home.environment().unset("LVX_ENABLE_EARLY_ACCESS");
        EnvironmentPtr env = makeEnvironment();
        ASSERT_TRUE(env);
        if (c.loadPacks) {
            // SYNCHRONOUS makes the call return after the packs are loaded, so the notice can be
            // asked for at once.
            ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::LVX_PACKS | LoadFlags::SYNCHRONOUS))
                << errorLines(env->errors()).join('\n').toStdString();
        }

        // With an id to look up but no packs loaded there is no honest answer, so both functions
        // throw. A blank setting needs no lookup and gives no notice even then.
        if (c.throws) {
            EXPECT_THROW(earlyAccessPackNotice(env.get()), std::runtime_error);
            EXPECT_THROW(isEarlyAccessPackInstalled(env.get()), std::runtime_error);
            continue;
        }
        const std::optional<QueryAPIError> notice = earlyAccessPackNotice(env.get());
        ASSERT_EQ(notice.has_value(), c.level.has_value());
        // Installed goes with the INFO notice alone; an ERROR notice and no notice both mean
        // false.
        EXPECT_EQ(isEarlyAccessPackInstalled(env.get()), c.level == LoggingLevels::INFO);
        if (!notice)
            continue;
        EXPECT_EQ(notice->level(), *c.level);
        // The message is carried by the display text only. Code that prints what() would show an
        // empty line.
        EXPECT_STREQ(notice->what(), "");
        EXPECT_TRUE(notice->hasDisplayText());
        EXPECT_EQ(notice->displayText(), c.displayText);
    }

    // A null environment is accepted and means no notice, not an exception.
    EXPECT_FALSE(earlyAccessPackNotice(nullptr));
    EXPECT_FALSE(isEarlyAccessPackInstalled(nullptr));
}

// The policy is stored as a word, and a number outside 0 to 2 is stored as "medium". Policy 3
// comes right after 2 in the same home, so its "medium" must really have replaced "high".
TEST_F(EnvironmentNoticesTest, GitQuietPolicySettingRoundTrip)
{
    struct Case
    {
        int policy;
        const char *stored;
        int readBack;
    } cases[] = {{0, "low", 0}, {1, "medium", 1}, {2, "high", 2}, {3, "medium", 1}, {-1, "medium", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.policy);
        EnvironmentPtr env = makeEnvironment();
        ASSERT_TRUE(env);
        ASSERT_TRUE(setGitQuietPolicySetting(env.get(), varentek::lvx::lvxqueryapi::GitQuietPolicy(c.policy)));
        EXPECT_EQ(env->settings()->value(varentek::lvx::lvxqueryapi::settingid::InformationLevel).toString(),
                  c.stored);
        EXPECT_EQ(gitQuietPolicyFromSettings(env.get()), c.readBack);

        // Written through to the settings file.
        EnvironmentPtr later = makeEnvironment();
        ASSERT_TRUE(later);
        EXPECT_EQ(gitQuietPolicyFromSettings(later.get()), c.readBack);
    }

    // Without an environment, reading falls back to 1, the medium policy, and writing reports
    // failure.
    EXPECT_EQ(gitQuietPolicyFromSettings(nullptr), 1);
    EXPECT_FALSE(setGitQuietPolicySetting(nullptr, varentek::lvx::lvxqueryapi::GitQuietPolicy(2)));
}
