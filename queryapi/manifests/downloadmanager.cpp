#include "queryapi/manifests/downloadmanager.h"

#include "queryapi/logger.h"
#include "queryapi/manifests/contentdecoder.h"
#include "queryapi/manifests/downloadbody.h"
#include "queryapi/manifests/downloadrules.h"
#include "queryapi/manifests/regularfilenetworkaccess.h"
#include "queryapi/manifests/urldisplay.h"

#include <QCoreApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

// One download: the reply in flight, the body so far and what is left of its
// redirect and retry budgets, which hold for the whole download.
struct DownloadRequest
{
    ~DownloadRequest()
    {
        if (reply)
            reply->deleteLater();
        if (retryTimer) {
            retryTimer->stop();
            retryTimer->deleteLater();
        }
        if (deadlineTimer) {
            deadlineTimer->stop();
            deadlineTimer->deleteLater();
        }
        if (speedTimer) {
            speedTimer->stop();
            speedTimer->deleteLater();
        }
    }

    QVariant clientData;
    QUrl origUrl;
    QUrl finalUrl;
    int id = 0;
    // Guarded: a receiver that ends the manager ends its network layer, and
    // with it the replies, while a request may still be held.
    QPointer<QNetworkReply> reply;
    DownloadBody body;
    // The reply's bytes into the body; made at the reply's first bytes.
    std::unique_ptr<ContentDecoder> decoder;
    // The most the body may hold, inflated.
    qint64 maxBodyBytes = 0;
    bool complete = false;
    qint64 timeoutMs = 0;
    LvxCancelToken::ptr_t cancelToken;
    int redirectsLeft = 10;
    int retriesLeft = 3;
    std::chrono::milliseconds retryDelay{1000};
    // A child of the manager, so that no wait for a retry outlives it. It
    // holds only the id, so that it keeps no record alive.
    QPointer<QTimer> retryTimer;
    QString retryReason;
    // Its own whole-time limit, from when it is sent, and its operation's,
    // from the operation's start. Like the retry timer, the deadline timer is
    // the manager's and holds the id.
    DownloadDeadline ownDeadline;
    DownloadDeadline operationDeadline;
    QPointer<QTimer> deadlineTimer;
    bool outOfTime = false;
    // The rate rule, checked at the end of each window from its sending on:
    // what arrived in the current window, over every reply of the download,
    // and what the current reply had reported before.
    DownloadSpeedRule speedRule;
    QPointer<QTimer> speedTimer;
    qint64 windowBytes = 0;
    qint64 replyBytesSeen = 0;
    // Whether it is on the network, one of the few sent at once; until then
    // it waits in line, none of its network time-outs armed.
    bool sent = false;
    bool holdsSlot = false;
    // The token's cancel reaches the current reply only.
    QMetaObject::Connection cancelConnection;
    // Its step is out while it waits first in line for its delivery.
    bool finishReported = false;
    // Whether its start has returned the id. Until then its end is held: a
    // receiver of the start step may run the event loop, and the caller knows
    // the download by that id only.
    bool handedOut = false;
    // A failure that came while its start step was out: the step and the
    // reason.
    std::optional<std::pair<QString, QString>> heldFailure;
};

