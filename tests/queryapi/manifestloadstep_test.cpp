// The manifest-data load step through the environment: the offline mode is
// refused, and an online load from the loopback server gives the same
// database as the same content read over file: URLs, which the writer's
// output read back in local content mode gives again.
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/assets/gitjobcmdmgr.h"

#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/manifests/manifestloader.h"
#include "queryapi/manifests/manifestwriter.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "queryapi/tools/packscanner.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/manifestdump.h"
#include "support/queryapi/manifestloadcorpus.h"
#include "support/queryapi/manifestxml.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/scriptedloadsteps.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <optional>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Every group with its items and the dependencies of each item, without the
// lines whose key is dropped.
QString canonicalDatabase(const ManifestDb &db, const QStringList &droppedKeys)
{
    QStringList lines;
    for (const ManifestDb::ConstGroupPtr &group : db.allGroups()) {
        lines.append(lvxtest::dumpManifestGroup(*group).split(QLatin1Char('\n')));
        for (const ManifestItemPtr &item : group->sortedItems()) {
            QStringList dependees;
            for (const ItemKeyPair &dependee : db.dependencies(ItemKeyPair{item->id(), item->commit()}))
                dependees.append(dependee.first + QLatin1Char('@') + dependee.second);
            dependees.sort();
            lines.append(QStringLiteral("depends %1@%2: %3").arg(item->id(), item->commit(), dependees.join(',')));
        }
    }
    QStringList kept;
    for (const QString &line : lines) {
        const QString key = line.trimmed().section(QLatin1Char(':'), 0, 0);
        if (!droppedKeys.contains(key))
            kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

const QStringList sourceKeys{"manifestUrl", "sourceLocation", "lvxFileUrl"};

class ManifestLoadStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        home.environment().unset("ZvRemoteManifestOverride");
        home.environment().unset("ZvManifestLocOverride");
        tools = lvxtest::makeToolsFolder(home.path(), "tools_5.50");
    }

    EnvironmentPtr makeEnvironment()
    {
        const QByteArray toolsArgument = ("@TEST_TOOLS_DIR=" + tools).toLocal8Bit();
        const char *argv[] = {"prog", toolsArgument.constData()};
        QueryAPIErrorList errors;
        EnvironmentPtr env(createEnvironment(false, 2, argv, errors));
        EXPECT_TRUE(env) << lvxtest::errorLines(errors).join('\n').toStdString();
        if (env) {
            static_cast<LumivexEnv &>(*env).setLoadClock([] { return qint64(0); });
            static_cast<LumivexEnv &>(*env).downloadManager().setRetryDelay(std::chrono::milliseconds(0));
        }
        return env;
    }

    // The user's manifest.loc naming one super-manifest of one library, and a
    // pack with one library whose version depends on the system's.
    void writeUserAndPackContent()
    {
        lvxtest::SuperManifestSpec user;
        user.middleware = {{"user-mw.xml", {}, {}}};
        lvxtest::writeTextFile(home.filePath("user/user-super.xml"), lvxtest::superManifestXml(user));
        lvxtest::writeTextFile(home.filePath("user/user-mw.xml"), libraryManifest("mw-user", {"u1", "u2"}));
        lvxtest::writeTextFile(home.filePath("user/manifest.loc"), "# mine\nuser-super.xml\n");

        lvxtest::SuperManifestSpec pack;
        pack.middleware = {{"pack-mw.xml", "pack-deps.xml", {}}};
        lvxtest::writeTextFile(home.filePath("packs/a/manifest.xml"), lvxtest::superManifestXml(pack));
        lvxtest::writeTextFile(home.filePath("packs/a/pack-mw.xml"), libraryManifest("mw-pack", {"p1"}));
        lvxtest::writeTextFile(home.filePath("packs/a/pack-deps.xml"),
                               lvxtest::dependenciesManifestXml({{{"mw-pack", "p1"}, {"mw-1", "release-v1.0.0"}}}));
        lvxtest::writeTextFile(home.filePath("registry/a.json"),
                               lvxtest::contentPackRegistryFile("{pack-a}", "pack-a", "Pack A", home.filePath("packs/a")));
    }

    static QByteArray libraryManifest(const QString &id, const QStringList &commits)
    {
        lvxtest::ManifestGroupXml group;
        group.group.id = id;
        group.group.name = id.toUpper();
        group.group.uri = lvxtest::SystemLoadCorpus::repoUri(id);
        for (const QString &commit : commits)
            group.versions.append(lvxtest::commitSpec(commit));
        return lvxtest::middlewareManifestXml({group});
    }

    // A load of a loader of its own over the settings given; fails the test
    // unless it completes successfully.
    std::shared_ptr<ManifestDbMaker> loadDirectly(OperatingMode mode, const QMap<int, QVariant> &values,
                                                  bool withPacks)
    {
        Logger logger;
        DownloadManager downloads(&logger);
        QueryAPIErrorList errors;
        auto settings = std::make_shared<lvxtest::MapSettings>(values);
        std::shared_ptr<LumivexPackDb> packDb;
        if (withPacks) {
            packDb = std::make_shared<LumivexPackDb>();
            QStringList roots;
            PackScanner(logger, errors, packDb, roots).scan(QDir(home.filePath("registry")), settings);
        }
        auto maker = std::make_shared<ManifestDbMaker>(Version(u"5.50"));
        ManifestLoader loader(&logger, &downloads, &errors, packDb, maker, mode, settings, QString(), false);
        std::optional<bool> completed;
        QObject::connect(&loader, &ManifestLoader::manifestLoadComplete, [&completed](bool ok) { completed = ok; });
        EXPECT_TRUE(loader.loadSuperManifests(LvxCancelToken::create()));
        EXPECT_TRUE(lvxtest::waitUntil([&completed] { return completed.has_value(); }));
        EXPECT_EQ(completed, true) << lvxtest::errorLines(errors).join('\n').toStdString();
        return maker;
    }

    lvxtest::TemporaryHome home;
    lvxtest::ScopedPackRegistryDirs registries{home.filePath("registry"), home.filePath("no-registry")};
    QString tools;
};

