/*
 * Runs EnvWrapper over a real environment, with the settings kept in a temporary home. The fixture
 * creates an environment and hands it to EnvWrapper::adopt; a SignalRecord attached to the wrapper
 * then turns its signals into text. Tests emit signals on the environment or call the wrapper, and
 * compare the recorded lines, the settings and the error lists. The record has to be attached
 * before the signals it should catch.
 */
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "toolkit/env/envwrapper.h"

#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"

#include <QFile>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::EnvironmentPtr;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::LumivexEnv;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
namespace settingid = varentek::lvx::lvxqueryapi::settingid;
using lvxtest::errorLines;

namespace {

const QString failedToLoadText = QStringLiteral("Failed to load Lumivex environment.");

// A real environment over the build's tools folder in a temporary home.
class EnvWrapperTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
    }

    // Uses EXPECT because ASSERT needs a function returning void. A failure can therefore return
    // an empty pointer, which the caller has to check before using it.
    EnvironmentPtr makeEnvironment()
    {
        // Named, because argv points into its bytes and they must stay valid until
        // createEnvironment returns.
        const QByteArray tools = QByteArray("@TEST_TOOLS_DIR=") + LVX_TOOLS_DIR;
        const char *argv[] = {"prog", tools.constData()};
        QueryAPIErrorList errors;
        EnvironmentPtr env(varentek::lvx::lvxqueryapi::createEnvironment(false, 2, argv, errors));
        EXPECT_TRUE(env) << errorLines(errors).join('\n').toStdString();
        return env;
    }

    // The wrapper takes over the environment. After a failure this returns null, hence the
    // ASSERT_TRUE after each call.
    std::shared_ptr<EnvWrapper> makeWrapper(LoggingLevels limit = LoggingLevels::WARNING, bool verboseGit = false)
    {
        QueryAPIErrorList errors;
        std::shared_ptr<EnvWrapper> wrapper = EnvWrapper::adopt(makeEnvironment(), verboseGit, limit, errors);
        EXPECT_TRUE(wrapper) << errorLines(errors).join('\n').toStdString();
        return wrapper;
    }

    lvxtest::TemporaryHome home;
};

// Every signal of a wrapper as one line, in the order they came.
class SignalRecord
{
public:
    // The context belongs to the thread that makes the record, so signals emitted there run the
    // lambdas at once and a test can compare lines right after an emit.
    explicit SignalRecord(EnvWrapper &wrapper)
    {
        // Hides the member of the same name: the lambdas capture a pointer to the member list,
        // valid as long as the record lives.
        QStringList *lines = &this->lines;
        const QObject *ctx = &context;
        QObject::connect(&wrapper, &EnvWrapper::operatingModeChanged, ctx, [lines](bool local, bool switchable) {
            lines->append(QStringLiteral("mode %1 %2").arg(local).arg(switchable));
        });
        QObject::connect(&wrapper, &EnvWrapper::dataReady, ctx, [lines](LoadFlags f) {
            lines->append(QStringLiteral("dataReady %1").arg(static_cast<quint32>(f)));
        });
        // An empty list leaves the trailing space, "dataLoadError ", which the tests expect as it
        // is.
        QObject::connect(&wrapper, &EnvWrapper::dataLoadError, ctx, [lines](const QueryAPIErrorList &errors) {
            lines->append(QStringLiteral("dataLoadError ") + errorLines(errors).join('|'));
        });
        QObject::connect(&wrapper, &EnvWrapper::errorsOccurred, ctx, [lines](const QueryAPIErrorList &errors) {
            lines->append(QStringLiteral("errorsOccurred ") + errorLines(errors).join('|'));
        });
        QObject::connect(&wrapper, &EnvWrapper::streamStdout, ctx,
                         [lines](const QString &msg) { lines->append("stdout " + msg); });
        QObject::connect(&wrapper, &EnvWrapper::streamStderr, ctx,
                         [lines](const QString &msg) { lines->append("stderr " + msg); });
        QObject::connect(&wrapper, &EnvWrapper::startStep, ctx,
                         [lines](const QString &step) { lines->append("start " + step); });
        QObject::connect(&wrapper, &EnvWrapper::finishStep, ctx, [lines](const QString &step, bool success) {
            lines->append(QStringLiteral("finish %1 %2").arg(step).arg(success));
        });
        QObject::connect(&wrapper, &EnvWrapper::verboseOutput, ctx,
                         [lines](const QString &step) { lines->append("verbose " + step); });
        QObject::connect(&wrapper, &EnvWrapper::statusMessage, ctx, [lines](const QueryAPIError &message) {
            lines->append("status " + errorLines(QueryAPIErrorList{message}).join('|'));
        });
        QObject::connect(&wrapper, &EnvWrapper::superManifestCheck, ctx,
                         [lines](bool available) { lines->append(QStringLiteral("super %1").arg(available)); });
    }