namespace {

QString downloadText(const char *text)
{
    return QCoreApplication::translate("DownloadManager", text);
}

QNetworkRequest makeRequest(const QUrl &url, qint64 timeoutMs, int id)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(
        std::clamp<qint64>(timeoutMs, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    request.setAttribute(QNetworkRequest::User, id);
    // Named here, the encodings are left to us: the network layer's own
    // inflation refuses a large ratio with an empty reason and passes a
    // stream cut short as whole.
    request.setRawHeader("Accept-Encoding", ContentDecoder::acceptedEncodings);
    return request;
}

// The HTTP status of a reply. Local replies (file:, qrc:) carry none; one
// that ended without error counts as 200.
int replyStatus(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        return status.toInt();
    const QString scheme = reply->url().scheme();
    const bool local = scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
    return local && reply->error() == QNetworkReply::NoError ? 200 : 0;
}

QString replyErrorText(QNetworkReply *reply)
{
    return messageWithoutUserInfo(reply->errorString(), reply->url());
}

// What the network layer may read ahead of the body: unbounded, it takes in
// all that a fast server sends while the body is being copied.
constexpr qint64 replyReadBufferBytes = DownloadBody::pieceBytes;

QString sizeLimitReason(const QUrl &url, qint64 limit)
{
    return downloadText("Download of '%1' exceeds the size limit of %2 bytes")
        .arg(urlForDisplay(url), QString::number(limit));
}

} // namespace

DownloadManager::DownloadManager(Logger *logger, QObject *parent, qint64 maxBodyBytes)
    : QObject(parent)
    , m_logger(logger)
    , m_network(new RegularFileNetworkAccess(this))
    , m_maxBodyBytes(maxBodyBytes)
{
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

DownloadManager::~DownloadManager()
{
    // Replies that go away with the network manager must not reach the
    // handlers of a half-destroyed manager.
    for (const RequestPtr &request : std::as_const(m_requests)) {
        disconnectReply(*request);
        if (request->retryTimer)
            request->retryTimer->stop();
        if (request->deadlineTimer)
            request->deadlineTimer->stop();
        if (request->speedTimer)
            request->speedTimer->stop();
    }
    m_requests.clear();
    // A receiver may end the manager from inside a reply's own signal, and
    // the network layer goes on with that reply once the signal returns: the
    // network manager and its replies go when control is back in the event
    // loop.
    m_network->setParent(nullptr);
    m_network->deleteLater();
}

bool DownloadManager::passedItsTimeLimit(int id) const
{
    return m_outOfTimeIds.contains(id);
}

int DownloadManager::startDownload(const QUrl &url, QString &error, const QVariant &clientData, qint64 timeoutMs,
                                   LvxCancelToken::ptr_t cancelToken, const DownloadDeadline &operationDeadline,
                                   std::optional<qint64> maxBodyBytes)
{
    if (!url.isValid()) {
        error = downloadText("the URL provided is not valid");
        return -1;
    }
    if (cancelToken && cancelToken->isCanceled()) {
        error = downloadText("Download operation canceled");
        return -1;
    }
    const int id = m_nextId++;
    auto request = std::make_shared<DownloadRequest>();
    request->origUrl = QNetworkRequest(url).url();
    request->finalUrl = request->origUrl;
    request->clientData = clientData;
    request->id = id;
    request->timeoutMs = timeoutMs;
    request->cancelToken = std::move(cancelToken);
    request->retryDelay = m_retryDelay;
    request->operationDeadline = operationDeadline;
    request->maxBodyBytes = std::min(maxBodyBytes.value_or(m_maxBodyBytes), m_maxBodyBytes);
    m_requests.insert(id, request);
    // Behind others in line, it waits for its turn to be sent; sent now, a
    // network layer's refusal is the start's.
    if (m_inFlight < maxDownloadsInFlight && m_unsent.empty()) {
        if (!send(request, &error)) {
            m_requests.remove(id);
            return -1;
        }
    } else {
        m_unsent.push_back(id);
        // A cancel sends it at once, to end as a canceled transfer does.
        if (request->cancelToken)
            request->cancelConnection = connect(request->cancelToken.get(), &LvxCancelToken::canceled, this,
                                                [this, id] { sendCanceled(id); });
        armDeadline(request);
    }
    const QPointer<DownloadManager> alive(this);
    reportStep(downloadText("Downloading URL: '%1'.").arg(urlForDisplay(url)));
    if (alive)
        handOut(request);
    return id;
}

bool DownloadManager::send(const RequestPtr &request, QString *startError)
{
    disconnect(request->cancelConnection);
    request->sent = true;
    request->ownDeadline = DownloadDeadline::forDownload();
    request->speedRule = DownloadSpeedRule::fromEnvironment();
    QNetworkReply *reply = m_network->get(makeRequest(request->origUrl, request->timeoutMs, request->id));
    QString refusal;
    if (!reply)
        refusal = downloadText("QNetworkAccessManager returned a null reply - internal error, not expected to happen");
    else if (reply->error() != QNetworkReply::NoError)
        refusal = replyErrorText(reply);
    if (!refusal.isEmpty()) {
        if (reply)
            reply->deleteLater();
        if (startError) {
            *startError = refusal;
            return false;
        }
        fail(request, downloadText("Download failed: '%1': %2").arg(urlForDisplay(request->origUrl), refusal),
             refusal);
        return false;
    }
    request->reply = reply;
    request->holdsSlot = true;
    ++m_inFlight;
    armDeadline(request);
    armSpeedCheck(request);
    connectReply(request);
    return true;
}

void DownloadManager::sendCanceled(int id)
{
    const RequestPtr request = m_requests.value(id);
    if (request && !request->sent)
        send(request, nullptr);
}

void DownloadManager::releaseSlot(DownloadRequest &request)
{
    if (request.speedTimer)
        request.speedTimer->stop();
    if (!std::exchange(request.holdsSlot, false))
        return;
    --m_inFlight;
    // From the event loop: this runs inside the handlers of the download
    // that ended, and a receiver of what the next one reports may end the
    // manager.
    if (!m_unsent.empty() && !std::exchange(m_sendingScheduled, true))
        QMetaObject::invokeMethod(this, [this] { sendWaiting(); }, Qt::QueuedConnection);
}

void DownloadManager::sendWaiting()
{
    m_sendingScheduled = false;
    const QPointer<DownloadManager> alive(this);
    while (alive && m_inFlight < maxDownloadsInFlight && !m_unsent.empty()) {
        const int id = m_unsent.front();
        m_unsent.pop_front();
        // One that failed while waiting, or was sent by its cancel, is gone.
        const RequestPtr request = m_requests.value(id);
        if (request && !request->sent)
            send(request, nullptr);
    }
}

void DownloadManager::handOut(const RequestPtr &request)
{
    request->handedOut = true;
    // An end that came while the step was out waits for the event loop, by
    // when the caller has the id.
    if (request->heldFailure || request->complete)
        QMetaObject::invokeMethod(this, [this, id = request->id] { endHeld(id); }, Qt::QueuedConnection);
}

void DownloadManager::endHeld(int id)
{
    const RequestPtr request = m_requests.value(id);
    if (!request)
        return;
    if (request->heldFailure) {
        const auto [step, reason] = *request->heldFailure;
        fail(request, step, reason);
        return;
    }
    deliverCompleted();
}

DownloadManager::RequestPtr DownloadManager::findRequest(QNetworkReply *reply) const
{
    const RequestPtr request = m_requests.value(reply->request().attribute(QNetworkRequest::User).toInt());
    // A reply that was replaced by a redirect or retry speaks no more.
    return request && request->reply == reply ? request : RequestPtr();
}

void DownloadManager::issue(const RequestPtr &request, const QNetworkRequest &networkRequest)
{
    QNetworkReply *reply = m_network->get(networkRequest);
    if (QNetworkReply *old = std::exchange(request->reply, reply))
        old->deleteLater();
    request->decoder.reset();
    if (!reply) {
        fail(request, downloadText("Download failed: '%1'.").arg(urlForDisplay(request->origUrl)),
             downloadText("QNetworkAccessManager returned a null reply - internal error, not expected to happen"));
        return;
    }
    connectReply(request);
}

void DownloadManager::connectReply(const RequestPtr &request)
{
    QNetworkReply *reply = request->reply;
    reply->setReadBufferSize(replyReadBufferBytes);
    request->replyBytesSeen = 0;
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received) { onReplyProgress(reply, received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
    connect(reply, &QIODevice::readyRead, this, [this, reply] { onReplyReadyRead(reply); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onReplyMetaData(reply); });
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &error : errors)
            texts.append(error.errorString());
        onReplySslErrors(reply, texts.join(QLatin1Char('\n')));
    });
    connect(reply, &QNetworkReply::errorOccurred, this,
            [this, reply](QNetworkReply::NetworkError code) { onReplyError(reply, code); });
    if (request->cancelToken) {
        request->cancelConnection = connect(request->cancelToken.get(), &LvxCancelToken::canceled, reply,
                                            &QNetworkReply::abort);
        if (request->cancelToken->isCanceled())
            reply->abort();
    }
}