// Serves every file below `system` under "/system/"; `firstSuperManifestAnswer`,
// when given, answers the first request for the super-manifest.
void serveSystemContent(lvxtest::LoopbackHttpServer &server, const QString &system,
                        const std::optional<lvxtest::ScriptedResponse> &firstSuperManifestAnswer = std::nullopt)
{
    QDirIterator files(system, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString served = "/system/" + QDir(system).relativeFilePath(path);
        QList<lvxtest::ScriptedResponse> responses{lvxtest::ScriptedResponse::ok(file.readAll())};
        if (firstSuperManifestAnswer && served.endsWith("/super-manifest.xml"))
            responses.prepend(*firstSuperManifestAnswer);
        server.script(served, responses);
    }
}

} // namespace

TEST_F(ManifestLoadStepTest, OfflineModeIsRefused)
{
    EnvironmentPtr env = makeEnvironment();
    ASSERT_TRUE(env);
    env->setOperatingMode(offlineMode);
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS));
    EXPECT_TRUE(lvxtest::errorLines(env->errors())
                    .contains("ERROR:OFFLINE mode is no longer supported. Use Local Content instead."));
    EXPECT_FALSE(env->isDataLoaded(LoadFlags::MANIFEST_DATA));
}

TEST_F(ManifestLoadStepTest, FailedLoadEndsTheRequestOnce)
{
    // A failing super-manifest ends the request through the loader's
    // completion; a FATAL entry left by an earlier step ends it at once,
    // and the completion that follows must not end it again.
    struct Case
    {
        const char *name;
        bool earlierFatal;
    };
    const Case cases[] = {{"failed download", false}, {"earlier fatal entry", true}};
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    home.environment().set("ZvRemoteManifestOverride", server.url("/missing.xml").toString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentPtr env = makeEnvironment();
        ASSERT_TRUE(env);
        if (c.earlierFatal)
            env->errors().append(QueryAPIError(LoggingLevels::FATAL, "earlier"));
        int loadErrors = 0;
        bool downloadEnded = false;
        QObject::connect(env.get(), &ILumivexEnv::dataLoadError, [&loadErrors] { ++loadErrors; });
        QObject::connect(env.get(), &ILumivexEnv::finishStep, [&downloadEnded](int, const QString &text, bool) {
            downloadEnded = downloadEnded || text.startsWith("Finished download of file");
        });
        EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS));
        // The loader completes within the delivery of its last download.
        ASSERT_TRUE(lvxtest::waitUntil([&downloadEnded] { return downloadEnded; }));
        EXPECT_EQ(loadErrors, 1);
        EXPECT_TRUE(lvxtest::errorLines(env->errors()).contains("FATAL:all super manifests were invalid, no data loaded"));
        EXPECT_EQ(lvxtest::errorLines(env->errors()).contains("ERROR:Manifest loading completed with error."),
                  !c.earlierFatal);
    }
}

