// The cost laws of the download manager's memory: eight times the bodies
// done behind a held download leave what the manager holds flat, and a
// body without end peaks near the size cap plus a constant, whatever the
// cap, whether it comes as it is or deflated; and a manifest load whose
// compressed super-manifest inflates past the manifest's budget costs the
// same, in time and memory, at eight times that size.
//
// What is held: the bytes the allocator has handed out while the first
// download is held and every later one has ended at the network, over those
// before the downloads started. The peak: resident set over the one before
// the download, the high-water mark of the process. Best of a few rounds;
// no time is judged.
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/manifests/manifestloader.h"
#include "queryapi/manifests/manifestparserbase.h"
#include "queryapi/settings/settingids.h"
#include "support/queryapi/compressedbodies.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/temporaryhome.h"
#include "support/timing/costmeasure.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <functional>
#include <string>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::LoopbackHttpServer;
using lvxtest::ScriptedResponse;

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
constexpr int maxRounds = 3;

class DownloadCost : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    lvxtest::TemporaryHome home;
    Logger logger;
};

// Bodies behind the held one: the smaller run already passes the budget.
constexpr qint64 heldBudget = mebibyte;
constexpr qsizetype laterBodySize = 256 * 1024;
constexpr int fewerBodies = 8;
constexpr int moreBodies = 8 * fewerBodies;
// Eight times the bodies may raise what is held by at most this share of
// their extra bytes; holding them all raises it by the whole.
constexpr double allowedShareOfExtraBodies = 0.25;

// What the manager holds with `count` bodies done behind a held download.
qint64 heldBehindAHeldDownload(Logger &logger, int count)
{
    LoopbackHttpServer server;
    server.script("/held", {ScriptedResponse::ok("first").held()});
    server.script("/body", {ScriptedResponse::ok(QByteArray(laterBodySize, 'b'))});
    DownloadManager manager(&logger);
    manager.setMaxHeldBytes(heldBudget);
    int ended = 0;
    QObject::connect(&manager, &DownloadManager::downloadComplete, [&] { ++ended; });
    QObject::connect(&manager, &DownloadManager::downloadError, [&] { ++ended; });
    QSignalSpy networkFinished(manager.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished);

    const qint64 before = lvxtest::allocatedBytes();
    QString error;
    manager.startDownload(server.url("/held"), error, {}, lvxtest::eventWaitLimitMs, {});
    for (int i = 0; i < count; ++i)
        manager.startDownload(server.url(QStringLiteral("/body?%1").arg(i)), error, {}, lvxtest::eventWaitLimitMs, {});
    EXPECT_TRUE(lvxtest::waitUntil([&] { return networkFinished.size() == count && server.heldCount("/held") == 1; }));
    const qint64 held = lvxtest::allocatedBytes() - before;
    server.release("/held");
    EXPECT_TRUE(lvxtest::waitUntil([&] { return ended == count + 1; }));
    return held;
}

TEST_F(DownloadCost, EightTimesTheBodiesBehindAHeldDownloadLeaveTheHeldSumFlat)
{
    const qint64 allowedRaise =
        qint64(allowedShareOfExtraBodies * double((moreBodies - fewerBodies) * laterBodySize));
    std::string rounds;
    for (int round = 0; round < maxRounds; ++round) {
        const qint64 fewer = heldBehindAHeldDownload(logger, fewerBodies);
        const qint64 more = heldBehindAHeldDownload(logger, moreBodies);
        if (more - fewer <= allowedRaise)
            return;
        rounds += " " + std::to_string(fewer / 1024) + " KiB -> " + std::to_string(more / 1024) + " KiB;";
    }
    FAIL() << "eight times the bodies behind a held download raised what is held by more than "
           << allowedRaise / 1024 << " KiB in every round:" << rounds;
}

