// The cost law of the design's undo history: twice the edits of a design of
// about 1 MB hold no more, and what they hold stays within the byte budget.
//
// What is held: the bytes the allocator has handed out after the edits over
// those before them (the history, the scripted server's records and the
// transports' buffers). Best of a few rounds; no time is judged.
#include "scriptedserver.h"

#include "design/designundocommands.h"
#include "design/undobudget.h"
#include "support/timing/costmeasure.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace lvxtest::design {
namespace {

using namespace norda::config_toolkit;

constexpr qint64 mebibyte = 1024 * 1024;
constexpr int maxRounds = 3;
constexpr std::size_t designBytes = 1'000'000;
constexpr int fewerEdits = 250;
constexpr int moreEdits = 2 * fewerEdits;
// What the edits may hold beside their snapshots: commands, texts and the
// buffers of both ends of the connection.
constexpr qint64 allowedBeyondBudget = 8 * mebibyte;
// Twice the edits may raise what is held by at most two designs' worth.
constexpr qint64 allowedRaise = 2 * qint64(designBytes);

std::string designBefore(int n)
{
    std::string design = "<design edit=\"" + std::to_string(n) + "\">";
    design.resize(designBytes, 'x');
    return design;
}

// What the history holds after `edits` parameter edits of the design.
qint64 heldAfterEdits(int edits)
{
    ScriptedServerFixture fixture;
    EXPECT_TRUE(fixture.opened);
    ZvDesignFileManager *manager = fixture.manager.get();
    manager->enableUndo();
    fixture.handler->makeSnapshots(designBefore);
    const qint64 before = lvxtest::allocatedBytes();
    for (int n = 1; n <= edits; ++n) {
        const ZvStatus status = pushOrRunDesignCommand(
            *manager, std::make_unique<ZvSetParametersUndoCommand>(
                          manager, "device0", nullptr, "L1", "One", std::map<std::string, std::string>{{"p", "v"}}));
        EXPECT_TRUE(status.isSuccess());
    }
    const qint64 held = lvxtest::allocatedBytes() - before;
    EXPECT_EQ(manager->undoStack()->count(), int(undoHistoryByteBudget / qint64(designBytes)));
    return held;
}

TEST(DesignUndoCost, TwiceTheEditsOfAOneMegabyteDesignHoldNoMoreThanTheBudget)
{
    std::string rounds;
    for (int round = 0; round < maxRounds; ++round) {
        const qint64 fewer = heldAfterEdits(fewerEdits);
        const qint64 more = heldAfterEdits(moreEdits);
        if (more - fewer <= allowedRaise && more <= undoHistoryByteBudget + allowedBeyondBudget)
            return;
        rounds += " " + std::to_string(fewer / mebibyte) + " MiB -> " + std::to_string(more / mebibyte) + " MiB;";
    }
    FAIL() << fewerEdits << " -> " << moreEdits << " edits held more than " << allowedRaise / mebibyte
           << " MiB more, or more than the budget of " << undoHistoryByteBudget / mebibyte << " MiB and "
           << allowedBeyondBudget / mebibyte << " MiB, in every round:" << rounds;
}

} // namespace
} // namespace lvxtest::design