// A synchronous load against a server that never ends the super-manifest,
// or the one manifest it names: the load ends with one dataLoadError at the
// row's limit (small, from the environment), the error naming the URL and
// the limit, before the server ends anything. A load canceled while the
// manifest drips fails too: it holds only what came before the cancel.
TEST_F(ManifestLoadStepTest, ASynchronousLoadEndsAtItsDownloadLimitsNamingTheUrl)
{
    const QString ownLimit = "ERROR:Error downloading '%1' -- Download of '%1' did not finish within %2 ms (the "
                             "limit is set by LVX_DOWNLOAD_DEADLINE)";
    const QString loadLimit = "ERROR:Error downloading '%1' -- Download of '%1' did not finish within the %2 ms "
                              "that the downloads of one load may take together (the limit is set by "
                              "LVX_LOAD_DOWNLOADS_DEADLINE)";
    struct Case
    {
        const char *name;
        bool superManifestDrips; // else the manifest it names
        const char *variable; // null: the load is canceled once the manifest starts
        const char *limit;
        QString failure;      // "%1": the dripping URL, "%2": the limit
    };
    const Case cases[] = {
        {"a dripping super-manifest", true, "LVX_DOWNLOAD_DEADLINE", "800", ownLimit},
        // Room for the super-manifest to arrive whole within the limit.
        {"a dripping manifest past its own limit", false, "LVX_DOWNLOAD_DEADLINE", "2000", ownLimit},
        {"a dripping manifest past the load's limit", false, "LVX_LOAD_DOWNLOADS_DEADLINE", "2000", loadLimit},
        {"a load canceled while the manifest drips", false, nullptr, nullptr,
         "WARNING:Error downloading '%1' -- Operation canceled"},
    };
    const auto drip = lvxtest::ScriptedResponse::ok("<").dripForever(std::chrono::milliseconds(100));
    lvxtest::SuperManifestSpec spec;
    spec.middleware = {{"mw.xml", {}, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::LoopbackHttpServer server;
        ASSERT_TRUE(server.isListening());
        server.script("/super.xml",
                      {c.superManifestDrips ? drip : lvxtest::ScriptedResponse::ok(lvxtest::superManifestXml(spec))});
        server.script("/mw.xml", {drip});
        const QUrl dripping = server.url(c.superManifestDrips ? "/super.xml" : "/mw.xml");
        lvxtest::ScopedEnvironment environment;
        environment.set("ZvRemoteManifestOverride", server.url("/super.xml").toString());
        environment.unset("LVX_DOWNLOAD_DEADLINE");
        environment.unset("LVX_LOAD_DOWNLOADS_DEADLINE");
        if (c.variable)
            environment.set(c.variable, c.limit);
        EnvironmentPtr env = makeEnvironment();
        ASSERT_TRUE(env);
        int loadErrors = 0;
        QObject::connect(env.get(), &ILumivexEnv::dataLoadError, [&loadErrors] { ++loadErrors; });
        const LvxCancelToken::ptr_t token = LvxCancelToken::create();
        if (!c.variable) {
            QObject::connect(env.get(), &ILumivexEnv::startStep, [&](int, const QString &text) {
                if (text.contains(dripping.toString()))
                    token->cancel();
            });
        }
        // Only a load that its limit does not end reaches this cancel.
        QTimer guard;
        guard.setSingleShot(true);
        bool guardFired = false;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            token->cancel();
        });
        guard.start(lvxtest::eventWaitLimitMs);

        EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS, token));
        EXPECT_FALSE(guardFired);
        EXPECT_EQ(loadErrors, 1);
        EXPECT_EQ(server.dripsEnded(), 0);
        const QString failure = c.failure.arg(dripping.toString());
        const QString expected = c.variable ? failure.arg(QLatin1String(c.limit)) : failure;
        EXPECT_TRUE(lvxtest::errorLines(env->errors()).contains(expected))
            << lvxtest::errorLines(env->errors()).join('\n').toStdString();
    }
}