// The caps of the endless body; the law compares their peaks.
constexpr qint64 smallerCap = 4 * mebibyte;
constexpr qint64 largerCap = 8 * smallerCap;
// A deflated body past both caps once inflated: a few hundred KiB on the
// wire, Qt inflates it as it is read.
constexpr qsizetype inflatedBodySize = 2 * largerCap;
// Eight times the cap may raise the peak by at most this many times the
// extra cap: the body itself (and under the sanitizers an eighth more, their
// shadow of it), not a copy of it nor what the network layer read ahead,
// which take it to twice and more.
constexpr double allowedPeakPerExtraCap = 1.5;

using ResponseMaker = std::function<ScriptedResponse()>;

// A loopback server with a body past every cap, on a thread of its own: it
// sends as fast as the connection takes it, however busy the manager's
// thread is, so that only a bound on what the network layer reads ahead
// holds it back.
class EndlessServerThread : public QThread
{
public:
    explicit EndlessServerThread(ResponseMaker makeResponse)
        : m_makeResponse(std::move(makeResponse))
    {}
    ~EndlessServerThread() override
    {
        quit();
        wait();
    }

    QUrl startServing()
    {
        start();
        m_ready.acquire();
        return m_url;
    }

protected:
    void run() override
    {
        LoopbackHttpServer server;
        server.script("/endless", {m_makeResponse()});
        m_url = server.url("/endless");
        m_ready.release();
        exec();
    }

private:
    ResponseMaker m_makeResponse;
    QSemaphore m_ready;
    QUrl m_url;
};

// The peak of a body past `cap`, which it fails at.
qint64 endlessPeak(Logger &logger, const ResponseMaker &makeResponse, qint64 cap)
{
    EndlessServerThread server(makeResponse);
    const QUrl url = server.startServing();
    DownloadManager manager(&logger, nullptr, cap);
    QString reason;
    bool ended = false;
    QObject::connect(&manager, &DownloadManager::downloadError,
                     [&](int, const QUrl &, const QUrl &, const QString &err) {
                         reason = err;
                         ended = true;
                     });
    lvxtest::resetPeakMemory();
    const qint64 before = lvxtest::statusBytes("VmRSS:");
    QString error;
    manager.startDownload(url, error, {}, lvxtest::eventWaitLimitMs, {});
    EXPECT_TRUE(lvxtest::waitUntil([&] { return ended; }));
    const qint64 peak = lvxtest::statusBytes("VmHWM:") - before;
    EXPECT_TRUE(reason.contains(QStringLiteral("exceeds the size limit of %1 bytes").arg(cap)))
        << reason.toStdString();
    return peak;
}

ScriptedResponse deflatedPastEveryCap()
{
    // qCompress puts the inflated length before the zlib stream. Text's
    // ratio, so that the cap ends it, not the ratio rule.
    ScriptedResponse response =
        ScriptedResponse::ok(qCompress(lvxtest::bodyDeflatingAbout(inflatedBodySize, 40)).mid(4));
    response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
    return response;
}

TEST_F(DownloadCost, ABodyPastItsCapPeaksNearTheCapPlusAConstant)
{
    struct Case
    {
        const char *name;
        ResponseMaker makeResponse;
    };
    const Case cases[] = {
        {"endless", [] { return ScriptedResponse::ok("endless body ").endless(); }},
        {"deflated", deflatedPastEveryCap},
    };
    const qint64 allowedRaise = qint64(allowedPeakPerExtraCap * double(largerCap - smallerCap));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string rounds;
        bool held = false;
        for (int round = 0; round < maxRounds && !held; ++round) {
            const qint64 smaller = endlessPeak(logger, c.makeResponse, smallerCap);
            const qint64 larger = endlessPeak(logger, c.makeResponse, largerCap);
            held = larger - smaller <= allowedRaise;
            rounds += " " + std::to_string(smaller / 1024) + " KiB -> " + std::to_string(larger / 1024) + " KiB;";
        }
        EXPECT_TRUE(held) << "eight times the cap raised the peak by more than " << allowedRaise / 1024
                          << " KiB in every round:" << rounds;
    }
}

