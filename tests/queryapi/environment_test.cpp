#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"

#include "queryapi/manifestdb/imanifestwriter.h"
#include "queryapi/manifests/manifestwriter.h"
#include "queryapi/platform.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// A temporary home with its own settings file and library log, and the
// environment made from given arguments.
class EnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        settingsPath = home.useSettingsFile();
        logPath = home.filePath("query.log");
        home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
    }

    void TearDown() override
    {
        // The proxy is process-wide; leave it as the next test expects it.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(false);
    }

    // "%D" stands for the home.
    QString expand(QString text) const { return text.replace("%D", home.path()); }

    void writeFile(const QString &relative, const QByteArray &content) const
    {
        const QString path = home.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void writeSettings(const QByteArray &lvxMembers) const
    {
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"lvx\": {" + lvxMembers + "}}");
    }

    EnvironmentPtr create(const QStringList &args, QueryAPIErrorList &errors) const
    {
        std::vector<QByteArray> bytes;
        for (const QString &arg : args)
            bytes.push_back(expand(arg).toLocal8Bit());
        std::vector<const char *> argv;
        for (const QByteArray &arg : bytes)
            argv.push_back(arg.constData());
        return EnvironmentPtr(createEnvironment(false, static_cast<int>(argv.size()), argv.data(), errors));
    }

    EnvironmentPtr create(const QStringList &args = {"prog"}) const
    {
        QueryAPIErrorList errors;
        EnvironmentPtr environment = create(args, errors);
        EXPECT_TRUE(environment) << lvxtest::errorLines(errors).join('\n').toStdString();
        return environment;
    }

    static LumivexEnv &implementation(const EnvironmentPtr &environment)
    {
        return *static_cast<LumivexEnv *>(environment.get());
    }

    QString logText() const
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    lvxtest::TemporaryHome home;
    QString settingsPath;
    QString logPath;
};

void expectThrows(const std::function<void()> &call, const char *text)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), text);
    }
}

} // namespace

TEST_F(EnvironmentTest, InitOnlyRegistersTheResourcesAndReturnsNull)
{
    QueryAPIErrorList errors;
    const char *argv[] = {"prog", "@/nowhere/at/all.rsp"};
    EXPECT_EQ(createEnvironment(true, 2, argv, errors), nullptr);
    EXPECT_TRUE(errors.isEmpty());

    QFile manifest(":/manifests/empty-super-manifest.xml");
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_EQ(manifest.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<super-manifest version=\"2.0\">\n"
                                             "  <app-manifest-list/>\n"
                                             "  <board-manifest-list/>\n"
                                             "  <middleware-manifest-list/>\n"
                                             "</super-manifest>\n"));
    EXPECT_FALSE(manifest.isSequential());
}

