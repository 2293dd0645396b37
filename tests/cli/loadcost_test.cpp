// The load law: an application costs its load about what its files do, not
// the product of its parts. Generated applications (ApplicationTree::
// generate) are loaded from their caches in this process, as the program
// loads them, for each pair of knobs: both at their base values, one eight
// times it, the other, and both, the other knobs quiet. Each costs at most
// about ten times the base: in blocks allocated (a count of work that a
// busy machine leaves as it is; sanitizer build), CPU time (this thread's
// and that of the make runs it waited for), bytes read, and memory (the
// peak and what the loaded application holds). A load refused at one of
// its limits is measured alike: refused early, it is cheap and passes.
#include "applicationtree.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/apploader.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "support/timing/costmeasure.h"
#include "support/toolkit/messagerecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using lvxtest::TreeKnobs;
using namespace varentek::lvx::lvxqueryapi;

namespace {

struct Knob
{
    const char *name;
    int TreeKnobs::*value;
    // Where the law starts: large enough that the knob's share of the load
    // shows, small enough that a load of a pair at eight times takes
    // seconds under the sanitizers even where the two multiply.
    int base;
    // What the knob holds while others are measured: present, so that each
    // pair meets the rest of the tree, and too small to hide their costs.
    int quiet;
};

const Knob knobs[] = {
    {"projects", &TreeKnobs::projects, 8, 2},
    {"boards", &TreeKnobs::boards, 32, 1},
    {"links", &TreeKnobs::links, 1, 0},
    {"spellings", &TreeKnobs::spellings, 16, 1},
    {"requests", &TreeKnobs::requests, 8, 1},
    {"props.json bytes", &TreeKnobs::propsBytes, 32 * 1024, 1024},
    {"ignore lines", &TreeKnobs::ignoreLines, 64, 1},
    {"addme lines", &TreeKnobs::addmeLines, 64, 1},
    {"chain", &TreeKnobs::chain, 128, 1},
};
constexpr int knobCount = int(std::size(knobs));

constexpr int scale = 8;
// Eight times the tree may cost this many times the base.
constexpr double growthLimit = 10;
// Up to this a busy machine may have made a load look dearer in CPU time
// than it is: the loads are measured again, the least of each measure kept.
constexpr double doubtLimit = 2.5 * growthLimit;
constexpr int rounds = 4;

struct KnobPair
{
    int first;
    int second;
};

std::vector<KnobPair> knobPairs()
{
    std::vector<KnobPair> pairs;
    for (int first = 0; first < knobCount; ++first) {
        for (int second = first + 1; second < knobCount; ++second)
            pairs.push_back({first, second});
    }
    return pairs;
}

// Every knob quiet, the pair's at base, those in `scaled` eight times that.
TreeKnobs knobsOf(const KnobPair &pair, std::initializer_list<int> scaled)
{
    TreeKnobs tree;
    for (const Knob &knob : knobs)
        tree.*knob.value = knob.quiet;
    for (const int index : {pair.first, pair.second})
        tree.*knobs[index].value = knobs[index].base;
    for (const int index : scaled)
        tree.*knobs[index].value *= scale;
    return tree;
}

struct LoadCost
{
    double seconds = 0;
    // Blocks allocated: -1 where they are not counted.
    qint64 allocations = 0;
    qint64 bytesRead = 0;
    qint64 peakBytes = 0;
    qint64 heldBytes = 0;
    bool loaded = false;
    // Why a load was refused: its first error.
    QString refusal;
};

// Loads the application in `appDir` as the program does; null when the
// load is refused, and `errors` says why.
std::shared_ptr<AppInfo> loadApplication(const QString &appDir, const QString &toolsDir, QueryAPIErrorList &errors)
{
    Logger logger;
    const QMap<QString, QString> inputs;
    AppLoader loader(&logger, &errors, inputs, lvxtest::eventWaitLimitMs, nullptr, QDir(toolsDir), nullptr);
    std::optional<bool> complete;
    QEventLoop loop;
    QObject::connect(&loader, &AppLoader::appLoadComplete, &loop, [&](bool ok) {
        complete = ok;
        loop.quit();
    });
    // Data from the caches complete the load before load() returns; make
    // runs complete it later.
    if (loader.load(QDir(appDir), false, nullptr) && !complete) {
        QTimer::singleShot(lvxtest::eventWaitLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return loader.appInfo();
}

// One load, the loaded application dropped at its end.
LoadCost loadOnce(const QString &appDir, const QString &toolsDir)
{
    // The warnings of skipped links and cut walks are the load's own.
    lvxtest::MessageRecorder quiet;
    QueryAPIErrorList errors;
    LoadCost cost;
    const qint64 heldBefore = lvxtest::allocatedBytes();
    const qint64 readBefore = lvxtest::threadBytesRead();
    const qint64 allocationsBefore = lvxtest::allocationCount();
    lvxtest::resetPeakAllocated();
    const double cpuBefore = lvxtest::threadCpuSeconds() + lvxtest::childrenCpuSeconds();
    {
        const std::shared_ptr<AppInfo> application = loadApplication(appDir, toolsDir, errors);
        cost.loaded = application != nullptr;
        cost.heldBytes = lvxtest::allocatedBytes() - heldBefore;
    }
    cost.seconds = lvxtest::threadCpuSeconds() + lvxtest::childrenCpuSeconds() - cpuBefore;
    cost.bytesRead = lvxtest::threadBytesRead() - readBefore;
    cost.allocations = allocationsBefore < 0 ? -1 : lvxtest::allocationCount() - allocationsBefore;
    cost.peakBytes = lvxtest::peakAllocatedBytes();
    for (const QueryAPIError &error : errors) {
        if (!cost.loaded && error.level() == LoggingLevels::ERROR) {
            cost.refusal = QString::fromUtf8(error.what());
            break;
        }
    }
    return cost;
}

// The cost per load of `count` loads in a row. A base load is short: alone
// it would see only a quiet or only a busy moment of a loaded machine,
// where a load eight times as long sees both.
LoadCost loadAverage(const QString &appDir, const QString &toolsDir, int count)
{
    LoadCost average = loadOnce(appDir, toolsDir);
    for (int i = 1; i < count; ++i) {
        const LoadCost cost = loadOnce(appDir, toolsDir);
        average.seconds += cost.seconds;
        average.allocations += cost.allocations;
        average.bytesRead += cost.bytesRead;
    }
    average.seconds /= count;
    average.allocations /= count;
    average.bytesRead /= count;
    return average;
}

void keepLeast(std::optional<LoadCost> &least, const LoadCost &cost)
{
    if (!least) {
        least = cost;
        return;
    }
    least->seconds = std::min(least->seconds, cost.seconds);
    least->allocations = std::min(least->allocations, cost.allocations);
    least->bytesRead = std::min(least->bytesRead, cost.bytesRead);
    least->peakBytes = std::min(least->peakBytes, cost.peakBytes);
    least->heldBytes = std::min(least->heldBytes, cost.heldBytes);
    least->loaded = cost.loaded;
    least->refusal = cost.refusal;
}

// Below these a base is noise: a ratio is taken to at least them.
double cpuFloor()
{
    return 0.01 * lvxtest::timeScale();
}
constexpr qint64 allocationFloor = 10000;
constexpr qint64 readFloor = 256 * 1024;
constexpr qint64 memoryFloor = 4 * 1024 * 1024;

// How many times the base a load cost, by each measure.
struct Growth
{
    double cpu;
    double allocations;
    double read;
    double peak;
    double held;

    // The measures that a busy machine leaves as they are.
    double worstCount() const { return std::max({allocations, read, peak, held}); }
    double worst() const { return std::max(cpu, worstCount()); }
};

Growth growthOf(const LoadCost &scaled, const LoadCost &base)
{
    const auto ratio = [](double value, double baseValue, double floor) { return value / std::max(baseValue, floor); };
    return {ratio(scaled.seconds, base.seconds, cpuFloor()),
            scaled.allocations < 0 ? 0 : ratio(double(scaled.allocations), double(base.allocations), allocationFloor),
            ratio(double(scaled.bytesRead), double(base.bytesRead), readFloor),
            ratio(double(scaled.peakBytes), double(base.peakBytes), memoryFloor),
            ratio(double(scaled.heldBytes), double(base.heldBytes), memoryFloor)};
}

// A load past the limit by CPU time alone, not far past it, may have met a
// busy machine: it is measured again.
bool isDoubtful(const Growth &growth)
{
    return growth.worstCount() <= growthLimit && growth.cpu > growthLimit && growth.cpu <= doubtLimit;
}

QString describe(const char *what, const LoadCost &scaled, const LoadCost &base)
{
    const Growth growth = growthOf(scaled, base);
    const auto times = [](double ratio) { return QString::number(ratio, 'f', 1) + QLatin1Char('x'); };
    const QString allocations = scaled.allocations < 0
        ? QStringLiteral("not counted")
        : times(growth.allocations) + QStringLiteral(" (") + QString::number(scaled.allocations) + QLatin1Char(')');
    return QStringLiteral("%1: CPU %2 (%3 s for %4 s), allocations %5, read %6 (%7 KiB), peak %8 (%9 MiB), "
                          "held %10 (%11 MiB), %12")
        .arg(QString::fromLatin1(what), times(growth.cpu), QString::number(scaled.seconds, 'f', 3),
             QString::number(base.seconds, 'f', 3), allocations, times(growth.read),
             QString::number(scaled.bytesRead / 1024), times(growth.peak))
        .arg(QString::number(double(scaled.peakBytes) / (1024 * 1024), 'f', 1), times(growth.held),
             QString::number(double(scaled.heldBytes) / (1024 * 1024), 'f', 1),
             scaled.loaded ? QStringLiteral("loaded") : QStringLiteral("refused: ") + scaled.refusal.left(300));
}

void PrintTo(const KnobPair &pair, std::ostream *out)
{
    *out << knobs[pair.first].name << " with " << knobs[pair.second].name;
}

class GeneratedApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.clearMakeEnvironment(
            {"LVX_SEARCH_BACKWARD_COMPAT", "LVX__GAI_CACHE_INVALID", "TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH"});
        toolsDir = lvxtest::makeToolsFolder(home.path(), QStringLiteral("tools"));
        lvxtest::ApplicationTree::addMarkerIncludes(toolsDir);
    }

    // The application of `knobs` in a folder `name` of its own, beside its
    // outside folder; returns the application folder.
    QString generate(const QString &name, const TreeKnobs &knobs) const
    {
        const lvxtest::ApplicationTree app(home.filePath(name + QStringLiteral("/app")), toolsDir,
                                           home.filePath(QStringLiteral("global")));
        app.generate(knobs);
        return app.path();
    }

    lvxtest::TemporaryHome home;
    QString toolsDir;
};

// The real paths of a list's entries.
QStringList canonicalPaths(const UniqueFileList &list)
{
    QStringList paths;
    for (const QFileInfo &entry : list)
        paths.append(entry.canonicalFilePath());
    return paths;
}

// What the law measures is there: each knob's files are found where the
// scan looks for them, by the load that takes every project's cache.
TEST_F(GeneratedApplicationTest, LoadsWhatEachKnobWroteFromItsCaches)
{
    TreeKnobs knobs;
    knobs.projects = 2;
    knobs.boards = 4;
    knobs.links = 2;
    knobs.spellings = 2;
    knobs.requests = 4;
    knobs.propsBytes = 100;
    knobs.ignoreLines = 4;
    knobs.addmeLines = 2;
    knobs.chain = 3;
    const QString appDir = generate(QStringLiteral("tree"), knobs);
    const QString real = QFileInfo(appDir).canonicalFilePath();
    const QDateTime cached = QFileInfo(appDir + QStringLiteral("/p0/.lvxqueryapi")).lastModified();

    lvxtest::MessageRecorder quiet;
    QueryAPIErrorList errors;
    const std::shared_ptr<AppInfo> application = loadApplication(appDir, toolsDir, errors);
    ASSERT_TRUE(application) << lvxtest::errorLines(errors).join('\n').toStdString();
    // No make ran: it would have written the cache again.
    EXPECT_EQ(QFileInfo(appDir + QStringLiteral("/p0/.lvxqueryapi")).lastModified(), cached);
    const ProjectInfoList projects = application->projects();
    ASSERT_EQ(projects.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ProjectInfo &project = *projects.at(i);
        EXPECT_EQ(project.requests().size(), 2);
        EXPECT_TRUE(project.missingRequests().isEmpty());
        EXPECT_FALSE(project.assetInstances().isEmpty());
        QStringList boards;
        for (const std::shared_ptr<BspInstance> &board : project.bspInstances())
            boards.append(board->name());
        EXPECT_THAT(boards, ::testing::IsSupersetOf({QStringLiteral("KIT"), QStringLiteral("B%1").arg(i),
                                                     QStringLiteral("B%1").arg(i + 2)}));
        EXPECT_THAT(canonicalPaths(project.addmeList()),
                    ::testing::IsSupersetOf({real + "/library/lib/sub/a0", real + "/library/lib/sub/a1"}));
    }
    const ProjectInfo &first = *projects.first();
    EXPECT_THAT(canonicalPaths(first.searchRoots()), ::testing::Contains(real + "/p0/src"));
    EXPECT_THAT(canonicalPaths(first.ignoreList()),
                ::testing::IsSupersetOf({real + "/p0/src/i0", real + "/p0/ig/i1", real + "/p0/src/i2",
                                         real + "/p0/ig/i3", real + "/library/lib/sub"}));
}

class ApplicationLoadLaw : public GeneratedApplicationTest, public ::testing::WithParamInterface<KnobPair>
{
};

TEST_P(ApplicationLoadLaw, EightTimesTheTreeCostsAtMostTenTimesTheLoad)
{
    const KnobPair pair = GetParam();
    const QString base = generate(QStringLiteral("base"), knobsOf(pair, {}));
    struct Scaled
    {
        QByteArray name;
        QString appDir;
        std::optional<LoadCost> least;
    };
    const QByteArray first = knobs[pair.first].name;
    const QByteArray second = knobs[pair.second].name;
    std::array<Scaled, 3> scaled{{
        {first + " x8", generate(QStringLiteral("first"), knobsOf(pair, {pair.first})), {}},
        {second + " x8", generate(QStringLiteral("second"), knobsOf(pair, {pair.second})), {}},
        {"both x8", generate(QStringLiteral("both"), knobsOf(pair, {pair.first, pair.second})), {}},
    }};

    // The first load of a process sets up what every later one shares.
    loadOnce(base, toolsDir);
    std::optional<LoadCost> baseCost;
    for (int round = 0; round < rounds; ++round) {
        keepLeast(baseCost, loadAverage(base, toolsDir, scale));
        ASSERT_TRUE(baseCost->loaded) << "the base application of the pair does not load: "
                                      << baseCost->refusal.toStdString();
        bool doubtful = false;
        for (Scaled &tree : scaled) {
            if (tree.least && !isDoubtful(growthOf(*tree.least, *baseCost)))
                continue;
            keepLeast(tree.least, loadOnce(tree.appDir, toolsDir));
            doubtful = doubtful || isDoubtful(growthOf(*tree.least, *baseCost));
        }
        if (!doubtful)
            break;
    }

    for (const Scaled &tree : scaled) {
        const QString line = describe(tree.name.constData(), *tree.least, *baseCost);
        std::printf("[ load law ] %s with %s: %s\n", first.constData(), second.constData(), qPrintable(line));
        EXPECT_LE(growthOf(*tree.least, *baseCost).worst(), growthLimit) << line.toStdString();
    }
}

std::string pairName(const ::testing::TestParamInfo<KnobPair> &info)
{
    std::string name = std::string(knobs[info.param.first].name) + "_" + knobs[info.param.second].name;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pairs, ApplicationLoadLaw, ::testing::ValuesIn(knobPairs()), pairName);

} // namespace