void DownloadManager::disconnectReply(DownloadRequest &request)
{
    if (request.reply)
        disconnect(request.reply, nullptr, this, nullptr);
    disconnect(request.cancelConnection);
}

void DownloadManager::onReplyReadyRead(QNetworkReply *reply)
{
    if (const RequestPtr request = findRequest(reply))
        takeBody(request);
}

void DownloadManager::onReplyProgress(QNetworkReply *reply, qint64 received)
{
    if (const RequestPtr request = findRequest(reply)) {
        request->windowBytes += std::max<qint64>(received - request->replyBytesSeen, 0);
        request->replyBytesSeen = std::max(received, request->replyBytesSeen);
    }
}

void DownloadManager::onReplyMetaData(QNetworkReply *reply)
{
    const RequestPtr request = findRequest(reply);
    if (!request)
        return;
    // A declared length past the cap is refused before any of the body
    // comes; a smaller one promises nothing: the cap counts what arrives.
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > request->maxBodyBytes)
        failOverLimit(request, sizeLimitReason(request->origUrl, request->maxBodyBytes));
}

void DownloadManager::onReplyError(QNetworkReply *reply, int code)
{
    const RequestPtr request = findRequest(reply);
    if (!request)
        return;
    const auto error = static_cast<QNetworkReply::NetworkError>(code);
    // Qt reports 408, 502 and 504 with codes of no retry of their own; the
    // status decides for them, as it does when the reply finishes.
    const bool retryable = isRetryableNetworkError(error) || isRetryableHttpStatus(replyStatus(reply));
    if (!retryable || request->retriesLeft <= 0) {
        const bool canceled = request->cancelToken && request->cancelToken->isCanceled();
        // The network layer ends an expired transfer time-out as a cancel.
        const QString reason = error == QNetworkReply::OperationCanceledError && !canceled
            ? downloadText("Timed out after %1 ms").arg(request->timeoutMs)
            : replyErrorText(reply);
        fail(request, downloadText("Download failed: '%1': %2").arg(urlForDisplay(request->origUrl), reason),
             reason);
        return;
    }
    deliverCompleted();
}

