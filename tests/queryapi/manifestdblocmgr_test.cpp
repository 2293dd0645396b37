// Where the system super-manifest comes from in each content mode, what the
// check of that location tells the user, where manifest.loc is found, and
// the availability download against the loopback server.
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/logger.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/manifests/manifestdblocmgr.h"
#include "queryapi/manifests/manifestparserbase.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/settings.h"
#include "queryapi/settings/standardsettings.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/hangwatchdog.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/nonregularfiles.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::LoopbackHttpServer;
using lvxtest::ScriptedResponse;

namespace {

// A temporary home with a settings file, a local content storage folder and
// an offline content folder of its own.
struct LocationScene
{
    LocationScene()
    {
        home.useSettingsFile();
        // Only the path is set. Neither this folder nor the storage folder is created here, so
        // every test starts without content and makes what it needs with touch().
        home.environment().set("ZV_GETLIBS_OFFLINE_PATH", offlineDir());
        // Made once the home names its settings file.
        settings = std::make_shared<Settings>(&settingsErrors, &settingsLogger);
        // Registration comes before the first setValue(), so the storage path is stored under a
        // setting that is already registered.
        registerStandardSettings(*settings);
        settings->setValue(settingid::LocalContentPath, storageDir());
    }

    QString storageDir() const { return home.filePath("storage"); }
    QString offlineDir() const { return home.filePath("offline"); }
    QString storageManifest() const { return storageDir() + "/manifests-v2.X/super-manifest-fv2.xml"; }
    QString offlineManifest(const char *name) const { return offlineDir() + "/manifests-v2.X/" + name; }

    // Creates missing parent folders and then an empty file, which is enough for tests that only
    // depend on a file being there. An existing file would be truncated. The QFile closes when it
    // goes out of scope.
    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }

    // Declaration order matters: settings receives the addresses of settingsErrors and
    // settingsLogger, and downloads that of downloadLogger. Members are destroyed in reverse, so
    // the objects pointed to go last.
    lvxtest::TemporaryHome home;
    QueryAPIErrorList settingsErrors;
    Logger settingsLogger;
    std::shared_ptr<Settings> settings;
    // The load's manager, which the availability check shares.
    Logger downloadLogger;
    DownloadManager downloads{&downloadLogger};
};

// "%storage" is replaced by hand with the scene's folder. It is no numbered marker, so arg()
// leaves it alone.
const QString missingContentText = QStringLiteral(
    "Local Content Storage mode cannot be used because there is no local content at '%storage'. Create local content "
    "using the stockroom-cli tool.");
const QString guideSentence =
    QStringLiteral("See Local Content Storage CLI user guide for instructions on how to create your Local Content");

} // namespace