TEST_F(EnvironmentTest, ConstructionFailuresBecomeOneFatalEntry)
{
    struct Case
    {
        QStringList args;
        const char *message;
    };
    const Case cases[] = {
        {{"prog", "@%D/missing.rsp"},
         "FATAL:Failed to create the ILumivexEnv object. ERROR:cannot open response file '%D/missing.rsp' for reading"},
        {{"prog", "-l"}, "FATAL:Failed to create the ILumivexEnv object. ERROR:Expected argument after -l"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        QueryAPIErrorList errors;
        EXPECT_FALSE(create(c.args, errors));
        EXPECT_EQ(lvxtest::errorLines(errors), QStringList{expand(c.message)});
        EXPECT_TRUE(logText().contains("FATAL   : " + expand(c.message).mid(6))) << logText().toStdString();
    }
}

TEST_F(EnvironmentTest, ArgumentsComeFromTheCallerOrTheProcess)
{
    {
        QueryAPIErrorList errors;
        const char *argv[] = {"prog", nullptr, "@A=1"};
        EnvironmentPtr environment(createEnvironment(false, 3, argv, errors));
        ASSERT_TRUE(environment);
        EXPECT_TRUE(logText().contains("lvxqueryapi command line arguments overridden by unit test: prog  @A=1"));
    }
    QFile::remove(logPath);
    {
        EnvironmentPtr environment(createEnvironmentWithoutArgs(false));
        ASSERT_TRUE(environment);
        EXPECT_FALSE(logText().contains("overridden by unit test"));
        EXPECT_TRUE(logText().contains("Command Line Arguments"));
    }
}

TEST_F(EnvironmentTest, BannerShowsTheResponseVariablesOnly)
{
    writeSettings(R"("proxy_mode": "manual", "proxy_server": "http://someone:hunter2@proxy.example:3128")");
    writeFile("vars.rsp", "B=2\nTEST_TOOLS_DIR=/t\nA=1\n");
    EnvironmentPtr environment = create({"prog", "@%D/vars.rsp", "@LVX_TOOLS_DIR=/x/tools_3.4"});
    ASSERT_TRUE(environment);
    const QString rule(51, '=');
    const QString expected = "DEBUG   : Command Line Arguments\nDEBUG   : " + rule
                             + "\nDEBUG   : A = 1\nDEBUG   : B = 2\nDEBUG   : LVX_TOOLS_DIR = /x/tools_3.4\nDEBUG   : "
                             + rule + "\n";
    EXPECT_TRUE(logText().contains(expected)) << logText().toStdString();
    EXPECT_FALSE(logText().contains("hunter2"));
    EXPECT_FALSE(logText().contains("someone"));
    EXPECT_EQ(implementation(environment).responseVariables(),
              (QMap<QString, QString>{{"A", "1"}, {"B", "2"}, {"LVX_TOOLS_DIR", "/x/tools_3.4"}}));
}

TEST_F(EnvironmentTest, OperatingModeFromTheSettings)
{
    struct Case
    {
        QByteArray setting;
        OperatingMode mode;
    };
    const Case cases[] = {
        {R"("operating_mode": "local")", localContentMode},
        {R"("operating_mode": "Local")", onlineMode},
        {R"("operating_mode": "online")", onlineMode},
        {"", onlineMode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.constData());
        writeSettings(c.setting);
        EnvironmentPtr environment = create();
        ASSERT_TRUE(environment);
        EXPECT_EQ(environment->operatingMode(), c.mode);
        environment->setOperatingMode(localContentMode);
        EXPECT_EQ(environment->operatingMode(), localContentMode);
    }
}

TEST_F(EnvironmentTest, ProxyModes)
{
    struct Case
    {
        QByteArray settings;
        QNetworkProxy::ProxyType type;
        QString host;
        quint16 port;
        QString user;
        QString password;
        bool system;
    };
    const Case cases[] = {
        {R"("proxy_mode": "manual", "proxy_server": "http://us%20er:p%40ss@proxy.example:3128")",
         QNetworkProxy::HttpProxy, "proxy.example", 3128, "us er", "p@ss", false},
        {R"("proxy_mode": "manual", "proxy_server": "socks5h://socks.example:1080")", QNetworkProxy::Socks5Proxy,
         "socks.example", 1080, "", "", false},
        {R"("proxy_mode": "manual", "proxy_server": "ftp://files.example:21")", QNetworkProxy::NoProxy, "", 0, "",
         "", false},
        {R"("proxy_mode": "direct", "proxy_server": "http://proxy.example:3128")", QNetworkProxy::NoProxy, "", 0,
         "", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings.constData());
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "stale.example", 1));
        writeSettings(c.settings);
        EnvironmentPtr environment = create();
        ASSERT_TRUE(environment);
        EXPECT_EQ(QNetworkProxyFactory::usesSystemConfiguration(), c.system);
        if (c.system)
            continue;
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        EXPECT_EQ(proxy.type(), c.type);
        EXPECT_EQ(proxy.hostName(), c.host);
        EXPECT_EQ(proxy.port(), c.port);
        EXPECT_EQ(proxy.user(), c.user);
        EXPECT_EQ(proxy.password(), c.password);
    }
}

TEST_F(EnvironmentTest, ShutdownRestoresTheLibraryVariable)
{
    writeFile("dsl/devicesupport.xml", "<library/>");
    struct Case
    {
        const char *name;
        std::optional<QString> before;
    };
    const Case cases[] = {
        {"unset", std::nullopt},
        {"empty", QString("")},
        {"set", QString("/elsewhere/devicesupport.xml")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        if (c.before)
            environment.set("LVX_DEVICE_LIBRARY_PATHS", *c.before);
        else
            environment.unset("LVX_DEVICE_LIBRARY_PATHS");

        EnvironmentPtr env = create({"prog", "--library", "%D/dsl/devicesupport.xml"});
        ASSERT_TRUE(env);
        EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), expand("%D/dsl/devicesupport.xml"));
        env.reset();

        EXPECT_EQ(qEnvironmentVariableIsSet("LVX_DEVICE_LIBRARY_PATHS"), c.before.has_value());
        EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), c.before.value_or(QString()));
    }
}