// A gzip-encoded system super-manifest of `members` members of a MiB each,
// inflating some forty times as text does at most, so that only the size
// limit ends it.
ScriptedResponse gzipSuperManifestOf(int members)
{
    static const QByteArray member = lvxtest::gzipped(lvxtest::bodyDeflatingAbout(mebibyte, 40));
    return lvxtest::encodedResponse(member.repeated(members));
}

struct LoadCost
{
    double seconds = 0;
    qint64 peakBytes = 0;
};

// One manifest load of the online mode whose system super-manifest is
// `members` MiB once inflated, from a server on its own thread.
LoadCost loadOfSuperManifest(Logger &logger, int members)
{
    EndlessServerThread server([members] { return gzipSuperManifestOf(members); });
    const QUrl url = server.startServing();
    QMap<int, QVariant> values;
    values[settingid::SystemManifestUrl] = url.toString();
    DownloadManager downloads(&logger);
    QueryAPIErrorList errors;
    ManifestLoader loader(&logger, &downloads, &errors, nullptr,
                          std::make_shared<ManifestDbMaker>(Version(u"5.50")), onlineMode,
                          std::make_shared<lvxtest::MapSettings>(values), {}, false);
    bool complete = false;
    QObject::connect(&loader, &ManifestLoader::manifestLoadComplete, [&] { complete = true; });

    lvxtest::resetPeakAllocated();
    const double start = lvxtest::threadCpuSeconds();
    loader.loadSuperManifests(LvxCancelToken::create());
    EXPECT_TRUE(lvxtest::waitUntil([&] { return complete; }));
    const LoadCost cost{lvxtest::threadCpuSeconds() - start, lvxtest::peakAllocatedBytes()};
    const QString refusal = QStringLiteral("exceeds the size limit of %1 bytes").arg(ManifestParserBase::maxDocumentBytes());
    QStringList texts;
    for (const QueryAPIError &error : errors)
        texts.append(QString::fromUtf8(error.what()));
    EXPECT_TRUE(texts.join('\n').contains(refusal)) << texts.join('\n').toStdString();
    return cost;
}

// Past the manifest's budget by a few MiB, and eight times that.
const int fewerMembers = int(ManifestParserBase::maxDocumentBytes() / mebibyte) * 2;
const int moreMembers = 8 * fewerMembers;
// Eight times the inflated size may cost at most this many times the time,
// and raise the peak by at most this share of the budget: reading it all
// costs about eight times both.
constexpr double allowedTimeRatio = 2.0;
constexpr double allowedPeakShareOfBudget = 0.5;

TEST_F(DownloadCost, ACompressedSuperManifestPastTheBudgetCostsTheLoadTheSameAtEightTimesItsSize)
{
    const qint64 allowedRaise = qint64(allowedPeakShareOfBudget * double(ManifestParserBase::maxDocumentBytes()));
    std::string rounds;
    for (int round = 0; round < maxRounds; ++round) {
        const LoadCost fewer = loadOfSuperManifest(logger, fewerMembers);
        const LoadCost more = loadOfSuperManifest(logger, moreMembers);
        rounds += " " + std::to_string(fewer.seconds) + " s, " + std::to_string(fewer.peakBytes / 1024) + " KiB -> "
            + std::to_string(more.seconds) + " s, " + std::to_string(more.peakBytes / 1024) + " KiB;";
        if (more.seconds <= allowedTimeRatio * fewer.seconds && more.peakBytes - fewer.peakBytes <= allowedRaise)
            return;
    }
    FAIL() << "eight times the inflated super-manifest cost more than " << allowedTimeRatio
           << " times the time or raised the peak by more than " << allowedRaise / 1024
           << " KiB in every round:" << rounds;
}

} // namespace
