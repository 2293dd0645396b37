#pragma once

#include "queryapi/lvxcanceltoken.h"
#include "queryapi/manifests/downloaddeadline.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace varentek::lvx::lvxqueryapi {

class Logger;
struct DownloadRequest;

// Fetches whole documents over HTTP(S), and from file: and qrc: URLs through
// the same network layer; a file: URL is read only from a regular file, and
// anything else there (a named pipe, a device, a socket, a folder) fails its
// download without blocking. Every download gets an id (1, 2, 3, ... never
// reused); redirects are followed here, under a rule no less safe than the
// network layer's, and transient failures are retried a few times. Finished
// bodies are handed out strictly in the order the downloads were started;
// failures are reported at once. Neither comes before the start of its
// download has returned the id. The bodies behind the first download in
// line, arriving or done, share one budget: a download that would pass it
// fails, so that a held download cannot make the manager hold all the rest.
// A few downloads are on the network at once; the rest wait unsent, their
// transfer time-out, rate rule and own whole-time limit armed only when
// they are sent. Each download fails when it receives less than the rate
// rule asks (DownloadSpeedRule, read when it is sent) in any window of the
// rule's, and ends within its whole-time limit (DownloadDeadline::forDownload,
// from when it is sent) and within the limit of the operation it belongs
// to, whatever its server sends.
//
// Lives on its owner's thread and needs that thread's event loop.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    // A larger body from a server is refused rather than held in memory;
    // each reader passes its own smaller limit.
    static constexpr qint64 defaultMaxBodyBytes = qint64(256) * 1024 * 1024;
    // What the bodies waiting behind the first download may hold together.
    static constexpr qint64 defaultMaxHeldBytes = qint64(256) * 1024 * 1024;
    // What the network layer sends to one server at once: it queues the rest
    // with their transfer time-outs running, so more are never handed to it.
    static constexpr int maxDownloadsInFlight = 6;

    // `logger` must outlive the manager.
    explicit DownloadManager(Logger *logger, QObject *parent = nullptr,
                             qint64 maxBodyBytes = defaultMaxBodyBytes);
    ~DownloadManager() override;

    // Starts a download and returns its id, or -1 with the reason in `error`
    // (no signal follows then). `timeoutMs` is the transfer time-out of each
    // request (0: none); a canceled `cancelToken` aborts the transfer. The
    // download fails once `operationDeadline`, shared by the downloads of one
    // operation, has passed, and once its body, inflated, passes
    // `maxBodyBytes` (the reader's limit) or the manager's own cap, the
    // smaller.
    int startDownload(const QUrl &url, QString &error, const QVariant &clientData, qint64 timeoutMs,
                      LvxCancelToken::ptr_t cancelToken, const DownloadDeadline &operationDeadline = {},
                      std::optional<qint64> maxBodyBytes = std::nullopt);

    // The level of the step signals, which is also the verbosity of their
    // DEBUG log messages. 0 unless the owner sets it.
    int debugVerbosity() const { return m_level; }
    void setDebugVerbosity(int verbosity) { m_level = verbosity; }

    // The wait before each retry of the downloads started afterwards.
    std::chrono::milliseconds retryDelay() const { return m_retryDelay; }
    void setRetryDelay(std::chrono::milliseconds delay) { m_retryDelay = delay; }

    // The budget of the bodies waiting behind the first download in line,
    // charged as their bytes arrive.
    qint64 maxHeldBytes() const { return m_maxHeldBytes; }
    void setMaxHeldBytes(qint64 bytes) { m_maxHeldBytes = bytes; }

    // Whether the download failed for passing one of its whole-time limits
    // or for receiving less than the rate rule asks; answered from its
    // downloadError on.
    bool passedItsTimeLimit(int id) const;

signals:
    void downloadComplete(int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                          const QVariant &clientData);
    void downloadError(int id, const QUrl &orig, const QUrl &final, const QString &err);
    void redirect(int id, int code, const QUrl &orig, const QUrl &prev, const QUrl &final);
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    // Declared for the owners' connections; never emitted.
    void verboseOutput(int level, const QString &step) const;
    void downloadRetried(int id, const QUrl &orig, const QUrl &final, const QString &err);

private:
    using RequestPtr = std::shared_ptr<DownloadRequest>;

    RequestPtr findRequest(QNetworkReply *reply) const;
    void issue(const RequestPtr &request, const QNetworkRequest &networkRequest);
    void connectReply(const RequestPtr &request);
    void disconnectReply(DownloadRequest &request);

    // Puts it on the network, its network limits armed from now; false when
    // the network layer refused it, with the reason in `startError` when
    // given, else reported as its failure.
    bool send(const RequestPtr &request, QString *startError);
    void sendCanceled(int id);
    // Its place on the network is free for the next one waiting.
    void releaseSlot(DownloadRequest &request);
    void sendWaiting();

    void onReplyReadyRead(QNetworkReply *reply);
    void onReplyProgress(QNetworkReply *reply, qint64 received);
    void onReplyMetaData(QNetworkReply *reply);
    void onReplyError(QNetworkReply *reply, int code);
    void onReplySslErrors(QNetworkReply *reply, const QString &reason);
    void onReplyFinished(QNetworkReply *reply);

    // Moves the reply's waiting bytes into the body; false when that broke
    // the size limit or the budget of the waiting bodies and the download
    // failed.
    bool takeBody(const RequestPtr &request);
    // What the bodies behind the first download in line hold.
    qint64 heldBytes() const;
    void failOverLimit(const RequestPtr &request, const QString &reason);
    // The reason a body's bytes could not be decoded.
    QString decodingFailureReason(const DownloadRequest &request) const;
    void followRedirect(const RequestPtr &request, int status);
    void scheduleRetry(const RequestPtr &request, int status);
    void retry(int id);
    // Fails the download when the earlier of its two whole-time limits passes.
    void armDeadline(const RequestPtr &request);
    void onDeadline(int id);
    // Checks the rate rule at the end of each of its windows.
    void armSpeedCheck(const RequestPtr &request);
    void onSpeedCheck(int id);
    void endOutOfTime(const RequestPtr &request, const QString &reason);
    void fail(const RequestPtr &request, const QString &step, const QString &reason);
    void deliverCompleted();
    // The id is the caller's now: what ended while the start step was out is
    // reported from the event loop.
    void handOut(const RequestPtr &request);
    void endHeld(int id);
    void reportStep(const QString &step);
    void reportFinish(const QString &step, bool success);

    Logger *m_logger;
    QMap<int, RequestPtr> m_requests;
    // Ids of the downloads that failed past a whole-time limit.
    QSet<int> m_outOfTimeIds;
    QNetworkAccessManager *m_network;
    // The ids waiting to be sent, in start order, and how many are sent and
    // not yet ended.
    std::deque<int> m_unsent;
    int m_inFlight = 0;
    bool m_sendingScheduled = false;
    int m_level = 0;
    int m_nextId = 1;
    qint64 m_maxBodyBytes;
    qint64 m_maxHeldBytes = defaultMaxHeldBytes;
    std::chrono::milliseconds m_retryDelay{1000};
};

} // namespace varentek::lvx::lvxqueryapi
