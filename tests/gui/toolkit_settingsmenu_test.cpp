// The settings menu: the settings-editor entry, change notices with their
// deferral, and the two status helpers, over a real tools environment.
#include "support/queryapi/eventwait.h"
#include "support/gui/linkclick.h"
#include "support/gui/modalresponder.h"
#include "support/gui/urlcapture.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "toolkit/lvxenv.h"
#include "toolkit/widgets/messageboxes.h"
#include "toolkit/widgets/settingsmenumanager.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

using varentek::lvx::lvxqueryapi::EnvironmentPtr;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::shared_toolkit::SettingsMenuManager;

using varentek::lvx::shared_toolkit::BoxText;
using varentek::lvx::shared_toolkit::boxLabelText;

namespace {

// The lifetime tag belongs to the expected text: both what() and displayText() have to return it
// unchanged.
const QString changedText = "Lumivex™ Settings have changed. To apply these changes, please restart the tool or "
                            "reload its environment as soon as possible.<lifetime>reset</lifetime>";

// A box shown by `call`, answered with Ok: its title and text, empty when
// none came within a few turns.
struct ShownBox
{
    QString title;
    QString text;
};

// Runs a call that may block in a modal box and returns what the box showed. Callers that expect
// no box pass a small maxTurns, such as 5, so that the wait after the call ends soon.
ShownBox boxShownBy(const std::function<void()> &call, int maxTurns = 1000)
{
    ShownBox shown;
    lvxtest::ModalResponder responder(maxTurns);
    // Registered before the call, because a modal box keeps the call from returning until
    // something answers it. The texts are read before Ok is pressed, while the box is still open.
    responder.answerNext([&](QWidget *box) {
        // Another kind of dialog leaves title and text empty, though Ok is still pressed on it.
        if (auto *message = qobject_cast<QMessageBox *>(box)) {
            shown.title = message->windowTitle();
            shown.text = message->text();
        }
        lvxtest::pressStandardButton(box, QMessageBox::Ok);
    });
    call();
    // Without a box the responder is still polling: let it give up before its
    // answer's references go.
    while (responder.answeredCount() == 0 && responder.failure().isEmpty())
        QCoreApplication::processEvents();
    return shown;
}

// A real environment in a temporary home. The tools folder holds the tool
// "lvx-settings" whose program of that name appends to a marker file, and
// "stockroom-cli" with a help document; a second folder fails its tools load.
class SettingsMenuTest : public ::testing::Test
{
protected:
    // Sets up home, settings file and log path before a test creates an environment. The fixture
    // is built anew for each test, so neither the files nor the marker carry over from one test to
    // the next.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
        tools = lvxtest::makeToolsFolder(home.path(), "tools_2.1");
        lvxtest::writeToolFolder(tools, "settings", R"({
            "core": {"id": "settings-tool", "name": "lvx-settings", "version": "1.0"},
            "opt": {"programs": [{"id": "editor", "display-name": "Settings", "type": "none",
                                  "short-name": "lvx-settings", "exe": "settings.sh"}]}})");
        // The script's name must match "exe" in the JSON above. It writes to the absolute path
        // from marker(), so the result does not depend on the directory in which the program is
        // started.
        lvxtest::writeScript(QDir(tools).filePath("settings/settings.sh"),
                             "#!/bin/sh\necho started >> '" + marker().toUtf8() + "'\n");
        // The folder is "stockroom" while the tool's id is "stockroom-cli". The document's
        // location is relative to the folder, and helpDocument() has to build the same path, or
        // the link expected by the tests no longer matches.
        lvxtest::writeToolFolder(tools, "stockroom", R"({
            "core": {"id": "stockroom-cli", "name": "stockroom-cli", "version": "1.0"},
            "opt": {"documentation": [
                {"type": "help", "title": "Guide", "location": "stockroom-cli/guide.html", "path": []}]}})");
        failingTools = lvxtest::makeToolsFolder(home.path(), "broken/tools_2.1");
        // "core" is a number here where the other tools have an object, which makes loading this
        // folder's tools fail.
        lvxtest::writeToolFolder(failingTools, "bad", "{\"core\": 1}");
    }

    // Creates an environment from command-line style arguments that name the tools folder. It does
    // not load the tools; tests that need them call loadEnvironmentData or leave that to the menu
    // entry.
    EnvironmentPtr makeEnvironment(const QString &toolsDir) const
    {
        // Kept in a named variable, because argv only points into its bytes and they have to last
        // until createEnvironment returns.
        const QByteArray toolsArgument = ("@TEST_TOOLS_DIR=" + toolsDir).toLocal8Bit();
        const char *argv[] = {"prog", toolsArgument.constData()};
        QueryAPIErrorList errors;
        EnvironmentPtr env(varentek::lvx::lvxqueryapi::createEnvironment(false, 2, argv, errors));
        // Non-fatal, since the function returns a value. The collected errors are printed here,
        // and the callers stop on a null result themselves.
        EXPECT_TRUE(env) << lvxtest::errorLines(errors).join('\n').toStdString();
        return env;
    }

    // The file exists only once the editor script has run, so its presence is the proof of a
    // start.
    QString marker() const { return home.filePath("editor-started"); }
    QString helpDocument() const { return QDir(tools).filePath("stockroom/stockroom-cli/guide.html"); }

    lvxtest::TemporaryHome home;
    QString tools;
    QString failingTools;
};

} // namespace

