// The snapshot undo history of the configuration main window: recording and
// folding of changes, transactions, the storage file and the history menus,
// driven through the real window over the test configuration manager.
#include "design/undobudget.h"
#include "foundation/records/genericlocation.h"
#include "gui/windows/configmainwindow.h"
#include "gui/windows/undostack.h"
#include "gui/windows/undostorage.h"
#include "gui/windows/undotransaction.h"
#include "support/gui/testconfigfile.h"
#include "support/queryapi/filesizelimit.h"
#include "support/toolkit/messagerecorder.h"

#include <QAction>
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace norda::config_toolkit;
using lvxtest::TestConfigFileManager;
using lvxtest::TestConfiguration;

namespace {

// Goes into the manager of the fixture and into the documents the storage tests build by hand, so
// stored states and live ones carry the same program identity.
const ZvLastSavedWithInfo undoConfigurator{"lvx-tools-4.1", "Pin Configurator", ZvVersion{4, 1, 0, -1}};

// Carries no data. Two instances differ only in which object they are, and that is what tells one
// extra state from another in these tests.
class MarkerState : public ZvConfigExtraState
{};

// Scripts what the stack asks of the manager beyond the snapshot.
class UndoTestManager : public TestConfigFileManager
{
public:
    using TestConfigFileManager::TestConfigFileManager;

    bool isUndoAvailable() const override { return undoAvailable; }
    QString configFilePath() const override { return configFile; }
    ZvConfigExtraStatePtr currentExtraState() const override { return extra; }
    // Blocks one chosen snapshot and ignores the extra state. With unrestorable left empty no
    // snapshot that has content matches, so states count as restorable until a test picks one.
    bool isStateRestorable(const QByteArray& snapshot, const ZvConfigExtraStatePtr&) const override
    {
        return snapshot != unrestorable;
    }

    bool undoAvailable = true;
    ZvConfigExtraStatePtr extra;
    QByteArray unrestorable;
    // Empty stands for a configuration without a file, which the storage tests treat as a place of
    // its own: a history saved there comes back only there.
    QString configFile;
};

// Observes the restores and switches the suppression.
class UndoProbeWindow : public ZvMainWindowExt
{
public:
    UndoProbeWindow()
        : ZvMainWindowExt(nullptr)
    {}
    ~UndoProbeWindow() override = default;

    // The snapshot is noted before the window restores it, so the list shows the requests in their
    // order. The hook runs after the window's own work but still inside this call, which means
    // that whatever it changes reaches the stack while the stack is restoring.
    void restoreConfiguration(const QByteArray& snapshot, const ZvConfigExtraStatePtr& extra) override
    {
        restored << snapshot;
        ZvMainWindowExt::restoreConfiguration(snapshot, extra);
        // Tested first because calling an empty std::function throws.
        if (duringRestore)
            duringRestore();
    }
    bool isUndoSuppressed() override { return suppressed; }
    bool undoPersistenceEnabled() override { return true; }

    ZvUndoStack* stack() const { return m_undoStack; }
    using ZvMainWindowExt::restoreUndoStack;

    QList<QByteArray> restored;
    bool suppressed = false;
    std::function<void()> duringRestore;
};

ZvNotices noticesOf(const ZvNoticeType& type)
{
    return {ZvNotice(type, std::make_shared<ZvGenericLocation>(QStringLiteral("clock"), QStringList()),
                     QStringLiteral("a notice"), {})};
}

// QIcon has no equality operator. Drawing both icons at one fixed size gives images that can be
// compared pixel by pixel.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(32, 32).toImage();
}

// A sixteenth of the undo budget: the same histories, past it with a
// sixteenth of the bytes to copy.
constexpr qint64 testByteBudget = 4 * 1024 * 1024;

// Holds a manager and a window whose stack works on it. Tests change the configuration through the
// manager and look at the stack. The manager is handed to the window as a raw pointer and has to
// outlive it; closing the window and opening another over the same manager plays a restart of the
// program.
class SnapshotUndo : public ::testing::Test
{
public:
    // Test mode moves the QStandardPaths locations away from the user's own, so it comes before
    // the storage path is first asked for. A file left by an earlier run is removed before a stack
    // could load it. Table tests also call TearDown and SetUp themselves to start a case afresh.
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(undoStorageFilePath());
        m_manager = std::make_unique<UndoTestManager>(undoConfigurator);
        m_manager->newFile();
        openWindow();
    }

    void TearDown() override
    {
        // The window goes first, since it still points to the manager.
        m_window.reset();
        m_manager.reset();
        QFile::remove(undoStorageFilePath());
    }

    // Needs a manager with a configuration. The assignment builds the new window before it
    // destroys an old one, so tests that reopen reset m_window first and no two stacks exist at
    // once.
    void openWindow()
    {
        m_window = std::make_unique<UndoProbeWindow>();
        m_window->setConfigFileManager(m_manager.get());
        ASSERT_NE(stack(), nullptr);
        stack()->setByteBudget(testByteBudget);
        // Makes the current configuration the base, state 0, with no steps after it.
        stack()->resetHistory();
    }

    ZvUndoStack* stack() const { return m_window->stack(); }
    TestConfiguration* config() const { return m_manager->testConfiguration(); }
    void set(const QString& name, const QString& value) { config()->setEntry(name, value); }
    // A missing entry gives a null string, which compares equal to an empty one. Tests use this to
    // see that the configuration is back at a state without the entry.
    QString value(const QString& name) const
    {
        for (const auto& entry : config()->entries()) {
            if (entry.first == name)
                return entry.second;
        }
        return {};
    }
    QByteArray current() const { return m_manager->configurationData(); }
    // Changes the configuration without a notification of its own.
    void replaceSilently(const QString& name, const QString& value)
    {
        // The entries are laid ready first and then taken over by loadContent. The caller reports
        // the change itself afterwards, with a description and id of its choice, through
        // configurationChanged or commitChange.
        config()->setPendingEntries({{name, value}});
        config()->loadContent();
    }
    // One described step per value.
    void record(int steps)
    {
        // Counts from 1, so on a fresh history state i holds k = i, and state 0, the base, has no
        // k. A later call starts at 1 again and goes on from whatever value k has then.
        for (int i = 1; i <= steps; ++i)
            set(QStringLiteral("k"), QString::number(i));
    }

    std::unique_ptr<UndoTestManager> m_manager;
    std::unique_ptr<UndoProbeWindow> m_window;
};

