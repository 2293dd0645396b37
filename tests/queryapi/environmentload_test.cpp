// The load requests of the tools environment over scripted load steps: the
// order of the steps, how a request ends and what it leaves behind.
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"

#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/scriptedloadsteps.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <optional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::ScopedLoadSteps;
using lvxtest::ScriptedStep;
using lvxtest::StepScript;

namespace {

QString hexFlags(LoadFlags flags)
{
    return QStringLiteral("0x") + QString::number(static_cast<quint32>(flags), 16);
}

// Every progress and end signal of an environment, in the order emitted.
class LoadRecorder
{
public:
    explicit LoadRecorder(ILumivexEnv &env)
    {
        QObject::connect(&env, &ILumivexEnv::startStep, [this](int level, const QString &step) {
            events << QStringLiteral("start:%1:%2").arg(level).arg(step);
        });
        QObject::connect(&env, &ILumivexEnv::finishStep, [this](int level, const QString &step, bool success) {
            events << QStringLiteral("finish:%1:%2:%3").arg(level).arg(step).arg(success);
        });
        QObject::connect(&env, &ILumivexEnv::verboseOutput, [this](int level, const QString &step) {
            events << QStringLiteral("verbose:%1:%2").arg(level).arg(step);
        });
        QObject::connect(&env, &ILumivexEnv::dataReady, [this](LoadFlags f) { events << "ready:" + hexFlags(f); });
        QObject::connect(&env, &ILumivexEnv::dataLoadError,
                         [this](const QueryAPIErrorList &) { events << QStringLiteral("error"); });
    }

    QStringList events;
};

// Delivers the queued completions; a bounded number of rounds, as every
// scripted step posts at most one event per round.
void deliverQueuedCompletions()
{
    for (int round = 0; round < 20; ++round)
        QCoreApplication::sendPostedEvents();
}

class EnvironmentLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
        home.environment().unset("ZV_TOOLS_PATHS");
    }

    EnvironmentPtr makeEnvironment(const QStringList &args = {"prog"}) const
    {
        QList<QByteArray> bytes;
        for (const QString &arg : args)
            bytes.append(QString(arg).replace("%D", home.path()).toLocal8Bit());
        QList<const char *> argv;
        for (const QByteArray &arg : bytes)
            argv.append(arg.constData());
        QueryAPIErrorList errors;
        EnvironmentPtr env(createEnvironment(false, static_cast<int>(argv.size()), argv.data(), errors));
        EXPECT_TRUE(env) << lvxtest::errorLines(errors).join('\n').toStdString();
        // The finish texts carry the step's measured time: a clock that stands
        // still keeps them exact however loaded the machine is.
        if (env)
            impl(env).setLoadClock([] { return qint64(0); });
        return env;
    }

    static LumivexEnv &impl(const EnvironmentPtr &env) { return *static_cast<LumivexEnv *>(env.get()); }

    lvxtest::TemporaryHome home;
};

constexpr LoadFlags synchronousCall = LoadFlags::SYNCHRONOUS;

} // namespace

