// The design's undo history within its byte budget: past it the oldest steps
// go (logged) and undo reaches back only as far as kept; equal neighbouring
// snapshots share one buffer; snapshots come back byte for byte. Driven
// through the manager against the scripted server.
#include "scriptedserver.h"

#include "design/designundocommands.h"
#include "design/undobudget.h"
#include "support/toolkit/messagerecorder.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace lvxtest::design {
namespace {

using namespace norda::config_toolkit;

// Every scripted snapshot has exactly this size, so the bytes held are the step count times 1 MiB
// and the step at which the budget is crossed can be computed exactly.
constexpr qsizetype designBytes = 1024 * 1024;
// As many 1 MiB snapshots as the budget holds.
constexpr int budgetSteps = int(undoHistoryByteBudget / designBytes);

// The design before edit n: 1 MiB, told apart by its number.
std::string designBefore(int n)
{
    // The number stands at the front and the padding brings the text to the fixed size, so no two
    // edits yield equal bytes and no buffers are shared by accident.
    std::string design = "<design edit=\"" + std::to_string(n) + "\">";
    design.resize(designBytes, 'x');
    return design;
}

// Position 0 is the oldest step still on the stack; a command of another type gives null.
const ZvDesignFileUndoCommand *designCommand(const QUndoStack &stack, int position)
{
    return dynamic_cast<const ZvDesignFileUndoCommand *>(stack.command(position));
}

TEST(UndoByteBudget, TheOldestSnapshotsGoUntilTheRestFitAndSharedBuffersCountOnce)
{
    const QByteArray a(40, 'a');
    const QByteArray b(40, 'b');
    const QByteArray c(40, 'c');
    // Copies of a QByteArray share their buffer, so this one is built separately to have the bytes
    // of `a` in a buffer of its own.
    const QByteArray equalToA(40, 'a');
    struct Case
    {
        const char *name;
        QList<QByteArray> snapshots;
        qint64 budget;
        int droppable;
        qint64 held;
        int dropped;
    };
    // With 40 bytes each, {a, a, b, c} holds 120: dropping the first `a` frees nothing because the
    // second still holds the buffer, dropping that too leaves 80, hence 2. In the droppable case
    // two would have to go to reach 40, but the limit stops it at 1.
    const Case cases[] = {
        {"within the budget", {a, b}, 80, 5, 80, 0},
        {"the oldest go first", {a, b, c}, 80, 5, 120, 1},
        {"a buffer shared with a kept one frees nothing", {a, a, b, c}, 80, 5, 120, 2},
        {"equal bytes in two buffers count twice", {a, equalToA, b}, 80, 5, 120, 1},
        {"no more than droppable", {a, b, c}, 40, 1, 120, 1},
        {"nothing to drop", {}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heldSnapshotBytes(c.snapshots), c.held);
        EXPECT_EQ(oldestSnapshotsPastBudget(c.snapshots, c.budget, c.droppable), c.dropped);
    }
    // Compares addresses, not contents: an equal first argument comes back on the second's buffer,
    // a different one keeps its own.
    EXPECT_EQ(sharedWhenEqual(equalToA, a).constData(), a.constData());
    EXPECT_EQ(sharedWhenEqual(b, a).constData(), b.constData());
}

class DesignUndoBudget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.opened);
        fixture.manager->enableUndo();
        // Numbered from the first edit on.
        fixture.handler->makeSnapshots(designBefore);
    }

    QUndoStack &stack() const { return *fixture.manager->undoStack(); }

    // Each edit sends a different parameter value. A failed ASSERT leaves only this helper, not
    // the test that called it.
    void edit(int n)
    {
        ZvDesignFileManager *manager = fixture.manager.get();
        const ZvStatus status = pushOrRunDesignCommand(
            *manager, std::make_unique<ZvSetParametersUndoCommand>(manager, "device0", nullptr, "L1", "One",
                                                                   std::map<std::string, std::string>{
                                                                       {"p", std::to_string(n)}}));
        ASSERT_TRUE(status.isSuccess()) << status.message().toStdString();
    }
    // Both ends are included; nothing happens when `first` is past `last`.
    void editFrom(int first, int last)
    {
        for (int n = first; n <= last; ++n)
            edit(n);
    }

    int restoresOf(const std::string &snapshot) const { return fixture.handler->callCount("restoreSnapshot " + snapshot); }
    int restores() const
    {
        // The snapshot text follows the call's name in the record, so restores are counted by
        // prefix, whatever they restored.
        int count = 0;
        for (const std::string &call : fixture.handler->calls())
            count += call.rfind("restoreSnapshot ", 0) == 0 ? 1 : 0;
        return count;
    }

    ScriptedServerFixture fixture;
};