TEST_F(SnapshotUndo, EachEditBecomesOneNamedStepAndUndoRestoresTheSnapshotBefore)
{
    const QByteArray base = current();
    set("clock", "48");
    set("clock", "96");
    // Steps and states both count from 0, with state 0 as the base, so n steps lie between n + 1
    // states. Here text(0) names the step from the base to 48 and commandAt(1) is the step from 48
    // to 96.
    ASSERT_EQ(stack()->count(), 2);
    EXPECT_EQ(stack()->text(0), "Set clock");
    EXPECT_EQ(stack()->commandAt(1)->changeId(), 1);

    stack()->undo();
    EXPECT_EQ(value("clock"), "48");
    stack()->undo();
    EXPECT_EQ(current(), base);
    EXPECT_EQ(m_window->restored.last(), base);
    stack()->redo();
    stack()->redo();
    EXPECT_EQ(value("clock"), "96");
    EXPECT_EQ(stack()->count(), 2) << "restores record nothing";
    EXPECT_EQ(ZvUndoStack::instance(), stack());
}

// Offers a second change to a command built by hand. A true result means that the change was
// folded into the step, false that it needs a step of its own.
TEST_F(SnapshotUndo, AbsorbKeepsTheMoreSignificantDescription)
{
    struct Case
    {
        const char* name;
        QString text;
        int id;
        QString description;
        int changeId;
        bool sameSnapshot;
        bool sameExtra;
        bool absorbed;
        QString expectedText;
        int expectedId;
    };
    // The negative ids work as ranks, where the one nearer to 0 is the more significant: -10 takes
    // text and id from -20, and -9000 yields to nearly anything. Two ids stand apart: -520 gives
    // its text even to a stronger step, and -530 is folded in although snapshot and extra state
    // differ, where an ordinary id would be refused.
    const Case cases[] = {
        {"empty text takes a description", "", -9000, "Set clock", -20, true, true, true, "Set clock", -20},
        {"-10 beats -20", "A", -20, "B", -10, true, true, true, "B", -10},
        {"-20 loses to -10", "A", -10, "B", -20, true, true, true, "A", -10},
        {"opposite signs never replace", "A", -20, "B", 10, true, true, true, "A", -20},
        {"id 0 never replaces a text", "A", -20, "B", 0, true, true, true, "A", -20},
        {"an empty description keeps a text", "A", -20, "", -10, true, true, true, "A", -20},
        {"two empty texts take the smaller id", "", -9000, "", -10, true, true, true, "", -10},
        {"-520 always names, id kept", "A", -20, "B", -520, true, true, true, "B", -20},
        {"-530 replaces the state", "A", -20, "B", -530, false, false, true, "A", -20},
        {"-530 names a weaker step, id kept", "A", -9000, "B", -530, false, true, true, "B", -9000},
        {"another snapshot is a new step", "A", -20, "B", -10, false, true, false, "A", -20},
        {"another extra state is a new step", "A", -20, "B", -10, true, false, false, "A", -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto extra = std::make_shared<MarkerState>();
        ZvUndoCommand command(stack(), c.text, "state", extra, c.id, ZvNoticeType());
        const QByteArray snapshot = c.sameSnapshot ? QByteArray("state") : QByteArray("other");
        // The cast gives both branches the pointer type of the base class. A fresh MarkerState is
        // another object and so counts as another extra state.
        const ZvConfigExtraStatePtr given = c.sameExtra ? ZvConfigExtraStatePtr(extra)
                                                        : std::make_shared<MarkerState>();
        EXPECT_EQ(command.absorb(c.description, snapshot, c.changeId, warningNoticeType(), given), c.absorbed);
        EXPECT_EQ(command.text(), c.expectedText);
        EXPECT_EQ(command.changeId(), c.expectedId);
        // Text and id are checked for refused changes too, as these must leave the step untouched.
        // A folded change hands over its snapshot, extra state and notices even when its text
        // loses: the step "A" of -20 stays "A" after -530 but then holds "other".
        if (c.absorbed) {
            EXPECT_EQ(command.snapshot(), snapshot);
            EXPECT_EQ(command.extraState(), given);
            EXPECT_EQ(command.notices(), warningNoticeType());
        }
    }
}

TEST_F(SnapshotUndo, GuardsIgnoreOrResetTheHistory)
{
    struct Case
    {
        const char* name;
        std::function<void(SnapshotUndo&)> arm;
        int changeId;
        bool resets;
    };
    const Case cases[] = {
        {"loading", [](SnapshotUndo& t) { t.config()->setLoading(true); }, 5, false},
        {"suppressed", [](SnapshotUndo& t) { t.m_window->suppressed = true; }, 5, false},
        {"id -1", [](SnapshotUndo&) {}, -1, false},
        {"id -400", [](SnapshotUndo&) {}, -400, true},
        {"undo unavailable", [](SnapshotUndo& t) { t.m_manager->undoAvailable = false; }, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What a case arms stays set on the manager, the configuration or the window, so each case
        // gets new ones.
        TearDown();
        SetUp();
        set("clock", "48");
        ASSERT_EQ(stack()->count(), 1);
        c.arm(*this);
        // The state has to differ from the recorded one. A report of an unchanged state adds no
        // step anyway, and the guard would then not be what the test sees.
        config()->clearEntries();
        emit config()->configurationChanged(QStringLiteral("Cleared"), c.changeId);
        if (c.resets) {
            EXPECT_EQ(stack()->count(), 0);
            EXPECT_EQ(stack()->snapshotAt(0), current()) << "the base is the state now";
        } else {
            EXPECT_EQ(stack()->count(), 1);
            EXPECT_EQ(stack()->text(0), "Set clock");
        }
    }
}

TEST_F(SnapshotUndo, ChangesWhileRestoringAreIgnored)
{
    set("clock", "48");
    // The edit arrives in the middle of the restore that undo() starts. One step with the index at
    // 0 afterwards means that the undone step is still there to redo and that 12 did not become a
    // step.
    m_window->duringRestore = [this] { set("clock", "12"); };
    stack()->undo();
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->index(), 0);
}

TEST_F(SnapshotUndo, TheBaseStateAndInfoOnlyNoticesRecordNothingNew)
{
    emit config()->configurationChanged(QStringLiteral("Nothing"), 5);
    EXPECT_EQ(stack()->count(), 0) << "equal to the base";

    // Set before the edit, because a step keeps the notices that stand when it is recorded.
    config()->setNotices(noticesOf(infoNoticeType()));
    set("clock", "48");
    EXPECT_EQ(stack()->noticesAt(1).level(), -1) << "information alone counts as none";
    config()->setNotices(noticesOf(warningNoticeType()));
    set("clock", "96");
    EXPECT_EQ(stack()->noticesAt(2), warningNoticeType());
    EXPECT_EQ(ZvUndoStack::noticeLevelStyle(15).level(), -1);
    EXPECT_EQ(ZvUndoStack::noticeLevelStyle(50), sideEffectNoticeType());
}

TEST_F(SnapshotUndo, TheOldestStepDropsAndTheStateAfterItBecomesTheBase)
{
    // One step more than the limit. With a limit of 100, the step to k = 1 is dropped while 2 to
    // 101 stay, so index 0 is no longer the empty configuration but the state with k = 1.
    record(ZvUndoStack::undoLimit + 1);
    ASSERT_EQ(stack()->count(), ZvUndoStack::undoLimit);
    EXPECT_EQ(stack()->index(), ZvUndoStack::undoLimit);
    stack()->setIndex(0);
    EXPECT_EQ(value("k"), "1") << "the state after the dropped step";
}

// A value of a sixteenth of a megabyte, told apart by n: each state of the
// configuration then holds about as much, and some 64 of them fill the
// budget the tests give their stacks.
QString largeValue(int n)
{
    // The number and the colon come first and the rest is filled up: largeValue(7) is "7:"
    // followed by 62,498 times x. Numbers up to five digits thus differ within the first six
    // characters.
    QString value = QString::number(n) + u':';
    value.resize(62'500, u'x');
    return value;
}

// Has to round as the log line does, to one decimal, since the result is compared as text.
QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / double(1024 * 1024), 'f', 1);
}