TEST_F(EnvironmentLoadTest, OneRequestRunsItsStepsInOrderAndEndsOnce)
{
    struct Case
    {
        const char *name;
        QList<ScriptedStep> steps;
        LoadFlags flags;
        bool withAppDir;
        bool returns;
        QStringList events;
        LoadFlags loaded;
        QStringList errors;
    };
    const QList<ScriptedStep> packsAndTools{{LoadFlags::TOOLS, StepScript::Synchronous},
                                            {LoadFlags::LVX_PACKS, StepScript::Synchronous}};
    const QString refused = "ERROR:Internal error: the requested data cannot be loaded (LoadFlags %1).";
    const Case cases[] = {
        {"nothing requested", {}, LoadFlags::NONE, false, true, {"ready:0x0"}, LoadFlags::NONE, {}},
        {"tools load the packs first",
         packsAndTools,
         LoadFlags::TOOLS,
         false,
         true,
         {"start:0:start LVX_PACKS", "finish:0:finish LVX_PACKS (0 ms):1", "start:0:start TOOLS",
          "finish:0:finish TOOLS (0 ms):1", "ready:0x18"},
         LoadFlags::TOOLS | LoadFlags::LVX_PACKS,
         {}},
        {"fixed order whatever the factory's",
         {{LoadFlags::DEVICE_DB, StepScript::Synchronous},
          {LoadFlags::MANIFEST_DATA, StepScript::Synchronous},
          {LoadFlags::ASSET_REFS, StepScript::Synchronous},
          {LoadFlags::LVX_PACKS, StepScript::Synchronous},
          {LoadFlags::APP_INFO, StepScript::Synchronous}},
         LoadFlags::DEVICE_DB | LoadFlags::MANIFEST_DATA | LoadFlags::ASSET_REFS | LoadFlags::APP_INFO,
         true,
         true,
         {"start:0:start APP_INFO", "finish:0:finish APP_INFO (0 ms):1", "start:0:start LVX_PACKS",
          "finish:0:finish LVX_PACKS (0 ms):1", "start:0:start ASSET_REFS", "finish:0:finish ASSET_REFS (0 ms):1",
          "start:0:start MANIFEST_DATA", "finish:0:finish MANIFEST_DATA (0 ms):1", "start:0:start DEVICE_DB",
          "finish:0:finish DEVICE_DB (0 ms):1", "ready:0x6e"},
         LoadFlags::DEVICE_DB | LoadFlags::MANIFEST_DATA | LoadFlags::ASSET_REFS | LoadFlags::LVX_PACKS
             | LoadFlags::APP_INFO,
         {}},
        {"application data need a directory",
         {{LoadFlags::APP_INFO, StepScript::Synchronous}},
         LoadFlags::APP_INFO,
         false,
         false,
         {"error"},
         LoadFlags::NONE,
         {"ERROR:requested application data and used the incorrect API load call, must use one that supplies an "
          "application path"}},
        {"a modifier alone", packsAndTools, LoadFlags::APP_INFO_SPECIAL, true, false, {"error"}, LoadFlags::NONE,
         {refused.arg("0x80")}},
        {"a base flag without a step", packsAndTools, LoadFlags::DEVICE_DB | LoadFlags::TOOLS, false, false,
         {"error"}, LoadFlags::NONE, {refused.arg("0x20")}},
        {"a bit without a key", packsAndTools, static_cast<LoadFlags>(0x1), false, false, {"error"},
         LoadFlags::NONE, {refused.arg("0x1")}},
        {"a modifier of another step",
         {{LoadFlags::APP_INFO, StepScript::Synchronous, LoadFlags::APP_INFO_SPECIAL}},
         LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA_SDK_ONLY,
         true,
         false,
         {"error"},
         LoadFlags::NONE,
         {refused.arg("0x100")}},
        {"modifiers are recorded with their base",
         {{LoadFlags::APP_INFO, StepScript::Queued, LoadFlags::APP_INFO_SPECIAL | LoadFlags::APP_INFO_APPLY_APP_SDK}},
         LoadFlags::APP_INFO | LoadFlags::APP_INFO_SPECIAL,
         true,
         true,
         {"start:0:start APP_INFO", "finish:0:finish APP_INFO (0 ms):1", "ready:0x82"},
         LoadFlags::APP_INFO | LoadFlags::APP_INFO_SPECIAL,
         {}},
        {"a failing step ends the request",
         {{LoadFlags::TOOLS, StepScript::Failing}, {LoadFlags::LVX_PACKS, StepScript::Synchronous}},
         LoadFlags::TOOLS,
         false,
         true,
         {"start:0:start LVX_PACKS", "finish:0:finish LVX_PACKS (0 ms):1", "start:0:start TOOLS", "error"},
         LoadFlags::LVX_PACKS,
         {"ERROR:failed TOOLS"}},
        {"a failed completion is listed",
         {{LoadFlags::ASSET_REFS, StepScript::QueuedFailure}, {LoadFlags::DEVICE_DB, StepScript::Synchronous}},
         LoadFlags::ASSET_REFS | LoadFlags::DEVICE_DB,
         false,
         true,
         {"start:0:start ASSET_REFS", "error"},
         LoadFlags::NONE,
         {"ERROR:The asyncStepComplete failed for LoadFlag ASSET_REFS."}},
        {"a failed application or manifest completion is verbose output",
         {{LoadFlags::APP_INFO, StepScript::QueuedFailure}},
         LoadFlags::APP_INFO,
         true,
         true,
         {"start:0:start APP_INFO", "verbose:5:Error: The asyncStepComplete failed for LoadFlag APP_INFO.", "error"},
         LoadFlags::NONE,
         {}},
        {"cancelled while a queued step runs",
         {{LoadFlags::ASSET_REFS, StepScript::Cancelling}, {LoadFlags::MANIFEST_DATA, StepScript::Synchronous},
          {LoadFlags::LVX_PACKS, StepScript::Synchronous}},
         LoadFlags::ASSET_REFS | LoadFlags::LVX_PACKS,
         false,
         true,
         {"start:0:start LVX_PACKS", "finish:0:finish LVX_PACKS (0 ms):1", "start:0:start ASSET_REFS",
          "finish:0:finish ASSET_REFS (0 ms):1", "ready:0x48"},
         LoadFlags::ASSET_REFS | LoadFlags::LVX_PACKS,
         {}},
        {"cancelled with steps left",
         {{LoadFlags::ASSET_REFS, StepScript::Cancelling}, {LoadFlags::MANIFEST_DATA, StepScript::Synchronous},
          {LoadFlags::LVX_PACKS, StepScript::Synchronous}},
         LoadFlags::ASSET_REFS | LoadFlags::MANIFEST_DATA,
         false,
         true,
         {"start:0:start LVX_PACKS", "finish:0:finish LVX_PACKS (0 ms):1", "start:0:start ASSET_REFS",
          "finish:0:finish ASSET_REFS (0 ms):1", "error"},
         LoadFlags::ASSET_REFS | LoadFlags::LVX_PACKS,
         {"FATAL:Operation canceled"}},
        {"a completion before start returns",
         {{LoadFlags::ASSET_REFS, StepScript::Direct}, {LoadFlags::DEVICE_DB, StepScript::Synchronous}},
         LoadFlags::ASSET_REFS | LoadFlags::DEVICE_DB,
         false,
         true,
         {"start:0:start ASSET_REFS", "finish:0:finish ASSET_REFS (0 ms):1", "start:0:start DEVICE_DB",
          "finish:0:finish DEVICE_DB (0 ms):1", "ready:0x60"},
         LoadFlags::ASSET_REFS | LoadFlags::DEVICE_DB,
         {}},
        {"the device database excused",
         {{LoadFlags::DEVICE_DB, StepScript::Excused}, {LoadFlags::MANIFEST_DATA, StepScript::Queued},
          {LoadFlags::LVX_PACKS, StepScript::Synchronous}},
         LoadFlags::MANIFEST_DATA | LoadFlags::DEVICE_DB,
         false,
         true,
         {"start:0:start LVX_PACKS", "finish:0:finish LVX_PACKS (0 ms):1", "start:0:start MANIFEST_DATA",
          "finish:0:finish MANIFEST_DATA (0 ms):1", "start:0:start DEVICE_DB", "ready:0xc"},
         LoadFlags::MANIFEST_DATA | LoadFlags::LVX_PACKS,
         {"INFO:nothing for DEVICE_DB"}},
    };
    for (const bool synchronous : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (synchronous ? ", synchronous" : ""));
            ScopedLoadSteps steps(c.steps);
            EnvironmentPtr env = makeEnvironment();
            ASSERT_TRUE(env);
            LoadRecorder recorder(*env);
            QSignalSpy ready(env.get(), &ILumivexEnv::dataReady);
            QSignalSpy failed(env.get(), &ILumivexEnv::dataLoadError);

            const LoadFlags flags = synchronous ? c.flags | synchronousCall : c.flags;
            const bool returned = c.withAppDir ? env->loadEnvironmentData(flags, QDir(home.path()))
                                               : env->loadEnvironmentData(flags);
            // A synchronous call has ended the request when it returns.
            if (!synchronous)
                deliverQueuedCompletions();

            const bool succeeded = c.events.last().startsWith("ready:");
            EXPECT_EQ(returned, synchronous ? succeeded : c.returns);
            EXPECT_EQ(recorder.events, c.events);
            EXPECT_EQ(ready.count() + failed.count(), 1);
            EXPECT_TRUE(env->isDataLoaded(c.loaded));
            EXPECT_TRUE(env->isDataRequested(c.flags & ~synchronousCall));
            EXPECT_EQ(hexFlags(impl(env).loadedFlags()), hexFlags(c.loaded));
            EXPECT_EQ(lvxtest::errorLines(env->errors()), c.errors);
        }
    }
}

