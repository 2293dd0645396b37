// The binding itself: the arguments it keeps, the signals it relays, how it
// loads and logs.
#include "bindinghost.h"

#include "binding/excludeuserinputs.h"
#include "codegen/memorymodel.h"
#include "devicedb/catalog/dcdevice.h"

#include "queryapi/environment/ilumivexenv.h"
#include "support/queryapi/scriptedloadsteps.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "support/toolkit/messagerecorder.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using norda::config_toolkit::ZvLvxEnv;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LvxCancelToken;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

namespace {

// Each test gets a fresh fixture object, so the temporary home and its settings file are new for
// every case and nothing written by one test reaches the next. Tests that depend on settings write
// them first and only then build a ScopedBinding, because the binding's environment has to find
// the file in place.
class BindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a home
        // folder to work in.
        ASSERT_TRUE(home.isValid());
        settingsFile = home.useSettingsFile();
    }

    // Takes the bare members of the "lvx" object, without braces: "operating_mode": "online"
    // becomes {"lvx": {"operating_mode": "online"}}. Each call passes one complete member list for
    // the whole file.
    void writeSettings(const QByteArray &lvxMembers) const
    {
        lvxtest::writeTextFile(settingsFile, "{\"lvx\": {" + lvxMembers + "}}");
    }

    lvxtest::TemporaryHome home;
    QString settingsFile;
};

} // namespace