TEST(SettingsMenu, DeferralHoldsBackOneSettingsChanged)
{
    // Steps: 'c' a change, 'D' defer, 'E' end the deferral.
    struct Case
    {
        const char *name;
        const char *steps;
        // Messages are never held back: there is one for each 'c', deferred or not.
        int messages;
        // Running totals with one number per step. For "DcccEE" the total stays 0 through the
        // deferral and the three changes, becomes 1 at the first 'E', and the second 'E' adds
        // nothing.
        QList<int> settingsChangedAfterEachStep;
    } cases[] = {
        {"changes pass straight through", "cc", 2, {1, 2}},
        {"three deferred changes, one signal at the end", "DcccEE", 3, {0, 0, 0, 0, 1, 1}},
        {"deferring twice changes nothing", "DDcE", 1, {0, 0, 0, 1}},
        {"ending without deferral emits nothing", "EcE", 1, {0, 1, 1}},
        {"deferral without change emits nothing", "DE", 0, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsMenuManager manager;
        QSignalSpy messages(&manager, &SettingsMenuManager::statusMessage);
        QSignalSpy changed(&manager, &SettingsMenuManager::settingsChanged);
        QList<int> counts;
        // Any letter other than 'c' sets the deferral, to true for 'D' and to false otherwise.
        for (const char *step = c.steps; *step; ++step) {
            if (*step == 'c')
                manager.onSettingsChanged();
            else
                manager.setSettingsChangedDeferred(*step == 'D');
            counts.append(static_cast<int>(changed.count()));
        }
        EXPECT_EQ(counts, c.settingsChangedAfterEachStep);
        // Fatal, so that a wrong number of messages is reported before their contents are looked
        // at.
        ASSERT_EQ(messages.count(), c.messages);
        for (const QList<QVariant> &arguments : messages) {
            // No default construction, so no value<>().
            const auto &message = *static_cast<const QueryAPIError *>(arguments.at(0).constData());
            EXPECT_EQ(message.level(), LoggingLevels::WARNING);
            EXPECT_EQ(QString::fromUtf8(message.what()), changedText);
            EXPECT_TRUE(message.hasDisplayText());
            EXPECT_EQ(message.displayText(), changedText);
        }
    }
}

// The first change posts a message and emits settingsChanged. The slot then makes a second change,
// which posts its own message but emits nothing, giving 2 messages and 1 signal. Without that
// guard the slot and the signal would call each other without end.
TEST(SettingsMenu, SlotThatChangesSettingsGetsNoNestedSignal)
{
    SettingsMenuManager manager;
    QSignalSpy messages(&manager, &SettingsMenuManager::statusMessage);
    int changes = 0;
    QObject::connect(&manager, &SettingsMenuManager::settingsChanged, [&] {
        ++changes;
        manager.onSettingsChanged();
    });
    manager.onSettingsChanged();
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(changes, 1);
    // The guard is released afterwards.
    manager.onSettingsChanged();
    // One more, not two: the slot again makes a nested change, and that is again kept silent.
    EXPECT_EQ(changes, 2);
}

// The argument tells whether the super-manifest is available, in spite of the function's name.
// True gives an object with level NONE and no text, and false gives the error to show.
TEST(SettingsMenu, SuperManifestStatus)
{
    const QueryAPIError available = SettingsMenuManager::superManifestUnavailable(true);
    EXPECT_EQ(available.level(), LoggingLevels::NONE);
    EXPECT_STREQ(available.what(), "");
    EXPECT_FALSE(available.hasDisplayText());
    EXPECT_EQ(available.displayText(), QString());

    // The same text is expected from what() and as display text, so a log and a box would read
    // alike.
    const QueryAPIError missing = SettingsMenuManager::superManifestUnavailable(false);
    EXPECT_EQ(missing.level(), LoggingLevels::ERROR);
    const QString text = "Cannot load the super-manifest. Please check your Internet connection or switch to an "
                         "alternate Manifest DB by using the Lumivex Settings tool.";
    EXPECT_EQ(QString::fromUtf8(missing.what()), text);
    EXPECT_TRUE(missing.hasDisplayText());
    EXPECT_EQ(missing.displayText(), text);
}

TEST_F(SettingsMenuTest, LocalContentSwitch)
{
    const QString title = "Failed to switch to Local Content Storage mode";
    // The %1 takes either the link to the guide or, when the guide cannot be found, the plain
    // words "user guide".
    const QString text = "You can't switch to Local Content Storage mode because there is no local content. Create "
                         "local content using the stockroom-cli tool and try switching again. Refer to the %1 for "
                         "more details.";
    const QString link = "<a href=\"" + QUrl::fromLocalFile(helpDocument()).toString() + "\">user guide</a>";
    struct Case
    {
        const char *name;
        bool environment;
        bool localContent;
        bool loadTools;
        bool helpDocument;
        // The expected return value. True means that the switch may go ahead, although the
        // function is named for the failure.
        bool proceeds;
        QString boxText; // empty: no box
    } cases[] = {
        {"no environment", false, false, false, true, false, {}},
        {"local content present", true, true, false, true, true, {}},
        {"missing, with the user guide", true, false, true, true, false, text.arg(link)},
        {"missing, without a help document", true, false, true, false, false, text.arg("user guide")},
        // The tool database would throw without tools data.
        {"missing, tools not loaded", true, false, false, true, false, text.arg("user guide")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one home. Without this, the manifest written for the "present" row would
        // still be there for the "missing" rows after it.
        QDir(home.filePath("storage")).removeRecursively();
        // Moving props.json away hides the whole tool, and with it the help document. This has to
        // happen before the tools are loaded below.
        if (!c.helpDocument)
            QFile::rename(QDir(tools).filePath("stockroom/props.json"), home.filePath("stockroom-props.json"));
        EnvironmentPtr env = c.environment ? makeEnvironment(tools) : nullptr;
        if (c.environment) {
            ASSERT_TRUE(env);
            env->settings()->setValue(varentek::lvx::lvxqueryapi::settingid::LocalContentPath,
                                      home.filePath("storage"));
            // An empty file is enough for the switch to proceed, so the file's presence decides
            // here and not its content.
            if (c.localContent)
                lvxtest::writeTextFile(home.filePath("storage/manifests-v2.X/super-manifest-fv2.xml"), "");
            if (c.loadTools) {
                ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
            }
        }
        // Starts as the opposite of the expected value, so the check passes only if the call
        // really assigned its result.
        bool proceeds = !c.proceeds;
        const ShownBox box = boxShownBy([&] { proceeds = SettingsMenuManager::localContentSwitchFailed(env.get()); },
                                        c.boxText.isEmpty() ? 5 : 1000);
        EXPECT_EQ(proceeds, c.proceeds);
        // The box shows its markup rebuilt, its own links kept.
        EXPECT_EQ(box.text, boxLabelText(BoxText::markup(c.boxText)));
        // An empty title shows that no message box came, since every box expected here has one.
        EXPECT_EQ(box.title, c.boxText.isEmpty() ? QString() : title);
        // Puts the description back, because the tools folder also serves the rows that follow.
        if (!c.helpDocument)
            QFile::rename(home.filePath("stockroom-props.json"), QDir(tools).filePath("stockroom/props.json"));
    }
}

// The guide is the system's own link: a click on it opens the local file,
// and a click anywhere else on the box opens nothing.
TEST_F(SettingsMenuTest, TheUserGuideLinkOpensTheGuide)
{
    EnvironmentPtr env = makeEnvironment(tools);
    ASSERT_TRUE(env);
    env->settings()->setValue(varentek::lvx::lvxqueryapi::settingid::LocalContentPath, home.filePath("storage"));
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    // Also takes web addresses, so a link that wrongly led to one would be recorded and fail the
    // comparison below instead of opening a browser.
    lvxtest::UrlCapture capture(QStringList{"file", "http", "https"});
    lvxtest::ModalResponder responder;
    // The clicks must come before Ok, which closes the box and takes its labels away.
    responder.answerNext([](QWidget *box) {
        lvxtest::clickOverLabels(box);
        lvxtest::pressStandardButton(box, QMessageBox::Ok);
    });
    EXPECT_FALSE(SettingsMenuManager::localContentSwitchFailed(env.get()));
    // Lets the responder finish, by an answer or by giving up, before the objects it uses go out
    // of scope.
    while (responder.answeredCount() == 0 && responder.failure().isEmpty())
        QCoreApplication::processEvents();
    EXPECT_TRUE(responder.failure().isEmpty());
    // Without this check the loop below would pass on an empty list, that is, when no click hit
    // the link.
    ASSERT_FALSE(capture.urls().isEmpty());
    for (const QUrl &url : capture.urls())
        EXPECT_EQ(url, QUrl::fromLocalFile(helpDocument()));
}

TEST_F(SettingsMenuTest, EntryStartsTheEditorOrSaysItCannot)
{
    EnvironmentPtr env = makeEnvironment(tools);
    ASSERT_TRUE(env);
    // Both environments stay alive for the whole test, as the table and the getters hold only raw
    // pointers to them.
    EnvironmentPtr failing = makeEnvironment(failingTools);
    ASSERT_TRUE(failing);
    // The row that starts the editor must stay last. The marker is not removed between rows, and
    // the other rows expect that it does not exist.
    struct Case
    {
        const char *name;
        ILumivexEnv *environment;
        bool enabled;
        bool starts;
        bool box;
    } cases[] = {
        {"no environment", nullptr, true, false, true},
        // A disabled entry cannot be clicked.
        {"tools load fails", failing.get(), false, false, false},
        {"tools folder with the editor", env.get(), true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        SettingsMenuManager manager;
        ILumivexEnv *environment = c.environment;
        // The pointer is captured by value, so the getter does not depend on the loop's variable.
        manager.addToMenu(&menu, nullptr, [environment] { return environment; });
        ASSERT_EQ(menu.actions().size(), 1);
        QAction *action = menu.actions().first();
        EXPECT_EQ(action, manager.settingsAction());
        EXPECT_EQ(action->text(), "&Lumivex Settings...");
        EXPECT_EQ(action->statusTip(), "Change settings for the Lumivex ecosystem.");
        EXPECT_FALSE(action->isCheckable());
        EXPECT_EQ(action->isEnabled(), c.enabled);
        if (c.environment) {
            // Nothing else in this test loads the tools, so adding the entry must have tried to.
            // The entry is enabled exactly when that load succeeded; with no environment at all it
            // stays enabled and explains itself in a box when triggered.
            EXPECT_EQ(c.environment->isDataLoaded(LoadFlags::TOOLS), c.enabled);
        }
        // Triggering a disabled action does nothing in Qt, so the row with the failing folder
        // gives neither a box nor a marker.
        const ShownBox box = boxShownBy([&] { action->trigger(); }, c.box ? 1000 : 5);
        if (c.starts) {
            // The editor is a separate process and may still be starting when trigger() returns,
            // so its marker is awaited.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker()); }, lvxtest::eventWaitLimitMs));
        } else {
            EXPECT_FALSE(QFile::exists(marker()));
        }
        if (!c.box) {
            EXPECT_EQ(box.title, QString());
        } else {
            EXPECT_EQ(box.title, "Starting Lumivex™ Settings Editor");
            EXPECT_EQ(box.text, "Unable to launch Lumivex™ Settings Editor. Please resolve the encountered issues "
                                "and manually run it.");
        }
    }
}

// Adding the entry and refreshing it twice must leave a single connection to the settings store.
// If each refresh connected again, one change would post 3 messages instead of 1.
TEST_F(SettingsMenuTest, EachStoreChangePostsOneMessage)
{
    EnvironmentPtr env = makeEnvironment(tools);
    ASSERT_TRUE(env);
    QMenu menu;
    SettingsMenuManager manager;
    ILumivexEnv *environment = env.get();
    manager.addToMenu(&menu, nullptr, [environment] { return environment; });
    // A host refreshes after each reload of its environment.
    manager.updateSettingsAction();
    manager.updateSettingsAction();
    // Both spies start after the refreshes, so they count only the change emitted next.
    QSignalSpy messages(&manager, &SettingsMenuManager::statusMessage);
    QSignalSpy changed(&manager, &SettingsMenuManager::settingsChanged);
    emit env->settings()->settingsChanged();
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(changed.count(), 1);
}

// Relies on the bundle having no environment in this process. An empty getter is accepted and the
// entry is still enabled, but triggering it ends in the box instead of a start.
TEST(SettingsMenu, WithoutGetterOrBundleTheEntryCannotStart)
{
    QMenu menu;
    SettingsMenuManager manager;
    manager.addToMenu(&menu, nullptr, {});
    ASSERT_TRUE(manager.settingsAction());
    EXPECT_TRUE(manager.settingsAction()->isEnabled());
    const ShownBox box = boxShownBy([&] { manager.settingsAction()->trigger(); });
    EXPECT_EQ(box.title, "Starting Lumivex™ Settings Editor");
}

// Without a getter the entry takes the bundle's environment. A process of its
// own, because the bundle keeps its environment.
TEST_F(SettingsMenuTest, WithoutGetterTheEntryStartsTheEditorOfTheBundlesEnvironment)
{
    // In this style the child runs the test binary again from the start of this test. It therefore
    // goes through SetUp itself and has its own home and tools folder, apart from the parent's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if the bundle supplied an environment, no titled box appeared
    // and the marker was written. A box makes the test skip the wait for the marker. The empty
    // pattern accepts whatever the child prints to its error output.
    EXPECT_EXIT(
        {
            home.environment().set("ZV_TOOLS_PATHS", tools);
            varentek::lvx::shared_toolkit::LvxEnv::instance()->reloadEnvironment();
            const bool bundled = varentek::lvx::shared_toolkit::LvxEnv::instance()->envWrapper() != nullptr;
            QMenu menu;
            SettingsMenuManager manager;
            manager.addToMenu(&menu, nullptr, {});
            const ShownBox box = boxShownBy([&] { manager.settingsAction()->trigger(); });
            const bool started = box.title.isEmpty()
                                 && QTest::qWaitFor([&] { return QFile::exists(marker()); }, lvxtest::eventWaitLimitMs);
            // Exit does not unwind to remove this process's home.
            QDir(home.path()).removeRecursively();
            std::exit(bundled && started ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