TEST_F(EnvironmentLoadTest, LaterRequestsBuildOnWhatIsLoaded)
{
    ScopedLoadSteps steps({{LoadFlags::TOOLS, StepScript::Synchronous},
                           {LoadFlags::LVX_PACKS, StepScript::Synchronous},
                           {LoadFlags::MANIFEST_DATA, StepScript::Synchronous}});
    EnvironmentPtr env = makeEnvironment();
    ASSERT_TRUE(env);
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | synchronousCall));

    LoadRecorder recorder(*env);
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS));
    EXPECT_EQ(recorder.events, QStringList{"ready:0x18"});

    recorder.events.clear();
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | synchronousCall));
    EXPECT_EQ(recorder.events, (QStringList{"start:0:start MANIFEST_DATA", "finish:0:finish MANIFEST_DATA (0 ms):1",
                                            "ready:0x1c"}));

    // A modifier of a base that is loaded without it has no step left.
    recorder.events.clear();
    EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA_SDK_ONLY | synchronousCall));
    EXPECT_EQ(recorder.events, QStringList{"error"});
    EXPECT_EQ(lvxtest::errorLines(env->errors()),
              QStringList{"ERROR:Internal error: the requested data cannot be loaded (LoadFlags 0x100)."});
    EXPECT_TRUE(env->isDataRequested(LoadFlags::MANIFEST_DATA_SDK_ONLY));
    EXPECT_TRUE(env->isDataLoaded(LoadFlags::TOOLS | LoadFlags::LVX_PACKS | LoadFlags::MANIFEST_DATA));
}