TEST_F(ManifestLoadStepTest, OnlineLoadMatchesTheFileLoadAndItsWrittenCopy)
{
    const QString system = home.filePath("system");
    lvxtest::writeSystemLoadCorpus(system);
    writeUserAndPackContent();

    // Over file: URLs, by a loader of its own.
    const std::shared_ptr<ManifestDbMaker> reference = loadDirectly(
        onlineMode,
        {{settingid::SystemManifestUrl, QUrl::fromLocalFile(QDir(system).filePath("super-manifest.xml")).toString()},
         {settingid::ManifestLocPath, home.filePath("user/manifest.loc")}},
        true);
    ASSERT_EQ(reference->allGroups().size(), 3 + 5 + 7 + 2);

    // The same system content from the loopback server, through the
    // environment's step.
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    serveSystemContent(server, system);
    ASSERT_FALSE(HasFatalFailure());
    home.environment().set("ZvRemoteManifestOverride", server.url("/system/super-manifest.xml").toString());
    home.environment().set("ZvManifestLocOverride", home.filePath("user/manifest.loc"));
    EnvironmentPtr env = makeEnvironment();
    ASSERT_TRUE(env);
    QStringList steps;
    QObject::connect(env.get(), &ILumivexEnv::startStep, [&steps](int level, const QString &text) {
        if (level == 0)
            steps.append("start:" + text);
    });
    QObject::connect(env.get(), &ILumivexEnv::finishStep, [&steps](int level, const QString &text, bool ok) {
        if (level == 0)
            steps.append(QStringLiteral("finish:%1:%2").arg(text).arg(ok));
    });
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::MANIFEST_DATA_IGNORE_DEFAULT_SDK
                                         | LoadFlags::SYNCHRONOUS))
        << lvxtest::errorLines(env->errors()).join('\n').toStdString();
    EXPECT_TRUE(env->isDataLoaded(LoadFlags::MANIFEST_DATA | LoadFlags::MANIFEST_DATA_IGNORE_DEFAULT_SDK));
    EXPECT_EQ(steps.filter("manifest data"),
              (QStringList{"start:Loading the manifest data", "finish:Finished loading the manifest data (0 ms):1"}));
    const std::shared_ptr<ManifestDb> online = env->manifestDb();
    EXPECT_EQ(canonicalDatabase(*online, sourceKeys).toStdString(),
              canonicalDatabase(*reference, sourceKeys).toStdString());
    EXPECT_EQ(online->sdkGroups().size(), reference->sdkGroups().size());
    // The user's, the pack's, then the system's super-manifest.
    ASSERT_EQ(online->superManifestUrls().size(), 3);
    EXPECT_EQ(online->superManifestUrls().last(), server.url("/system/super-manifest.xml"));

    // Written as the local content storage keeps it and read back.
    const QString lcs = home.filePath("lcs");
    ASSERT_TRUE(QDir().mkpath(lcs + "/manifests-v2.X"));
    QueryAPIErrorList writeErrors;
    ManifestWriter(ManifestWriter::SourceMode).writeManifests(online, {}, QDir(lcs + "/manifests-v2.X"), writeErrors);
    ASSERT_TRUE(writeErrors.isEmpty()) << lvxtest::errorLines(writeErrors).join('\n').toStdString();
    home.environment().unset("ZvRemoteManifestOverride");
    home.environment().unset("ZvManifestLocOverride");
    const std::shared_ptr<ManifestDbMaker> local
        = loadDirectly(localContentMode, {{settingid::LocalContentPath, lcs}}, false);
    // The written set has one capabilities manifest for every kind, so each
    // group read back holds all definitions: they are compared as a whole.
    QStringList withoutPrecedence = sourceKeys;
    withoutPrecedence << "precedence" << "capabilityDefinitions";
    EXPECT_EQ(canonicalDatabase(*local, withoutPrecedence).toStdString(),
              canonicalDatabase(*online, withoutPrecedence).toStdString());
    EXPECT_EQ(local->allCapabilityDefinitions(), online->allCapabilityDefinitions());
}