void DownloadManager::onReplySslErrors(QNetworkReply *reply, const QString &reason)
{
    const RequestPtr request = findRequest(reply);
    if (!request)
        return;
    fail(request, downloadText("Download failed: '%1'.").arg(urlForDisplay(request->origUrl)), reason);
}

void DownloadManager::onReplyFinished(QNetworkReply *reply)
{
    const RequestPtr request = findRequest(reply);
    if (!request || !takeBody(request))
        return;
    const int status = replyStatus(reply);
    if (isRedirectStatus(status) && request->redirectsLeft > 0) {
        followRedirect(request, status);
        return;
    }
    if ((isRetryableNetworkError(reply->error()) || isRetryableHttpStatus(status)) && request->retriesLeft > 0) {
        scheduleRetry(request, status);
        return;
    }
    if (status == 200) {
        if (!request->decoder->finish()) {
            failOverLimit(request, decodingFailureReason(*request));
            return;
        }
        request->body.join();
        request->complete = true;
        releaseSlot(*request);
        deliverCompleted();
        return;
    }
    fail(request, downloadText("Download failed: '%1'.").arg(urlForDisplay(request->origUrl)),
         downloadText("Request failed with status code %1").arg(status));
}

bool DownloadManager::takeBody(const RequestPtr &request)
{
    // The first in line is delivered as soon as it is whole: only the bodies
    // behind it wait, and share the budget.
    const bool waiting = m_requests.first() != request;
    const qint64 sizeRoom = request->maxBodyBytes - request->body.size();
    const qint64 heldRoom = waiting ? m_maxHeldBytes - heldBytes() : sizeRoom;
    const qint64 before = request->body.size();
    QNetworkReply &reply = *request->reply;
    if (!request->decoder) {
        // Only the body of a success is read as its encoding says: any other
        // is dropped, whatever it holds.
        const bool success = replyStatus(&reply) == 200;
        request->decoder = std::make_unique<ContentDecoder>(success ? reply.rawHeader("Content-Encoding")
                                                                    : QByteArray());
    }
    // Only what has arrived, and one byte past the room, which tells a body
    // that outgrows it.
    if (!request->decoder->readFrom(reply, request->body, std::max<qint64>(std::min(sizeRoom, heldRoom), 0) + 1)) {
        failOverLimit(request, decodingFailureReason(*request));
        return false;
    }
    const qint64 taken = request->body.size() - before;
    if (taken > sizeRoom) {
        failOverLimit(request, sizeLimitReason(request->origUrl, request->maxBodyBytes));
        return false;
    }
    if (taken > heldRoom) {
        failOverLimit(request, downloadText("Download of '%1' exceeds the limit of %2 bytes held for delivery")
                                   .arg(urlForDisplay(request->origUrl), QString::number(m_maxHeldBytes)));
        return false;
    }
    return true;
}