TEST_F(EnvironmentLoadTest, ARequestWhileOneRunsIsRefused)
{
    ScopedLoadSteps steps({{LoadFlags::ASSET_REFS, StepScript::Queued}, {LoadFlags::LVX_PACKS, StepScript::Synchronous}});
    EnvironmentPtr env = makeEnvironment();
    ASSERT_TRUE(env);
    LoadRecorder recorder(*env);
    std::optional<bool> nested;
    QObject::connect(env.get(), &ILumivexEnv::startStep, [&](int, const QString &step) {
        if (step == "start ASSET_REFS")
            nested = env->loadEnvironmentData(LoadFlags::LVX_PACKS);
    });

    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::ASSET_REFS));
    ASSERT_TRUE(nested.has_value());
    EXPECT_FALSE(*nested);
    EXPECT_EQ(lvxtest::errorLines(env->errors()),
              QStringList{"ERROR:Internal error: data loading is already in progress."});
    deliverQueuedCompletions();
    EXPECT_EQ(recorder.events,
              (QStringList{"start:0:start ASSET_REFS", "finish:0:finish ASSET_REFS (0 ms):1", "ready:0x40"}));
    // The refused request changed nothing of the running one.
    EXPECT_FALSE(env->isDataRequested(LoadFlags::LVX_PACKS));
}

TEST_F(EnvironmentLoadTest, FinishTextsCarryTheStepsOwnWholeMilliseconds)
{
    ScopedLoadSteps steps({{LoadFlags::TOOLS, StepScript::Synchronous}, {LoadFlags::LVX_PACKS, StepScript::Synchronous}});
    EnvironmentPtr env = makeEnvironment();
    ASSERT_TRUE(env);
    // Each step reads the clock once as it starts and once for its text.
    QList<qint64> readings{1000000, 3999999, 10000000, 17000000};
    impl(env).setLoadClock([&readings] { return readings.takeFirst(); });
    LoadRecorder recorder(*env);
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | synchronousCall));
    EXPECT_EQ(recorder.events, (QStringList{"start:0:start LVX_PACKS", "finish:0:finish LVX_PACKS (2 ms):1",
                                            "start:0:start TOOLS", "finish:0:finish TOOLS (7 ms):1", "ready:0x18"}));
    EXPECT_TRUE(readings.isEmpty());
}