TEST_F(SnapshotUndo, PastTheByteBudgetTheOldestStepsGoAndUndoReachesBackToTheOldestKept)
{
    // If a state is about as long as its value, 70 of them take some 4,375,000 bytes, more than
    // the 4,194,304 of the test budget, while 70 steps remain below the count limit. So it is the
    // budget that drops steps here.
    constexpr int edits = 70;
    lvxtest::MessageRecorder log;
    for (int n = 1; n <= edits; ++n)
        set(QStringLiteral("k"), largeValue(n));
    const int kept = stack()->count();
    ASSERT_LT(kept, edits) << "the count limit of 100 is not what stops it";
    ASSERT_GT(kept, 1);
    EXPECT_EQ(stack()->index(), kept);

    QList<QByteArray> states;
    // The loop includes kept itself, because the base counts towards the budget along with the
    // state after each step.
    for (int i = 0; i <= kept; ++i)
        states << stack()->snapshotAt(i);
    const qint64 held = heldSnapshotBytes(states);
    EXPECT_LE(held, stack()->byteBudget());
    // The oldest kept state is about as large as the one dropped last. If it fitted a second time,
    // a step would have been dropped without need.
    EXPECT_GT(held + states.first().size(), stack()->byteBudget()) << "no state more would fit";
    const QList<lvxtest::RecordedMessage> lines = log.messages(QStringLiteral("LOCAL"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last().text.toStdString(),
              QStringLiteral("Undo history of the configuration past its budget of 4.0 MiB: "
                             "1 oldest step(s) dropped, %1 kept in %2 MiB")
                  .arg(kept)
                  .arg(mebibytes(held))
                  .toStdString());
    EXPECT_EQ(lines.last().level, QtInfoMsg);

    // Forgets earlier restores, so that the count below shows one restore for each undone step.
    m_window->restored.clear();
    while (stack()->canUndo())
        stack()->undo();
    EXPECT_EQ(m_window->restored.size(), kept);
    // The values differ in their first characters only.
    EXPECT_EQ(value("k").left(8).toStdString(), largeValue(edits - kept).left(8).toStdString())
        << "the state after the newest dropped step is the base";
    EXPECT_EQ(value("k"), largeValue(edits - kept));
    // Going back to the newest state in one move. Were 66 steps kept, the base would be the value
    // of edit 4, and index 66 the value of edit 70.
    stack()->setIndex(kept);
    EXPECT_EQ(value("k"), largeValue(edits));
}

TEST_F(SnapshotUndo, AStateReplacedInItsStepStaysWithinTheByteBudget)
{
    // Steps of a sixteenth of a megabyte up to a little below the budget; then the newest
    // step's state is replaced by a much larger one.
    constexpr int edits = 60;
    for (int n = 1; n <= edits; ++n)
        set(QStringLiteral("k"), largeValue(n));
    ASSERT_EQ(stack()->count(), edits);
    QString larger = largeValue(edits);
    // About 59 states of 62,500 bytes and one of 625,000 make some 4,312,500 bytes, past the
    // budget of 4,194,304, where the 60 equal ones before took about 3,750,000.
    larger.resize(625'000, u'y');
    replaceSilently(QStringLiteral("k"), larger);
    // With -530 the new state goes into the newest step instead of adding one. The budget
    // therefore has to be applied on this path as well, and not just when a step is added.
    stack()->commitChange(QString(), -530);

    ASSERT_EQ(stack()->snapshotAt(stack()->index()), current()) << "the state is replaced in its step";
    QList<QByteArray> states;
    for (int i = 0; i <= stack()->count(); ++i)
        states << stack()->snapshotAt(i);
    EXPECT_LE(heldSnapshotBytes(states), stack()->byteBudget());
    EXPECT_LT(stack()->count(), edits);
}

TEST_F(SnapshotUndo, UndoAndRedoRestoreNonAsciiValuesExactly)
{
    const QString values[] = {QStringLiteral("Ünïcødé"), QStringLiteral("設計 🙂"), QStringLiteral("Größe ∑")};
    QList<QByteArray> after;
    for (const QString& text : values) {
        set(QStringLiteral("name"), text);
        after << current();
    }
    // The second round starts from states that were themselves restored, so a character lost or
    // changed by a restore would show up there at the latest.
    for (int round = 0; round < 2; ++round) {
        while (stack()->canUndo())
            stack()->undo();
        EXPECT_EQ(value("name"), QString());
        for (int i = 0; i < 3; ++i) {
            stack()->redo();
            EXPECT_EQ(value("name"), values[i]);
            EXPECT_EQ(current(), after[i]);
        }
    }
}

TEST_F(SnapshotUndo, FileChangesClearTheHistoryOnlyWhileStorageIsOff)
{
    for (int id : {-810, -840}) {
        SCOPED_TRACE(id);
        set("clock", QString::number(id));
        emit m_manager->configFileChanged(QStringLiteral("Open"), id);
        EXPECT_EQ(stack()->count(), 0);
    }
    // Finding no file still switches storage on. From here on the file change with id -810, which
    // cleared the history above, leaves the step in place.
    EXPECT_FALSE(stack()->loadFromStorage()) << "no file yet";
    set("clock", "96");
    emit m_manager->configFileChanged(QStringLiteral("Open"), -810);
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(SnapshotUndo, ATransactionMakesOneStepWithItsMostSignificantChange)
{
    {
        // Opened without a text and with the weak id -9010, so that the reported changes decide
        // the name of the step.
        ZvUndoTransaction transaction(QString(), -9010, true);
        ASSERT_TRUE(ZvUndoTransaction::isOpen());
        const struct
        {
            const char* value;
            int id;
        } changes[] = {{"30", -30}, {"20", -20}, {"40", -40}};
        // The changes run through the ranks in both directions: c30 gives the first name, c20
        // outranks it and c40 loses to c20. The state does not follow the name, as the step ends
        // with the last value, 40.
        for (const auto& change : changes) {
            replaceSilently(QStringLiteral("k"), QString::fromLatin1(change.value));
            emit config()->configurationChanged(QStringLiteral("c%1").arg(change.value), change.id);
        }
        // By rank -1 would beat -20. The name c20 surviving shows that a report with this id is
        // passed over altogether.
        emit config()->configurationChanged(QStringLiteral("ignored"), -1);
        EXPECT_EQ(stack()->count(), 0) << "nothing recorded while open";
    }
    EXPECT_FALSE(ZvUndoTransaction::isOpen());
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), "c20");
    EXPECT_EQ(stack()->snapshotAt(1), current());
}

TEST_F(SnapshotUndo, OnlyTheOutermostTransactionIsOpen)
{
    {
        ZvUndoTransaction outer(QString(), -9010, true);
        {
            // The inner transaction passes its text and id on to the outer one, whose -9010 is
            // weaker than -30. The change with -50 is weaker still and renames nothing, so the
            // single step is called "inner".
            ZvUndoTransaction inner(QStringLiteral("inner"), -30, true);
            EXPECT_EQ(ZvUndoTransaction::openTransaction(), &outer);
            replaceSilently(QStringLiteral("clock"), QStringLiteral("48"));
            emit config()->configurationChanged(QStringLiteral("weaker"), -50);
        }
        EXPECT_EQ(stack()->count(), 0) << "the inner one records nothing";
        EXPECT_EQ(outer.description(), "inner");
        EXPECT_EQ(outer.changeId(), -30);
    }
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), "inner");

    {
        // False as the last argument leaves the transaction closed: the edit below is recorded at
        // once under its own name, and the end of the block adds nothing.
        ZvUndoTransaction closed(QStringLiteral("closed"), -20, false);
        EXPECT_FALSE(ZvUndoTransaction::isOpen());
        config()->setEntry(QStringLiteral("clock"), QStringLiteral("96"));
    }
    EXPECT_EQ(stack()->count(), 2) << "the change itself recorded, the transaction nothing";
    EXPECT_EQ(stack()->text(1), "Set clock");
}