TEST_F(ManifestLoadStepTest, LocalPackRepositoriesAreMarkedSafeForGit)
{
    // A pack whose library lives in a local repository; an empty system
    // super-manifest.
    const QString repository = home.filePath("packs/a/repos/mw-local");
    ASSERT_TRUE(QDir().mkpath(repository));
    lvxtest::SuperManifestSpec pack;
    pack.middleware = {{"pack-mw.xml", {}, {}}};
    lvxtest::writeTextFile(home.filePath("packs/a/manifest.xml"), lvxtest::superManifestXml(pack));
    lvxtest::ManifestGroupXml group;
    group.group.id = "mw-local";
    group.group.name = "MW-LOCAL";
    group.group.uri = QUrl::fromLocalFile(repository).toString();
    group.versions.append(lvxtest::commitSpec("release-v1.0.0"));
    lvxtest::writeTextFile(home.filePath("packs/a/pack-mw.xml"), lvxtest::middlewareManifestXml({group}));
    lvxtest::writeTextFile(home.filePath("registry/a.json"),
                           lvxtest::contentPackRegistryFile("{pack-a}", "pack-a", "Pack A", home.filePath("packs/a")));
    lvxtest::writeTextFile(home.filePath("system/super-manifest.xml"), lvxtest::superManifestXml({}));
    home.environment().set("ZvRemoteManifestOverride",
                           QUrl::fromLocalFile(home.filePath("system/super-manifest.xml")).toString());
    const QString warning = "WARNING:The temporary Git configuration was created with errors. Some Git commands "
                            "might not work correctly. If you run into problems, check Git-related error messages "
                            "and update your Git settings if needed.";
    struct Case
    {
        const char *name;
        QString setting;
        bool temporaryFolderExists;
        bool configured;
        bool warned;
    };
    const Case cases[] = {
        {"turned on", "turn on", true, true, false},
        {"turned off", "Turn Off", true, false, false},
        {"no temporary file can be made", "Turn On", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment temporary;
        if (!c.temporaryFolderExists)
            temporary.set("TMPDIR", home.filePath("no-such-folder"));
        EnvironmentPtr env = makeEnvironment();
        ASSERT_TRUE(env);
        auto &lumivex = static_cast<LumivexEnv &>(*env);
        lvxtest::pointLibgit2At(home.path());
        ASSERT_TRUE(env->settings()->setValue(settingid::GitSafeDirectory, c.setting));
        ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::LVX_PACKS | LoadFlags::MANIFEST_DATA
                                             | LoadFlags::MANIFEST_DATA_IGNORE_DEFAULT_SDK | LoadFlags::SYNCHRONOUS))
            << lvxtest::errorLines(env->errors()).join('\n').toStdString();
        const QString config = lumivex.gitJobCmdMgr()->temporaryConfigPath();
        EXPECT_EQ(!config.isEmpty(), c.configured);
        if (c.configured) {
            const lvxtest::GitRun read = lvxtest::runGit(home.path(), {"config", "-f", config, "--get-all", "safe.directory"});
            EXPECT_EQ(QString::fromUtf8(read.standardOutput).trimmed(),
                      QFileInfo(repository).canonicalFilePath() + "/.git");
        }
        EXPECT_EQ(lvxtest::errorLines(env->errors()).contains(warning), c.warned);
    }
}