qint64 DownloadManager::heldBytes() const
{
    qint64 held = 0;
    bool first = true;
    for (const RequestPtr &request : m_requests) {
        if (!std::exchange(first, false))
            held += request->body.size();
    }
    return held;
}

void DownloadManager::failOverLimit(const RequestPtr &request, const QString &reason)
{
    request->body.clear();
    // Unhooked first: the abort must not come back as a cancel.
    disconnectReply(*request);
    if (request->reply)
        request->reply->abort();
    fail(request, downloadText("Download failed: '%1': %2").arg(urlForDisplay(request->origUrl), reason), reason);
}

QString DownloadManager::decodingFailureReason(const DownloadRequest &request) const
{
    const QString shown = urlForDisplay(request.origUrl);
    switch (request.decoder->failure()) {
    case ContentDecoder::Failure::UnknownEncoding:
        return downloadText("Download of '%1' comes in the content encoding '%2', which is not one of those asked for "
                            "(%3)")
            .arg(shown, QString::fromLatin1(request.decoder->encoding()),
                 QString::fromLatin1(ContentDecoder::acceptedEncodings));
    case ContentDecoder::Failure::PastInflationRatio:
        return downloadText("Download of '%1' inflates to more than %2 times its compressed size")
            .arg(shown, QString::number(ContentDecoder::maxInflationRatio));
    case ContentDecoder::Failure::CutShort:
        return downloadText("Download of '%1' ends inside its compressed data").arg(shown);
    case ContentDecoder::Failure::BadStream:
    case ContentDecoder::Failure::None:
        break;
    }
    return downloadText("Download of '%1' is not valid '%2' compressed data")
        .arg(shown, QString::fromLatin1(request.decoder->encoding()));
}