TEST(ManifestDbLocMgr, TheSuperManifestOfEachMode)
{
    struct Case
    {
        const char *name;
        OperatingMode mode;
        // Runs before the location manager is built. The expected URL is a function as well,
        // because its path depends on the temporary home of the scene made for that case.
        std::function<void(LocationScene &)> arrange;
        std::function<QUrl(const LocationScene &)> expected;
    };
    const Case cases[] = {
        {"offline content prefers the fv2 file", offlineMode,
         [](LocationScene &s) {
             s.touch(s.offlineManifest("lvx-super-manifest-fv2.xml"));
             s.touch(s.offlineManifest("lvx-super-manifest.xml"));
         },
         [](const LocationScene &s) { return QUrl::fromLocalFile(s.offlineManifest("lvx-super-manifest-fv2.xml")); }},
        {"offline content falls back to the older file", offlineMode,
         [](LocationScene &s) { s.touch(s.offlineManifest("lvx-super-manifest.xml")); },
         [](const LocationScene &s) { return QUrl::fromLocalFile(s.offlineManifest("lvx-super-manifest.xml")); }},
        {"offline content without either file", offlineMode, [](LocationScene &) {},
         [](const LocationScene &) { return QUrl(); }},
        {"online takes the built-in default", onlineMode, [](LocationScene &) {},
         [](const LocationScene &) { return QUrl(publicSuperManifestUrl()); }},
        {"a mode other than 0 and 2 is online", OperatingMode(3), [](LocationScene &) {},
         [](const LocationScene &) { return QUrl(publicSuperManifestUrl()); }},
        {"online takes the setting", onlineMode,
         [](LocationScene &s) {
             s.settings->setValue(settingid::SystemManifestUrl, QStringLiteral("https://setting.example/sm.xml"));
         },
         [](const LocationScene &) { return QUrl("https://setting.example/sm.xml"); }},
        {"the override is trimmed and wins", onlineMode,
         [](LocationScene &s) {
             // Setting and override are both given, so the result shows which one takes
             // precedence.
             s.settings->setValue(settingid::SystemManifestUrl, QStringLiteral("https://setting.example/sm.xml"));
             s.home.environment().set("ZvRemoteManifestOverride", "  https://override.example/sm.xml \t");
         },
         [](const LocationScene &) { return QUrl("https://override.example/sm.xml"); }},
        {"a blank override counts as none", onlineMode,
         [](LocationScene &s) { s.home.environment().set("ZvRemoteManifestOverride", "   "); },
         [](const LocationScene &) { return QUrl(publicSuperManifestUrl()); }},
        {"a relative path is taken in the home folder", onlineMode,
         [](LocationScene &s) {
             s.home.environment().set("ZvRemoteManifestOverride", "manifests/sm.xml");
             s.touch(s.home.filePath("manifests/sm.xml"));
         },
         [](const LocationScene &s) { return QUrl::fromLocalFile(s.home.filePath("manifests/sm.xml")); }},
        {"local content storage", localContentMode, [](LocationScene &) {},
         [](const LocationScene &s) { return QUrl::fromLocalFile(s.storageManifest()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case keeps files, settings and environment variables from leaking
        // into the next.
        LocationScene scene;
        c.arrange(scene);
        ManifestDbLocMgr locations(c.mode, QString(), scene.settings);
        EXPECT_EQ(locations.superManifestUrl(), c.expected(scene));
        // In these cases the storage manifest is never created, so the URL has to come from the
        // configured folder alone, without a test for the file.
        EXPECT_EQ(locations.localContentSuperManifestUrl(), QUrl::fromLocalFile(scene.storageManifest()))
            << "whatever the mode";
    }
}

TEST(ManifestDbLocMgr, TheLocationCheckTellsTheUserWhatIsMissingOncePerList)
{
    struct Case
    {
        const char *name;
        OperatingMode mode;
        QString guide;
        std::function<void(LocationScene &)> arrange;
        // The value returned by the check. It can be true although a message was added: an online
        // file that does not exist and missing local content are both reported without failing the
        // check.
        bool valid;
        // "%storage", "%offline" and "%home" stand for the scene's folders.
        QStringList errors;
        QString statusDisplay; // empty: no status message
    };
    // "%1" takes the guide in parentheses with a leading space, or nothing. Without a guide the
    // text reads "user guide for more details" with no double space.
    const QString missingError = missingContentText + " Refer to the user guide%1 for more details.";
    const Case cases[] = {
        {"offline folder missing", offlineMode, {}, [](LocationScene &) {}, false,
         {"ERROR:The offline content directory is not found: [%offline]"}, {}},
        {"offline folder without content", offlineMode, {},
         [](LocationScene &s) { QDir().mkpath(s.offlineDir()); }, false,
         {"ERROR:The valid offline content is not found in the dir: [%offline]"}, {}},
        {"offline content present", offlineMode, {},
         [](LocationScene &s) { s.touch(s.offlineManifest("lvx-super-manifest.xml")); }, true, {}, {}},
        {"online default", onlineMode, {}, [](LocationScene &) {}, true, {}, {}},
        {"online file that does not exist", onlineMode, {},
         [](LocationScene &s) {
             // Nothing creates this file, and the check answers with a message of level INFO.
             s.settings->setValue(settingid::SystemManifestUrl, s.home.filePath("none/sm.xml"));
         },
         true, {"INFO:Your system manifest file is %home/none/sm.xml and that file doesn't exist."}, {}},
        {"online URL that is not valid", onlineMode, {},
         [](LocationScene &s) { s.home.environment().set("ZvRemoteManifestOverride", "%"); }, false,
         {"ERROR:Invalid super manifest URI: []"}, {}},
        {"local content missing, no guide", localContentMode, {}, [](LocationScene &) {}, true,
         {"ERROR:" + missingError.arg(QString())},
         missingContentText + " " + guideSentence + "."},
        {"local content missing, with a guide", localContentMode, "/guides/lcs guide.html", [](LocationScene &) {},
         true, {"ERROR:" + missingError.arg(" (/guides/lcs guide.html)")},
         missingContentText + " <a href =\"file:///guides/lcs%20guide.html\">" + guideSentence + "</a>."},
        {"local content present", localContentMode, {}, [](LocationScene &s) { s.touch(s.storageManifest()); },
         true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocationScene scene;
        c.arrange(scene);
        ManifestDbLocMgr locations(c.mode, c.guide, scene.settings);
        // Receives each statusMessage signal, so the signals can be counted apart from the entries
        // in the error list.
        QList<QueryAPIError> status;
        QObject::connect(&locations, &ManifestDbLocMgr::statusMessage, &locations,
                         [&](const QueryAPIError &message) { status.append(message); });
        QueryAPIErrorList errors;
        // Called twice with the same list: the second call must return the same value without
        // adding its message again, while the status signal is sent both times.
        EXPECT_EQ(locations.checkSuperManifestLocation(errors), c.valid);
        EXPECT_EQ(locations.checkSuperManifestLocation(errors), c.valid);

        QStringList expected;
        // Taken by value because replace() changes the string in place and the case table is
        // const.
        for (QString line : c.errors) {
            line.replace("%storage", scene.storageDir()).replace("%offline", scene.offlineDir());
            expected.append(line.replace("%home", scene.home.path()));
        }
        QStringList found;
        for (const QueryAPIError &error : errors)
            found.append(error.messageLines().join('\n'));
        EXPECT_EQ(found, expected);

        // Cases with no display text must send no status message in either call.
        if (c.statusDisplay.isEmpty()) {
            EXPECT_EQ(status.size(), 0);
            continue;
        }
        ASSERT_EQ(status.size(), 2) << "one status message for every check";
        const QueryAPIError &message = status.first();
        EXPECT_EQ(message.level(), LoggingLevels::ERROR);
        // The plain text is the same as in the error list. Only the display text differs, where
        // the guide becomes a link.
        EXPECT_EQ(QString::fromUtf8(message.what()), errors.first().what());
        EXPECT_EQ(message.displayText(), QString(c.statusDisplay).replace("%storage", scene.storageDir()));
        // The guide is the system's own link: a status area may open it.
        EXPECT_EQ(message.isOwnLink(QUrl::fromLocalFile(c.guide)), !c.guide.isEmpty());
    }
}

TEST(ManifestDbLocMgr, ManifestLocIsLookedForInTheSettingThenInBothHomeFolders)
{
    struct Case
    {
        const char *name;
        // Files made in the home; the setting is "%home/<setting>" unless it starts with "file:".
        QStringList files;
        QString setting;
        QString found; // empty: none
    };
    // Where several candidates are placed, the expected one must win over the others. The fallback
    // cases name a file that does not exist, so the search has to move on.
    const Case cases[] = {
        {"the setting's file", {"config/my.loc", ".lumivex/manifest.loc"}, "%home/config/my.loc", "config/my.loc"},
        {"the setting as a file: URL", {"config/my.loc", ".lumivex/manifest.loc"}, "file://%home/config/my.loc",
         "config/my.loc"},
        {"lower case first", {".lumivex/manifest.loc", ".Lumivex/manifest.loc"}, "%home/config/none.loc",
         ".lumivex/manifest.loc"},
        {"then the capitalised folder", {".Lumivex/manifest.loc"}, "file://%home/config/none.loc",
         ".Lumivex/manifest.loc"},
        {"none at all", {}, "%home/config/none.loc", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocationScene scene;
        for (const QString &file : c.files)
            scene.touch(scene.home.filePath(file));
        QString setting = c.setting;
        scene.settings->setValue(settingid::ManifestLocPath, setting.replace("%home", scene.home.path()));
        // The manager is a temporary that ends with this statement; the result is a value and
        // stays usable. An empty path means that no file was found.
        const QFileInfo found = ManifestDbLocMgr(onlineMode, QString(), scene.settings).userManifestLocFile();
        if (c.found.isEmpty())
            EXPECT_TRUE(found.filePath().isEmpty()) << found.filePath().toStdString();
        else
            EXPECT_EQ(found.absoluteFilePath(), scene.home.filePath(c.found));
    }
}

TEST(ManifestDbLocMgr, LocalContentExistsOnlyWithItsSuperManifest)
{
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present);
        LocationScene scene;
        if (present)
            scene.touch(scene.storageManifest());
        // The answer depends on the storage folder alone, so all three modes must agree.
        for (const OperatingMode mode : {offlineMode, onlineMode, localContentMode})
            EXPECT_EQ(ManifestDbLocMgr(mode, QString(), scene.settings).localContentExists(), present);

        const char *argv[] = {"prog"};
        QueryAPIErrorList errors;
        // The environment is not handed the scene's settings object, so it has to find the storage
        // folder on its own. The scene must therefore exist first.
        EnvironmentPtr environment(createEnvironment(false, 1, argv, errors));
        ASSERT_TRUE(environment);
        EXPECT_EQ(environment->isLocalContentAvailable(), present);
    }
}

TEST(ManifestDbLocMgr, TheAvailabilityCheckDownloadsTheSuperManifest)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Only this path is scripted. The case for /missing.xml relies on the server answering an
    // unscripted path with a failure.
    server.script("/sm.xml", {ScriptedResponse::ok("<super-manifest/>")});
    struct Case
    {
        const char *name;
        QString location;
        bool available;
        // True when the result is signalled before startSuperManifestCheck returns, as for a URL
        // that cannot be requested at all.
        bool atOnce;
    };
    const Case cases[] = {
        {"200", server.url("/sm.xml").toString(), true, false},
        {"404", server.url("/missing.xml").toString(), false, false},
        {"not a valid URL", "%", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocationScene scene;
        scene.home.environment().set("ZvRemoteManifestOverride", c.location);
        ManifestDbLocMgr locations(onlineMode, QString(), scene.settings);
        QSignalSpy results(&locations, &ManifestDbLocMgr::superManifestCheckResult);
        locations.startSuperManifestCheck(scene.downloads, {});
        // Looked at before any event processing: a real download must not have reported yet,
        // whereas the invalid URL already has.
        EXPECT_EQ(results.size(), c.atOnce ? 1 : 0);
        // A second check is started without waiting for the first, and each has to deliver a
        // result of its own.
        locations.startSuperManifestCheck(scene.downloads, {});
        ASSERT_TRUE(lvxtest::waitUntil([&] { return results.size() == 2; }));
        for (const QList<QVariant> &result : results)
            EXPECT_EQ(result.first().toBool(), c.available);
    }
}

// The setting may name a local file that is no regular file: the check
// answers that it is not available, from the event loop, and never blocks.
TEST(ManifestDbLocMgr, TheAvailabilityCheckOfALocalFileThatIsNoRegularFileFails)
{
    for (const lvxtest::NonRegularFileCase &c : lvxtest::nonRegularFiles) {
        SCOPED_TRACE(c.name);
        LocationScene scene;
        const QString path = scene.home.filePath("local/super-manifest.xml");
        lvxtest::NonRegularFile file(c.kind, path);
        ASSERT_TRUE(file.isPlaced());
        // Asserted, because with a rejected setting the check would look at some other location
        // and the test would prove nothing.
        ASSERT_TRUE(scene.settings->setValue(settingid::SystemManifestUrl, QUrl::fromLocalFile(path).toString()));
        ManifestDbLocMgr locations(onlineMode, QString(), scene.settings);
        QSignalSpy results(&locations, &ManifestDbLocMgr::superManifestCheckResult);
        // Armed before the check starts, since a blocked call would never get as far as a later
        // line. Declared after file, it is destroyed first, so the reference in its callback stays
        // valid.
        const lvxtest::HangWatchdog watchdog(c.name, lvxtest::eventWaitLimitMs, [&file] { return file.release(); });
        locations.startSuperManifestCheck(scene.downloads, {});
        // Even a check of a local file must not answer from inside the call.
        EXPECT_EQ(results.size(), 0);
        ASSERT_TRUE(lvxtest::waitUntil([&] { return results.size() == 1; }));
        // A result alone is not enough: if the watchdog had to release the file, the check had
        // been blocking.
        EXPECT_FALSE(watchdog.fired()) << "the check blocked its thread";
        EXPECT_EQ(results.first().first().toBool(), false);
    }
}

TEST(ManifestDbLocMgr, TheEnvironmentForwardsItsCheck)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script("/sm.xml", {ScriptedResponse::ok("<super-manifest/>")});
    LocationScene scene;
    scene.home.environment().set("ZvRemoteManifestOverride", server.url("/sm.xml").toString());
    const char *argv[] = {"prog"};
    QueryAPIErrorList errors;
    // Created after the override is set, so that the environment works with the loopback address.
    EnvironmentPtr environment(createEnvironment(false, 1, argv, errors));
    ASSERT_TRUE(environment);
    QSignalSpy checks(environment.get(), &ILumivexEnv::superManifestCheck);
    environment->checkSuperManifest({});
    environment->checkSuperManifest({});
    ASSERT_TRUE(lvxtest::waitUntil([&] { return checks.size() == 2; }));
    EXPECT_TRUE(checks[0].first().toBool());
    EXPECT_TRUE(checks[1].first().toBool());
    // Two checks mean two requests; the second is neither merged with the first nor answered from
    // its result.
    EXPECT_EQ(server.requestCount("/sm.xml"), 2);
}

// The check is one of the load's downloads: on the load's manager, ended by
// the load's token and held to a manifest's size.
TEST(ManifestDbLocMgr, TheAvailabilityCheckIsOneOfTheLoadsDownloads)
{
    // The limit is taken from the parser, so the oversized body and the expected message follow it
    // if it changes.
    const qint64 budget = ManifestParserBase::maxDocumentBytes();
    struct Case
    {
        const char *name;
        const char *path;
        // Cancel once the server holds the request, so that a download already under way is
        // interrupted.
        bool cancelWhenHeld;
        bool available;
        QString reason; // of the failed download; "%url" stands for its URL
    };
    const Case cases[] = {
        {"a reachable one", "/sm.xml", false, true, {}},
        // Not the transfer time-out's end, later.
        {"the load's cancel ends it", "/held.xml", true, false, "Operation canceled"},
        {"one byte past a manifest's size", "/large.xml", false, false,
         QStringLiteral("Download of '%url' exceeds the size limit of %1 bytes").arg(budget)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocationScene scene;
        // Made once the scene's home has made the application.
        LoopbackHttpServer server;
        ASSERT_TRUE(server.isListening());
        server.script("/held.xml", {ScriptedResponse::ok("<super-manifest/>").held()});
        // The body is exactly one byte over the limit, the smallest size that has to be refused.
        server.script("/large.xml", {ScriptedResponse::ok(QByteArray(budget + 1, ' '))});
        server.script("/sm.xml", {ScriptedResponse::ok("<super-manifest/>")});
        scene.home.environment().set("ZvRemoteManifestOverride", server.url(c.path).toString());
        ManifestDbLocMgr locations(onlineMode, QString(), scene.settings);
        QSignalSpy results(&locations, &ManifestDbLocMgr::superManifestCheckResult);
        // Both spies watch the scene's own manager, so a check that downloaded through another one
        // would leave them empty.
        QSignalSpy started(&scene.downloads, &DownloadManager::startStep);
        QSignalSpy failed(&scene.downloads, &DownloadManager::downloadError);
        const LvxCancelToken::ptr_t token = LvxCancelToken::create();
        locations.startSuperManifestCheck(scene.downloads, token);
        // The download has to be started within the call, before any event is processed.
        EXPECT_EQ(started.size(), 1);
        if (c.cancelWhenHeld) {
            // Waiting for the held request makes sure it has reached the server; cancelling
            // earlier could end the check before anything was sent.
            ASSERT_TRUE(lvxtest::waitUntil([&] { return server.heldCount(c.path) == 1; }));
            token->cancel();
        }
        ASSERT_TRUE(lvxtest::waitUntil([&] { return results.size() == 1; }));
        EXPECT_EQ(results.first().first().toBool(), c.available);
        QString expected = c.reason;
        expected.replace("%url", server.url(c.path).toString());
        // The reason is the fourth argument of downloadError. A successful check must send no such
        // signal, which matches the empty reason in its case.
        EXPECT_EQ(failed.isEmpty() ? QString() : failed.first().at(3).toString(), expected);
    }
}
