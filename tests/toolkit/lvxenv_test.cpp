/*
 * Checks how the process-wide bundle filters, stores, counts and announces error entries. Since
 * one object serves all the tests, the fixture empties its lists and resets its options before and
 * after each test, and a connected slot keeps what is announced. A test adds entries, with or
 * without a name, then compares the announcements with what newErrors(), seenErrors() and the
 * counters give back. Lists are compared as lines such as "ERROR:disk full".
 */
#include "support/queryapi/errorlines.h"
#include "toolkit/lvxenv.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using lvxtest::errorLines;

namespace {

// Lies above FATAL, which as a limit still holds DEBUG entries back; with this one they pass.
const LoggingLevels everyLevel = static_cast<LoggingLevels>(std::numeric_limits<int>::max());

// The process-wide bundle with empty new and seen lists and default options,
// and every announcement it makes while the test runs.
class LvxEnvTest : public testing::Test
{
protected:
    struct Announcement
    {
        QStringList errors;
        std::optional<QString> name;
        // A copy taken inside the slot, because the bundle puts its own options back once the
        // emission is over.
        ConsoleErrorOptions optionsDuringEmission;
    };

    void SetUp() override
    {
        m_env->clearErrors();
        m_env->consoleErrorOptions() = {};
        m_env->setEnvironmentOptions(false, LoggingLevels::WARNING);
        // With m_receiver as context the connection ends with the fixture. Without it the bundle,
        // which outlives the test, would later call into a destroyed object.
        QObject::connect(m_env, &LvxEnv::errorsOccurred, &m_receiver,
                         [this](const QueryAPIErrorList &errors, const std::optional<QString> &name) {
                             m_announced.push_back({errorLines(errors), name, m_env->consoleErrorOptions()});
                         });
    }

    void TearDown() override
    {
        m_env->clearErrors();
        m_env->consoleErrorOptions() = {};
        m_env->setEnvironmentOptions(false, LoggingLevels::WARNING);
    }

    LvxEnv *m_env = LvxEnv::instance();
    QObject m_receiver;
    std::vector<Announcement> m_announced;
};

// The two numbers differ from those of bundleOwn below, so a comparison shows whose options were
// in force; the last member enables the announcement.
const ConsoleErrorOptions announce{0x1, 0x4, true};

QueryAPIError entry(LoggingLevels level, const char *text)
{
    return QueryAPIError(level, QString::fromUtf8(text));
}

} // namespace