void DownloadManager::followRedirect(const RequestPtr &request, int status)
{
    QNetworkReply *reply = request->reply;
    --request->redirectsLeft;
    const QByteArray header = reply->rawHeader("Location");
    const QUrl location = QUrl::fromEncoded(header, QUrl::StrictMode);
    const QString shownLocation = urlTextForDisplay(QString::fromUtf8(header));
    if (!location.isValid() || location.toString().isEmpty()) {
        fail(request,
             downloadText("Download failed: '%1' (redirect '%2' is not valid)')")
                 .arg(urlForDisplay(request->origUrl), shownLocation),
             downloadText("Redirect URL is not valid"));
        return;
    }
    if (!isRedirectAllowed(reply->url(), location)) {
        const QString reason = downloadText("Insecure redirect to '%1'").arg(shownLocation);
        fail(request, downloadText("Download failed: '%1' (%2)')").arg(urlForDisplay(request->origUrl), reason),
             reason);
        return;
    }
    const QUrl target = redirectTarget(reply->url(), location);
    request->body.clear();
    const QUrl previous = std::exchange(request->finalUrl, target);
    disconnectReply(*request);
    const QPointer<DownloadManager> alive(this);
    emit redirect(request->id, status, request->origUrl, previous, target);
    // A receiver may have ended the manager, or this download.
    if (alive && m_requests.value(request->id) == request)
        issue(request, makeRequest(target, request->timeoutMs, request->id));
}

void DownloadManager::scheduleRetry(const RequestPtr &request, int status)
{
    QNetworkReply *failed = request->reply;
    request->retryReason = failed->error() != QNetworkReply::NoError
        ? replyErrorText(failed)
        : downloadText("HTTP %1").arg(status);
    --request->retriesLeft;
    request->body.clear();
    if (!request->retryTimer) {
        request->retryTimer = new QTimer(this);
        request->retryTimer->setSingleShot(true);
        connect(request->retryTimer, &QTimer::timeout, this, [this, id = request->id] { retry(id); });
    }
    request->retryTimer->start(request->retryDelay);
}

void DownloadManager::retry(int id)
{
    const RequestPtr request = m_requests.value(id);
    if (!request)
        return;
    const QNetworkRequest failed = request->reply->request();
    disconnectReply(*request);
    const QPointer<DownloadManager> alive(this);
    emit downloadRetried(request->id, request->origUrl, failed.url(), request->retryReason);
    // A receiver may have ended the manager, or this download.
    if (alive && m_requests.value(request->id) == request)
        issue(request, failed);
}

void DownloadManager::armDeadline(const RequestPtr &request)
{
    if (!request->deadlineTimer) {
        request->deadlineTimer = new QTimer(this);
        request->deadlineTimer->setSingleShot(true);
        request->deadlineTimer->setTimerType(Qt::PreciseTimer);
        connect(request->deadlineTimer, &QTimer::timeout, this, [this, id = request->id] { onDeadline(id); });
    }
    const qint64 remaining = std::min(request->ownDeadline.remainingMs(), request->operationDeadline.remainingMs());
    // A limit past a timer's range is armed again when the timer fires.
    request->deadlineTimer->start(static_cast<int>(std::min<qint64>(remaining, std::numeric_limits<int>::max())));
}

void DownloadManager::onDeadline(int id)
{
    const RequestPtr request = m_requests.value(id);
    // One that arrived whole only waits for its turn.
    if (!request || request->complete || request->outOfTime)
        return;
    const DownloadDeadline *passed = request->ownDeadline.hasPassed() ? &request->ownDeadline
        : request->operationDeadline.hasPassed()                      ? &request->operationDeadline
                                                                       : nullptr;
    if (!passed) {
        armDeadline(request);
        return;
    }
    const QString shown = urlForDisplay(request->origUrl);
    const QString limit = QString::number(passed->limitMs());
    const QString variable = QString::fromLatin1(passed->variable());
    const QString reason = passed->scope() == DownloadDeadline::Scope::Operation
        ? downloadText("Download of '%1' did not finish within the %2 ms that the downloads of one load may take "
                       "together (the limit is set by %3)")
              .arg(shown, limit, variable)
        : downloadText("Download of '%1' did not finish within %2 ms (the limit is set by %3)")
              .arg(shown, limit, variable);
    endOutOfTime(request, reason);
}