    QStringList lines;

private:
    // Declared after lines and so destroyed first: no lambda can write to a list that is already
    // gone.
    QObject context; // ends the connections with the record
};

} // namespace

// Ten signals go in for each limit and seven lines come out. The three step signals numbered one
// above the limit are dropped; the INFO status comes through even when the limit is ERROR.
TEST_F(EnvWrapperTest, StepsAreRelayedUpToTheLimitAndOutputAtEveryLevel)
{
    for (const LoggingLevels limit : {LoggingLevels::DEBUG, LoggingLevels::WARNING, LoggingLevels::ERROR}) {
        SCOPED_TRACE(static_cast<int>(limit));
        std::shared_ptr<EnvWrapper> wrapper = makeWrapper(limit);
        ASSERT_TRUE(wrapper);
        SignalRecord record(*wrapper);
        ILumivexEnv *env = wrapper->env();
        const int equal = static_cast<int>(limit);
        for (const int level : {equal, equal + 1}) {
            emit env->startStep(level, QStringLiteral("s%1").arg(level));
            emit env->finishStep(level, QStringLiteral("s%1").arg(level), true);
            emit env->verboseOutput(level, QStringLiteral("v%1").arg(level));
        }
        emit env->streamStdout(QStringLiteral("out"));
        emit env->streamStderr(QStringLiteral("err"));
        emit env->statusMessage(QueryAPIError(LoggingLevels::INFO, QStringLiteral("note")));
        emit env->superManifestCheck(true);
        EXPECT_EQ(record.lines,
                  (QStringList{QStringLiteral("start s%1").arg(equal), QStringLiteral("finish s%1 1").arg(equal),
                               QStringLiteral("verbose v%1").arg(equal), "stdout out", "stderr err",
                               "status INFO:note", "super 1"}));
    }
}