TEST_F(DesignUndoBudget, PastTheBudgetTheOldestStepsGoAndUndoReachesBackToTheOldestKept)
{
    constexpr int edits = budgetSteps + 6;
    MessageRecorder log;
    editFrom(1, edits);
    ASSERT_EQ(stack().count(), budgetSteps) << "the count limit of 500 is not what stops it";
    EXPECT_EQ(stack().index(), budgetSteps);
    EXPECT_EQ(stack().undoText(), "'One' Parameters Set");

    const QList<RecordedMessage> lines = log.messages("LOCAL");
    // All snapshots are equally large, so once the history is full each further edit pushes out
    // exactly one step.
    ASSERT_EQ(lines.size(), edits - budgetSteps) << "one line for each edit past the budget";
    EXPECT_EQ(lines.last().text, "Undo history of the design past its budget of 64.0 MiB: 1 oldest step(s) dropped, "
                                 "64 kept in 64.0 MiB");
    EXPECT_EQ(lines.last().level, QtInfoMsg);

    while (stack().canUndo())
        stack().undo();
    EXPECT_EQ(restores(), budgetSteps);
    // With 64 steps kept of 70 edits, the oldest left is that of edit 7; the snapshot before edit
    // 6 must never be sent.
    EXPECT_EQ(restoresOf(designBefore(edits - budgetSteps + 1)), 1) << "the oldest step kept";
    EXPECT_EQ(restoresOf(designBefore(edits - budgetSteps)), 0) << "the newest step dropped";
    // Taken before the redos because the edits themselves already made this call.
    const int changes = fixture.handler->callCount("setParameters");
    while (stack().canRedo())
        stack().redo();
    EXPECT_EQ(fixture.handler->callCount("setParameters"), changes + budgetSteps);
    EXPECT_EQ(stack().index(), budgetSteps);
}

TEST_F(DesignUndoBudget, TheSavedStateStaysCleanOnlyWhileItsStepIsKept)
{
    struct Case
    {
        const char *name;
        int savedAfter; // the edit after which the design is saved
        int undos;
        bool clean;
    };
    constexpr int edits = budgetSteps + 6;
    // Of 70 edits the first 6 steps are dropped. Saved after edit 65, five undos lead back to the
    // save although five steps went meanwhile, so the clean position must move with the drops.
    // Saved after edit 3, the state is out of reach: 64 undos end at the one after edit 6.
    const Case cases[] = {
        {"kept: two undos reach it", edits - 2, 2, true},
        {"kept: saved before five steps were dropped", budgetSteps + 1, edits - budgetSteps - 1, true},
        {"dropped: not even the oldest state kept is clean", 3, budgetSteps, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture.manager->clearUndoStack();
        fixture.handler->makeSnapshots(designBefore);
        editFrom(1, c.savedAfter);
        stack().setClean();
        editFrom(c.savedAfter + 1, edits);
        for (int i = 0; i < c.undos; ++i)
            stack().undo();
        EXPECT_EQ(stack().isClean(), c.clean);
        if (c.clean) {
            // One step further back must not be clean, which pins the clean state to a single
            // position.
            stack().undo();
            EXPECT_FALSE(stack().isClean());
        }
    }
}

TEST_F(DesignUndoBudget, EqualNeighbouringSnapshotsShareOneBuffer)
{
    // The server sends the same bytes anew for each edit, so sharing can only come from the
    // comparison with the neighbouring snapshot.
    fixture.handler->makeSnapshots([](int) { return designBefore(0); });
    constexpr int edits = budgetSteps + 6;
    editFrom(1, edits);
    ASSERT_EQ(stack().count(), edits) << "one snapshot held, far within the budget";
    for (int i = 1; i < edits; ++i)
        ASSERT_EQ(designCommand(stack(), i)->snapshot().constData(), designCommand(stack(), 0)->snapshot().constData())
            << "step " << i;
}

TEST_F(DesignUndoBudget, UndoAndRedoSendBackTheSnapshotsByteForByte)
{
    struct Case
    {
        const char *name;
        std::string design;
    };
    // The second text would not survive a detour through QString, which replaces invalid UTF-8
    // sequences.
    const Case cases[] = {
        {"non-ASCII text", "<design name=\"Ünïcødé ∑ 設計 🙂\" alias=\"Größe\"/>"},
        {"bytes that are not UTF-8", std::string("<design name=\"\xff\xfe\xc3\"/>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture.manager->clearUndoStack();
        // The restores are counted per case, so those of the previous case must be gone.
        fixture.handler->clearCalls();
        // Captured by value, since the handler keeps the function beyond this loop pass.
        const std::string design = c.design;
        fixture.handler->makeSnapshots([design](int n) { return design + std::to_string(n); });
        editFrom(1, 3);
        EXPECT_EQ(designCommand(stack(), 0)->snapshot().toStdString(), design + "1");
        // The second round shows that a redo leaves the step's snapshot as it was: a newly taken
        // one would carry a number above 3. Three undos in two rounds make 6 restores, so the
        // redos add none.
        for (int round = 0; round < 2; ++round) {
            while (stack().canUndo())
                stack().undo();
            while (stack().canRedo())
                stack().redo();
        }
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(restoresOf(design + std::to_string(n)), 2) << "the design before edit " << n;
        EXPECT_EQ(restores(), 6);
    }
}

} // namespace
} // namespace lvxtest::design