void DownloadManager::armSpeedCheck(const RequestPtr &request)
{
    if (!request->speedTimer) {
        request->speedTimer = new QTimer(this);
        request->speedTimer->setTimerType(Qt::PreciseTimer);
        connect(request->speedTimer, &QTimer::timeout, this, [this, id = request->id] { onSpeedCheck(id); });
    }
    request->windowBytes = 0;
    request->speedTimer->start(
        static_cast<int>(std::min<qint64>(request->speedRule.windowMs(), std::numeric_limits<int>::max())));
}

void DownloadManager::onSpeedCheck(int id)
{
    const RequestPtr request = m_requests.value(id);
    if (!request || request->complete || request->outOfTime)
        return;
    const qint64 received = std::exchange(request->windowBytes, 0);
    if (received >= request->speedRule.bytes)
        return;
    const QString reason
        = downloadText("Download of '%1' received %2 bytes in %3 s, less than the %4 bytes it must receive in that "
                       "time (the rule is set by %5 and %6)")
              .arg(urlForDisplay(request->origUrl), QString::number(received),
                   QString::number(request->speedRule.seconds), QString::number(request->speedRule.bytes),
                   QLatin1String(downloadLowSpeedLimitVariable), QLatin1String(downloadLowSpeedTimeVariable));
    endOutOfTime(request, reason);
}

void DownloadManager::endOutOfTime(const RequestPtr &request, const QString &reason)
{
    request->outOfTime = true;
    // Whether it transfers, waits for a retry, is between redirects or still
    // waits to be sent.
    if (request->retryTimer)
        request->retryTimer->stop();
    // Unhooked first: the abort must not come back as a cancel.
    disconnectReply(*request);
    if (request->reply)
        request->reply->abort();
    fail(request, downloadText("Download failed: '%1': %2").arg(urlForDisplay(request->origUrl), reason), reason);
}

void DownloadManager::fail(const RequestPtr &request, const QString &step, const QString &reason)
{
    disconnectReply(*request);
    releaseSlot(*request);
    // Its start has not returned the id yet: it stays in the map, and the
    // failure is reported once the start has returned.
    if (!request->handedOut) {
        if (!request->heldFailure)
            request->heldFailure = std::make_pair(step, reason);
        return;
    }
    // Out of the map before anything is emitted: a receiver may end the
    // manager, and a download that failed reports once.
    if (m_requests.take(request->id) != request)
        return;
    const QPointer<DownloadManager> alive(this);
    reportFinish(step, false);
    if (!alive)
        return;
    if (request->outOfTime)
        m_outOfTimeIds.insert(request->id);
    emit downloadError(request->id, request->origUrl, request->finalUrl, reason);
    if (alive)
        deliverCompleted();
}

void DownloadManager::deliverCompleted()
{
    // One result at a time from the front: a receiver that waits for a later
    // download in an event loop of its own gets it from a call in here that
    // this walk is not guarding, and start order holds all the same.
    const QPointer<DownloadManager> alive(this);
    while (alive && !m_requests.isEmpty() && m_requests.first()->complete && m_requests.first()->handedOut) {
        const RequestPtr request = m_requests.first();
        if (!request->finishReported) {
            // Still first while its step is out: a receiver of the step that
            // waits in a loop of its own gets this result from the walk
            // there, before any later one.
            request->finishReported = true;
            disconnectReply(*request);
            reportFinish(downloadText("Download complete: '%1'.").arg(urlForDisplay(request->origUrl)), true);
            continue;
        }
        // Out of the map before it is emitted, so that nothing is delivered
        // twice.
        m_requests.remove(request->id);
        emit downloadComplete(request->id, request->origUrl, request->finalUrl, request->body.take(),
                              request->clientData);
    }
}

void DownloadManager::reportStep(const QString &step)
{
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::DEBUG, m_level, step);
    emit startStep(m_level, step);
}

void DownloadManager::reportFinish(const QString &step, bool success)
{
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::DEBUG, m_level, step);
    emit finishStep(m_level, step, success);
}

} // namespace varentek::lvx::lvxqueryapi