TEST_F(EnvironmentTest, ShutdownDisconnectsTheSettingsStore)
{
    EnvironmentPtr environment = create();
    ASSERT_TRUE(environment);
    int notices = 0;
    QObject::connect(environment->settings().get(), &ISettings::settingsChanged, [&notices] { ++notices; });
    emit environment->settings()->settingsChanged();
    environment->shutdown();
    emit environment->settings()->settingsChanged();
    EXPECT_EQ(notices, 1);
}

TEST_F(EnvironmentTest, SmallQueriesOfAFreshEnvironment)
{
    EnvironmentPtr environment = create({"prog", "@TEST_GIT_JOB_MGR_FAIL_COUNT=2"});
    ASSERT_TRUE(environment);
    ILumivexEnv &env = *environment;
    LumivexEnv &impl = implementation(environment);

    EXPECT_EQ(env.platformName(), "linux");
    EXPECT_FALSE(env.isOfflineContentAvailable());
    EXPECT_EQ(env.emptyStringQuery(), QString());
    EXPECT_EQ(env.appLoaderTimeout(), 600000);
    env.setAppLoaderTimeout(5);
    EXPECT_EQ(env.appLoaderTimeout(), 5);
    EXPECT_TRUE(env.isDataLoaded(LoadFlags::NONE));
    EXPECT_FALSE(env.isDataLoaded(LoadFlags::TOOLS));
    EXPECT_FALSE(env.isDataRequested(LoadFlags::APP_INFO | LoadFlags::TOOLS));
    EXPECT_FALSE(env.devicePathsOverridden());
    EXPECT_EQ(env.toolsDirOrEmpty(), QString());
    EXPECT_EQ(env.toolsVersion().toString(true), QString());
    EXPECT_TRUE(env.settings());
    EXPECT_EQ(impl.downloadManager().debugVerbosity(), 3);
    EXPECT_EQ(impl.gitJobCmdMgr()->failCount(), 2);

    expectThrows([&] { env.toolsDir(); }, "the toolsDir() method is only valid after loading data");
    expectThrows([&] { env.manifestDb(); },
                 "Retrieving the manifest database, but it was not requested in the call to loadEnvironmentData()");
    expectThrows([&] { env.toolDb(); },
                 "Retrieving the tools database, but it was not requested in the call to loadEnvironmentData()");
    expectThrows([&] { env.packDb(); },
                 "Retrieving the Lumivex database, but it was not requested in the call to loadEnvironmentData()");
    expectThrows([&] { env.appInfo(); }, "Retrieving the Application Information, but it was not requested in "
                                         "the call to loadEnvironmentData()");

    env.setGitQuietPolicy(GitQuietPolicy(1));
    EXPECT_TRUE(impl.gitJobCmdMgr()->isInterruptible());
    env.setGitQuietPolicy(GitQuietPolicy(2));
    EXPECT_FALSE(impl.gitJobCmdMgr()->isInterruptible());

    env.errors().append(QueryAPIError(LoggingLevels::ERROR, "x"));
    env.clearErrors();
    EXPECT_TRUE(env.errors().isEmpty());
}

TEST_F(EnvironmentTest, PackRegistryFoldersFollowTheOverrides)
{
    EnvironmentPtr environment = create({"prog", "@TEST_PKR_USER_DIR=%D/user", "@TEST_PKR_ALL_DIR=%D/all"});
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->currentUserPackRegistryDir().absolutePath(), expand("%D/user"));
    EXPECT_EQ(environment->allUsersPackRegistryDir().absolutePath(), expand("%D/all"));
    setCurrentUserPackRegistryDirOverride(QString());
    setAllUsersPackRegistryDirOverride(QString());
}