TEST_F(SnapshotUndo, TransactionsWithoutAStackDoNothing)
{
    // Held by pointer so that it can outlive the window and be destroyed at a chosen moment.
    auto transaction = std::make_unique<ZvUndoTransaction>(QStringLiteral("t"), -20, true);
    ASSERT_TRUE(ZvUndoTransaction::isOpen());
    // Takes the stack away under an open transaction. Its destructor then runs without a stack to
    // record on, and a transaction begun without a stack does not open at all.
    m_window.reset();
    EXPECT_EQ(ZvUndoStack::instance(), nullptr);
    EXPECT_FALSE(ZvUndoTransaction::isOpen());
    transaction.reset();

    ZvUndoTransaction stackless(QStringLiteral("t"), -20, true);
    EXPECT_FALSE(ZvUndoTransaction::isOpen());
}

// The storage file as the format writes it, from the current state on.
class SnapshotUndoStorage : public SnapshotUndo
{
protected:
    // Step i leads to k = i, and the index stands at the newest state. Callers then change single
    // fields, so a refused file differs from an accepted one in just the point under test.
    ZvUndoStorage validStorage(int steps)
    {
        ZvUndoStorage storage;
        storage.configuratorIdentifier = undoConfiguratorIdentifier();
        storage.storageType = undoStorageType();
        storage.written = QDateTime::currentDateTime();
        storage.baseSnapshot = current();
        for (int i = 1; i <= steps; ++i) {
            storage.records.append({QStringLiteral("Step %1").arg(i),
                                    TestConfigFileManager::document({{"k", QString::number(i)}}, undoConfigurator),
                                    -10, 20});
        }
        storage.index = steps;
        return storage;
    }