TEST_F(EnvironmentLoadTest, ASynchronousCallNeverWaitsForAnEndThatCameBeforeItsLoop)
{
    // A handler of dataReady that runs events takes the queued quit away
    // before the call's own loop could run.
    ScopedLoadSteps steps({{LoadFlags::DEVICE_DB, StepScript::Excused}});
    EnvironmentPtr env = makeEnvironment();
    ASSERT_TRUE(env);
    bool inCall = false;
    bool strayEventInCall = false;
    QObject::connect(env.get(), &ILumivexEnv::dataReady, [&] {
        QCoreApplication::sendPostedEvents();
        // Runs inside the call only if the call waits in a loop; then it ends
        // that wait so that the test cannot hang.
        QMetaObject::invokeMethod(
            env.get(), [&] {
                if (!inCall)
                    return;
                strayEventInCall = true;
                emit impl(env).internalDataReady(LoadFlags::NONE);
            },
            Qt::QueuedConnection);
    });
    QSignalSpy ready(env.get(), &ILumivexEnv::dataReady);

    inCall = true;
    EXPECT_TRUE(env->loadEnvironmentData(LoadFlags::DEVICE_DB | synchronousCall));
    inCall = false;
    deliverQueuedCompletions();

    EXPECT_FALSE(strayEventInCall);
    EXPECT_EQ(ready.count(), 1);
    EXPECT_FALSE(env->isDataLoaded(LoadFlags::DEVICE_DB));
}

TEST_F(EnvironmentLoadTest, RequestsExportTheToolsDirectoryTheyWereGiven)
{
    struct Case
    {
        const char *name;
        QStringList args;
        std::optional<QString> before;
        std::optional<QString> after;
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::array<char, PATH_MAX> keptFolder{};
    ASSERT_NE(::getcwd(keptFolder.data(), keptFolder.size()), nullptr);
    ASSERT_EQ(::chdir(QFile::encodeName(folder.path()).constData()), 0);
    const auto restore = qScopeGuard([&keptFolder] { EXPECT_EQ(::chdir(keptFolder.data()), 0); });
    const QString currentFolder = QFileInfo(folder.path()).canonicalFilePath();
    const Case cases[] = {
        {"test override first", {"prog", "@TEST_TOOLS_DIR=/t/tools_1.0", "@LVX_TOOLS_DIR=/r/tools_2.0"}, "/old",
         "/t/tools_1.0"},
        {"then the response file", {"prog", "@LVX_TOOLS_DIR=/r/tools_2.0"}, std::nullopt, "/r/tools_2.0"},
        {"a relative one named whole", {"prog", "@LVX_TOOLS_DIR=r/../s/tools_2.0"}, "/old",
         currentFolder + "/s/tools_2.0"},
        {"otherwise untouched", {"prog"}, "/old", "/old"},
        {"and left unset", {"prog"}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment variables;
        if (c.before)
            variables.set("ZV_TOOLS_PATHS", *c.before);
        else
            variables.unset("ZV_TOOLS_PATHS");
        EnvironmentPtr env = makeEnvironment(c.args);
        ASSERT_TRUE(env);
        EXPECT_EQ(qEnvironmentVariableIsSet("ZV_TOOLS_PATHS"), c.before.has_value());
        env->loadEnvironmentData(LoadFlags::NONE);
        EXPECT_EQ(qEnvironmentVariableIsSet("ZV_TOOLS_PATHS"), c.after.has_value());
        EXPECT_EQ(qEnvironmentVariable("ZV_TOOLS_PATHS"), c.after.value_or(QString()));
    }
}

TEST_F(EnvironmentLoadTest, ManifestDataAndToolsAlsoRequestThePacks)
{
    ScopedLoadSteps steps({});
    struct Case
    {
        LoadFlags flags;
        bool packs;
    };
    const Case cases[] = {
        {LoadFlags::MANIFEST_DATA, true},
        {LoadFlags::TOOLS, true},
        {LoadFlags::ASSET_REFS | LoadFlags::DEVICE_DB, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hexFlags(c.flags).toStdString());
        EnvironmentPtr env = makeEnvironment();
        ASSERT_TRUE(env);
        EXPECT_FALSE(env->loadEnvironmentData(c.flags | synchronousCall));
        EXPECT_TRUE(env->isDataRequested(c.flags));
        EXPECT_EQ(env->isDataRequested(LoadFlags::LVX_PACKS), c.packs);
        EXPECT_FALSE(env->isDataRequested(LoadFlags::SYNCHRONOUS));
    }
}