TEST_F(EnvironmentTest, MetaObjects)
{
    EnvironmentPtr environment = create();
    ASSERT_TRUE(environment);
    EXPECT_STREQ(environment->metaObject()->className(), "varentek::lvx::lvxqueryapi::LumivexEnv");
    EXPECT_TRUE(environment->inherits("varentek::lvx::lvxqueryapi::ILumivexEnv"));

    const QMetaObject &interface = ILumivexEnv::staticMetaObject;
    const QStringList signatures{
        "dataReady(varentek::lvx::lvxqueryapi::LoadFlags)",
        "dataLoadError(varentek::lvx::lvxqueryapi::QueryAPIErrorList)",
        "superManifestCheck(bool)",
        "streamStdout(QString)",
        "streamStderr(QString)",
        "startStep(int,QString)",
        "finishStep(int,QString,bool)",
        "verboseOutput(int,QString)",
        "statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError)",
    };
    ASSERT_EQ(interface.methodCount() - interface.methodOffset(), signatures.size());
    for (int i = 0; i < signatures.size(); ++i)
        EXPECT_EQ(QString(interface.method(interface.methodOffset() + i).methodSignature()), signatures[i]);
    const QMetaObject &own = LumivexEnv::staticMetaObject;
    EXPECT_EQ(own.methodCount() - own.methodOffset(), 3);
    EXPECT_EQ(own.method(own.methodOffset()).name(), "internalDataReady");
    EXPECT_EQ(own.method(own.methodOffset() + 1).name(), "internalDataLoadError");
    EXPECT_EQ(own.method(own.methodOffset() + 2).methodSignature(),
              "onGlobalAssetDownloadComplete(varentek::lvx::lvxqueryapi::QueryAPIErrorList,QString,QString,QString,bool)");

    const QMetaEnum flags = QMetaEnum::fromType<LoadFlags>();
    EXPECT_STREQ(flags.enclosingMetaObject()->className(), "varentek::lvx::lvxqueryapi");
    EXPECT_TRUE(flags.isScoped());
    EXPECT_FALSE(flags.isFlag());
    EXPECT_EQ(flags.keyCount(), 12);
    EXPECT_EQ(static_cast<quint32>(flags.keyToValue("SYNCHRONOUS")), 0x80000000u);
    EXPECT_STREQ(flags.valueToKey(0x8), "LVX_PACKS");
    EXPECT_STREQ(QMetaType::fromType<LoadFlags>().name(), "varentek::lvx::lvxqueryapi::LoadFlags");
}