// The step's completion: groups inside the installed pack point at its
// folder (or go when their place is missing), then the settings' default SDK
// filter runs unless the request says to ignore it.
// The system corpus and a pack "pack-a" whose manifest places two libraries
// inside the pack, of which only "mw-here" exists.
class ManifestCompletionTest : public ManifestLoadStepTest
{
protected:
    void SetUp() override
    {
        ManifestLoadStepTest::SetUp();
        lvxtest::writeSystemLoadCorpus(home.filePath("system"));
        lvxtest::SuperManifestSpec pack;
        pack.middleware = {{"pack-mw.xml", {}, {}}};
        lvxtest::writeTextFile(home.filePath("packs/a/manifest.xml"), lvxtest::superManifestXml(pack));
        QList<lvxtest::ManifestGroupXml> groups;
        for (const char *id : {"mw-here", "mw-missing"}) {
            lvxtest::ManifestGroupXml group;
            group.group.id = id;
            group.group.name = QString::fromLatin1(id).toUpper();
            group.group.uri = QStringLiteral("techpack:pack-a/libs/%1").arg(id);
            group.versions.append(lvxtest::commitSpec("release-v1.0.0"));
            groups.append(group);
        }
        lvxtest::writeTextFile(home.filePath("packs/a/pack-mw.xml"), lvxtest::middlewareManifestXml(groups));
        lvxtest::writeTextFile(home.filePath("packs/a/libs/mw-here/props.json"), "{}");
        lvxtest::writeTextFile(home.filePath("registry/a.json"),
                               lvxtest::contentPackRegistryFile("{pack-a}", "pack-a", "Pack A", home.filePath("packs/a")));
    }

    // An environment that reads the system corpus over file: URLs.
    EnvironmentPtr makeContentEnvironment()
    {
        EnvironmentPtr env = makeEnvironment();
        if (!env)
            return env;
        EXPECT_TRUE(env->settings()->setValue(
            settingid::SystemManifestUrl,
            QUrl::fromLocalFile(QDir(home.filePath("system")).filePath("super-manifest.xml")).toString()));
        EXPECT_TRUE(env->settings()->setValue(settingid::ManifestLocPath, home.filePath("no-manifest.loc")));
        return env;
    }
};

// The step's completion: groups inside the installed pack point at its
// folder (or go when their place is missing), then the settings' default SDK
// filter runs unless the request says to ignore it.
TEST_F(ManifestCompletionTest, ResolvesPackLocationsAndFiltersBySdk)
{
    struct Case
    {
        const char *name;
        LoadFlags flags;
        bool filtered;
    };
    const Case cases[] = {
        {"default SDK filter", LoadFlags::MANIFEST_DATA, true},
        {"default SDK ignored", LoadFlags::MANIFEST_DATA | LoadFlags::MANIFEST_DATA_IGNORE_DEFAULT_SDK, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentPtr env = makeContentEnvironment();
        ASSERT_TRUE(env);
        QStringList verbose;
        QObject::connect(env.get(), &ILumivexEnv::verboseOutput, [&verbose](int level, const QString &text) {
            if (level == 0)
                verbose.append(text);
        });
        ASSERT_TRUE(env->loadEnvironmentData(c.flags | LoadFlags::SYNCHRONOUS))
            << lvxtest::errorLines(env->errors()).join('\n').toStdString();

        const std::shared_ptr<ManifestDb> db = env->manifestDb();
        const ManifestGroupPtr here = db->rawGroup("mw-here");
        ASSERT_TRUE(here);
        EXPECT_EQ(here->uri(), QUrl::fromLocalFile(home.filePath("packs/a/libs/mw-here")));
        EXPECT_EQ(here->packId(), "pack-a");
        EXPECT_FALSE(db->rawGroup("mw-missing"));
        EXPECT_TRUE(lvxtest::errorLines(env->errors())
                        .contains("WARNING:The manifest group 'MW-MISSING' referenced a location '/libs/mw-missing' in "
                                  "pack 'pack-a' that was not present, this manifest group was not included in the "
                                  "active set of content"));
        EXPECT_EQ(verbose.filter("SDK-based filtering").size(), c.filtered ? 1 : 0);
    }
}

// An application step that completed without application data: the
// manifest completion has no application to filter for and goes on.
TEST_F(ManifestCompletionTest, AnApplicationLoadWithoutDataIsNoFailure)
{
    lvxtest::ScopedLoadSteps steps({{LoadFlags::APP_INFO, lvxtest::StepScript::Synchronous}},
                                   {LoadFlags::LVX_PACKS, LoadFlags::MANIFEST_DATA});
    EnvironmentPtr env = makeContentEnvironment();
    ASSERT_TRUE(env);
    QSignalSpy ready(env.get(), &ILumivexEnv::dataReady);
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS,
                                         QDir(home.path())))
        << lvxtest::errorLines(env->errors()).join('\n').toStdString();
    EXPECT_EQ(ready.size(), 1);
    EXPECT_TRUE(env->isDataLoaded(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA));
    EXPECT_FALSE(env->manifestDb()->hasSdkFilter());
}

