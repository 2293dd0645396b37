// The cost law of the stand-in server over a design's devices and
// personalities. A client opens the design (the server reads it, each
// personality checked against its device and the others), asks for each
// device's memory location (as an open does, once per device) and changes
// every other part number. Eight times the devices, the personalities or
// both costs each of these at most about ten times the CPU time, and the
// whole holds at most about ten times the memory at its peak.
//
// CPU time of the calling thread for each step and the peak of what the
// allocator handed out, the best of a few rounds and a floor below which
// time is not judged: the law holds on a loaded machine and under the
// sanitizers, and a look-up that walks the devices, a check of each
// personality against every earlier one, or a change that searches the kept
// devices for each personality, breaks it by far.
#include "tools/tesserad/designsession.h"
#include "tools/tesserad/designxml.h"

#include "support/timing/costmeasure.h"
#include "support/timing/testtime.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

namespace lvx::standin {
namespace {

constexpr double growthLimit = 10;
// Eight times the design within about ten times the time: a quadratic step
// costs 30 to 60 times, while a linear one measured in tens of milliseconds on
// a busy machine (an unsanitized build) comes out a little past ten.
constexpr double timeGrowthLimit = 12;
constexpr int maxRounds = 5;
constexpr qsizetype baseDevices = 2048;
constexpr qsizetype basePersonalities = 2048;
// Held below this is not judged: the session's own buffers, the allocator's rounding.
constexpr qint64 heldFloor = 256 * 1024;

enum Step { Read, LookUp, Change, stepCount };
constexpr std::array<const char*, stepCount> stepNames{"reading the design", "looking up each device",
                                                       "changing the devices"};

struct Cost
{
    std::array<double, stepCount> seconds{};
    qint64 peak = 0;
    bool served = false;
};

DesignModel designOf(qsizetype devices, qsizetype personalities)
{
    QStringList partNumbers;
    for (qsizetype i = 0; i < devices; ++i)
        partNumbers.append(QStringLiteral("PART-%1").arg(i));
    DesignModel model = DesignModel::withDevices(partNumbers);
    for (qsizetype i = 0; i < personalities; ++i)
        model.personalities.append({model.devices[i % devices].id, QStringLiteral("uart[%1]").arg(i),
                                    QStringLiteral("uart-1.0"), {{QStringLiteral("baud"), QStringLiteral("9600")}}});
    return model;
}

// The device change is made in memory, where no file's cap holds: on a
// design this many times larger, so that it weighs above the floor.
constexpr qsizetype changeScale = 4;

QStringList everyOtherChanged(const DesignModel& model)
{
    QStringList changed = model.partNumbers();
    for (qsizetype i = 1; i < changed.size(); i += 2)
        changed[i] += QStringLiteral("-B");
    return changed;
}

Cost serveCost(const DesignModel& model, const DesignModel& changing)
{
    QTemporaryDir dir;
    const QString design = dir.filePath("app.norda");
    const QByteArray text = design_xml::serialize(model);
    EXPECT_EQ(design_xml::writeSerialized(design, text), QString());
    const QStringList changes = everyOtherChanged(changing);

    Cost cost;
    lvxtest::resetPeakAllocated();
    double start = lvxtest::threadCpuSeconds();
    const Result<DesignModel> read = design_xml::parse(text);
    cost.seconds[Read] = lvxtest::threadCpuSeconds() - start;
    cost.served = read.ok() && read.value() == model;

    DesignSession session(DesignSession::Settings{design, false, {}, {}, {}, dir.filePath("server.log")});
    cost.served = cost.served && session.loadError().isEmpty();
    start = lvxtest::threadCpuSeconds();
    for (const DesignDevice& device : model.devices) {
        const std::string id = device.id.toStdString();
        cost.served = cost.served && session.memoryLocation(id).deviceId == id;
    }
    cost.seconds[LookUp] = lvxtest::threadCpuSeconds() - start;

    DesignModel changed = changing;
    start = lvxtest::threadCpuSeconds();
    changed.replaceDevices(changes);
    cost.seconds[Change] = lvxtest::threadCpuSeconds() - start;
    cost.served = cost.served && changed.partNumbers() == changes;
    cost.peak = lvxtest::peakAllocatedBytes();
    return cost;
}

double judgedSeconds(double seconds)
{
    return std::max(seconds, 0.02 * lvxtest::timeScale());
}

bool timeHolds(const Cost& small, const Cost& large, Step step)
{
    return large.seconds[step] <= timeGrowthLimit * judgedSeconds(small.seconds[step]);
}

bool memoryHolds(const Cost& small, const Cost& large)
{
    return large.peak <= growthLimit * std::max(small.peak, heldFloor);
}

bool lawHolds(const Cost& small, const Cost& large)
{
    return timeHolds(small, large, Read) && timeHolds(small, large, LookUp) && timeHolds(small, large, Change)
           && memoryHolds(small, large);
}

struct Growth
{
    const char* name;
    bool devices;
    bool personalities;
};

void PrintTo(const Growth& growth, std::ostream* out)
{
    *out << growth.name;
}

class StandinDesignCost : public testing::TestWithParam<Growth>
{
};

TEST_P(StandinDesignCost, EightTimesTheDesignCostsAboutEightTimes)
{
    const Growth& growth = GetParam();
    const qsizetype devices = baseDevices * (growth.devices ? 8 : 1);
    const qsizetype personalities = basePersonalities * (growth.personalities ? 8 : 1);
    const DesignModel smaller = designOf(baseDevices, basePersonalities);
    const DesignModel larger = designOf(devices, personalities);
    const DesignModel smallerToChange = designOf(changeScale * baseDevices, changeScale * basePersonalities);
    const DesignModel largerToChange = designOf(changeScale * devices, changeScale * personalities);
    // The smaller twice, each step taken at its slower run, so that a busy
    // moment weighs on both alike; again while the pair breaks the law.
    Cost small;
    Cost large;
    for (int round = 0; round < maxRounds; ++round) {
        const Cost first = serveCost(smaller, smallerToChange);
        large = serveCost(larger, largerToChange);
        small = serveCost(smaller, smallerToChange);
        for (int step = 0; step < stepCount; ++step)
            small.seconds[step] = std::max(small.seconds[step], first.seconds[step]);
        small.peak = std::max(small.peak, first.peak);
        small.served = small.served && first.served;
        if (lawHolds(small, large))
            break;
    }
    EXPECT_TRUE(small.served && large.served);
    for (const Step step : {Read, LookUp, Change})
        EXPECT_TRUE(timeHolds(small, large, step))
            << stepNames[step] << ": " << small.seconds[step] << " s for the smaller, " << large.seconds[step]
            << " s for " << (growth.devices ? "eight times the devices" : "the same devices") << " and "
            << (growth.personalities ? "eight times the personalities" : "the same personalities");
    EXPECT_TRUE(memoryHolds(small, large)) << small.peak << " bytes at the peak for the smaller, " << large.peak
                                           << " for the larger";
}

INSTANTIATE_TEST_SUITE_P(Knobs, StandinDesignCost,
                         testing::Values(Growth{"devices", true, false}, Growth{"personalities", false, true},
                                         Growth{"both", true, true}),
                         [](const testing::TestParamInfo<Growth>& info) { return info.param.name; });

} // namespace
} // namespace lvx::standin