    static QByteArray bytesOf(const ZvUndoStorage& storage)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        writeUndoStorage(out, storage);
        return bytes;
    }

    // Returns void because ASSERT_TRUE returns without a value. The file is closed as the function
    // ends, which brings the bytes to disk before a stack reads them.
    static void writeFile(const QByteArray& bytes)
    {
        // QFile creates the file but not the directories above it.
        QDir().mkpath(QFileInfo(undoStorageFilePath()).absolutePath());
        QFile file(undoStorageFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(SnapshotUndoStorage, AHistoryComesBackAtItsStoredIndex)
{
    for (int index : {0, 2, 3}) {
        SCOPED_TRACE(index);
        TearDown();
        SetUp();
        // There is nothing to load, but the call switches storage on. Without it saveToStorage
        // would write no file.
        EXPECT_FALSE(stack()->loadFromStorage());
        const QByteArray base = current();
        // Set after the base was recorded, so the steps get an extra state and the base does not.
        // The checks below expect the reverse after loading: extra states are not stored, the
        // loaded steps have none, and the base takes the one the manager has at that moment.
        m_manager->extra = std::make_shared<MarkerState>();
        config()->setNotices(noticesOf(warningNoticeType()));
        record(3);
        stack()->setIndex(index);
        ASSERT_TRUE(stack()->saveToStorage());

        m_window.reset();
        // Empties the configuration, so the value of k found after loading can only come from the
        // stored history.
        m_manager->newFile();
        openWindow();
        EXPECT_TRUE(stack()->loadFromStorage());
        ASSERT_EQ(stack()->count(), 3);
        EXPECT_EQ(stack()->index(), index);
        EXPECT_EQ(stack()->text(2), "Set k");
        EXPECT_EQ(value("k"), index == 0 ? QString() : QString::number(index));
        EXPECT_EQ(stack()->snapshotAt(0), base);
        EXPECT_EQ(stack()->noticesAt(3), warningNoticeType());
        EXPECT_EQ(stack()->extraStateAt(0), m_manager->extra) << "the base keeps the state when loading began";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(stack()->commandAt(i)->extraState(), nullptr);
        }
        stack()->setIndex(3);
        EXPECT_EQ(value("k"), "3");
    }
}

TEST_F(SnapshotUndoStorage, AStoredHistoryPastTheByteBudgetLoadsItsNewestStepsAtItsStoredState)
{
    constexpr int steps = 70;
    ZvUndoStorage storage = validStorage(0);
    // Written straight into the storage, past the stack, since a stack would have dropped the
    // oldest steps before saving.
    for (int n = 1; n <= steps; ++n) {
        storage.records.append({QStringLiteral("Step %1").arg(n),
                                TestConfigFileManager::document({{"k", largeValue(n)}}, undoConfigurator), -10, 20});
    }
    storage.index = steps;
    writeFile(bytesOf(storage));
    ASSERT_TRUE(stack()->loadFromStorage());

    const int kept = stack()->count();
    EXPECT_LT(kept, steps);
    // The stored index 70 counts from a base that is no longer kept. It moves down with the
    // dropped steps and still points to the same state, the one with value 70.
    EXPECT_EQ(stack()->index(), kept);
    EXPECT_EQ(stack()->text(kept - 1), "Step 70");
    QList<QByteArray> states;
    for (int i = 0; i <= kept; ++i)
        states << stack()->snapshotAt(i);
    EXPECT_LE(heldSnapshotBytes(states), stack()->byteBudget());
    EXPECT_EQ(value("k"), largeValue(steps)) << "the stored state is restored";
    stack()->setIndex(0);
    EXPECT_EQ(value("k"), largeValue(steps - kept));
}

TEST_F(SnapshotUndoStorage, EqualNeighbourStatesStayOneBufferThroughSaveLoadAndUndo)
{
    // Half the steps change the extra state only: their state is the one
    // before, held once. Unshared, the history would be past the budget.
    constexpr int edits = 40;
    // Switches storage on; there is no file to load yet.
    EXPECT_FALSE(stack()->loadFromStorage());
    for (int n = 1; n <= edits; ++n) {
        set(QStringLiteral("k"), largeValue(n));
        m_manager->extra = std::make_shared<MarkerState>();
        // The snapshot is unchanged, but another extra state keeps the change from being folded
        // in. Each round therefore adds two steps: 80 steps and 81 states, among them 41 different
        // snapshots.
        stack()->commitChange(QStringLiteral("View"), -10);
    }
    ASSERT_EQ(stack()->count(), 2 * edits);
    const auto held = [this] {
        // Copying a QByteArray shares its buffer, so collecting the states does not itself turn
        // shared ones into separate ones.
        QList<QByteArray> states;
        for (int i = 0; i <= stack()->count(); ++i)
            states << stack()->snapshotAt(i);
        return heldSnapshotBytes(states);
    };
    const qint64 recorded = held();
    ASSERT_LE(recorded, stack()->byteBudget());
    // Shows that sharing matters here: about 2,500,000 bytes fit the budget of 4,194,304, twice as
    // much would not, and loading without sharing would have to drop steps.
    ASSERT_GT(2 * recorded, stack()->byteBudget());
    ASSERT_TRUE(stack()->saveToStorage());

    m_window.reset();
    openWindow();
    ASSERT_TRUE(stack()->loadFromStorage());
    EXPECT_EQ(stack()->count(), 2 * edits) << "no step is dropped on loading";
    EXPECT_EQ(held(), recorded) << "loaded";

    while (stack()->canUndo())
        stack()->undo();
    while (stack()->canRedo())
        stack()->redo();
    // Compared inside EXPECT_TRUE so that a failure does not print two values of 62,500
    // characters.
    EXPECT_TRUE(value("k") == largeValue(edits)) << "back at the newest state";
    EXPECT_EQ(held(), recorded) << "after undoing and redoing every step";
    set(QStringLiteral("k"), largeValue(edits + 1));
    EXPECT_EQ(stack()->count(), 2 * edits + 1) << "a new edit drops no step";
}

TEST_F(SnapshotUndoStorage, ADamagedOrForeignFileLeavesAnEmptyHistory)
{
    const auto with = [this](const std::function<void(ZvUndoStorage&)>& change) {
        ZvUndoStorage storage = validStorage(3);
        change(storage);
        return bytesOf(storage);
    };
    QByteArray valid = with([](ZvUndoStorage&) {});
    QByteArray badBegin = valid;
    // The stream starts with the begin tag, and its length takes the first four bytes. Byte 10
    // thus changes the text of the tag and leaves the length right.
    badBegin[10] = 'X';
    QByteArray endTag;
    {
        // Written through a stream of its own, the tag has the very bytes it has in the file and
        // can be searched for there.
        QDataStream out(&endTag, QIODevice::WriteOnly);
        out << undoStorageEndTag();
    }
    QByteArray badEnd = valid;
    // Hits the end of the tag's text, so everything before it still reads as valid and the tag is
    // what fails.
    badEnd[badEnd.lastIndexOf(endTag) + endTag.size() - 2] = 'X';
    // A first snapshot whose length prefix claims 2 GB in a short file.
    QByteArray huge;
    {
        QBuffer buffer(&huge);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        // The fields before the snapshot are as the format wants them, so the reader gets as far
        // as the length 0x7fffffff, which three bytes follow.
        out << undoStorageBeginTag() << undoConfiguratorIdentifier() << undoStorageType() << qint32(1)
            << QDateTime::currentDateTime() << qint32(1) << qint32(1) << current() << qint32(-1)
            << QStringLiteral("Step") << quint32(0x7fffffff);
        out.writeRawData("abc", 3);
    }

    // With 3 records an index of 0 to 3 is valid, so -1 and 4 miss it by one on either side. 101
    // records are one past the limit of 100.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"begin tag", badBegin},
        {"end tag", badEnd},
        {"another program", with([](ZvUndoStorage& s) { s.storageType = QStringLiteral("otherconfigurator"); })},
        {"index below 0", with([](ZvUndoStorage& s) { s.index = -1; })},
        {"index above count", with([](ZvUndoStorage& s) { s.index = 4; })},
        {"a -1 record", with([](ZvUndoStorage& s) { s.records[1].changeId = -1; })},
        {"101 records", bytesOf(validStorage(ZvUndoStack::undoLimit + 1))},
        {"truncated", valid.left(valid.size() / 2)},
        {"no configuration file after the end tag", valid.left(valid.lastIndexOf(endTag) + endTag.size())},
        {"2 GB snapshot", huge},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set("clock", "48");
        writeFile(c.bytes);
        EXPECT_FALSE(stack()->loadFromStorage());
        // A failed load also drops what was recorded before it, and the configuration as it stands
        // becomes the new base.
        EXPECT_EQ(stack()->count(), 0);
        EXPECT_EQ(stack()->snapshotAt(0), current());
        EXPECT_EQ(value("clock"), "48") << "the configuration stays";
    }

    // The program is recognised by storageType alone. Another configurator identifier or version
    // number does not keep a history from loading.
    for (const auto& accepted : {with([](ZvUndoStorage& s) { s.configuratorIdentifier = QStringLiteral("Other 9.9"); }),
                                 with([](ZvUndoStorage& s) { s.version = 7; })}) {
        writeFile(accepted);
        EXPECT_TRUE(stack()->loadFromStorage());
        EXPECT_EQ(stack()->count(), 3);
        EXPECT_EQ(value("k"), "3");
    }
}

