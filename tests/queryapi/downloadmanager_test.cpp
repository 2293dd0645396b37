// The download manager against the scripted loopback server: what each
// download delivers or why it fails, redirects and retries with their
// budgets, the order of delivery, cancels, time-outs and the size limit.
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lvxcanceltoken.h"
#include "queryapi/logger.h"
#include "queryapi/manifests/downloadmanager.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <optional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::LoopbackHttpServer;
using lvxtest::ScriptedResponse;

namespace {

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

    int start(const QUrl &url, qint64 timeoutMs = 30000, LvxCancelToken::ptr_t token = {})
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
        {"plain 200", {{"/doc", {ScriptedResponse::ok("document")}}}, 30000, DownloadManager::defaultMaxBodyBytes,
         QByteArray("document"), {}, "/doc", 0, 0, {{"/doc", 1}}},
        {"an empty 200", {{"/empty", {ScriptedResponse::ok("")}}}, 30000, DownloadManager::defaultMaxBodyBytes,
         QByteArray(""), {}, "/empty", 0, 0, {{"/empty", 1}}},
        {"301 to a relative location delivers the final body only",
         {{"/old/doc", {ScriptedResponse::redirectTo(301, "../new/doc")}}, {"/new/doc", {ScriptedResponse::ok("new")}}},
         30000, DownloadManager::defaultMaxBodyBytes, QByteArray("new"), {}, "/new/doc", 1, 0,
         {{"/old/doc", 1}, {"/new/doc", 1}}},
        {"307 and 308 are followed",
         {{"/a", {ScriptedResponse::redirectTo(307, "/b")}},
          {"/b", {ScriptedResponse::redirectTo(308, "/c")}},
          {"/c", {ScriptedResponse::ok("c")}}},
         30000, DownloadManager::defaultMaxBodyBytes, QByteArray("c"), {}, "/c", 2, 0, {{"/c", 1}}},
        {"the eleventh redirect is not followed",
         {{"/loop", {ScriptedResponse::redirectTo(302, "/loop")}}}, 30000, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "Request failed with status code 302", "/loop", 10, 0, {{"/loop", 11}}},
        {"303 is no redirect here",
         {{"/other", {ScriptedResponse::redirectTo(303, "/doc")}}}, 30000, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "Request failed with status code 303", "/other", 0, 0, {{"/other", 1}, {"/doc", 0}}},
        {"a 302 without Location", {{"/nowhere", {ScriptedResponse::redirectTo(302, QByteArray())}}}, 30000,
         DownloadManager::defaultMaxBodyBytes, std::nullopt, "Redirect URL is not valid", "/nowhere", 0, 0,
         {{"/nowhere", 1}}},
        {"a redirect to file: is refused",
         {{"/local", {ScriptedResponse::redirectTo(302, QUrl::fromLocalFile(tempFile).toEncoded())}}}, 30000,
         DownloadManager::defaultMaxBodyBytes, std::nullopt,
         QStringLiteral("Insecure redirect to '%1'").arg(QUrl::fromLocalFile(tempFile).toString()), "/local", 0, 0,
         {{"/local", 1}}},
        {"503 is retried three times, then final",
         {{"/busy", {ScriptedResponse::withStatus(503)}}}, 30000, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "%status", "/busy", 0, 3, {{"/busy", 4}}},
        {"503 twice, then 200",
         {{"/busy", {ScriptedResponse::withStatus(503), ScriptedResponse::withStatus(503), ScriptedResponse::ok("up")}}},
         30000, DownloadManager::defaultMaxBodyBytes, QByteArray("up"), {}, "/busy", 0, 2, {{"/busy", 3}}},
        {"each retryable status is retried",
         {{"/gateway", {ScriptedResponse::withStatus(502), ScriptedResponse::withStatus(504),
                        ScriptedResponse::withStatus(408), ScriptedResponse::ok("through")}}},
         30000, DownloadManager::defaultMaxBodyBytes, QByteArray("through"), {}, "/gateway", 0, 3, {{"/gateway", 4}}},
        {"500 is retried", {{"/error", {ScriptedResponse::withStatus(500), ScriptedResponse::ok("fine")}}}, 30000,
         DownloadManager::defaultMaxBodyBytes, QByteArray("fine"), {}, "/error", 0, 1, {{"/error", 2}}},
        {"a connection closed mid-body is retried",
         {{"/cut", {ScriptedResponse::ok(bodyOf(100)).closeAfter(10), ScriptedResponse::ok("whole")}}}, 30000,
         DownloadManager::defaultMaxBodyBytes, QByteArray("whole"), {}, "/cut", 0, 1, {{"/cut", 2}}},
        {"404 is final at once", {{"/missing", {ScriptedResponse::withStatus(404, "gone")}}}, 30000,
         DownloadManager::defaultMaxBodyBytes, std::nullopt, "%status", "/missing", 0, 0, {{"/missing", 1}}},
        {"204 is a failure", {{"/nothing", {ScriptedResponse::withStatus(204)}}}, 30000,
         DownloadManager::defaultMaxBodyBytes, std::nullopt, "Request failed with status code 204", "/nothing", 0,
         0, {{"/nothing", 1}}},
        {"206 is a failure", {{"/part", {ScriptedResponse::withStatus(206, "pa")}}}, 30000,
         DownloadManager::defaultMaxBodyBytes, std::nullopt, "Request failed with status code 206", "/part", 0, 0,
         {{"/part", 1}}},
        {"a redirect does not renew the retries",
         {{"/first", {ScriptedResponse::withStatus(503), ScriptedResponse::redirectTo(302, "/second")}},
          {"/second", {ScriptedResponse::withStatus(503)}}},
         30000, DownloadManager::defaultMaxBodyBytes, std::nullopt, "%status", "/second", 1, 3,
         {{"/first", 2}, {"/second", 3}}},
        {"a retry does not renew the redirects",
         {{"/hops",
           {ScriptedResponse::redirectTo(302, "/hops"), ScriptedResponse::redirectTo(302, "/hops"),
            ScriptedResponse::redirectTo(302, "/hops"), ScriptedResponse::redirectTo(302, "/hops"),
            ScriptedResponse::redirectTo(302, "/hops"), ScriptedResponse::withStatus(503),
            ScriptedResponse::redirectTo(302, "/hops")}}},
         30000, DownloadManager::defaultMaxBodyBytes, std::nullopt, "Request failed with status code 302", "/hops",
         10, 1, {{"/hops", 12}}},
        {"an expired transfer time-out is final",
         {{"/stall", {ScriptedResponse::ok(bodyOf(100)).stallAfter(10)}}}, 150, DownloadManager::defaultMaxBodyBytes,
         std::nullopt, "Timed out after 150 ms", "/stall", 0, 0, {{"/stall", 1}}},
        {"a body at the size limit is delivered", {{"/fits", {ScriptedResponse::ok(bodyOf(64))}}}, 30000, 64,
         bodyOf(64), {}, "/fits", 0, 0, {{"/fits", 1}}},
        {"a body past the size limit fails without retry",
         {{"/big", {ScriptedResponse::ok(bodyOf(65))}}}, 30000, 64, std::nullopt,
         "Download of '%url' exceeds the size limit of 64 bytes", "/big", 0, 0, {{"/big", 1}}},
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