// A ready signal takes its errors from the environment's list, a load error from its own argument.
// Where that source is empty, no errorsOccurred line comes: in "load error, empty" the environment
// holds an error, yet just the outcome is recorded.
TEST_F(EnvWrapperTest, ErrorsOccurredComesBeforeTheOutcome)
{
    std::shared_ptr<EnvWrapper> wrapper = makeWrapper();
    ASSERT_TRUE(wrapper);
    SignalRecord record(*wrapper);
    ILumivexEnv *env = wrapper->env();
    const QueryAPIErrorList oneError{QueryAPIError(LoggingLevels::ERROR, QStringLiteral("broken"))};

    struct Case
    {
        const char *name;
        QueryAPIErrorList envList; // the environment's list at the moment of the signal
        bool ready;
        QueryAPIErrorList carried; // dataLoadError's argument
        QStringList expected;
    } cases[] = {
        {"ready, empty list", {}, true, {}, {"dataReady 1"}},
        {"ready, list read from the environment",
         oneError,
         true,
         {},
         {"errorsOccurred ERROR:broken", "dataReady 1"}},
        {"load error, empty", oneError, false, {}, {"dataLoadError "}},
        {"load error, carried list", {}, false, oneError, {"errorsOccurred ERROR:broken", "dataLoadError ERROR:broken"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One wrapper and one record serve all cases, so lines and errors left by the case before
        // have to go first.
        record.lines.clear();
        env->clearErrors();
        env->errors().append(c.envList);
        if (c.ready) {
            emit env->dataReady(static_cast<LoadFlags>(1));
        } else {
            emit env->dataLoadError(c.carried);
        }
        EXPECT_EQ(record.lines, c.expected);
        EXPECT_FALSE(wrapper->isLoading());
    }
}

// adopt reports the environment's errors in both outcomes. Two warnings still give a wrapper; a
// warning with a fatal entry gives null, and both entries are in the caller's list.
TEST_F(EnvWrapperTest, AdoptMergesTheEnvironmentsListAndRefusesAFatalOne)
{
    struct Case
    {
        const char *name;
        QueryAPIErrorList injected;
        bool made;
    } cases[] = {
        {"warnings only",
         {QueryAPIError(LoggingLevels::WARNING, "w1"), QueryAPIError(LoggingLevels::WARNING, "w2")},
         true},
        {"a fatal entry",
         {QueryAPIError(LoggingLevels::WARNING, "w1"), QueryAPIError(LoggingLevels::FATAL, "gone")},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentPtr env = makeEnvironment();
        ASSERT_TRUE(env);
        env->clearErrors();
        env->errors().append(c.injected);
        // Taken before the move, which empties env. It turns null when the environment is
        // destroyed.
        QPointer<ILumivexEnv> watch(env.get());
        QueryAPIErrorList errors;
        std::shared_ptr<EnvWrapper> wrapper = EnvWrapper::adopt(std::move(env), false, LoggingLevels::WARNING, errors);
        EXPECT_EQ(wrapper != nullptr, c.made);
        // Each entry once, although the list is merged twice.
        EXPECT_EQ(errorLines(errors), errorLines(c.injected));
        // A refused environment is destroyed by now, an accepted one lives on in the wrapper.
        EXPECT_EQ(watch.isNull(), !c.made);
    }
}

// Null is an accepted argument: adopt returns null and adds a single FATAL error made of the text
// alone.
TEST_F(EnvWrapperTest, NoEnvironmentGivesTheFatalText)
{
    QueryAPIErrorList errors;
    EXPECT_FALSE(EnvWrapper::adopt(nullptr, false, LoggingLevels::WARNING, errors));
    EXPECT_EQ(errorLines(errors), QStringList{"FATAL:" + failedToLoadText});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors.constFirst().hasContext());
    EXPECT_FALSE(errors.constFirst().hasNumber());
}

TEST_F(EnvWrapperTest, CreateUsesTheFactoryAndSetsTheGitPolicy)
{
    // create takes no argument vector, so the tools folder is named through ZV_TOOLS_PATHS before
    // the first call.
    home.environment().set("ZV_TOOLS_PATHS", home.linkToolsFolder(QStringLiteral(LVX_TOOLS_DIR)));
    for (const bool verboseGit : {true, false}) {
        SCOPED_TRACE(verboseGit);
        QueryAPIErrorList errors;
        std::shared_ptr<EnvWrapper> wrapper = EnvWrapper::create(verboseGit, LoggingLevels::WARNING, errors);
        ASSERT_TRUE(wrapper) << errorLines(errors).join('\n').toStdString();
        EXPECT_FALSE(errorLines(errors).join('\n').contains(failedToLoadText));
        auto *env = dynamic_cast<LumivexEnv *>(wrapper->env());
        ASSERT_NE(env, nullptr);
        EXPECT_EQ(env->gitQuietPolicy(), verboseGit ? 0 : 1);
        EXPECT_FALSE(wrapper->isLoading());
    }
}

// Keeps apart the mode in the environment, the stored setting and the signal. In "unchanged,
// persisted all the same" the mode is local already and the setting says direct: "local" is
// stored, but no signal comes. With the read-only setting the mode goes online and "mode 0 0" is
// signalled, while the setting stays "local".
TEST_F(EnvWrapperTest, OperatingMode)
{
    struct Case
    {
        const char *name;
        bool readOnly; // the mode comes from LVX_USE_LOCAL_CONTENT=local
        bool startLocal; // set on the environment alone, the setting still says "direct"
        bool localContent;
        bool persist;
        QString storedAfter;
        QStringList expected;
    } cases[] = {
        {"to local, persisted", false, false, true, true, "local", {"mode 1 1"}},
        {"to local, not persisted", false, false, true, false, "direct", {"mode 1 1"}},
        {"to online, persisted", false, true, false, true, "direct", {"mode 0 1"}},
        {"unchanged, persisted all the same", false, true, true, true, "local", {}},
        {"unchanged, not persisted", false, true, true, false, "direct", {}},
        {"read-only setting, mode still switches", true, true, false, true, "local", {"mode 0 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so a stored "local" cannot reach the next. Declared before the
        // wrapper, it also outlives it.
        lvxtest::TemporaryHome caseHome;
        const QString settingsFile = caseHome.useSettingsFile();
        if (c.readOnly)
            caseHome.environment().set("LVX_USE_LOCAL_CONTENT", QStringLiteral("local"));
        std::shared_ptr<EnvWrapper> wrapper = makeWrapper();
        ASSERT_TRUE(wrapper);
        // Switched before the record is attached, so this step adds no line to the expected ones.
        if (c.startLocal)
            wrapper->env()->setOperatingMode(varentek::lvx::lvxqueryapi::localContentMode);
        SignalRecord record(*wrapper);
        EXPECT_EQ(wrapper->isModeSwitchable(), !c.readOnly);
        EXPECT_EQ(wrapper->isLocalContent(), c.startLocal);
        wrapper->setOperatingMode(c.localContent, c.persist);
        EXPECT_EQ(wrapper->isLocalContent(), c.localContent);
        EXPECT_EQ(record.lines, c.expected);
        EXPECT_EQ(wrapper->env()->settings()->value(settingid::OperatingMode).toString(), c.storedAfter);
        if (c.persist && !c.readOnly && c.storedAfter == QLatin1String("local")) {
            // Written through to the settings file (the store skips a value
            // equal to the one it holds).
            QFile file(settingsFile);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().contains("\"" + c.storedAfter.toUtf8() + "\""));
        }
    }
}

// Numbers outside 0 to 2 fall back to medium: 7 is stored as "medium" and read back as 1.
TEST_F(EnvWrapperTest, InformationLevelRoundTrip)
{
    std::shared_ptr<EnvWrapper> wrapper = makeWrapper();
    ASSERT_TRUE(wrapper);
    const struct
    {
        int set;
        QString stored;
        int read;
    } cases[] = {{0, "low", 0}, {1, "medium", 1}, {2, "high", 2}, {7, "medium", 1}, {-1, "medium", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        wrapper->setInformationLevel(varentek::lvx::lvxqueryapi::GitQuietPolicy(c.set));
        EXPECT_EQ(wrapper->env()->settings()->value(settingid::InformationLevel).toString(), c.stored);
        EXPECT_EQ(wrapper->informationLevel(), c.read);
    }
    // Writes the setting directly to check the reading alone: case is ignored, so "HIGH" gives 2,
    // and unknown text such as "loud" gives 1.
    for (const auto &[text, level] : {std::pair{"HIGH", 2}, std::pair{"Low", 0}, std::pair{"loud", 1}}) {
        SCOPED_TRACE(text);
        wrapper->env()->settings()->setValue(settingid::InformationLevel, QString::fromLatin1(text));
        EXPECT_EQ(wrapper->informationLevel(), level);
    }
}

// A handle holds a pointer that is emptied with the wrapper. The handle itself can still be
// dereferenced, so its holder tests *handle before use instead of keeping the raw pointer.
TEST_F(EnvWrapperTest, HandleCopiesAreEmptyOnceTheWrapperIsGone)
{
    std::shared_ptr<EnvWrapper> wrapper = makeWrapper();
    ASSERT_TRUE(wrapper);
    const EnvHandle handle = wrapper->envHandle();
    ASSERT_TRUE(*handle);
    EXPECT_EQ(handle->get(), wrapper->env());
    QPointer<ILumivexEnv> watch(wrapper->env());
    // The handle copy is still in scope, so the environment's end shows that such a copy does not
    // keep it alive.
    wrapper.reset();
    EXPECT_FALSE(*handle);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(EnvWrapperTest, LoadClearsOldErrorsAndTheAnswerEndsLoading)
{
    std::shared_ptr<EnvWrapper> wrapper = makeWrapper();
    ASSERT_TRUE(wrapper);
    SignalRecord record(*wrapper);
    // Without the clearing in load this entry would turn up in the recorded errors.
    wrapper->env()->errors().append(QueryAPIError(LoggingLevels::ERROR, QStringLiteral("from before")));

    // Application data without a folder: the environment refuses at once
    // with a load error.
    EXPECT_FALSE(wrapper->load(LoadFlags::APP_INFO, std::nullopt, std::nullopt));
    // The refusal is signalled during load itself; no event loop runs in between.
    EXPECT_FALSE(wrapper->isLoading());
    ASSERT_EQ(record.lines.size(), 2);
    EXPECT_TRUE(record.lines.at(0).startsWith(QLatin1String("errorsOccurred ERROR:")));
    EXPECT_TRUE(record.lines.at(1).startsWith(QLatin1String("dataLoadError ERROR:")));
    EXPECT_FALSE(record.lines.join('\n').contains(QLatin1String("from before")));
}
