// The cost laws of the download manager's memory: eight times the bodies
// done behind a held download leave what the manager holds flat, and a
// body without end peaks near the size cap plus a constant, whatever the
// cap, whether it comes as it is or deflated.
//
// What is held: the bytes the allocator has handed out while the first
// download is held and every later one has ended at the network, over those
// before the downloads started. The peak: resident set over the one before
// the download, the high-water mark of the process. Best of a few rounds;
// no time is judged.
#include "queryapi/logger.h"
#include "queryapi/manifests/downloadmanager.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/loopbackhttpserver.h"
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
    // qCompress puts the inflated length before the zlib stream.
    ScriptedResponse response = ScriptedResponse::ok(qCompress(QByteArray(inflatedBodySize, 'x')).mid(4));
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

} // namespace
