// The download manager against the scripted loopback server: what each
// download delivers or why it fails, redirects and retries with their
// budgets, the order of delivery, cancels, time-outs and the size limit,
// compressed bodies held to it as they inflate; and local files, regular or
// not.
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/logger.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/manifests/manifestparserbase.h"
#include "support/queryapi/compressedbodies.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/hangwatchdog.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/nonregularfiles.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/temporaryhome.h"
#include "support/timing/testtime.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTimerEvent>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::LoopbackHttpServer;
using lvxtest::ScriptedResponse;

namespace {

// The transfer time-out where the case is not about it: only a broken
// transfer ever reaches it.
const qint64 patientMs = lvxtest::eventWaitLimitMs;

// Everything one manager reported, in order.
struct DownloadEvents
{
    struct Event
    {
        QString kind;
        int id = 0;
        QUrl orig;
        QUrl final;
        QString text;
        QByteArray data;
        QVariant clientData;
        int code = 0;
        QUrl prev;
    };

    explicit DownloadEvents(DownloadManager &manager)
    {
        QObject::connect(&manager, &DownloadManager::downloadComplete, &manager,
                         [this](int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                                const QVariant &clientData) {
                             events.append({"complete", id, orig, final, {}, data, clientData, 0, {}});
                         });
        QObject::connect(&manager, &DownloadManager::downloadError, &manager,
                         [this](int id, const QUrl &orig, const QUrl &final, const QString &err) {
                             events.append({"error", id, orig, final, err, {}, {}, 0, {}});
                         });
        QObject::connect(&manager, &DownloadManager::redirect, &manager,
                         [this](int id, int code, const QUrl &orig, const QUrl &prev, const QUrl &final) {
                             events.append({"redirect", id, orig, final, {}, {}, {}, code, prev});
                         });
        QObject::connect(&manager, &DownloadManager::downloadRetried, &manager,
                         [this](int id, const QUrl &orig, const QUrl &final, const QString &err) {
                             events.append({"retried", id, orig, final, err, {}, {}, 0, {}});
                         });
        QObject::connect(&manager, &DownloadManager::startStep, &manager,
                         [this](int level, const QString &step) { steps.append({level, step, std::nullopt}); });
        QObject::connect(&manager, &DownloadManager::finishStep, &manager,
                         [this](int level, const QString &step, bool success) {
                             steps.append({level, step, success});
                         });
    }

    int count(const QString &kind) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const Event &event) { return event.kind == kind; }));
    }
    // The ids of the final events (complete or error), in order.
    QList<int> finished() const
    {
        QList<int> ids;
        for (const Event &event : events) {
            if (event.kind == QLatin1String("complete") || event.kind == QLatin1String("error"))
                ids.append(event.id);
        }
        return ids;
    }
    const Event *last(const QString &kind) const
    {
        for (auto it = events.crbegin(); it != events.crend(); ++it) {
            if (it->kind == kind)
                return &*it;
        }
        return nullptr;
    }

    struct Step
    {
        int level;
        QString text;
        std::optional<bool> success;
    };

    QList<Event> events;
    QList<Step> steps;
};

class DownloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        makeManager(DownloadManager::defaultMaxBodyBytes);
    }

    void makeManager(qint64 maxBodyBytes)
    {
        events.reset();
        manager = std::make_unique<DownloadManager>(&logger, nullptr, maxBodyBytes);
        manager->setRetryDelay(std::chrono::milliseconds(1));
        events = std::make_unique<DownloadEvents>(*manager);
    }

    int start(const QUrl &url, qint64 timeoutMs = patientMs, LvxCancelToken::ptr_t token = {})
    {
        QString error;
        const int id = manager->startDownload(url, error, QVariant(url.path()), timeoutMs, std::move(token));
        EXPECT_GT(id, 0) << error.toStdString();
        return id;
    }

    bool waitForFinished(int count)
    {
        return lvxtest::waitUntil([&] { return events->finished().size() >= count; });
    }

    lvxtest::TemporaryHome home;
    Logger logger;
    LoopbackHttpServer server;
    std::unique_ptr<DownloadManager> manager;
    std::unique_ptr<DownloadEvents> events;
};

QByteArray bodyOf(qsizetype size)
{
    return QByteArray(size, 'x');
}

// `body` sent deflated, as servers send text: Qt inflates it on the way in.
ScriptedResponse deflated(const QByteArray &body)
{
    // qCompress puts the inflated length before the zlib stream.
    ScriptedResponse response = ScriptedResponse::ok(qCompress(body).mid(4));
    response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
    return response;
}

} // namespace