TEST_F(SnapshotUndoStorage, AHistoryComesBackOnlyOnItsFileAndInARestorableState)
{
    const QString fileA = QStringLiteral("/configs/a.pins");
    const QString fileB = QStringLiteral("/configs/b.pins");
    struct Case
    {
        const char* name;
        QString savedOn;
        QString loadedOn;
        int unrestorableState; // -1: every state can be restored
        bool restored;
    };
    const Case cases[] = {
        {"the same file", fileA, fileA, -1, true},
        {"a configuration without a file again", QString(), QString(), -1, true},
        {"another file", fileA, fileB, -1, false},
        {"a file after none", QString(), fileA, -1, false},
        {"no file after one", fileA, QString(), -1, false},
        {"the stored state cannot be restored", fileA, fileA, 2, false},
        {"only another state cannot be restored", fileA, fileA, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_manager->configFile = c.savedOn;
        EXPECT_FALSE(stack()->loadFromStorage());
        record(3);
        // State numbers equal the values of k here: the stored state is 2, and 1 is a state that
        // loading passes over.
        stack()->setIndex(2);
        // Fetched while the stack still exists, as it is needed after the window is gone. "none"
        // equals no real snapshot and so blocks nothing.
        const QByteArray unrestorable = c.unrestorableState < 0 ? QByteArray("none")
                                                                : stack()->snapshotAt(c.unrestorableState);
        ASSERT_TRUE(stack()->saveToStorage());

        m_window.reset();
        m_manager->newFile();
        openWindow();
        // Set just before loading, because it is the file and the restorability at that time that
        // decide.
        m_manager->configFile = c.loadedOn;
        m_manager->unrestorable = unrestorable;
        EXPECT_EQ(stack()->loadFromStorage(), c.restored);
        if (c.restored) {
            EXPECT_EQ(stack()->count(), 3);
            EXPECT_EQ(value("k"), "2");
        } else {
            EXPECT_EQ(stack()->count(), 0);
            EXPECT_EQ(value("k"), QString()) << "the configuration stays";
        }
    }
}

TEST_F(SnapshotUndoStorage, SavingWritesNothingUntilStorageIsOnAndNeverLeavesHalfAFile)
{
    record(2);
    // With storage off there is nothing to do, and that counts as success.
    EXPECT_TRUE(stack()->saveToStorage());
    EXPECT_FALSE(QFile::exists(undoStorageFilePath()));

    EXPECT_FALSE(stack()->loadFromStorage());
    record(2);
    ASSERT_TRUE(stack()->saveToStorage());
    QFile file(undoStorageFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();

    // Makes the next file clearly larger than the saved one, so that it cannot fit into the 64
    // bytes the limit below leaves on top of the old size.
    record(40);
    {
        lvxtest::FileSizeLimit limit(saved.size() + 64);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(stack()->saveToStorage());
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved) << "the previous history stays whole";
    // A single entry means that the failed save left no partly written file beside the old one.
    EXPECT_EQ(QFileInfo(undoStorageFilePath()).absoluteDir().entryList(QDir::Files).size(), 1);
}

TEST_F(SnapshotUndoStorage, TheWindowSavesAndRestoresItsHistory)
{
    writeFile(bytesOf(validStorage(2)));
    m_window->restoreUndoStack();
    EXPECT_EQ(stack()->count(), 2);
    // The loaded history ends at k = 2, so setting 1 is a real change and becomes the third step.
    record(1);
    m_window->saveWindowState();
    m_window.reset();
    m_manager->newFile();
    openWindow();
    m_window->restoreUndoStack();
    EXPECT_EQ(stack()->count(), 3);
    EXPECT_EQ(value("k"), "1");
}

// Records the largest read the reader asks of it.
class ReadSizeProbe : public QBuffer
{
public:
    using QBuffer::QBuffer;
    qint64 largest = 0;

protected:
    // Notes the size that is asked for, not what is delivered. A buffer of a few bytes returns
    // little even for a request of 2 GB, so the result would not give the request away.
    qint64 readData(char* data, qint64 maxSize) override
    {
        largest = std::max(largest, maxSize);
        return QBuffer::readData(data, maxSize);
    }
};

TEST(UndoStorageFormat, ALengthPrefixBeyondTheFileFailsBeforeAnythingIsReadForIt)
{
    // The huge length would show in memory use, while 4096 could be allocated unnoticed. Both go
    // beyond the three bytes that follow and have to be refused by comparing them with what is
    // left.
    for (quint32 claimed : {quint32(0x7fffffff), quint32(4096)}) {
        SCOPED_TRACE(claimed);
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QDataStream out(&buffer);
            out << undoStorageBeginTag() << QStringLiteral("Pin 1") << QStringLiteral("pins") << qint32(1)
                << QDateTime::currentDateTime() << qint32(0) << qint32(0) << claimed;
            out.writeRawData("abc", 3);
        }
        ReadSizeProbe device(&bytes);
        // Unbuffered lets the sizes the reader asks for arrive in readData, instead of the chunks
        // QIODevice would read ahead in.
        ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QDataStream in(&device);
        // The expected type equals the one written above, so the length is the one reason left for
        // refusing.
        EXPECT_FALSE(readUndoStorage(in, QStringLiteral("pins"), ZvUndoStack::undoLimit).hasValue());
        EXPECT_LE(device.largest, bytes.size());
    }
}

// The text of a tool tip as its label shows it: rich when it looks so.
QString shownToolTip(const QString& tip)
{
    // Qt's labels decide in the same way when their format is automatic. A name put in unescaped
    // would lose its tags here and no longer match what was typed.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

class SnapshotUndoMenus : public SnapshotUndo
{
protected:
    ZvUndoHistoryMenu& undoMenu() { return stack()->undoHistory(); }
    ZvUndoHistoryMenu& redoMenu() { return stack()->redoHistory(); }
};

TEST_F(SnapshotUndoMenus, TheUndoMenuListsTheLatestTwentySteps)
{
    record(25);
    const QList<QAction*>& items = undoMenu().items();
    ASSERT_EQ(items.size(), ZvUndoStack::historyMenuSize);
    EXPECT_TRUE(redoMenu().items().isEmpty());
    EXPECT_FALSE(redoMenu().defaultAction()->isEnabled());
    EXPECT_FALSE(redoMenu().menu().menuAction()->isEnabled());
    EXPECT_FALSE(redoMenu().toolButton()->isEnabled());

    EXPECT_EQ(items[0]->text(), "Set k");
    EXPECT_EQ(items[0]->statusTip(), "Undo: Set k");
    EXPECT_EQ(undoMenu().defaultAction()->text(), items[0]->statusTip());
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(items[0]->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_EQ(items[2]->statusTip(), "Undo 3 changes");

    // Messages are collected as they come, since the one for the action is already cleared when
    // trigger() returns.
    QStringList messages;
    QObject::connect(m_window->statusBar(), &QStatusBar::messageChanged,
                     [&messages](const QString& text) { messages << text; });
    // Item i undoes i + 1 steps. From index 25, item 2 goes back three steps to state 22, and the
    // redo menu then lists these three.
    items[2]->trigger();
    EXPECT_EQ(stack()->index(), 22);
    EXPECT_EQ(value("k"), "22");
    EXPECT_TRUE(messages.contains("Undo action. 3 changes"));
    EXPECT_NE(m_window->statusBar()->currentMessage(), "Undo action. 3 changes") << "cleared afterwards";
    EXPECT_EQ(redoMenu().items().size(), 3);
    EXPECT_EQ(redoMenu().items()[0]->statusTip(), "Redo: Set k");
}

TEST_F(SnapshotUndoMenus, FontsShowRestorabilityAndTheHoveredRange)
{
    record(5);
    m_manager->unrestorable = stack()->snapshotAt(3);
    // Setting a field of the test manager notifies nobody, so the menus have to be asked to look
    // again.
    stack()->refreshMenus();
    const QList<QAction*>& items = undoMenu().items();
    ASSERT_EQ(items.size(), 5);
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->font().italic(), i == 1) << "item 1 leads to state 3";
    }

    // Triggering item 2 would undo items 0 to 2 as well, so the hover marks the whole range.
    items[2]->hover();
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->font().weight(), i <= 2 ? QFont::Bold : QFont::Normal);
    }
    emit undoMenu().menu().onLeave();
    for (QAction* item : items) {
        EXPECT_EQ(item->font().weight(), QFont::Normal);
    }
    // Leaves items 0 and 1 bold without a leave signal. Opening the menu has to clear such a mark
    // from the time before.
    items[1]->hover();
    emit undoMenu().menu().aboutToShow();
    EXPECT_EQ(items[0]->font().weight(), QFont::Normal);
}

