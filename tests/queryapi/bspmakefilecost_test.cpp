// The cost law of reading a board's bsp.mk for a load (readBspMakefile: the
// read, the parse and the fix-up of DEVICE from MPN_LIST): eight times its
// values, its assignment lines or its other lines, one knob or two, costs at
// most about ten times the CPU time and holds at most about ten times the
// memory; a file eight times one at the cap is refused and holds nothing.
//
// CPU time of the reading thread and what the parsed file holds (the bytes
// the allocator has handed out and not taken back), the best of a few
// rounds and a floor below which time is not judged: the law holds on a
// loaded machine and under the sanitizers, and edits that shift every line
// once for each line they remove, or search the values for each value, break
// it by far.
#include "queryapi/bsp/bspmakefile.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/boardmakefiles.h"
#include "support/queryapi/toolsfolder.h"
#include "support/timing/costmeasure.h"
#include "support/timing/testtime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <ostream>
#include <utility>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::BoardMakefileKnobs;
using lvxtest::BoardMakefileShape;

namespace {

constexpr double growthLimit = 10;
constexpr int maxRounds = 3;
// Held below this is not judged: the error list, the allocator's rounding.
constexpr qint64 heldFloor = 64 * 1024;

struct Cost
{
    double seconds = 0;
    qint64 held = 0;
    BspMakefileRead read = BspMakefileRead::Failed;
};

// Reads `text` as the bsp.mk of a board folder, its devices resolved as a
// load resolves them.
Cost readCost(const QByteArray &text)
{
    QTemporaryDir board;
    EXPECT_TRUE(board.isValid());
    lvxtest::writeTextFile(board.filePath("bsp.mk"), text);
    QueryAPIErrorList errors;
    BspMakefile makefile;
    const qint64 before = lvxtest::allocatedBytes();
    const double start = lvxtest::threadCpuSeconds();
    Cost cost;
    cost.read = readBspMakefile(QDir(board.path()), true, makefile, errors);
    cost.seconds = lvxtest::threadCpuSeconds() - start;
    cost.held = lvxtest::allocatedBytes() - before;
    return cost;
}

double judgedSeconds(const Cost &cost)
{
    return std::max(cost.seconds, 0.02 * lvxtest::timeScale());
}

// The smaller twice, taken at its slower run, so that a busy moment weighs
// on both alike; again while the pair breaks the law.
template <typename Law>
std::pair<Cost, Cost> costs(const QByteArray &smaller, const QByteArray &larger, const Law &holds)
{
    Cost small;
    Cost large;
    for (int round = 0; round < maxRounds; ++round) {
        const Cost first = readCost(smaller);
        large = readCost(larger);
        small = readCost(smaller);
        small.seconds = std::max(small.seconds, first.seconds);
        small.held = std::max(small.held, first.held);
        if (holds(small, large))
            break;
    }
    return {small, large};
}

struct Growth
{
    const char *name;
    BoardMakefileShape shape;
    // Which knobs grow eight times.
    bool values;
    bool assignments;
    bool otherLines;
};

// Large enough that a cost of the square of a knob shows; eight times all
// three stays within the cap.
constexpr BoardMakefileKnobs baseKnobs{4096, 1024, 1024};

BoardMakefileKnobs grown(const Growth &growth)
{
    BoardMakefileKnobs knobs = baseKnobs;
    knobs.values *= growth.values ? 8 : 1;
    knobs.assignments *= growth.assignments ? 8 : 1;
    knobs.otherLines *= growth.otherLines ? 8 : 1;
    return knobs;
}

void PrintTo(const Growth &growth, std::ostream *out)
{
    *out << growth.name;
}

class BoardMakefileCost : public testing::TestWithParam<Growth>
{
};

TEST_P(BoardMakefileCost, EightTimesItsKnobsCostAboutEightTimes)
{
    const Growth &growth = GetParam();
    const QByteArray smaller = lvxtest::boardMakefileText(growth.shape, baseKnobs);
    const QByteArray larger = lvxtest::boardMakefileText(growth.shape, grown(growth));
    ASSERT_LE(larger.size(), readcaps::boardMakefile);
    const auto timeHolds = [](const Cost &small, const Cost &large) {
        return large.seconds <= growthLimit * judgedSeconds(small);
    };
    const auto memoryHolds = [](const Cost &small, const Cost &large) {
        return large.held <= growthLimit * std::max(small.held, heldFloor);
    };
    const auto [small, large] = costs(smaller, larger, [&](const Cost &first, const Cost &second) {
        return timeHolds(first, second) && memoryHolds(first, second);
    });
    EXPECT_EQ(large.read, BspMakefileRead::DevicesResolved);
    EXPECT_TRUE(timeHolds(small, large)) << small.seconds << " s for " << smaller.size() << " bytes, "
                                         << large.seconds << " s for " << larger.size();
    EXPECT_TRUE(memoryHolds(small, large)) << small.held << " bytes held for " << smaller.size() << " bytes, "
                                           << large.held << " for " << larger.size();
}

// Each knob, each pair, all three; in both shapes: every value of the
// device lines goes and MPN_LIST's come in, or every line of
// ADDITIONAL_DEVICES goes.
INSTANTIATE_TEST_SUITE_P(
    Knobs, BoardMakefileCost,
    testing::Values(Growth{"stale_values", BoardMakefileShape::StaleDevices, true, false, false},
                    Growth{"stale_assignments", BoardMakefileShape::StaleDevices, false, true, false},
                    Growth{"stale_other_lines", BoardMakefileShape::StaleDevices, false, false, true},
                    Growth{"stale_values_assignments", BoardMakefileShape::StaleDevices, true, true, false},
                    Growth{"stale_values_other_lines", BoardMakefileShape::StaleDevices, true, false, true},
                    Growth{"stale_assignments_other_lines", BoardMakefileShape::StaleDevices, false, true, true},
                    Growth{"stale_all", BoardMakefileShape::StaleDevices, true, true, true},
                    Growth{"one_device_values", BoardMakefileShape::OneDevice, true, false, false},
                    Growth{"one_device_assignments", BoardMakefileShape::OneDevice, false, true, false},
                    Growth{"one_device_other_lines", BoardMakefileShape::OneDevice, false, false, true},
                    Growth{"one_device_values_assignments", BoardMakefileShape::OneDevice, true, true, false},
                    Growth{"one_device_values_other_lines", BoardMakefileShape::OneDevice, true, false, true},
                    Growth{"one_device_assignments_other_lines", BoardMakefileShape::OneDevice, false, true, true},
                    Growth{"one_device_all", BoardMakefileShape::OneDevice, true, true, true}),
    [](const testing::TestParamInfo<Growth> &info) { return info.param.name; });

// At the cap a file is read; eight times its values are refused before they
// are parsed: the cost stays about that of the file at the cap, and nothing
// is held.
TEST(BoardMakefileCap, EightTimesAFileAtTheCapIsRefusedAndHoldsNothing)
{
    const auto filled = [](qsizetype values) {
        QByteArray text = lvxtest::boardMakefileText(BoardMakefileShape::StaleDevices, {values, 64, 64});
        // A comment line up to the size wanted.
        const qsizetype room = 16 * values - text.size();
        return room > 2 ? text + '#' + QByteArray(room - 2, ' ') + '\n' : text;
    };
    const qsizetype valuesAtCap = readcaps::boardMakefile / 16;
    const QByteArray atCap = filled(valuesAtCap);
    const QByteArray past = filled(8 * valuesAtCap);
    ASSERT_LE(atCap.size(), readcaps::boardMakefile);
    ASSERT_GT(atCap.size(), readcaps::boardMakefile * 7 / 8);
    ASSERT_GT(past.size(), readcaps::boardMakefile);
    const auto timeHolds = [](const Cost &at, const Cost &beyond) {
        return beyond.seconds <= growthLimit * judgedSeconds(at);
    };
    const auto [at, beyond] = costs(atCap, past, [&](const Cost &first, const Cost &second) {
        return timeHolds(first, second) && second.held <= heldFloor;
    });
    EXPECT_EQ(at.read, BspMakefileRead::DevicesResolved);
    EXPECT_EQ(beyond.read, BspMakefileRead::Failed);
    EXPECT_TRUE(timeHolds(at, beyond)) << at.seconds << " s at the cap, " << beyond.seconds
                                       << " s for eight times the values";
    EXPECT_LE(beyond.held, heldFloor) << at.held << " bytes held at the cap, " << beyond.held
                                      << " for eight times the values";
}

} // namespace