TEST_F(EnvironmentTest, LoadsFinishedElsewhereAreStillEmpty)
{
    // Until the services and getters land, their slots answer empty.
    EnvironmentPtr environment = create();
    ASSERT_TRUE(environment);
    {
        // No tools directory on this machine: the tools load fails.
        lvxtest::ScopedPackRegistryDirs registries(home.filePath("user-packs"), home.filePath("all-packs"));
        EXPECT_FALSE(environment->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    }
    EXPECT_FALSE(environment->isLocalContentAvailable());
    EXPECT_FALSE(environment->globalContentMgr());
    EXPECT_EQ(environment->docsDir(), QString());
    EXPECT_TRUE(environment->flushApplicationData());
}

TEST_F(EnvironmentTest, HandsOutPlainManifestWriters)
{
    EnvironmentPtr environment = create();
    ASSERT_TRUE(environment);
    const std::unique_ptr<IManifestWriter> writer = environment->createManifestWriter();
    const auto *manifestWriter = dynamic_cast<const ManifestWriter *>(writer.get());
    ASSERT_TRUE(manifestWriter);
    EXPECT_EQ(manifestWriter->mode(), ManifestWriter::PlainMode);
    EXPECT_NE(environment->createManifestWriter().get(), writer.get());
}

TEST_F(EnvironmentTest, DeviceLibraryPathsUnderAnOverride)
{
    writeFile("dsl/devicesupport.xml", "<library/>");
    writeFile("lib/props.json", R"({"configurator_support": true})");
    writeFile("rsp/libs.rsp", expand("--library\n%D/dsl/devicesupport.xml,%D/lib/props.json,%D/lib/props.json\n")
                                  .toUtf8());
    QueryAPIErrorList errors;
    EnvironmentPtr environment = create({"prog", "@%D/rsp/libs.rsp"}, errors);
    ASSERT_TRUE(environment) << lvxtest::errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(environment->devicePathsOverridden());
    const DeviceLibraryPaths paths = environment->deviceLibraryPaths(home.filePath("anywhere"));
    EXPECT_EQ(paths.deviceDbDir(), expand("%D/dsl"));
    EXPECT_EQ(paths.libraryDirs(), (QStringList{expand("%D/dsl"), expand("%D/lib")}));
    const DevicePathsOverrider overrider = implementation(environment).devicePathsOverrider();
    EXPECT_EQ(overrider.libraryDirs(), (QStringList{expand("%D/dsl"), expand("%D/lib"), expand("%D/lib")}));
}

// A library entry that names nothing usable does not fail the construction;
// what the override found about it stays in the error list for the caller.
TEST_F(EnvironmentTest, LibraryFindingsStayInTheErrorList)
{
    writeFile("dsl/devicesupport.xml", "<library/>");
    QueryAPIErrorList errors;
    EnvironmentPtr environment = create({"prog", "-l", "%D/gone/devicesupport.xml,%D/dsl"}, errors);
    ASSERT_TRUE(environment) << lvxtest::errorLines(errors).join('\n').toStdString();
    EXPECT_TRUE(environment->devicePathsOverridden());
    EXPECT_EQ(lvxtest::errorLines(environment->errors()),
              (QStringList{expand("ERROR:%D/gone/devicesupport.xml: Asset not found"),
                           expand("WARNING:Invalid asset: File used '%D/dsl' is not 'devicesupport.xml' or "
                                  "'props.json'")}));
}

TEST_F(EnvironmentTest, InitToolsDirEstablishesTheDirectoryOnce)
{
    lvxtest::makeToolsFolder(home.filePath("x"), "tools_3.4");
    lvxtest::makeToolsFolder(home.filePath("y"), "tools_3.6", lvxtest::NoShellPrograms);
    lvxtest::makeToolsFolder(home.filePath("z"), "tools", lvxtest::NoShellPrograms);
    struct Case
    {
        const char *name;
        QStringList args;
        bool result;
        QString toolsDir;
        QString version;
        QStringList errors;
    };
    const Case cases[] = {
        {"checked and versioned",
         {"prog", "@TEST_TOOLS_DIR=%D/x/tools_3.4/"},
         true, "%D/x/tools_3.4", "3.4.0.0",
         {"DEBUG:Using the TEST_TOOLS_DIR variable for the tools directory: %D/x/tools_3.4"}},
        {"the bypass skips the shell programs",
         {"prog", "@LVX_TOOLS_DIR=%D/y/tools_3.6", "@TEST_BYPASS_TOOLS_CHECKS=TRUE"},
         true, "%D/y/tools_3.6", "3.6.0.0",
         {"DEBUG:Using the LVX_TOOLS_DIR variable for the tools directory: %D/y/tools_3.6"}},
        {"the bypass keeps the naming check",
         {"prog", "@TEST_TOOLS_DIR=%D/z/tools", "@TEST_BYPASS_TOOLS_CHECKS=TRUE"},
         false, "", "",
         {"ERROR:The tools directory was resolved to '%D/z/tools'. This directory name doesn't follow the tools_x.y "
          "naming convention."}},
        {"without the bypass both programs are missed",
         {"prog", "@TEST_TOOLS_DIR=%D/y/tools_3.6", "@TEST_BYPASS_TOOLS_CHECKS=true"},
         false, "", "",
         {"ERROR:The tools directory was resolved to '%D/y/tools_3.6' which does not contain 'norda-shell/bin/make'",
          "ERROR:The tools directory was resolved to '%D/y/tools_3.6' which does not contain "
          "'norda-shell/bin/bash'"}},
        {"nothing to resolve",
         {"prog", "@TEST_APP_DIR=%D"},
         false, "", "",
         {"ERROR:Unable to find a tools directory in any location.",
          "ERROR:A suitable tools directory could not be found."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentPtr environment = create(c.args);
        ASSERT_TRUE(environment);
        LumivexEnv &env = implementation(environment);
        EXPECT_EQ(env.initToolsDir(), c.result);
        EXPECT_EQ(env.toolsDirOrEmpty(), expand(c.toolsDir));
        EXPECT_EQ(env.toolsVersion().toString(true), c.version);
        EXPECT_EQ(env.gitJobCmdMgr()->toolsDir(), expand(c.toolsDir));
        QStringList expected;
        for (const QString &error : c.errors)
            expected.append(expand(error));
        EXPECT_EQ(lvxtest::errorLines(env.errors()), expected);
        if (!c.result)
            continue;
        EXPECT_EQ(env.toolsDir(), expand(c.toolsDir));
        // Established once: a second call changes and reports nothing.
        env.clearErrors();
        EXPECT_TRUE(env.initToolsDir());
        EXPECT_TRUE(env.errors().isEmpty());
    }
}