TEST_F(SnapshotUndoMenus, WarningStatesGetABadgeAndSuppressionDisablesEverything)
{
    // Gives state 1 information, state 2 a warning and state 3 nothing. An item's badge tells of
    // the state it leads to, so it is item 0, undoing the step to 3, that gets one for state 2.
    config()->setNotices(noticesOf(infoNoticeType()));
    set("clock", "1");
    config()->setNotices(noticesOf(warningNoticeType()));
    set("clock", "2");
    config()->setNotices({});
    set("clock", "3");
    const QList<QAction*>& items = undoMenu().items();
    ASSERT_EQ(items.size(), 3);
    // Item k leads to state 2 - k.
    const auto plain = [this](int item) {
        return imageOf(stack()->commandAt(2 - item)->icon(ZvUndoDirection::Undo, ZvNoticeType()));
    };
    EXPECT_NE(imageOf(items[0]->icon()), plain(0)) << "warnings: a badge";
    EXPECT_EQ(imageOf(items[1]->icon()), plain(1)) << "information only: no badge";
    EXPECT_EQ(imageOf(items[2]->icon()), plain(2));

    m_window->suppressed = true;
    stack()->refreshMenus();
    EXPECT_FALSE(undoMenu().defaultAction()->isEnabled());
    EXPECT_FALSE(undoMenu().toolButton()->isEnabled());
    EXPECT_FALSE(undoMenu().menu().menuAction()->isEnabled());
    EXPECT_TRUE(undoMenu().items().isEmpty());
}