TEST_F(DownloadManagerTest, EachScriptEndsInItsOneResult)
{
    const QString tempFile = home.filePath("secret.txt");
    struct Case
    {
        const char *name;
        QList<QPair<QString, QList<ScriptedResponse>>> scripts; // the first path is downloaded
        qint64 timeoutMs;
        qint64 maxBodyBytes;
        // Exactly one of the two.
        std::optional<QByteArray> body;
        QString error; // "%url" stands for the downloaded URL, "%status" for Qt's reason of the last status
        QString finalPath;
        int redirects;
        int retries;
        QList<QPair<QString, int>> requestCounts;
    };
    const Case cases[] = {
        {"plain 200", {{"/doc", {ScriptedResponse::ok("document")}}}, patientMs, DownloadManager::defaultMaxBodyBytes,
         QByteArray("document"), {}, "/doc", 0, 0, {{"/doc", 1}}},
        {"an empty 200", {{"/empty", {ScriptedResponse::ok("")}}}, patientMs, DownloadManager::defaultMaxBodyBytes,
         QByteArray(""), {}, "/empty", 0, 0, {{"/empty", 1}}},
        {"301 to a relative location delivers the final body only",
         {{"/old/doc", {ScriptedResponse::redirectTo(301, "../new/doc")}}, {"/new/doc", {ScriptedResponse::ok("new")}}},
         patientMs, DownloadManager::defaultMaxBodyBytes, QByteArray("new"), {}, "/new/doc", 1, 0,
         {{"/old/doc", 1}, {"/new/doc", 1}}},
        {"307 and 308 are followed",
         {{"/a", {ScriptedResponse::redirectTo(307, "/b")}},
          {"/b", {ScriptedResponse::redirectTo(308, "/c")}},
          {"/c", {ScriptedResponse::ok("c")}}},
         patientMs, DownloadManager::defaultMaxBodyBytes, QByteArray("c"), {}, "/c", 2, 0, {{"/c", 1}}},
        {"the eleventh redirect is not followed",
         {{"/loop", {ScriptedResponse::redirectTo(302, "/loop")}}}, patientMs, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "Request failed with status code 302", "/loop", 10, 0, {{"/loop", 11}}},
        {"303 is no redirect here",
         {{"/other", {ScriptedResponse::redirectTo(303, "/doc")}}}, patientMs, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "Request failed with status code 303", "/other", 0, 0, {{"/other", 1}, {"/doc", 0}}},
        {"a 302 without Location", {{"/nowhere", {ScriptedResponse::redirectTo(302, QByteArray())}}}, patientMs,
         DownloadManager::defaultMaxBodyBytes, std::nullopt, "Redirect URL is not valid", "/nowhere", 0, 0,
         {{"/nowhere", 1}}},
        {"a redirect to file: is refused",
         {{"/local", {ScriptedResponse::redirectTo(302, QUrl::fromLocalFile(tempFile).toEncoded())}}}, patientMs,
         DownloadManager::defaultMaxBodyBytes, std::nullopt,
         QStringLiteral("Insecure redirect to '%1'").arg(QUrl::fromLocalFile(tempFile).toString()), "/local", 0, 0,
         {{"/local", 1}}},
        {"503 is retried three times, then final",
         {{"/busy", {ScriptedResponse::withStatus(503)}}}, patientMs, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "%status", "/busy", 0, 3, {{"/busy", 4}}},
        {"503 twice, then 200",
         {{"/busy", {ScriptedResponse::withStatus(503), ScriptedResponse::withStatus(503), ScriptedResponse::ok("up")}}},
         patientMs, DownloadManager::defaultMaxBodyBytes, QByteArray("up"), {}, "/busy", 0, 2, {{"/busy", 3}}},
        {"each retryable status is retried",
         {{"/gateway", {ScriptedResponse::withStatus(502), ScriptedResponse::withStatus(504),
                        ScriptedResponse::withStatus(408), ScriptedResponse::ok("through")}}},
         patientMs, DownloadManager::defaultMaxBodyBytes, QByteArray("through"), {}, "/gateway", 0, 3,
         {{"/gateway", 4}}},
        {"500 is retried", {{"/error", {ScriptedResponse::withStatus(500), ScriptedResponse::ok("fine")}}}, patientMs,
         DownloadManager::defaultMaxBodyBytes, QByteArray("fine"), {}, "/error", 0, 1, {{"/error", 2}}},
        {"a connection closed mid-body is retried",
         {{"/cut", {ScriptedResponse::ok(bodyOf(100)).closeAfter(10), ScriptedResponse::ok("whole")}}}, patientMs,
         DownloadManager::defaultMaxBodyBytes, QByteArray("whole"), {}, "/cut", 0, 1, {{"/cut", 2}}},
        {"404 is final at once", {{"/missing", {ScriptedResponse::withStatus(404, "gone")}}}, patientMs,
         DownloadManager::defaultMaxBodyBytes, std::nullopt, "%status", "/missing", 0, 0, {{"/missing", 1}}},
        {"204 is a failure", {{"/nothing", {ScriptedResponse::withStatus(204)}}}, patientMs,
         DownloadManager::defaultMaxBodyBytes, std::nullopt, "Request failed with status code 204", "/nothing", 0,
         0, {{"/nothing", 1}}},
        {"206 is a failure", {{"/part", {ScriptedResponse::withStatus(206, "pa")}}}, patientMs,
         DownloadManager::defaultMaxBodyBytes, std::nullopt, "Request failed with status code 206", "/part", 0, 0,
         {{"/part", 1}}},
        {"a redirect does not renew the retries",
         {{"/first", {ScriptedResponse::withStatus(503), ScriptedResponse::redirectTo(302, "/second")}},
          {"/second", {ScriptedResponse::withStatus(503)}}},
         patientMs, DownloadManager::defaultMaxBodyBytes, std::nullopt, "%status", "/second", 1, 3,
         {{"/first", 2}, {"/second", 3}}},
        {"a retry does not renew the redirects",
         {{"/hops",
           {ScriptedResponse::redirectTo(302, "/hops"), ScriptedResponse::redirectTo(302, "/hops"),
            ScriptedResponse::redirectTo(302, "/hops"), ScriptedResponse::redirectTo(302, "/hops"),
            ScriptedResponse::redirectTo(302, "/hops"), ScriptedResponse::withStatus(503),
            ScriptedResponse::redirectTo(302, "/hops")}}},
         patientMs, DownloadManager::defaultMaxBodyBytes, std::nullopt, "Request failed with status code 302", "/hops",
         10, 1, {{"/hops", 12}}},
        {"an expired transfer time-out is final",
         {{"/stall", {ScriptedResponse::ok(bodyOf(100)).stallAfter(10)}}}, 150, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "Timed out after 150 ms", "/stall", 0, 0, {{"/stall", 1}}},
        {"a body at the size limit is delivered", {{"/fits", {ScriptedResponse::ok(bodyOf(64))}}}, patientMs, 64,
         bodyOf(64), {}, "/fits", 0, 0, {{"/fits", 1}}},
        {"a body past the size limit fails without retry",
         {{"/big", {ScriptedResponse::ok(bodyOf(65))}}}, patientMs, 64, std::nullopt,
         "Download of '%url' exceeds the size limit of 64 bytes", "/big", 0, 0, {{"/big", 1}}},
        {"a declared length past the size limit is refused at the headers",
         {{"/lying", {ScriptedResponse::ok("tiny").declaring(65)}}}, patientMs, 64, std::nullopt,
         "Download of '%url' exceeds the size limit of 64 bytes", "/lying", 0, 0, {{"/lying", 1}}},
        {"an endless body fails at the size limit", {{"/endless", {ScriptedResponse::ok("endless").endless()}}},
         patientMs, 64, std::nullopt, "Download of '%url' exceeds the size limit of 64 bytes", "/endless", 0, 0,
         {{"/endless", 1}}},
        {"a body of many reads arrives whole", {{"/long", {ScriptedResponse::ok(bodyOf(3 * 1024 * 1024 + 1))}}},
         patientMs, DownloadManager::defaultMaxBodyBytes, bodyOf(3 * 1024 * 1024 + 1), {}, "/long", 0, 0,
         {{"/long", 1}}},
        {"a deflated body of 12 MiB, a thousandth of it on the wire, is refused past the inflation ratio",
         {{"/packed", {deflated(bodyOf(12 * 1024 * 1024))}}}, patientMs, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "Download of '%url' inflates to more than 100 times its compressed size", "/packed", 0, 0,
         {{"/packed", 1}}},
        {"a deflated body of 12 MiB inflating 40 times arrives whole",
         {{"/packed", {deflated(lvxtest::bodyDeflatingAbout(12 * 1024 * 1024, 40))}}}, patientMs,
         DownloadManager::defaultMaxBodyBytes, lvxtest::bodyDeflatingAbout(12 * 1024 * 1024, 40), {}, "/packed", 0,
         0, {{"/packed", 1}}},
        {"a deflated body is held to the size limit once inflated",
         {{"/bomb", {deflated(bodyOf(65))}}}, patientMs, 64, std::nullopt,
         "Download of '%url' exceeds the size limit of 64 bytes", "/bomb", 0, 0, {{"/bomb", 1}}},
        {"a cap far beyond memory reserves nothing up front",
         {{"/small", {ScriptedResponse::ok("document")}}}, patientMs, qint64(1) << 50, QByteArray("document"), {},
         "/small", 0, 0, {{"/small", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer caseServer;
        ASSERT_TRUE(caseServer.isListening());
        for (const auto &[path, responses] : c.scripts)
            caseServer.script(path, responses);
        makeManager(c.maxBodyBytes);
        const QUrl url = caseServer.url(c.scripts.first().first);
        const int id = start(url, c.timeoutMs);
        ASSERT_TRUE(waitForFinished(1));

        const DownloadEvents::Event &result = events->events.constLast();
        EXPECT_EQ(result.id, id);
        EXPECT_EQ(result.orig, url);
        EXPECT_EQ(result.final, caseServer.url(c.finalPath));
        if (c.body) {
            EXPECT_EQ(result.kind, "complete");
            EXPECT_EQ(result.data, *c.body);
            EXPECT_EQ(result.clientData, QVariant(url.path()));
        } else {
            EXPECT_EQ(result.kind, "error");
            QString expected = c.error;
            expected.replace("%url", url.toString());
            if (expected == "%status")
                EXPECT_TRUE(result.text.startsWith(QStringLiteral("Error transferring %1 - server replied: ")
                                                       .arg(result.final.toString())))
                    << result.text.toStdString();
            else
                EXPECT_EQ(result.text, expected);
        }
        EXPECT_EQ(events->count("redirect"), c.redirects);
        EXPECT_EQ(events->count("retried"), c.retries);
        EXPECT_EQ(events->finished().size(), 1);
        for (const auto &[path, count] : c.requestCounts)
            EXPECT_EQ(caseServer.requestCount(path), count) << path.toStdString();
    }
}

// Servers that keep a download alive without ever letting it end in time:
// each hop or byte comes well within the transfer time-out, so only the whole-
// time limits (small, from the environment) end them. Each row fails with
// its limit's reason before the server's own end (the redirect or retry
// budget spent, the body sent) would have ended it.
TEST_F(DownloadManagerTest, SlowServersEndWithinTheWholeTimeLimits)
{
    using std::chrono::milliseconds;
    using Scope = DownloadDeadline::Scope;
    const qint64 inactivityMs = lvxtest::scaledMs(3000);
    const milliseconds stall(300);
    ScriptedResponse loopHop = ScriptedResponse::redirectTo(302, "/loop");
    loopHop.body = "m";
    struct Case
    {
        const char *name;
        QString path;
        QList<ScriptedResponse> responses;
        int downloads; // of the path, started together
        const char *downloadLimit;
        const char *loadLimit;
        Scope passed;
        // The server's own end of the download, had no limit ended it.
        std::function<bool(const LoopbackHttpServer &)> serverEnded;
    };
    const auto never = [](const LoopbackHttpServer &) { return false; };
    const auto dripSent = [](const LoopbackHttpServer &server) { return server.dripsEnded() > 0; };
    const auto requestsAtLeast = [](const QString &path, int count) {
        return [path, count](const LoopbackHttpServer &server) { return server.requestCount(path) >= count; };
    };
    const Case cases[] = {
        {"a body that drips for ever", "/endless", {ScriptedResponse::ok("data").dripForever(stall)}, 1, "900", nullptr,
         Scope::Download, never},
        {"a body that drips slower than its limit", "/slow", {ScriptedResponse::ok(bodyOf(40)).drip(stall)}, 1, "900",
         nullptr, Scope::Download, dripSent},
        {"a redirect loop stalling at every hop", "/loop", {loopHop.drip(stall)}, 1, "1000", nullptr, Scope::Download,
         requestsAtLeast("/loop", 11)},
        {"503 after a stall, the retries and the waits between", "/busy",
         {ScriptedResponse::withStatus(503, "b").drip(stall)}, 1, "1000", nullptr, Scope::Download,
         requestsAtLeast("/busy", 4)},
        {"the load's limit over a redirect loop", "/loop", {loopHop.drip(stall)}, 1, nullptr, "1000",
         Scope::Operation, requestsAtLeast("/loop", 11)},
        {"the load's limit over each of its downloads, before their own", "/endless",
         {ScriptedResponse::ok("data").dripForever(stall)}, 3, "60000", "900", Scope::Operation, never},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        for (const auto &[variable, value] : {std::pair(downloadDeadlineVariable, c.downloadLimit),
                                              std::pair(loadDownloadsDeadlineVariable, c.loadLimit)}) {
            if (value)
                environment.set(variable, QString::fromLatin1(value));
            else
                environment.unset(variable);
        }
        LoopbackHttpServer caseServer;
        ASSERT_TRUE(caseServer.isListening());
        caseServer.script(c.path, c.responses);
        makeManager(DownloadManager::defaultMaxBodyBytes);
        manager->setRetryDelay(stall);
        QList<bool> serverEndedAtFailure;
        int outOfTime = 0;
        QObject::connect(manager.get(), &DownloadManager::downloadError, manager.get(), [&](int id) {
            serverEndedAtFailure.append(c.serverEnded(caseServer));
            outOfTime += manager->passedItsTimeLimit(id) ? 1 : 0;
        });

        // Credentials in the URL never show in the reason.
        QUrl url = caseServer.url(c.path);
        const QString shown = url.toString();
        url.setUserInfo(QStringLiteral("user:secret"));
        const DownloadDeadline load = DownloadDeadline::forLoad();
        for (int i = 0; i < c.downloads; ++i) {
            QString error;
            ASSERT_GT(manager->startDownload(url, error, {}, inactivityMs, {}, load), 0) << error.toStdString();
        }
        if (!waitForFinished(c.downloads)) {
            ADD_FAILURE() << "not ended";
            continue;
        }

        const QString reason = c.passed == Scope::Download
            ? QStringLiteral("Download of '%1' did not finish within %2 ms (the limit is set by "
                             "LVX_DOWNLOAD_DEADLINE)")
                  .arg(shown, QLatin1String(c.downloadLimit))
            : QStringLiteral("Download of '%1' did not finish within the %2 ms that the downloads of one load may "
                             "take together (the limit is set by LVX_LOAD_DOWNLOADS_DEADLINE)")
                  .arg(shown, QLatin1String(c.loadLimit));
        EXPECT_EQ(events->count("complete"), 0);
        EXPECT_EQ(events->count("error"), c.downloads);
        for (const DownloadEvents::Event &event : events->events) {
            if (event.kind == QLatin1String("error"))
                EXPECT_EQ(event.text, reason);
        }
        EXPECT_EQ(outOfTime, c.downloads);
        EXPECT_EQ(serverEndedAtFailure, QList<bool>(c.downloads, false));
        EXPECT_TRUE(std::any_of(events->steps.begin(), events->steps.end(), [&](const DownloadEvents::Step &step) {
            return step.success == false && step.text == QStringLiteral("Download failed: '%1': %2").arg(shown, reason);
        }));
        // The limit was charged across hops and waits, not renewed by them.
        if (c.path == QLatin1String("/loop"))
            EXPECT_GT(events->count("redirect"), 0);
        if (c.path == QLatin1String("/busy"))
            EXPECT_GT(events->count("retried"), 0);
    }
}

// The rate rule, made small through the environment (20 bytes in each
// second): a server that drips slower fails at the end of the first window,
// long before its body or the whole-time limits would end the download; one
// that streams steadily over several windows is delivered whole.
TEST_F(DownloadManagerTest, TheRateRuleEndsADripAndLetsASteadyStreamThrough)
{
    using std::chrono::milliseconds;
    const QString ruleTail = QStringLiteral(" bytes in 1 s, less than the 20 bytes it must receive in that time (the "
                                            "rule is set by LVX_DOWNLOAD_LOW_SPEED_LIMIT and "
                                            "LVX_DOWNLOAD_LOW_SPEED_TIME)");
    struct Case
    {
        const char *name;
        QList<ScriptedResponse> responses;
        bool delivered;
    };
    const Case cases[] = {
        // 3 bytes a second for 13 s.
        {"a drip", {ScriptedResponse::ok(bodyOf(40)).drip(milliseconds(300))}, false},
        {"a drip that never ends", {ScriptedResponse::ok("data").dripForever(milliseconds(300))}, false},
        // 100 bytes a second, five times the rule, for 3 s.
        {"a steady stream over several windows", {ScriptedResponse::ok(bodyOf(300)).drip(milliseconds(10))}, true},
        // The retry's bytes count from its own first one, not from where the
        // failed attempt's ended.
        {"a steady stream retried after a failed answer",
         {ScriptedResponse::withStatus(503, bodyOf(300)), ScriptedResponse::ok(bodyOf(300)).drip(milliseconds(10))},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        environment.set(downloadLowSpeedLimitVariable, QStringLiteral("20"));
        environment.set(downloadLowSpeedTimeVariable, QStringLiteral("1"));
        environment.unset(downloadDeadlineVariable);
        LoopbackHttpServer caseServer;
        ASSERT_TRUE(caseServer.isListening());
        caseServer.script("/doc", c.responses);
        makeManager(DownloadManager::defaultMaxBodyBytes);
        QUrl url = caseServer.url("/doc");
        const QString shown = url.toString();
        url.setUserInfo(QStringLiteral("user:secret"));
        QElapsedTimer clock;
        clock.start();
        const int id = start(url);
        ASSERT_TRUE(waitForFinished(1));
        ASSERT_EQ(events->finished().size(), 1);
        const DownloadEvents::Event &end = events->events.constLast();
        if (c.delivered) {
            EXPECT_EQ(end.kind, "complete") << end.text.toStdString();
            EXPECT_EQ(end.data, c.responses.constLast().body);
            // Else the rule was never put to the test.
            EXPECT_GT(clock.elapsed(), 2000);
            continue;
        }
        EXPECT_EQ(end.kind, "error");
        EXPECT_TRUE(end.text.startsWith("Download of '" + shown + "' received ")) << end.text.toStdString();
        EXPECT_TRUE(end.text.endsWith(ruleTail)) << end.text.toStdString();
        EXPECT_TRUE(manager->passedItsTimeLimit(id));
        // Ended by the rule, while the server still drips.
        EXPECT_EQ(caseServer.dripsEnded(), 0);
        EXPECT_TRUE(std::any_of(events->steps.begin(), events->steps.end(), [&](const DownloadEvents::Step &step) {
            return step.success == false && step.text == "Download failed: '" + shown + "': " + end.text;
        }));
    }
}

// The network layer sends a few requests to one server at once and queues
// the rest with their transfer time-outs running. Downloads started behind
// as many slow ones as go out at once wait here, unsent, for longer than
// each row's limit for them; armed only when they are sent, none of those
// limits ends them, and each is delivered.
TEST_F(DownloadManagerTest, DownloadsWaitingToBeSentArmTheirLimitsWhenSent)
{
    using std::chrono::milliseconds;
    struct Case
    {
        const char *name;
        qint64 timeoutMs; // of the waiting downloads
        const char *variable; // set small for the waiting downloads; null: none
        const char *value;
    };
    const Case cases[] = {
        {"transfer time-out", 1000, nullptr, nullptr},
        {"own whole-time limit", patientMs, downloadDeadlineVariable, "1000"},
        {"rate rule", patientMs, downloadLowSpeedTimeVariable, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        // The slow ones: a byte every 100 ms for 2.5 s, within rules of
        // their own.
        environment.set(downloadLowSpeedLimitVariable, QStringLiteral("1"));
        environment.set(downloadLowSpeedTimeVariable, QStringLiteral("1"));
        environment.unset(downloadDeadlineVariable);
        LoopbackHttpServer caseServer;
        ASSERT_TRUE(caseServer.isListening());
        caseServer.script("/slow", {ScriptedResponse::ok(bodyOf(25)).drip(milliseconds(100))});
        caseServer.script("/tiny", {ScriptedResponse::ok("tiny")});
        makeManager(DownloadManager::defaultMaxBodyBytes);
        for (int i = 0; i < DownloadManager::maxDownloadsInFlight; ++i)
            start(caseServer.url("/slow"));
        environment.set(downloadLowSpeedLimitVariable, QStringLiteral("1024"));
        if (c.variable)
            environment.set(c.variable, QString::fromLatin1(c.value));
        const int waiting = 3;
        for (int i = 0; i < waiting; ++i)
            start(caseServer.url("/tiny"), c.timeoutMs);
        ASSERT_TRUE(waitForFinished(DownloadManager::maxDownloadsInFlight + waiting));
        EXPECT_EQ(events->count("error"), 0);
        if (const DownloadEvents::Event *error = events->last("error"))
            ADD_FAILURE() << error->text.toStdString();
        EXPECT_EQ(caseServer.requestCount("/tiny"), waiting);
    }
}

// A waiting download whose token is canceled ends at once, as a canceled
// transfer does, without waiting for its turn on the network.
TEST_F(DownloadManagerTest, ACancelEndsADownloadWaitingToBeSent)
{
    for (int i = 0; i < DownloadManager::maxDownloadsInFlight; ++i)
        server.script(QStringLiteral("/held%1").arg(i), {ScriptedResponse::ok("held").held()});
    server.script("/waiting", {ScriptedResponse::ok("waiting")});
    for (int i = 0; i < DownloadManager::maxDownloadsInFlight; ++i)
        start(server.url(QStringLiteral("/held%1").arg(i)));
    auto token = LvxCancelToken::create();
    const int waiting = start(server.url("/waiting"), patientMs, token);
    token->cancel();
    ASSERT_TRUE(lvxtest::waitUntil([&] { return events->count("error") == 1; }));
    EXPECT_EQ(events->last("error")->id, waiting);
    EXPECT_EQ(server.requestCount("/waiting"), 0);
    for (int i = 0; i < DownloadManager::maxDownloadsInFlight; ++i) {
        const QString path = QStringLiteral("/held%1").arg(i);
        ASSERT_TRUE(lvxtest::waitUntil([&] { return server.heldCount(path) == 1; }));
        server.release(path);
    }
    ASSERT_TRUE(waitForFinished(DownloadManager::maxDownloadsInFlight + 1));
    EXPECT_EQ(events->count("complete"), DownloadManager::maxDownloadsInFlight);
}

// A download that ends within its limits is delivered as ever, also when it
// waits for its turn past them: what arrived whole is never failed for time.
TEST_F(DownloadManagerTest, ADownloadDoneInTimeIsDeliveredEvenIfItsTurnComesLater)
{
    lvxtest::ScopedEnvironment environment;
    // Room for the second to arrive whole before its limit, and for that
    // limit to pass before the first's.
    environment.set(downloadDeadlineVariable, QStringLiteral("2500"));
    server.script("/first", {ScriptedResponse::ok("first").held()});
    server.script("/second", {ScriptedResponse::ok("second")});
    const int first = start(server.url("/first"));
    environment.set(downloadDeadlineVariable, QStringLiteral("2000"));
    const int second = start(server.url("/second"));
    // The second arrives at once and waits past its own limit for the
    // first, which fails for time; then the second follows it.
    ASSERT_TRUE(waitForFinished(2));
    EXPECT_EQ(events->finished(), (QList<int>{first, second}));
    EXPECT_EQ(events->events.constLast().kind, "complete");
    EXPECT_EQ(events->events.constLast().data, "second");
}

// An escaped "/" (%2F) in the URL is quoted as written, not taken for the
// place of the size.
// A compressed body counts as it inflates, against the limit its reader
// passes (a manifest's here) or the manager's own cap, the smaller; and
// against a ratio of inflated to wire bytes. Each refusal names the URL and
// the limit.
TEST_F(DownloadManagerTest, CompressedBodiesAreHeldToTheReadersLimitAsTheyInflate)
{
    const qint64 budget = ManifestParserBase::maxDocumentBytes();
    const QByteArray atBudget = lvxtest::bodyDeflatingAbout(budget, 40);
    const QByteArray pastBudget = atBudget + 'x';
    const QByteArray manyTimes(4 * 1024 * 1024, 'x');
    const QByteArray text = bodyOf(100'000);
    const QByteArray smallText = "<manifest name=\"sample\" version=\"1.0\"/>";
    const QString pastTheBudget = QStringLiteral("Download of '%url' exceeds the size limit of %1 bytes").arg(budget);
    ScriptedResponse busyInGzip = ScriptedResponse::withStatus(503, "busy, said plainly");
    busyInGzip.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    struct Case
    {
        const char *name;
        QList<ScriptedResponse> responses;
        qint64 managerCap;
        std::optional<QByteArray> body;
        QString error; // "%url" stands for the downloaded URL
    };
    const Case cases[] = {
        {"gzip at the reader's limit arrives whole", {lvxtest::encodedResponse(lvxtest::gzipped(atBudget))},
         DownloadManager::defaultMaxBodyBytes, atBudget, {}},
        {"gzip one byte past the reader's limit is refused",
         {lvxtest::encodedResponse(lvxtest::gzipped(pastBudget))}, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, pastTheBudget},
        {"deflate one byte past the reader's limit is refused", {deflated(pastBudget)},
         DownloadManager::defaultMaxBodyBytes, std::nullopt, pastTheBudget},
        {"the manager's cap below the reader's limit holds",
         {lvxtest::encodedResponse(lvxtest::gzipped(bodyOf(65)))}, 64, std::nullopt,
         "Download of '%url' exceeds the size limit of 64 bytes"},
        {"a thousand times the wire bytes is refused within the limit",
         {lvxtest::encodedResponse(lvxtest::gzipped(manyTimes))}, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "Download of '%url' inflates to more than 100 times its compressed size"},
        {"a small body inflates whatever its ratio", {lvxtest::encodedResponse(lvxtest::gzipped(bodyOf(500'000)))},
         DownloadManager::defaultMaxBodyBytes, bodyOf(500'000), {}},
        {"deflate without zlib's wrapper, as some servers send it, arrives whole",
         {lvxtest::encodedResponse(lvxtest::rawDeflated(text), "deflate")}, DownloadManager::defaultMaxBodyBytes, text,
         {}},
        {"bare deflate a byte at a time arrives whole",
         {lvxtest::encodedResponse(lvxtest::rawDeflated(smallText), "deflate").drip(std::chrono::milliseconds(1))},
         DownloadManager::defaultMaxBodyBytes, smallText, {}},
        {"zlib-wrapped deflate a byte at a time arrives whole",
         {deflated(smallText).drip(std::chrono::milliseconds(1))}, DownloadManager::defaultMaxBodyBytes, smallText,
         {}},
        {"gzip a byte at a time arrives whole",
         {lvxtest::encodedResponse(lvxtest::gzipped(smallText)).drip(std::chrono::milliseconds(1))},
         DownloadManager::defaultMaxBodyBytes, smallText, {}},
        {"an encoding named in capitals is that encoding", {lvxtest::encodedResponse(lvxtest::gzipped(text), "GZIP")},
         DownloadManager::defaultMaxBodyBytes, text, {}},
        {"bare deflate past the reader's limit is refused",
         {lvxtest::encodedResponse(lvxtest::rawDeflated(pastBudget), "deflate")}, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, pastTheBudget},
        {"gzip over gzip is refused naming both",
         {lvxtest::encodedResponse(lvxtest::gzipped(lvxtest::gzipped(text)), "gzip, gzip")},
         DownloadManager::defaultMaxBodyBytes, std::nullopt,
         "Download of '%url' comes in the content encoding 'gzip, gzip', which is not one of those asked for (gzip, "
         "deflate)"},
        {"gzip members one after another are one body",
         {lvxtest::encodedResponse(lvxtest::gzipped("first ") + lvxtest::gzipped("second"))},
         DownloadManager::defaultMaxBodyBytes, QByteArray("first second"), {}},
        {"gzip cut before its end is refused", {lvxtest::encodedResponse(lvxtest::gzipped(text).chopped(8))},
         DownloadManager::defaultMaxBodyBytes, std::nullopt, "Download of '%url' ends inside its compressed data"},
        {"bytes in no gzip are refused", {lvxtest::encodedResponse("<plain/>")},
         DownloadManager::defaultMaxBodyBytes, std::nullopt,
         "Download of '%url' is not valid 'gzip' compressed data"},
        {"an encoding not asked for is refused", {lvxtest::encodedResponse("<plain/>", "br")},
         DownloadManager::defaultMaxBodyBytes, std::nullopt,
         "Download of '%url' comes in the content encoding 'br', which is not one of those asked for (gzip, "
         "deflate)"},
        {"identity is the bytes as they are", {lvxtest::encodedResponse("<plain/>", "identity")},
         DownloadManager::defaultMaxBodyBytes, QByteArray("<plain/>"), {}},
        {"a failure's body is not read as its encoding says",
         {busyInGzip, lvxtest::encodedResponse(lvxtest::gzipped(text))}, DownloadManager::defaultMaxBodyBytes, text,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer caseServer;
        ASSERT_TRUE(caseServer.isListening());
        caseServer.script("/doc", c.responses);
        makeManager(c.managerCap);
        const QUrl url = caseServer.url("/doc");
        QString error;
        const int id = manager->startDownload(url, error, {}, patientMs, {}, {}, budget);
        ASSERT_GT(id, 0) << error.toStdString();
        ASSERT_TRUE(waitForFinished(1));

        const DownloadEvents::Event &result = events->events.constLast();
        if (c.body) {
            ASSERT_EQ(result.kind, "complete") << result.text.toStdString();
            EXPECT_TRUE(result.data == *c.body) << result.data.size() << " bytes";
        } else {
            EXPECT_EQ(result.kind, "error");
            QString expected = c.error;
            expected.replace("%url", url.toString());
            EXPECT_EQ(result.text, expected);
        }
    }
}

TEST_F(DownloadManagerTest, SizeLimitMessageQuotesTheUrlAsWritten)
{
    struct Case
    {
        const char *requested;
        const char *served;
    };
    const Case cases[] = {{"/big%2Fx", "/big/x"}, {"/a%2F%2Fb", "/a//b"}};
    makeManager(64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        server.script(c.served, {ScriptedResponse::ok(bodyOf(65))});
        const QUrl url = server.url(c.requested);
        ASSERT_TRUE(url.toString().contains("%2F")) << url.toString().toStdString();
        const qsizetype before = events->finished().size();
        start(url);
        ASSERT_TRUE(waitForFinished(int(before) + 1));
        const DownloadEvents::Event &result = events->events.constLast();
        EXPECT_EQ(result.kind, "error");
        EXPECT_EQ(result.text, "Download of '" + url.toString() + "' exceeds the size limit of 64 bytes");
    }
}

TEST_F(DownloadManagerTest, RedirectsAndRetriesReportEachStep)
{
    server.script("/a", {ScriptedResponse::redirectTo(307, "/b")});
    server.script("/b", {ScriptedResponse::redirectTo(308, server.url("/c").toEncoded())});
    server.script("/c", {ScriptedResponse::withStatus(503), ScriptedResponse::ok("c")});
    const int id = start(server.url("/a"));
    ASSERT_TRUE(waitForFinished(1));

    ASSERT_EQ(events->events.size(), 4);
    const auto &first = events->events[0];
    EXPECT_EQ(first.kind, "redirect");
    EXPECT_EQ(first.id, id);
    EXPECT_EQ(first.code, 307);
    EXPECT_EQ(first.orig, server.url("/a"));
    EXPECT_EQ(first.prev, server.url("/a"));
    EXPECT_EQ(first.final, server.url("/b"));
    const auto &second = events->events[1];
    EXPECT_EQ(second.kind, "redirect");
    EXPECT_EQ(second.code, 308);
    EXPECT_EQ(second.orig, server.url("/a"));
    EXPECT_EQ(second.prev, server.url("/b"));
    EXPECT_EQ(second.final, server.url("/c"));
    const auto &retry = events->events[2];
    EXPECT_EQ(retry.kind, "retried");
    EXPECT_EQ(retry.orig, server.url("/a"));
    EXPECT_EQ(retry.final, server.url("/c"));
    EXPECT_TRUE(retry.text.contains("Service Unavailable")) << retry.text.toStdString();
    const auto &done = events->events[3];
    EXPECT_EQ(done.kind, "complete");
    EXPECT_EQ(done.data, "c");
    EXPECT_EQ(done.final, server.url("/c"));
}

TEST_F(DownloadManagerTest, DeliversInStartOrderAndFailuresAtOnce)
{
    struct Case
    {
        const char *name;
        ScriptedResponse first;
        QStringList kinds;
    };
    const Case cases[] = {
        {"the first completes last", ScriptedResponse::ok("1").held(), {"complete", "complete", "complete"}},
        {"the first fails last", ScriptedResponse::withStatus(404).held(), {"error", "complete", "complete"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer caseServer;
        caseServer.script("/1", {c.first});
        caseServer.script("/2", {ScriptedResponse::ok("2")});
        caseServer.script("/3", {ScriptedResponse::ok("3")});
        makeManager(DownloadManager::defaultMaxBodyBytes);
        const auto *network = manager->findChild<QNetworkAccessManager *>();
        ASSERT_NE(network, nullptr);
        QSignalSpy networkFinished(network, &QNetworkAccessManager::finished);

        EXPECT_EQ(start(caseServer.url("/1")), 1);
        EXPECT_EQ(start(caseServer.url("/2")), 2);
        EXPECT_EQ(start(caseServer.url("/3")), 3);
        ASSERT_TRUE(lvxtest::waitUntil([&] { return networkFinished.size() == 2 && caseServer.heldCount("/1") == 1; }));
        EXPECT_TRUE(events->events.isEmpty()) << "held back while 1 is running";

        caseServer.release("/1");
        ASSERT_TRUE(waitForFinished(3));
        EXPECT_EQ(events->finished(), QList<int>({1, 2, 3}));
        QStringList kinds;
        for (const auto &event : events->events)
            kinds.append(event.kind);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(events->events[1].data, "2");
        EXPECT_EQ(events->events[2].data, "3");
    }
}

// While the first download is held, the later ones are done one by one; a
// body that would pass the budget of those waiting fails at once, and the
// rest come in start order once the first is released.
TEST_F(DownloadManagerTest, BodiesWaitingBehindTheFirstShareOneBudget)
{
    struct Case
    {
        const char *name;
        qint64 maxHeldBytes;
        qsizetype firstSize;
        QList<qsizetype> laterSizes;
        QStringList ends; // "<kind> <id>" in order
        int overBudget;   // the id of the download that fails, 0: none
    };
    const Case cases[] = {
        {"bodies up to the budget wait", 100, 10, {40, 60}, {"complete 1", "complete 2", "complete 3"}, 0},
        {"the body that would pass the budget fails at once", 100, 10, {60, 41, 40},
         {"error 3", "complete 1", "complete 2", "complete 4"}, 3},
        {"the first in line is charged only its own size limit", 10, 50, {10}, {"complete 1", "complete 2"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer caseServer;
        caseServer.script("/1", {ScriptedResponse::ok(bodyOf(c.firstSize)).held()});
        makeManager(64);
        manager->setMaxHeldBytes(c.maxHeldBytes);
        const auto *network = manager->findChild<QNetworkAccessManager *>();
        ASSERT_NE(network, nullptr);
        QSignalSpy networkFinished(network, &QNetworkAccessManager::finished);
        start(caseServer.url("/1"));
        for (qsizetype size : c.laterSizes) {
            const QString path = QStringLiteral("/%1").arg(networkFinished.size() + 2);
            caseServer.script(path, {ScriptedResponse::ok(bodyOf(size))});
            const qsizetype before = networkFinished.size();
            start(caseServer.url(path));
            ASSERT_TRUE(lvxtest::waitUntil([&] { return networkFinished.size() > before; }));
        }
        caseServer.release("/1");
        ASSERT_TRUE(waitForFinished(int(c.laterSizes.size()) + 1));

        QStringList ends;
        for (const auto &event : events->events) {
            ends.append(QStringLiteral("%1 %2").arg(event.kind).arg(event.id));
            if (event.kind == QLatin1String("complete"))
                EXPECT_EQ(event.data.size(), event.id == 1 ? c.firstSize : c.laterSizes[event.id - 2]);
        }
        EXPECT_EQ(ends, c.ends);
        if (c.overBudget) {
            const DownloadEvents::Event *failure = events->last("error");
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->text.toStdString(),
                      QStringLiteral("Download of '%1' exceeds the limit of %2 bytes held for delivery")
                          .arg(caseServer.url(QStringLiteral("/%1").arg(c.overBudget)).toString())
                          .arg(c.maxHeldBytes)
                          .toStdString());
        }
    }
}

TEST_F(DownloadManagerTest, IdsAreNeverReusedAndTakenOnlyByAStartThatGotThatFar)
{
    server.script("/doc", {ScriptedResponse::ok("doc")});
    auto canceled = LvxCancelToken::create();
    canceled->cancel();
    struct Case
    {
        const char *name;
        QUrl url;
        LvxCancelToken::ptr_t token;
        int id;
        QString error;
    };
    const Case cases[] = {
        {"an invalid URL", QUrl("http://exa mple.com/", QUrl::StrictMode), {}, -1, "the URL provided is not valid"},
        {"a canceled token", server.url("/doc"), canceled, -1, "Download operation canceled"},
        {"the first start", server.url("/doc"), {}, 1, {}},
        {"a local file that is missing uses up its id", QUrl::fromLocalFile(home.filePath("missing.xml")), {}, -1,
         QStringLiteral("Error opening %1: No such file or directory").arg(home.filePath("missing.xml"))},
        {"the next start", server.url("/doc"), {}, 3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(manager->startDownload(c.url, error, {}, patientMs, c.token), c.id);
        EXPECT_EQ(error, c.error);
    }
    ASSERT_TRUE(waitForFinished(2));
    EXPECT_EQ(events->finished(), QList<int>({1, 3}));
    EXPECT_EQ(events->steps.size(), 4) << "a start that returned -1 reports no step";
}

TEST_F(DownloadManagerTest, ACancelDuringTheTransferReportsTheReplysOwnText)
{
    server.script("/slow", {ScriptedResponse::ok(bodyOf(100)).stallAfter(10)});
    auto token = LvxCancelToken::create();
    start(server.url("/slow"), patientMs, token);
    ASSERT_TRUE(lvxtest::waitUntil([&] { return server.requestCount("/slow") == 1; }));
    token->cancel();
    ASSERT_TRUE(waitForFinished(1));
    EXPECT_EQ(events->events.constLast().kind, "error");
    EXPECT_EQ(events->events.constLast().text, "Operation canceled");
    EXPECT_EQ(events->count("retried"), 0);
}

TEST_F(DownloadManagerTest, LocalFilesAndResourcesCountAsStatus200)
{
    initLvxQueryApiOnce();
    const QString emptyFile = home.filePath("empty.xml");
    const QString fullFile = home.filePath("full.xml");
    QFile(emptyFile).open(QIODevice::WriteOnly);
    QFile full(fullFile);
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    full.write("<full/>");
    full.close();
    QFile resource(":/manifests/empty-super-manifest.xml");
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));

    const QUrl urls[] = {QUrl::fromLocalFile(emptyFile), QUrl::fromLocalFile(fullFile),
                         QUrl("qrc:///manifests/empty-super-manifest.xml")};
    for (const QUrl &url : urls)
        start(url);
    ASSERT_TRUE(waitForFinished(3));
    ASSERT_EQ(events->events.size(), 3);
    EXPECT_EQ(events->events[0].kind, "complete");
    EXPECT_EQ(events->events[0].data, QByteArray());
    EXPECT_EQ(events->events[1].kind, "complete");
    EXPECT_EQ(events->events[1].data, "<full/>");
    EXPECT_EQ(events->events[2].kind, "complete");
    EXPECT_EQ(events->events[2].data, resource.readAll());
}

// A regular file is read as before: whole, under the manager's size limit.
TEST_F(DownloadManagerTest, LocalRegularFilesKeepTheSizeLimit)
{
    struct Case
    {
        const char *name;
        qint64 maxBodyBytes;
        qsizetype size;
        bool complete;
    };
    const Case cases[] = {
        {"at the limit", 64, 64, true},
        {"one byte past the limit", 64, 65, false},
        {"larger than a read", DownloadManager::defaultMaxBodyBytes, 3 * 1024 * 1024 + 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeManager(c.maxBodyBytes);
        const QString path = home.filePath("regular.xml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray body = bodyOf(c.size);
        ASSERT_EQ(file.write(body), body.size());
        file.close();
        const QUrl url = QUrl::fromLocalFile(path);
        start(url);
        ASSERT_TRUE(waitForFinished(1));
        const DownloadEvents::Event &result = events->events.constLast();
        if (c.complete) {
            EXPECT_EQ(result.kind, "complete");
            EXPECT_TRUE(result.data == body) << result.data.size() << " bytes";
        } else {
            EXPECT_EQ(result.kind, "error");
            EXPECT_EQ(result.text, QStringLiteral("Download of '%1' exceeds the size limit of %2 bytes")
                                       .arg(url.toString())
                                       .arg(c.maxBodyBytes));
        }
    }
}

// A file: URL may name what no download can read whole: a pipe would block
// the start for good, a device would never end. Each fails its download from
// the event loop, naming the path, as any other failure does.
TEST_F(DownloadManagerTest, LocalFilesThatAreNoRegularFilesFailNamingThePath)
{
    int placed = 0;
    for (const lvxtest::NonRegularFileCase &c : lvxtest::nonRegularFiles) {
        SCOPED_TRACE(c.name);
        makeManager(DownloadManager::defaultMaxBodyBytes);
        manager->setDebugVerbosity(4);
        const QString path = home.filePath(QStringLiteral("local/%1.xml").arg(++placed));
        lvxtest::NonRegularFile file(c.kind, path);
        ASSERT_TRUE(file.isPlaced());
        const QUrl url = QUrl::fromLocalFile(path);
        const lvxtest::HangWatchdog watchdog(c.name, lvxtest::eventWaitLimitMs, [&file] { return file.release(); });
        QString error;
        const int id = manager->startDownload(url, error, {}, patientMs, {});
        ASSERT_GT(id, 0) << error.toStdString();
        EXPECT_TRUE(events->events.isEmpty()) << "reported from the event loop";
        ASSERT_TRUE(waitForFinished(1));
        EXPECT_FALSE(watchdog.fired()) << "the download blocked its thread";
        ASSERT_EQ(events->events.size(), 1);
        const DownloadEvents::Event &result = events->events.constFirst();
        EXPECT_EQ(result.kind, "error");
        EXPECT_EQ(result.id, id);
        const QString reason = QStringLiteral("Cannot read '%1': not a regular file").arg(path);
        EXPECT_EQ(result.text, reason);
        ASSERT_EQ(events->steps.size(), 2);
        EXPECT_EQ(events->steps[1].text, QStringLiteral("Download failed: '%1': %2").arg(url.toString(), reason));
        EXPECT_EQ(events->steps[1].success, false);
    }
}

TEST_F(DownloadManagerTest, TextsForPeopleShowNoUserInfoWhileSignalsKeepIt)
{
    const QString logPath = home.filePath("query.log");
    home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
    home.environment().set("LVX_QUERY_API_LOG_LEVEL", "3");
    Logger log;
    DownloadManager credentialed(&log);
    credentialed.setDebugVerbosity(3);
    DownloadEvents seen(credentialed);

    server.script("/ok", {ScriptedResponse::ok("ok")});
    server.script("/missing", {ScriptedResponse::withStatus(404)});
    server.script("/away", {ScriptedResponse::redirectTo(302, "file://user:location-secret@host/etc/x")});
    auto withUser = [&](const QString &path) {
        QUrl url = server.url(path);
        url.setUserInfo("user:url-secret");
        return url;
    };
    QString error;
    for (const char *path : {"/ok", "/missing", "/away"})
        ASSERT_GT(credentialed.startDownload(withUser(path), error, {}, patientMs, {}), 0);
    ASSERT_TRUE(lvxtest::waitUntil([&] { return seen.finished().size() == 3; }));

    QStringList texts;
    for (const auto &step : seen.steps) {
        EXPECT_EQ(step.level, 3);
        texts.append(step.text);
    }
    for (const auto &event : seen.events) {
        EXPECT_EQ(event.orig.password(), "url-secret") << "signals keep the whole URL";
        texts.append(event.text);
    }
    QFile logFile(logPath);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(logFile.readAll());
    texts.append(logText);
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains("secret") || text.contains("user@")) << text.toStdString();

    const QString shown = server.url("/missing").toString();
    EXPECT_TRUE(logText.contains(QStringLiteral("Downloading URL: '%1'.").arg(shown)));
    const auto *missing = seen.last("error");
    ASSERT_NE(missing, nullptr);
    QStringList errors;
    for (const auto &event : seen.events)
        errors.append(event.text);
    EXPECT_TRUE(errors.contains(QStringLiteral("Insecure redirect to 'file://host/etc/x'"))) << errors.join('\n').toStdString();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const QString &e) { return e.contains(shown); }))
        << "the reply's own text names the URL, without user info: " << errors.join('\n').toStdString();
    QStringList expectedSteps;
    for (const char *path : {"/ok", "/missing", "/away"})
        expectedSteps.append(QStringLiteral("Downloading URL: '%1'.").arg(server.url(path).toString()));
    EXPECT_EQ(texts.mid(0, 3), expectedSteps);
}

TEST(DownloadManagerTls, SelfSignedServerFailsWithTheSslErrorsAndNoRetry)
{
    lvxtest::TemporaryHome home;
    if (!LoopbackHttpServer::tlsAvailable()) {
        std::cerr << "\n*** NO TLS BACKEND: the TLS download tests did not run ***\n\n";
        GTEST_SKIP() << "no TLS backend";
    }
    LoopbackHttpServer tls(LoopbackHttpServer::Transport::Tls);
    ASSERT_TRUE(tls.isListening());
    tls.script("/doc", {ScriptedResponse::ok("doc")});
    Logger logger;
    DownloadManager manager(&logger);
    manager.setRetryDelay(std::chrono::milliseconds(1));
    DownloadEvents events(manager);
    QString error;
    ASSERT_EQ(manager.startDownload(tls.url("/doc"), error, {}, patientMs, {}), 1);
    ASSERT_TRUE(lvxtest::waitUntil([&] { return events.finished().size() == 1; }));
    ASSERT_EQ(events.events.size(), 1);
    EXPECT_EQ(events.events[0].kind, "error");
    EXPECT_TRUE(events.events[0].text.contains("self-signed")) << events.events[0].text.toStdString();
    EXPECT_EQ(tls.requestCount("/doc"), 0);
    ASSERT_FALSE(events.steps.isEmpty());
    EXPECT_EQ(events.steps.constLast().text, QStringLiteral("Download failed: '%1'.").arg(tls.url("/doc").toString()));
}

TEST(DownloadManagerTls, HttpsNeverRedirectsToHttp)
{
    lvxtest::TemporaryHome home;
    if (!LoopbackHttpServer::tlsAvailable()) {
        std::cerr << "\n*** NO TLS BACKEND: the TLS download tests did not run ***\n\n";
        GTEST_SKIP() << "no TLS backend";
    }
    lvxtest::TrustTestCertificate trust;
    LoopbackHttpServer tls(LoopbackHttpServer::Transport::Tls);
    LoopbackHttpServer plain;
    ASSERT_TRUE(tls.isListening());
    ASSERT_TRUE(plain.isListening());
    tls.script("/doc", {ScriptedResponse::ok("secure")});
    tls.script("/down", {ScriptedResponse::redirectTo(302, plain.url("/doc").toEncoded())});
    plain.script("/doc", {ScriptedResponse::ok("plain")});
    plain.script("/up", {ScriptedResponse::redirectTo(301, tls.url("/doc").toEncoded())});

    struct Case
    {
        const char *name;
        QUrl url;
        QString kind;
        QString text;
        QByteArray data;
        QUrl final;
    };
    const Case cases[] = {
        {"the trusted test server serves", tls.url("/doc"), "complete", {}, "secure", tls.url("/doc")},
        {"https to http is refused", tls.url("/down"), "error",
         QStringLiteral("Insecure redirect to '%1'").arg(plain.url("/doc").toString()), {}, tls.url("/down")},
        {"http to https is followed", plain.url("/up"), "complete", {}, "secure", tls.url("/doc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Logger logger;
        DownloadManager manager(&logger);
        DownloadEvents events(manager);
        QString error;
        ASSERT_EQ(manager.startDownload(c.url, error, {}, patientMs, {}), 1);
        ASSERT_TRUE(lvxtest::waitUntil([&] { return events.finished().size() == 1; }));
        const auto &result = events.events.constLast();
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.data, c.data);
        EXPECT_EQ(result.final, c.final);
    }
    EXPECT_EQ(plain.requestCount("/doc"), 0);
}

TEST_F(DownloadManagerTest, AReceiverThatEndsAnotherDownloadStillGetsEachResultOnce)
{
    server.script("/1", {ScriptedResponse::ok("1").held()});
    server.script("/2", {ScriptedResponse::ok("2")});
    server.script("/3", {ScriptedResponse::ok(bodyOf(100)).stallAfter(10)});
    const auto *network = manager->findChild<QNetworkAccessManager *>();
    ASSERT_NE(network, nullptr);
    QSignalSpy networkFinished(network, &QNetworkAccessManager::finished);
    auto token = LvxCancelToken::create();
    // Handed the first body, the receiver gives up on the third download.
    QObject::connect(manager.get(), &DownloadManager::downloadComplete, manager.get(),
                     [&](int id) {
                         if (id == 1)
                             token->cancel();
                     });
    start(server.url("/1"));
    start(server.url("/2"));
    start(server.url("/3"), patientMs, token);
    ASSERT_TRUE(lvxtest::waitUntil([&] {
        return networkFinished.size() == 1 && server.heldCount("/1") == 1 && server.requestCount("/3") == 1;
    }));
    server.release("/1");
    ASSERT_TRUE(waitForFinished(3));
    QStringList seen;
    for (const auto &event : events->events)
        seen.append(QStringLiteral("%1 %2").arg(event.kind, QString::number(event.id)));
    EXPECT_EQ(seen, QStringList({"complete 1", "error 3", "complete 2"}));
}

TEST_F(DownloadManagerTest, EachDownloadEndsInOneStepNamingItsFirstUrl)
{
    server.script("/ok", {ScriptedResponse::redirectTo(302, "/ok2")});
    server.script("/ok2", {ScriptedResponse::ok("ok")});
    server.script("/missing", {ScriptedResponse::withStatus(404)});
    server.script("/bare", {ScriptedResponse::redirectTo(302, QByteArray())});
    server.script("/down", {ScriptedResponse::redirectTo(302, "ftp://127.0.0.1/doc")});
    server.script("/empty", {ScriptedResponse::withStatus(204)});
    struct Case
    {
        const char *path;
        QString step; // %1 the URL, %2 the reason given with downloadError
        bool success;
    };
    const Case cases[] = {
        {"/ok", "Download complete: '%1'.", true},
        {"/missing", "Download failed: '%1': %2", false},
        {"/bare", "Download failed: '%1' (redirect '' is not valid)')", false},
        {"/down", "Download failed: '%1' (Insecure redirect to 'ftp://127.0.0.1/doc')')", false},
        {"/empty", "Download failed: '%1'.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        makeManager(DownloadManager::defaultMaxBodyBytes);
        manager->setDebugVerbosity(4);
        const QUrl url = server.url(c.path);
        start(url);
        ASSERT_TRUE(waitForFinished(1));
        ASSERT_EQ(events->steps.size(), 2);
        EXPECT_EQ(events->steps[0].text, QStringLiteral("Downloading URL: '%1'.").arg(url.toString()));
        EXPECT_FALSE(events->steps[0].success.has_value());
        QString expected = QString(c.step).replace("%1", url.toString());
        expected.replace("%2", events->events.constLast().text);
        EXPECT_EQ(events->steps[1].text, expected);
        EXPECT_EQ(events->steps[1].success, c.success);
        EXPECT_EQ(events->steps[1].level, 4);
    }
}

TEST_F(DownloadManagerTest, AManagerDestroyedWhileARetryWaitsLeavesNoTimerBehind)
{
    server.script("/busy", {ScriptedResponse::withStatus(503)});
    // Long enough that only the manager's end can come first.
    manager->setRetryDelay(std::chrono::hours(1));
    const auto *network = manager->findChild<QNetworkAccessManager *>();
    ASSERT_NE(network, nullptr);
    QSignalSpy networkFinished(network, &QNetworkAccessManager::finished);
    start(server.url("/busy"));
    ASSERT_TRUE(lvxtest::waitUntil([&] { return networkFinished.size() == 1; }));
    events.reset();
    manager.reset();
    // A timer left behind would run later against the freed replies: run it now.
    const QList<QObject *> left = QAbstractEventDispatcher::instance()->findChildren<QObject *>();
    int pending = 0;
    for (QObject *timer : left) {
        if (qstrcmp(timer->metaObject()->className(), "QSingleShotTimer") != 0)
            continue;
        ++pending;
        QTimerEvent due(0);
        QCoreApplication::sendEvent(timer, &due);
    }
    EXPECT_EQ(pending, 0);
}

TEST_F(DownloadManagerTest, AReceiverThatEndsAnotherDownloadKeepsTheStartOrder)
{
    server.script("/1", {ScriptedResponse::ok("1").held()});
    server.script("/2", {ScriptedResponse::ok("2")});
    server.script("/3", {ScriptedResponse::ok(bodyOf(100)).stallAfter(10)});
    server.script("/4", {ScriptedResponse::ok("4")});
    const auto *network = manager->findChild<QNetworkAccessManager *>();
    ASSERT_NE(network, nullptr);
    QSignalSpy networkFinished(network, &QNetworkAccessManager::finished);
    auto token = LvxCancelToken::create();
    QObject::connect(manager.get(), &DownloadManager::downloadComplete, manager.get(), [&](int id) {
        if (id == 1)
            token->cancel();
    });
    start(server.url("/1"));
    start(server.url("/2"));
    start(server.url("/3"), patientMs, token);
    start(server.url("/4"));
    // 2 and 4 wait behind 1 when it is released.
    ASSERT_TRUE(lvxtest::waitUntil([&] {
        return networkFinished.size() == 2 && server.heldCount("/1") == 1 && server.requestCount("/3") == 1;
    }));
    server.release("/1");
    ASSERT_TRUE(waitForFinished(4));
    QStringList seen;
    for (const auto &event : events->events)
        seen.append(QStringLiteral("%1 %2").arg(event.kind, QString::number(event.id)));
    EXPECT_EQ(seen, QStringList({"complete 1", "error 3", "complete 2", "complete 4"}));
}

TEST_F(DownloadManagerTest, AReceiverWaitingInAnEventLoopOfItsOwnGetsTheDownloadItStarted)
{
    server.script("/ok", {ScriptedResponse::ok("ok")});
    server.script("/ok2", {ScriptedResponse::ok("ok2")});
    server.script("/missing", {ScriptedResponse::withStatus(404)});
    struct Case
    {
        const char *first;
        const char *waitedFor;
    };
    // The handler of the first result starts another download and waits for
    // its result before it returns, as a synchronous reload does.
    const Case cases[] = {{"/ok", "/ok2"}, {"/ok", "/missing"}, {"/missing", "/ok"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.waitedFor);
        makeManager(DownloadManager::defaultMaxBodyBytes);
        std::optional<bool> arrivedInTime;
        const auto waitForAnother = [&](int id) {
            if (id != 1)
                return;
            const int waited = start(server.url(c.waitedFor));
            arrivedInTime = lvxtest::waitUntil([&] { return events->finished().contains(waited); });
        };
        QObject::connect(manager.get(), &DownloadManager::downloadComplete, manager.get(), waitForAnother);
        QObject::connect(manager.get(), &DownloadManager::downloadError, manager.get(), waitForAnother);
        start(server.url(c.first));
        ASSERT_TRUE(lvxtest::waitUntil([&] { return arrivedInTime.has_value(); }));
        EXPECT_EQ(arrivedInTime, true);
        EXPECT_EQ(events->finished(), QList<int>({1, 2}));
    }
}

TEST_F(DownloadManagerTest, AManagerEndedByAReceiverOfAnyOfItsSignalsLeavesNothingThatTouchesIt)
{
    server.script("/ok", {ScriptedResponse::ok("ok")});
    server.script("/missing", {ScriptedResponse::withStatus(404)});
    server.script("/moved", {ScriptedResponse::redirectTo(302, "/ok")});
    server.script("/busy", {ScriptedResponse::withStatus(503), ScriptedResponse::ok("late")});
    server.script("/big", {ScriptedResponse::ok(bodyOf(4096))});
    using EndOn = std::function<void(DownloadManager &, const std::function<void()> &)>;
    const auto on = [](auto signal) -> EndOn {
        return [signal](DownloadManager &m, const std::function<void()> &end) { QObject::connect(&m, signal, end); };
    };
    struct Case
    {
        const char *name;
        const char *path;
        EndOn endOn;
        qint64 maxBodyBytes = DownloadManager::defaultMaxBodyBytes;
        bool canceled = false;
    };
    const Case cases[] = {
        {"downloadComplete", "/ok", on(&DownloadManager::downloadComplete)},
        {"finishStep of a result", "/ok", on(&DownloadManager::finishStep)},
        {"downloadError of a status", "/missing", on(&DownloadManager::downloadError)},
        {"finishStep of a failure", "/missing", on(&DownloadManager::finishStep)},
        {"downloadError of the size limit", "/big", on(&DownloadManager::downloadError), 16},
        {"downloadError of a cancel", "/ok", on(&DownloadManager::downloadError),
         DownloadManager::defaultMaxBodyBytes, true},
        {"redirect", "/moved", on(&DownloadManager::redirect)},
        {"downloadRetried", "/busy", on(&DownloadManager::downloadRetried)},
        {"startStep", "/ok", on(&DownloadManager::startStep)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeManager(c.maxBodyBytes);
        const QPointer<QNetworkAccessManager> network = manager->findChild<QNetworkAccessManager *>();
        ASSERT_TRUE(network);
        int ends = 0;
        c.endOn(*manager, [&] {
            ++ends;
            manager.reset();
        });
        auto token = LvxCancelToken::create();
        QString error;
        // A second download waits behind the first, so that a delivery walk
        // would go on to it.
        manager->startDownload(server.url(c.path), error, {}, patientMs, token);
        if (manager)
            manager->startDownload(server.url("/ok"), error, {}, patientMs, {});
        if (c.canceled && manager)
            token->cancel();
        ASSERT_TRUE(lvxtest::waitUntil([&] { return !manager; }));
        // The network layer goes once control is back in the event loop,
        // taking its replies with it.
        ASSERT_TRUE(lvxtest::waitUntil([&] { return network.isNull(); }));
        EXPECT_EQ(ends, 1);
    }
}

TEST_F(DownloadManagerTest, AManagerEndedInsideAnotherReceiversEventLoopIsLeftAloneByTheOuterWalk)
{
    // The handler of the first end waits in an event loop of its own; the
    // second result arrives there, and its handler ends the manager while the
    // walk that reported the first end is still further up the stack.
    server.script("/ok", {ScriptedResponse::ok("1")});
    server.script("/missing", {ScriptedResponse::withStatus(404)});
    server.script("/2", {ScriptedResponse::ok("2").held()});
    struct Case
    {
        const char *first;
    };
    const Case cases[] = {{"/ok"}, {"/missing"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        makeManager(DownloadManager::defaultMaxBodyBytes);
        const QPointer<QNetworkAccessManager> network = manager->findChild<QNetworkAccessManager *>();
        ASSERT_TRUE(network);
        QList<int> ended;
        bool outerResumed = false;
        const int heldBefore = server.heldCount("/2");
        const auto waitForTheEnd = [&](int id) {
            ended.append(id);
            if (id == 2) {
                manager.reset();
                return;
            }
            EXPECT_TRUE(lvxtest::waitUntil([&] { return server.heldCount("/2") == heldBefore + 1; }));
            server.release("/2");
            EXPECT_TRUE(lvxtest::waitUntil([&] { return !manager; }));
            outerResumed = true;
        };
        QObject::connect(manager.get(), &DownloadManager::downloadComplete, waitForTheEnd);
        QObject::connect(manager.get(), &DownloadManager::downloadError, waitForTheEnd);
        start(server.url(c.first));
        start(server.url("/2"));
        ASSERT_TRUE(lvxtest::waitUntil([&] { return outerResumed; }));
        EXPECT_EQ(ended, QList<int>({1, 2}));
        ASSERT_TRUE(lvxtest::waitUntil([&] { return network.isNull(); }));
    }
}

TEST_F(DownloadManagerTest, AStepReceiverWaitingInAnEventLoopOfItsOwnKeepsTheStartOrder)
{
    // A progress view that waits in its own loop (a dialog, a wait for the
    // next download) when a download is reported done.
    server.script("/1", {ScriptedResponse::ok("1")});
    server.script("/2", {ScriptedResponse::ok("2").held()});
    const QString firstDone = QStringLiteral("Download complete: '%1'.").arg(server.url("/1").toString());
    std::optional<bool> secondArrived;
    QObject::connect(manager.get(), &DownloadManager::finishStep, [&](int, const QString &step, bool) {
        if (step != firstDone)
            return;
        EXPECT_TRUE(lvxtest::waitUntil([&] { return server.heldCount("/2") == 1; }));
        server.release("/2");
        secondArrived = lvxtest::waitUntil([&] { return events->finished().contains(2); });
    });
    start(server.url("/1"));
    start(server.url("/2"));
    ASSERT_TRUE(lvxtest::waitUntil([&] { return secondArrived.has_value(); }));
    EXPECT_EQ(secondArrived, true);
    ASSERT_TRUE(waitForFinished(2));
    EXPECT_EQ(events->finished(), QList<int>({1, 2}));
    QStringList finishSteps;
    for (const auto &step : events->steps) {
        if (step.success.has_value())
            finishSteps.append(step.text);
    }
    EXPECT_EQ(finishSteps, QStringList({firstDone, QStringLiteral("Download complete: '%1'.")
                                                       .arg(server.url("/2").toString())}));
}

TEST_F(DownloadManagerTest, ACancelOfADownloadDoneButWaitingForItsTurnEndsItOnce)
{
    server.script("/1", {ScriptedResponse::ok("1").held()});
    server.script("/2", {ScriptedResponse::ok("2")});
    struct Case
    {
        const char *name;
        bool byTheFirstReceiver; // else before the first result arrives
    };
    const Case cases[] = {{"canceled while waiting", false}, {"canceled by the receiver of the first", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeManager(DownloadManager::defaultMaxBodyBytes);
        const auto *network = manager->findChild<QNetworkAccessManager *>();
        ASSERT_NE(network, nullptr);
        QSignalSpy networkFinished(network, &QNetworkAccessManager::finished);
        auto token = LvxCancelToken::create();
        if (c.byTheFirstReceiver) {
            QObject::connect(manager.get(), &DownloadManager::downloadComplete, manager.get(), [&](int id) {
                if (id == 1)
                    token->cancel();
            });
        }
        const int heldBefore = server.heldCount("/1");
        start(server.url("/1"));
        start(server.url("/2"), patientMs, token);
        ASSERT_TRUE(lvxtest::waitUntil(
            [&] { return networkFinished.size() == 1 && server.heldCount("/1") == heldBefore + 1; }));
        if (!c.byTheFirstReceiver)
            token->cancel();
        server.release("/1");
        ASSERT_TRUE(waitForFinished(2));
        // Anything still due comes now.
        QCoreApplication::processEvents();
        QList<int> ends = events->finished();
        std::sort(ends.begin(), ends.end());
        EXPECT_EQ(ends, QList<int>({1, 2}));
    }
}

TEST_F(DownloadManagerTest, NoResultComesBeforeItsStartReturnedTheId)
{
    // A progress view that lets events run when a download is announced: the
    // download may be done before its start returns, and the caller knows
    // it only by the id it gets.
    const QString found = home.filePath("found.xml");
    QFile file(found);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<found/>");
    file.close();
    server.script("/missing", {ScriptedResponse::withStatus(404)});
    struct Case
    {
        const char *name;
        QUrl url;
        QString kind;
    };
    const Case cases[] = {
        {"a result", QUrl::fromLocalFile(found), "complete"},
        {"a failure", server.url("/missing"), "error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeManager(DownloadManager::defaultMaxBodyBytes);
        const auto *network = manager->findChild<QNetworkAccessManager *>();
        ASSERT_NE(network, nullptr);
        QSignalSpy networkFinished(network, &QNetworkAccessManager::finished);
        QList<int> handedOut;
        QList<int> unknownOnArrival;
        const auto arrived = [&](int id) {
            if (!handedOut.contains(id))
                unknownOnArrival.append(id);
        };
        QObject::connect(manager.get(), &DownloadManager::downloadComplete, manager.get(), arrived);
        QObject::connect(manager.get(), &DownloadManager::downloadError, manager.get(), arrived);
        QObject::connect(manager.get(), &DownloadManager::startStep, manager.get(), [&] {
            EXPECT_TRUE(lvxtest::waitUntil([&] { return networkFinished.size() == 1; }));
        });
        handedOut.append(start(c.url));
        ASSERT_TRUE(waitForFinished(1));
        EXPECT_EQ(unknownOnArrival, QList<int>());
        ASSERT_EQ(events->events.size(), 1);
        EXPECT_EQ(events->events[0].kind, c.kind);
        EXPECT_EQ(events->events[0].id, handedOut.first());
    }
}

TEST_F(DownloadManagerTest, DownloadsStartedFromTheStepsOfAnotherEachEndOnceInStartOrder)
{
    server.script("/1", {ScriptedResponse::ok("1")});
    server.script("/2", {ScriptedResponse::ok("2")});
    server.script("/3", {ScriptedResponse::ok("3")});
    const QString firstStarts = QStringLiteral("Downloading URL: '%1'.").arg(server.url("/1").toString());
    const QString firstDone = QStringLiteral("Download complete: '%1'.").arg(server.url("/1").toString());
    QObject::connect(manager.get(), &DownloadManager::startStep, manager.get(), [&](int, const QString &step) {
        if (step == firstStarts)
            start(server.url("/2"));
    });
    QObject::connect(manager.get(), &DownloadManager::finishStep, manager.get(),
                     [&](int, const QString &step, bool) {
                         if (step == firstDone)
                             start(server.url("/3"));
                     });
    EXPECT_EQ(start(server.url("/1")), 1);
    ASSERT_TRUE(waitForFinished(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(events->finished(), QList<int>({1, 2, 3}));
    EXPECT_EQ(events->count("complete"), 3);
}