// The constructor arguments of the binding are the only input. The second one chooses between
// keeping the library option and filtering it out, and the result is read back as a list and as a
// count that must agree.
TEST_F(BindingTest, KeepsTheArgumentsWithOrWithoutTheLibraryOption)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        bool keep;
        QStringList kept;
    };
    // An option followed by a separate value loses both: prog -l lib1 --build d.norda keeps three
    // of five entries. With nothing after it, --library goes alone. Matching is by exact case and
    // full name, so -L and --libraryx stay, and after a lone -- everything is positional, so -l
    // stays there too.
    const Case cases[] = {
        {"short option and its value dropped", {"prog", "-l", "lib1", "--build", "d.norda"}, false,
         {"prog", "--build", "d.norda"}},
        {"long option last dropped alone", {"prog", "--build", "d.norda", "--library"}, false,
         {"prog", "--build", "d.norda"}},
        // Every form the environment's own lookup reads is left out.
        {"attached forms dropped", {"prog", "--library=lib1", "-llib2", "-l=lib3", "--l", "lib4", "-b", "d.norda"},
         false, {"prog", "-b", "d.norda"}},
        {"look-alikes kept", {"prog", "-L", "x", "--Library", "y", "--libraryx"}, false,
         {"prog", "-L", "x", "--Library", "y", "--libraryx"}},
        {"positional after a lone --", {"prog", "--", "-l", "lib1"}, false, {"prog", "--", "-l", "lib1"}},
        {"keep mode keeps all", {"prog", "-l", "lib1", "--build", "d.norda"}, true,
         {"prog", "-l", "lib1", "--build", "d.norda"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedBinding binding(c.arguments, c.keep);
        EXPECT_EQ(binding->arguments(), c.kept);
        EXPECT_EQ(binding->argumentCount(), c.kept.size());
    }
}

// Drives the relay from the environment's side: each case emits a signal on the environment and
// expects the binding to emit its counterpart once, synchronously, with equal arguments.
TEST_F(BindingTest, RelaysTheEnvironmentsProgressSignals)
{
    lvxtest::ScopedBinding binding({"prog"});
    // The environment is reached through a static call and exists here only because the binding
    // above was built; without a binding the same call answers null.
    ILumivexEnv *environment = ZvLvxEnv::queryEnvironment();
    ASSERT_TRUE(environment);
    struct Case
    {
        const char *name;
        std::function<void()> emitOnEnvironment;
        // The string form from SIGNAL lets signals with different parameter lists share one
        // column, which typed member pointers could not do.
        const char *bindingSignal;
        QVariantList arguments;
    };
    const Case cases[] = {
        {"standard output", [&] { emit environment->streamStdout("out"); }, SIGNAL(streamStdout(QString)), {"out"}},
        {"standard error", [&] { emit environment->streamStderr("err"); }, SIGNAL(streamStderr(QString)), {"err"}},
        {"step started", [&] { emit environment->startStep(2, "scan"); }, SIGNAL(startStep(int, QString)),
         {2, "scan"}},
        {"step finished", [&] { emit environment->finishStep(1, "scan", false); },
         SIGNAL(finishStep(int, QString, bool)), {1, "scan", false}},
        {"detail", [&] { emit environment->verboseOutput(3, "more"); }, SIGNAL(verboseOutput(int, QString)),
         {3, "more"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy per case starts at zero, so a count of one also shows that no other case's
        // signal leaked in.
        QSignalSpy spy(&binding.binding(), c.bindingSignal);
        c.emitOnEnvironment();
        ASSERT_EQ(spy.size(), 1);
        // The lists compare as QVariants, so types count as well as values: the level must arrive
        // as an int and the text as a QString.
        EXPECT_EQ(spy.first(), c.arguments);
    }

    // A load's outcome carries the environment's errors.
    environment->errors().append(QueryAPIError(LoggingLevels::WARNING, "listed"));
    // The environment's signal carries only the flags, while the binding's carries flags and
    // errors. The relay fills in the second argument from the environment's list, which is why the
    // entry is appended before the signal is emitted.
    QSignalSpy ready(&binding.binding(), &ZvLvxEnv::dataReady);
    emit environment->dataReady(LoadFlags::TOOLS);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.first().at(0).value<LoadFlags>(), LoadFlags::TOOLS);
    EXPECT_EQ(ready.first().at(1).value<QueryAPIErrorList>().size(), 1);

    // The recorder has to exist before the signal is emitted, since the log line is written during
    // the emit.
    lvxtest::MessageRecorder recorder;
    QSignalSpy failed(&binding.binding(), &ZvLvxEnv::dataLoadError);
    emit environment->dataLoadError(QueryAPIErrorList{QueryAPIError(LoggingLevels::ERROR, "load broke")});
    ASSERT_EQ(failed.size(), 1);
    EXPECT_STREQ(failed.first().first().value<QueryAPIErrorList>().first().what(), "load broke");
    // Logged before it is relayed.
    EXPECT_EQ(recorder.messages("LOCAL"), (QList<lvxtest::RecordedMessage>{{"LOCAL", QtCriticalMsg, "load broke"}}));
}

// Both signals write into one list, so the test sees their relative order and not just their
// counts. A failed check must give the status message first and the check result second; a
// successful one gives the result alone.
TEST_F(BindingTest, SuperManifestCheckRelayTellsTheStatusDisplayFirst)
{
    lvxtest::ScopedBinding binding({"prog"});
    ILumivexEnv *environment = ZvLvxEnv::queryEnvironment();
    ASSERT_TRUE(environment);
    // Compared word for word, so a change of the message in the binding has to be made here as
    // well.
    const QString unavailable = "Cannot load the super-manifest. Please check your Internet connection or switch to "
                                "an alternate Manifest DB by using the Lumivex Settings tool.";
    struct Case
    {
        bool available;
        QStringList signalsInOrder;
    };
    const Case cases[] = {
        {true, {"check true"}},
        {false, {"status ERROR " + unavailable, "check false"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.available);
        QStringList seen;
        // Serves as context object for both connections. It is declared after the list, so it is
        // destroyed first and takes the connections with it before the list they write to goes
        // away; the next round then starts without old listeners.
        QObject receiver;
        QObject::connect(&binding.binding(), &ZvLvxEnv::statusMessage, &receiver, [&](const QueryAPIError &message) {
            seen << QString("status %1 %2").arg(message.level() == LoggingLevels::ERROR ? "ERROR" : "other",
                                                QString::fromUtf8(message.what()));
        });
        QObject::connect(&binding.binding(), &ZvLvxEnv::superManifestCheck, &receiver,
                         [&](bool available) { seen << QString("check %1").arg(available ? "true" : "false"); });
        emit environment->superManifestCheck(c.available);
        EXPECT_EQ(seen, c.signalsInOrder);
    }
}

// A check that fails because its load was canceled blames no connection:
// the user ended it. One that fails by itself still says so.
TEST_F(BindingTest, ASuperManifestCheckEndedByItsLoadsCancelShowsNoConnectionError)
{
    // The check fails at once on a location that is no URL.
    home.environment().set("ZvRemoteManifestOverride", "%");
    // Written before any binding exists, because the check runs only in online mode.
    writeSettings(R"("operating_mode": "online")");
    lvxtest::ScopedLoadSteps steps({{LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Synchronous}});
    struct Case
    {
        bool canceled;
        int statusMessages;
    };
    // A canceled load expects no status message, a plain one expects one; the check result itself
    // is relayed in both.
    const Case cases[] = {{true, 0}, {false, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.canceled);
        lvxtest::ScopedBinding binding({"prog"});
        QSignalSpy statuses(&binding.binding(), &ZvLvxEnv::statusMessage);
        QSignalSpy checks(&binding.binding(), &ZvLvxEnv::superManifestCheck);
        const LvxCancelToken::ptr_t token = LvxCancelToken::create();
        // Canceling before the load starts makes the case independent of timing: the token is
        // already canceled when the check ends.
        if (c.canceled)
            token->cancel();
        ZvLvxEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA, token);
        // Cancellation silences only the explanation. Listeners waiting for the check still get
        // exactly one answer, and it is false.
        ASSERT_EQ(checks.size(), 1);
        EXPECT_FALSE(checks.first().first().toBool());
        EXPECT_EQ(statuses.size(), c.statusMessages);
    }
}

// The notice belongs to the environment and not to the binding: repeated pack signals add nothing,
// but a remade environment announces the pack again.
TEST_F(BindingTest, EarlyAccessNoticeAtMostOncePerEnvironment)
{
    home.environment().set("LVX_ENABLE_EARLY_ACCESS", "eap");
    QDir().mkpath(home.filePath("packs/eap"));
    // The pack's folder is created above and the registry entry points to it, under the id "eap"
    // that the environment variable also names.
    lvxtest::writeTextFile(home.filePath("all/eap.json"),
                           lvxtest::contentPackRegistryFile("g2", "eap", "Preview Pack", home.filePath("packs/eap"),
                                                            true));
    lvxtest::ScopedPackRegistryDirs registries(home.filePath("user"), home.filePath("all"));
    lvxtest::ScopedBinding binding({"prog"});
    // The list lives across both rounds, so its size is the running total of notices.
    QStringList notices;
    QObject receiver;
    QObject::connect(&binding.binding(), &ZvLvxEnv::statusMessage, &receiver,
                     [&](const QueryAPIError &message) { notices << message.displayText(); });

    // Packs never loaded: the notice cannot be had, and the relay throws nothing.
    EXPECT_NO_THROW(emit ZvLvxEnv::queryEnvironment()->dataReady(LoadFlags::LVX_PACKS));
    EXPECT_EQ(notices.size(), 0);

    // The counter doubles as the expected total: one notice after the first environment's load,
    // two after the second's.
    for (int environment = 1; environment <= 2; ++environment) {
        SCOPED_TRACE(environment);
        ASSERT_TRUE(ZvLvxEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::LVX_PACKS));
        ASSERT_EQ(notices.size(), environment);
        EXPECT_EQ(notices.last(), "Preview Pack is enabled<lifetime>reset</lifetime>");
        // Two more signals, one with the pack flag among others and one without it. Neither may
        // raise the total.
        emit ZvLvxEnv::queryEnvironment()->dataReady(LoadFlags::LVX_PACKS | LoadFlags::TOOLS);
        emit ZvLvxEnv::queryEnvironment()->dataReady(LoadFlags::TOOLS);
        EXPECT_EQ(notices.size(), environment);
        // Replaces the environment under the same binding, so the connection made above stays in
        // force and catches the next round's notice.
        binding->recreateEnvironment();
    }
}

// The number of relayed checks is the measure: online mode gives one, local mode none, while the
// load succeeds in both.
TEST_F(BindingTest, LoadingManifestDataChecksTheSuperManifestOnlyOnline)
{
    // The check fails at once on a location that is no URL: nothing goes out.
    home.environment().set("ZvRemoteManifestOverride", "%");
    lvxtest::ScopedLoadSteps steps({{LoadFlags::LVX_PACKS, lvxtest::StepScript::Synchronous},
                                    {LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Synchronous}});
    struct Case
    {
        QByteArray settings;
        int checks;
    };
    const Case cases[] = {
        {R"("operating_mode": "online")", 1},
        {R"("operating_mode": "local")", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings.constData());
        writeSettings(c.settings);
        // Built inside the loop, after the settings of this round are written, so that each case
        // runs with its own operating mode.
        lvxtest::ScopedBinding binding({"prog"});
        // Planted so that the empty list at the end proves that a new load drops the errors left
        // from before it.
        ZvLvxEnv::queryEnvironment()->errors().append(QueryAPIError(LoggingLevels::ERROR, "stale"));
        QSignalSpy checks(&binding.binding(), &ZvLvxEnv::superManifestCheck);
        // The load reports success even in the online case, where the check fails: an unreachable
        // super-manifest does not fail the manifest load.
        EXPECT_TRUE(ZvLvxEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA));
        EXPECT_EQ(checks.size(), c.checks);
        EXPECT_TRUE(ZvLvxEnv::environmentErrors().isEmpty());
    }
}