TEST_F(SnapshotUndoMenus, PlacedControlsHandTheShortcutToTheFirstItem)
{
    QToolBar toolBar;
    QMenu edit;
    stack()->addToToolBarAndMenu(&toolBar, &edit);
    // value(0) gives a null action for an empty tool bar, where an index would be out of range.
    EXPECT_EQ(toolBar.widgetForAction(toolBar.actions().value(0)), undoMenu().toolButton());
    ASSERT_EQ(edit.actions().size(), 2);
    EXPECT_EQ(edit.actions()[0]->menu(), &undoMenu().menu());
    // Qt treats a shortcut shared by two enabled actions as ambiguous and triggers neither. The
    // default action therefore gives it up once the first menu item carries it.
    EXPECT_TRUE(undoMenu().defaultAction()->shortcut().isEmpty());
    EXPECT_TRUE(m_window->actions().contains(undoMenu().defaultAction()));
}

// A step's description names a configuration entry, which may come from
// outside; the buttons' tool tips are rich text wherever they look like it.
TEST_F(SnapshotUndoMenus, ToolTipsShowNamesAsTyped)
{
    const QString names[] = {
        "<b>bold</b>",
        "<a href=\"file:///tmp/x.desktop\">NAME</a>",
        "<img src=\"picture.png\"> after",
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        set(name, "1");
        const QString undoTip = undoMenu().toolButton()->toolTip();
        EXPECT_EQ(shownToolTip(undoTip), "Undo: Set " + name) << undoTip.toStdString();
        // Gives the redo button a step to name. The redo at the end puts the step back, so the
        // next name is recorded after it.
        stack()->undo();
        const QString redoTip = redoMenu().toolButton()->toolTip();
        EXPECT_EQ(shownToolTip(redoTip), "Redo: Set " + name) << redoTip.toStdString();
        stack()->redo();
    }
}

} // namespace