TEST(LvxEnvInstanceTest, InstantiatedOnlyAfterFirstCall)
{
    // A fresh process: another test may already have made the bundle here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed EXPECT in the child process would not reach this one, so the conditions are folded
    // into the exit code.
    EXPECT_EXIT(
        {
            const bool before = LvxEnv::isInstantiated();
            LvxEnv *first = LvxEnv::instance();
            const bool same = LvxEnv::instance() == first;
            std::exit(!before && LvxEnv::isInstantiated() && same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LvxEnvTest, DebugEntriesPassOnlyWhenEveryLevelIsLet)
{
    const QueryAPIErrorList onlyDebug{entry(LoggingLevels::DEBUG, "trace")};
    const QueryAPIErrorList mixed{entry(LoggingLevels::DEBUG, "trace"), entry(LoggingLevels::INFO, "note")};
    struct Case
    {
        const char *name;
        LoggingLevels limit;
        QueryAPIErrorList errors;
        QStringList recorded;
    } cases[] = {
        {"only DEBUG at WARNING", LoggingLevels::WARNING, onlyDebug, {}},
        {"only DEBUG at FATAL", LoggingLevels::FATAL, onlyDebug, {}},
        {"mixed at WARNING", LoggingLevels::WARNING, mixed, {"INFO:note"}},
        {"mixed at every level", everyLevel, mixed, {"DEBUG:trace", "INFO:note"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_env->clearErrors();
        m_announced.clear();
        m_env->setEnvironmentOptions(false, c.limit);
        // The list goes in twice, without a name and under "app", with duplicates allowed. For
        // "mixed at WARNING" that makes INFO:note recorded twice and announced twice.
        m_env->addErrors(c.errors, announce, true);
        m_env->addNamedErrors(c.errors, "app", announce, true);
        EXPECT_EQ(errorLines(m_env->newErrors(std::nullopt)), c.recorded + c.recorded);
        // Nothing left after filtering: not announced either.
        ASSERT_EQ(m_announced.size(), c.recorded.isEmpty() ? 0u : 2u);
        for (const Announcement &a : m_announced)
            EXPECT_EQ(a.errors, c.recorded);
    }
}

TEST_F(LvxEnvTest, DuplicatesRefusedButAnnounced)
{
    const QueryAPIError failure = entry(LoggingLevels::ERROR, "disk full");
    m_env->addError(failure, announce, false);
    m_env->addError(failure, announce, false);
    EXPECT_EQ(errorLines(m_env->newErrors(std::nullopt)), QStringList{"ERROR:disk full"});
    EXPECT_EQ(m_announced.size(), 2u);

    // Allowing duplicates gives the unnamed list a second entry. The "app" list is compared on its
    // own, so its first add is taken and its second refused: 2 + 1 = 3.
    m_env->addError(failure, announce, true);
    m_env->addNamedError(failure, "app", announce, false);
    m_env->addNamedError(failure, "app", announce, false);
    EXPECT_EQ(m_env->newErrors(std::nullopt).size(), 3);
    EXPECT_EQ(m_env->errorCount(), 3u);
}

TEST_F(LvxEnvTest, CallerOptionsHoldOnlyDuringTheEmission)
{
    const ConsoleErrorOptions bundleOwn{0x2, 0x8, true};
    struct Case
    {
        const char *name;
        ConsoleErrorOptions caller;
        bool bundleEnabled;
        // Empty where no announcement is expected. Enabled caller options win; otherwise the
        // bundle's own apply if they are enabled.
        std::optional<ConsoleErrorOptions> seenByReceiver;
    } cases[] = {
        {"caller enabled", announce, false, announce},
        {"caller enabled over bundle", announce, true, announce},
        {"bundle enabled", LvxEnv::noConsoleErrorOptions(), true, bundleOwn},
        {"neither", ConsoleErrorOptions{0x1, 0, false}, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_env->clearErrors();
        m_announced.clear();
        m_env->consoleErrorOptions() = bundleOwn;
        m_env->setErrorSignalEnabled(c.bundleEnabled);
        ConsoleErrorOptions expectedAfter = bundleOwn;
        // setErrorSignalEnabled() changes just this member of the bundle's options, so after the
        // add they must read 0x2, 0x8 and this flag again.
        expectedAfter.enabled = c.bundleEnabled;

        m_env->addError(entry(LoggingLevels::WARNING, "slow disk"), c.caller, false);

        // The entry is recorded in all four cases; the enabled flag governs the announcement
        // alone.
        EXPECT_EQ(m_env->warningCount(), 1u);
        ASSERT_EQ(m_announced.size(), c.seenByReceiver ? 1u : 0u);
        if (c.seenByReceiver) {
            EXPECT_EQ(m_announced[0].optionsDuringEmission, *c.seenByReceiver);
            EXPECT_EQ(m_announced[0].name, std::nullopt);
        }
        EXPECT_EQ(m_env->consoleErrorOptions(), expectedAfter);
    }
}

TEST_F(LvxEnvTest, NamedListsCountAndReadBack)
{
    m_env->addErrors({entry(LoggingLevels::FATAL, "crash"), entry(LoggingLevels::INFO, "note")}, announce, false);
    m_env->addNamedErrors({entry(LoggingLevels::WARNING, "b1")}, "beta", announce, false);
    m_env->addNamedErrors({entry(LoggingLevels::ERROR, "a1"), entry(LoggingLevels::WARNING, "a2")}, "alpha",
                          announce, false);

    ASSERT_EQ(m_announced.size(), 3u);
    EXPECT_EQ(m_announced[2].name, QString("alpha"));
    // Unnamed entries come first, then the named lists in name order: alpha before beta, although
    // beta was filled first.
    const QStringList all{"FATAL:crash", "INFO:note", "ERROR:a1", "WARNING:a2", "WARNING:b1"};
    EXPECT_EQ(errorLines(m_env->newErrors(std::nullopt)), all);
    EXPECT_EQ(errorLines(m_env->newErrors(QString())), all);
    EXPECT_EQ(errorLines(m_env->newErrors(QString("beta"))), (QStringList{"FATAL:crash", "INFO:note", "WARNING:b1"}));
    // An unknown name is no error: it yields the unnamed entries, which are part of the answer for
    // "beta" too.
    EXPECT_EQ(errorLines(m_env->newErrors(QString("gamma"))), (QStringList{"FATAL:crash", "INFO:note"}));
    // FATAL counts as an error, so crash and a1 make 2; a2 and b1 are the warnings, and the INFO
    // entry is in neither count.
    EXPECT_EQ(m_env->errorCount(), 2u);
    EXPECT_EQ(m_env->warningCount(), 2u);
}

TEST_F(LvxEnvTest, MarkErrorsSeenMovesNewErrors)
{
    m_env->markErrorsSeen();
    EXPECT_TRUE(m_env->seenErrors().isEmpty());

    m_env->addError(entry(LoggingLevels::ERROR, "one"), announce, false);
    m_env->addNamedError(entry(LoggingLevels::ERROR, "app one"), "app", announce, false);
    m_env->markErrorsSeen();
    // Seen lists keep duplicates: the same error reported again is a new report.
    m_env->addError(entry(LoggingLevels::ERROR, "one"), announce, false);
    m_env->addNamedError(entry(LoggingLevels::WARNING, "app two"), "app", announce, false);
    // The counters cover new entries: the first two errors have moved to the seen lists and "app
    // two" is a warning, which leaves the second "one".
    EXPECT_EQ(m_env->errorCount(), 1u);
    m_env->markErrorsSeen();

    EXPECT_EQ(m_env->errorCount(), 0u);
    EXPECT_EQ(m_env->warningCount(), 0u);
    EXPECT_TRUE(m_env->newErrors(std::nullopt).isEmpty());
    EXPECT_EQ(errorLines(m_env->seenErrors()), (QStringList{"ERROR:one", "ERROR:one"}));
    EXPECT_EQ(errorLines(m_env->seenErrorsFor("app")), (QStringList{"ERROR:app one", "WARNING:app two"}));
    EXPECT_TRUE(m_env->seenErrorsFor("other").isEmpty());

    m_env->clearErrors();
    EXPECT_TRUE(m_env->seenErrors().isEmpty());
    EXPECT_TRUE(m_env->seenErrorsFor("app").isEmpty());
}

TEST_F(LvxEnvTest, PersistentErrorsSurviveClearErrors)
{
    const QueryAPIError licence = entry(LoggingLevels::ERROR, "persistent licence notice");
    // clearErrors() leaves the persistent list alone, so it may hold entries from before this
    // test; the checks count from here.
    const qsizetype before = m_env->persistentErrors().size();
    m_env->addPersistentError(licence, announce);
    m_env->addPersistentError(licence, announce);
    m_env->addPersistentErrors({}, announce);

    // The repeated entry is announced again though stored once, and the empty list announces
    // nothing.
    EXPECT_EQ(m_announced.size(), 2u);
    EXPECT_EQ(m_env->persistentErrors().size(), before + 1);
    // A persistent entry enters both the new and the seen list at once, without markErrorsSeen().
    EXPECT_EQ(errorLines(m_env->newErrors(std::nullopt)), QStringList{"ERROR:persistent licence notice"});
    EXPECT_EQ(errorLines(m_env->seenErrors()), QStringList{"ERROR:persistent licence notice"});
    EXPECT_EQ(m_env->errorCount(), 1u);

    m_env->clearErrors();
    EXPECT_EQ(m_env->errorCount(), 0u);
    EXPECT_TRUE(m_env->seenErrors().isEmpty());
    EXPECT_EQ(m_env->persistentErrors().size(), before + 1);
    EXPECT_EQ(m_env->persistentErrors().last(), licence);
}
