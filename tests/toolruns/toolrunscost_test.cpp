// The cost law of tool runs: for every production use of the tool runner
// (tests/support/toolruns/toolruns.h) that is not detached, a child writing
// eight times as much on each channel raises the peak memory of its run by
// far less than the extra output: what is kept stays under the runner's cap
// and what is passed on is not held. Of a collecting use, the same output
// in short lines is no dearer to keep than in long ones.
//
// The peak: resident set over the one before the run, the best of a few
// rounds. What a run keeps: the bytes the allocator has handed out at its
// end over those before its start, the runner still holding its output;
// unlike the peak, this does not depend on how far the runner fell behind
// the child on a busy machine. No time is judged.
#include "queryapi/tools/runner.h"
#include "support/queryapi/temporaryhome.h"
#include "support/timing/costmeasure.h"
#include "support/toolruns/toolruns.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace lvxtest {

// Names the use in a failure's header.
void PrintTo(const ToolRun &use, std::ostream *stream)
{
    *stream << use.name.toStdString();
}

} // namespace lvxtest

namespace {

using lvxtest::ToolRun;
using lvxtest::ToolRunOutput;
using varentek::lvx::lvxqueryapi::collectedOutputCap;
using varentek::lvx::lvxqueryapi::Runner;

const QString childPath = QStringLiteral(LVX_RUNNER_CHILD);

// Bytes on each channel of the smaller run: well beyond the cap.
constexpr qint64 smallOutput = 4 * collectedOutputCap;
constexpr qint64 largeOutput = 8 * smallOutput;
// Eight times the output may raise the peak by at most this share of the
// extra output; a run that held its output would raise it by twice the
// extra output at least (the text is UTF-16).
constexpr double allowedShareOfExtra = 0.25;
constexpr int maxRounds = 3;

struct MeasuredRun
{
    qint64 peakGrowth = 0;
    // Allocated at the run's end, the runner holding what it kept.
    qint64 kept = 0;
    qint64 received = 0;
    bool success = false;
};

// One run of the child writing `bytes` bytes of `lineLength`-byte lines to
// both channels, the runner set up as the use does.
MeasuredRun measuredRun(const ToolRun &use, qint64 bytes, int lineLength = 100)
{
    Runner runner;
    const bool merged = use.output == ToolRunOutput::CollectedMerged;
    const bool streamed = use.output == ToolRunOutput::Streamed;
    runner.setOutputMode(streamed, merged);
    MeasuredRun run;
    // A receiver that only counts, as one that writes each piece on.
    const auto count = [&run](const QString &text) { run.received += text.size(); };
    QObject::connect(&runner, &Runner::standardOutReady, count);
    QObject::connect(&runner, &Runner::standardErrorReady, count);
    lvxtest::resetPeakMemory();
    const qint64 before = lvxtest::statusBytes("VmRSS:");
    const qint64 allocatedBefore = lvxtest::allocatedBytes();
    runner.start(childPath, {"lines", "both", QString::number(lineLength), QString::number(bytes)}, true);
    run.peakGrowth = std::max<qint64>(0, lvxtest::statusBytes("VmHWM:") - before);
    run.kept = lvxtest::allocatedBytes() - allocatedBefore;
    run.success = runner.success();
    if (!streamed)
        run.received = runner.standardOutput().size() + runner.standardError().size();
    return run;
}

class ToolRunCost : public ::testing::TestWithParam<ToolRun>
{
protected:
    void SetUp() override { lvxtest::ensureCoreApplication(); }
};

} // namespace

TEST_P(ToolRunCost, EightTimesTheOutputLeavesThePeakFlat)
{
    const ToolRun &use = GetParam();
    const qint64 allowedRaise = qint64(allowedShareOfExtra * double(largeOutput - smallOutput));
    std::string rounds;
    for (int round = 0; round < maxRounds; ++round) {
        const MeasuredRun small = measuredRun(use, smallOutput);
        const MeasuredRun large = measuredRun(use, largeOutput);
        ASSERT_TRUE(small.success && large.success);
        if (use.output == ToolRunOutput::Streamed) {
            // Everything is passed on, both channels.
            ASSERT_EQ(large.received, 2 * largeOutput);
        } else {
            ASSERT_LE(large.received, 2 * collectedOutputCap);
        }
        if (large.peakGrowth - small.peakGrowth <= allowedRaise)
            return;
        rounds += " " + std::to_string(small.peakGrowth / 1024) + " KiB -> "
                  + std::to_string(large.peakGrowth / 1024) + " KiB;";
    }
    FAIL() << use.name.toStdString() << ": eight times the output raised the peak by more than "
           << allowedRaise / 1024 << " KiB in every round:" << rounds;
}

// What is kept is bounded in lines too: one-letter lines, each a string of
// its own, cost no more to keep than long ones of the same bytes. Without
// the line cap, the 1 MiB kept of them would be half a million strings.
using CollectingToolRunCost = ToolRunCost;

TEST_P(CollectingToolRunCost, ShortLinesKeepNoMoreThanLongLines)
{
    const ToolRun &use = GetParam();
    const qint64 allowedRaise = qint64(allowedShareOfExtra * double(smallOutput));
    std::string rounds;
    for (int round = 0; round < maxRounds; ++round) {
        const MeasuredRun longLines = measuredRun(use, smallOutput);
        const MeasuredRun shortLines = measuredRun(use, smallOutput, 2);
        ASSERT_TRUE(longLines.success && shortLines.success);
        if (shortLines.kept - longLines.kept <= allowedRaise)
            return;
        rounds += " " + std::to_string(longLines.kept / 1024) + " KiB -> " + std::to_string(shortLines.kept / 1024)
                  + " KiB;";
    }
    FAIL() << use.name.toStdString() << ": lines of one letter kept more than " << allowedRaise / 1024
           << " KiB over lines of 99 in every round:" << rounds;
}

namespace {

std::vector<ToolRun> measuredUses()
{
    std::vector<ToolRun> uses;
    for (const ToolRun &use : lvxtest::toolRuns()) {
        if (use.output != ToolRunOutput::Detached)
            uses.push_back(use);
    }
    return uses;
}

std::vector<ToolRun> collectingUses()
{
    std::vector<ToolRun> uses;
    for (const ToolRun &use : lvxtest::toolRuns()) {
        if (use.output == ToolRunOutput::Collected || use.output == ToolRunOutput::CollectedMerged)
            uses.push_back(use);
    }
    return uses;
}

std::string useName(const ::testing::TestParamInfo<ToolRun> &info)
{
    return info.param.name.toStdString();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(EveryUse, ToolRunCost, ::testing::ValuesIn(measuredUses()), useName);
INSTANTIATE_TEST_SUITE_P(EveryCollectingUse, CollectingToolRunCost, ::testing::ValuesIn(collectingUses()), useName);