TEST_F(ManifestLoadStepTest, ALoadRetriedFromTheFailureHandlerEndsOnceWithItsOwnData)
{
    // The server's first answer for the super-manifest fails the load; the
    // handler of that load's failure loads again at once and waits for it,
    // while the first load is still ending.
    struct Case
    {
        const char *name;
        lvxtest::ScriptedResponse firstAnswer;
    };
    const Case cases[] = {
        {"a download error", lvxtest::ScriptedResponse::withStatus(404)},
        // A captive portal or a proxy's error page: delivered, then unreadable.
        {"a page that is no manifest", lvxtest::ScriptedResponse::ok("<html><body>Sign in first</body></html>")},
    };
    const QString system = home.filePath("system");
    lvxtest::writeSystemLoadCorpus(system);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::LoopbackHttpServer server;
        ASSERT_TRUE(server.isListening());
        serveSystemContent(server, system, c.firstAnswer);
        ASSERT_FALSE(HasFatalFailure());
        home.environment().set("ZvRemoteManifestOverride", server.url("/system/super-manifest.xml").toString());
        EnvironmentPtr env = makeEnvironment();
        ASSERT_TRUE(env);
        // Ends a synchronous load that never would, so that a fault fails
        // this case instead of hanging the suite.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, env.get(), [&env] {
            emit static_cast<LumivexEnv &>(*env).internalDataLoadError(env->errors());
        });
        int loadErrors = 0;
        std::optional<bool> retried;
        QObject::connect(env.get(), &ILumivexEnv::dataLoadError, [&] {
            if (++loadErrors > 1)
                return;
            env->clearErrors();
            watchdog.start(lvxtest::eventWaitLimitMs);
            retried = env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS);
            watchdog.stop();
        });
        env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS);
        ASSERT_TRUE(lvxtest::waitUntil([&retried] { return retried.has_value(); }));
        EXPECT_EQ(retried, true) << lvxtest::errorLines(env->errors()).join('\n').toStdString();
        EXPECT_EQ(loadErrors, 1);
        EXPECT_TRUE(env->isDataLoaded(LoadFlags::MANIFEST_DATA));
        using lvxtest::SystemLoadCorpus;
        // The library of flow version 1 only is left out.
        EXPECT_EQ(env->manifestDb()->allGroups().size(),
                  SystemLoadCorpus::appGroups + SystemLoadCorpus::boardGroups + SystemLoadCorpus::middlewareGroups - 1);
        const QStringList lines = lvxtest::errorLines(env->errors());
        EXPECT_TRUE(lines.filter(QRegularExpression("^FATAL:|Internal error")).isEmpty())
            << lines.join('\n').toStdString();
    }
}

TEST_F(ManifestLoadStepTest, AnEnvironmentEndedDuringItsManifestLoadLeavesNothingThatTouchesIt)
{
    // The loader of a load still running goes later than the environment
    // and its download manager; so may a local content storage a caller
    // still holds.
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script("/super-manifest.xml", {lvxtest::ScriptedResponse::ok("never sent").held()});
    home.environment().set("ZvRemoteManifestOverride", server.url("/super-manifest.xml").toString());
    EnvironmentPtr env = makeEnvironment();
    ASSERT_TRUE(env);
    env->loadEnvironmentData(LoadFlags::MANIFEST_DATA);
    ASSERT_TRUE(lvxtest::waitUntil([&server] { return server.heldCount("/super-manifest.xml") == 1; }));
    env.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.release("/super-manifest.xml");
    QCoreApplication::processEvents();
}