// The relay logs the failures of loads that others asked for; a failed load
// of the binding's own is logged once, whoever asked for it.
TEST_F(BindingTest, AFailedLoadIsLoggedOnce)
{
    // Keeps a super-manifest check from going out to the network, as the manifest case below may
    // start one.
    home.environment().set("ZvRemoteManifestOverride", "%");
    struct Case
    {
        const char *name;
        LoadFlags failing;
        // Wraps entry points with different parameters and results in one call without either; the
        // results are dropped because only the log matters here.
        std::function<void()> load;
    };
    const Case cases[] = {
        {"loadData", LoadFlags::TOOLS, [] { ZvLvxEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS); }},
        {"tools database", LoadFlags::TOOLS, [] { ZvLvxEnv::toolsDatabase(); }},
        {"latest device database", LoadFlags::DEVICE_DB, [] { ZvLvxEnv::obtainLatestDeviceDb(); }},
        {"library lookup", LoadFlags::MANIFEST_DATA,
         [&] { ZvLvxEnv::loadDeviceSupportInfo(home.filePath("d.norda")); }},
        // Its step fails as it starts, inside the request.
        {"asynchronous request", LoadFlags::TOOLS, [] { ZvLvxEnv::loadData(LoadFlags::TOOLS); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The packs step succeeds and only the step under test fails, so the failure text can come
        // from that step alone.
        lvxtest::ScopedLoadSteps steps({{LoadFlags::LVX_PACKS, lvxtest::StepScript::Synchronous},
                                        {c.failing, lvxtest::StepScript::Failing}});
        lvxtest::ScopedBinding binding({"prog"});
        // Made after the binding, so messages written while it is built are not counted.
        lvxtest::MessageRecorder recorder;
        c.load();
        const QString failure = "failed " + lvxtest::flagKey(c.failing);
        const QList<lvxtest::RecordedMessage> messages = recorder.messages("LOCAL");
        // Counts entries with exactly this text instead of comparing the whole log, so other LOCAL
        // messages are allowed. Zero would mean a lost failure, two a failure logged by both the
        // relay and the caller.
        EXPECT_EQ(std::count_if(messages.cbegin(), messages.cend(),
                                [&](const lvxtest::RecordedMessage &message) { return message.text == failure; }),
                  1);
    }
}

// The static services must be callable before a binding exists and after it is gone. Each has a
// neutral answer: null, false, an empty list, or a fallback value.
TEST_F(BindingTest, ServicesWithoutABindingAnswerEmpty)
{
    // Guards the premise: a binding left over from another test in the process would make the
    // answers below meaningless, so the test stops here.
    ASSERT_EQ(ZvLvxEnv::instance(), nullptr);
    EXPECT_EQ(ZvLvxEnv::queryEnvironment(), nullptr);
    EXPECT_TRUE(ZvLvxEnv::environmentErrors().isEmpty());
    EXPECT_FALSE(ZvLvxEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS));
    EXPECT_EQ(ZvLvxEnv::toolsDatabase(), nullptr);
    EXPECT_EQ(ZvLvxEnv::manifestDatabase(), nullptr);
    // A major number of -1 stands for an unknown version, which callers can tell from a real
    // version 0.
    EXPECT_EQ(ZvLvxEnv::toolsVersion().major, -1);
    // With no environment to ask, the folder of the running program is the answer, not an empty
    // path.
    EXPECT_EQ(ZvLvxEnv::toolsDirectory(), QDir(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(ZvLvxEnv::findTool("tesserad").status().message(), "Tool not found: tesserad.");
    // These three calls have no result to compare; the test requires only that they return without
    // a binding to act on.
    ZvLvxEnv::clearErrors();
    ZvLvxEnv::clearAppDir();
    ZvLvxEnv::resetEnvironment();
    // Registered by the call: asked first, whatever order the compiler gives
    // the comparison's operands.
    const int registered = ZvLvxEnv::loadFlagsMetaType();
    // A lookup by name finds a type only once it is registered, so equal ids show that the call
    // registered it under its full name.
    EXPECT_EQ(registered, QMetaType::fromName("varentek::lvx::lvxqueryapi::LoadFlags").id());
}

// Asking for the manifest database does not trigger its load; callers get null until someone loads
// it.
TEST_F(BindingTest, ManifestDatabaseBeforeItsLoadIsNull)
{
    lvxtest::ScopedBinding binding({"prog"});
    EXPECT_EQ(ZvLvxEnv::manifestDatabase(), nullptr);
}

TEST(BindingLogErrors, WritesEachEntryByItsLevel)
{
    // The entry of level 1 is expected as a debug message, which passes only while the category's
    // debug level is on. Filter rules hold for the whole process, so they are cleared again below.
    QLoggingCategory::setFilterRules("LOCAL.debug=true");
    lvxtest::MessageRecorder recorder;
    const QString fatal = "A fatal internal error has occurred that cannot be recovered from. %1";
    struct Case
    {
        int level;
        QtMsgType written;
        QString text;
    };
    // Levels 1 to 5 map to rising message types, and 0 and 6 fall back to information. Level 5 is
    // written as critical, not as QtFatalMsg, because Qt ends the process on a fatal message.
    const Case cases[] = {
        {0, QtInfoMsg, "none"},   {1, QtDebugMsg, "debug"},       {2, QtInfoMsg, "info"},
        {3, QtWarningMsg, "warn"}, {4, QtCriticalMsg, "error"},   {5, QtCriticalMsg, fatal.arg("fatal")},
        {6, QtInfoMsg, "beyond"},
    };
    QueryAPIErrorList errors;
    QList<lvxtest::RecordedMessage> expected;
    for (const Case &c : cases) {
        // For level 5 the text put in differs from the text expected: "fatal" goes in and comes
        // out inside the longer sentence.
        const QString text = c.level == 5 ? QString("fatal") : c.text;
        errors.append(QueryAPIError(LoggingLevels(c.level), text));
        expected.append({"LOCAL", c.written, c.text});
    }
    // Compares addresses: the call hands back the very list it was given, not a copy, so it can be
    // used inside an expression.
    EXPECT_EQ(&ZvLvxEnv::logErrors(errors), &errors);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(recorder.messages("LOCAL"), expected);
}

// Runs in a process of its own that starts with QT_FATAL_WARNINGS set, so
// that the warning below is the first one Qt ever sees (see CMakeLists.txt).
TEST(BindingLogErrorsFatalWarnings, AWarningEndsNothingAndTheVariableStays)
{
    // In the shared test process the variable is normally unset and the test would prove nothing,
    // so it is skipped there.
    if (!qEnvironmentVariableIsSet("QT_FATAL_WARNINGS"))
        GTEST_SKIP() << "needs a process started with QT_FATAL_WARNINGS";
    const QByteArray before = qgetenv("QT_FATAL_WARNINGS");
    lvxtest::MessageRecorder recorder;
    ZvLvxEnv::logErrors(QueryAPIErrorList{QueryAPIError(LoggingLevels::WARNING, "careful")});
    // Reaching this line is half of the test, since Qt would otherwise have aborted the process on
    // the warning.
    EXPECT_EQ(recorder.messages("LOCAL"), (QList<lvxtest::RecordedMessage>{{"LOCAL", QtWarningMsg, "careful"}}));
    // The variable must read the same afterwards, so that child processes and later code still see
    // the setting.
    EXPECT_EQ(qgetenv("QT_FATAL_WARNINGS"), before);
}

// Only a move away from a location already recognized as an application replaces the environment.
// Leaving a plain folder or setting the same path again keeps it.
TEST_F(BindingTest, PointingAwayFromAnApplicationRemakesTheEnvironment)
{
    // This Makefile makes "app" an application folder. The design lies one level below in "src",
    // while "outside" has no such file above it within the home.
    lvxtest::writeTextFile(home.filePath("app/Makefile"), "include $(ZV_TOOLS_DIR)/make/application.mk\n");
    QDir().mkpath(home.filePath("app/src"));
    QDir().mkpath(home.filePath("outside"));
    lvxtest::ScopedLoadSteps steps({{LoadFlags::APP_INFO, lvxtest::StepScript::Synchronous}});
    struct Case
    {
        const char *name;
        QString first;
        QString second;
        bool remade;
    };
    const Case cases[] = {
        {"away from an application", home.filePath("app/src/design.norda"), home.filePath("outside/d.norda"), true},
        {"away from a plain folder", home.filePath("outside/d.norda"), home.filePath("app/src/design.norda"), false},
        {"the same location", home.filePath("app/src/design.norda"), home.filePath("app/src/design.norda"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedBinding binding({"prog"});
        ZvLvxEnv::setAppDir(c.first);
        binding->appInfo(); // looks at the location, which is then no longer stale
        // A QPointer turns null when its object is deleted, so it shows whether the old
        // environment was destroyed. Comparing raw addresses could mislead, as a new object may
        // get the old address.
        const QPointer<ILumivexEnv> before = ZvLvxEnv::queryEnvironment();
        ZvLvxEnv::setAppDir(c.second);
        EXPECT_EQ(before.isNull(), c.remade);
        // The new location is taken over in every case, whether or not the environment was remade.
        EXPECT_EQ(binding->appDir(), c.second);
    }
}

// Installs the filter where there is no graphical application, sends a key press, and expects it
// to arrive as if the filter were not there.
TEST(BindingInputExclusion, DoesNothingInACommandLineApplication)
{
    int delivered = 0;
    struct Counter : QObject
    {
        int *count;
        explicit Counter(int *c) : count(c) {}
        // Counts before handing on, so every event that reaches the object is seen, whatever its
        // type.
        bool event(QEvent *event) override
        {
            ++*count;
            return QObject::event(event);
        }
    } counter(&delivered);
    norda::config_toolkit::ZvExcludeUserInputsEventFilter filter;
    QEvent key(QEvent::KeyPress);
    // Delivery is synchronous, so the count is final when the call returns and no event loop is
    // needed.
    QCoreApplication::sendEvent(&counter, &key);
    filter.release();
    EXPECT_EQ(delivered, 1);
}

// The model's key is the device together with the folder of the design file. Two designs in folder
// "a" share a model; another folder or another device gets its own.
TEST_F(BindingTest, KeepsOneMemoryModelPerDeviceAndDesignFolder)
{
    using norda::config_toolkit::devicedb::ZvDcDevice;
    const ZvDcDevice first("FIRST", QDir(home.path()), nullptr, nullptr);
    const ZvDcDevice second("SECOND", QDir(home.path()), nullptr, nullptr);
    // Nothing is created at these paths: the lookup is given names of files that do not exist.
    const QFileInfo design(QDir(home.path()).filePath(QStringLiteral("a/board.norda")));
    const QFileInfo sameFolder(QDir(home.path()).filePath(QStringLiteral("a/other.norda")));
    const QFileInfo otherFolder(QDir(home.path()).filePath(QStringLiteral("b/board.norda")));

    EXPECT_EQ(ZvLvxEnv::memoryModel(first, design), nullptr) << "no binding, no model";

    lvxtest::ScopedBinding binding({"prog"});
    const auto model = ZvLvxEnv::memoryModel(first, design);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(ZvLvxEnv::memoryModel(first, sameFolder), model);
    EXPECT_NE(ZvLvxEnv::memoryModel(first, otherFolder), model);
    EXPECT_NE(ZvLvxEnv::memoryModel(second, design), model);

    // After clearing, the same key must give a new model instead of the one held above.
    ZvLvxEnv::clearMemoryModels();
    EXPECT_NE(ZvLvxEnv::memoryModel(first, design), model);

    // Fetched anew after the clear, so that the comparison below shows the effect of remaking the
    // environment alone.
    const auto beforeReset = ZvLvxEnv::memoryModel(first, design);
    binding->recreateEnvironment();
    EXPECT_NE(ZvLvxEnv::memoryModel(first, design), beforeReset);
}
