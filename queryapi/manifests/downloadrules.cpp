/*
 * Pure decisions on redirects, retries and the transfer time-out; only the process-wide time-out
 * looks outside its arguments, at the environment. The check on a redirect uses the same
 * resolution as the function that yields its target, so the scheme judged is the scheme that would
 * be fetched.
 */
#include "queryapi/manifests/downloadrules.h"

namespace varentek::lvx::lvxqueryapi {

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 307 || status == 308;
}

QUrl redirectTarget(const QUrl &answering, const QUrl &location)
{
    return answering.resolved(location);
}

bool isRedirectAllowed(const QUrl &answering, const QUrl &location)
{
    const QString from = answering.scheme();
    // A relative location such as "/b.xml" has no scheme of its own; resolved first, it takes the
    // answering URL's and passes.
    const QString to = redirectTarget(answering, location).scheme();
    return to == from || (from == QLatin1String("http") && to == QLatin1String("https"));
}

bool isRetryableNetworkError(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
        return true;
    default:
        return false;
    }
}

bool isRetryableHttpStatus(int status)
{
    return status == 408 || status == 500 || status == 502 || status == 503 || status == 504;
}

qint64 downloadTimeoutFromText(const QString &text)
{
    if (text.isEmpty())
        return 30000;
    bool ok = false;
    // A number outside the int range, such as 3000000000, fails to convert and so gives 0 too.
    const int milliseconds = text.toInt(&ok, 10);
    return ok ? milliseconds : 0;
}

qint64 downloadTimeoutMs()
{
    static const qint64 milliseconds = downloadTimeoutFromText(qEnvironmentVariable("LVX_DOWNLOAD_TIMEOUT"));
    return milliseconds;
}

} // namespace varentek::lvx::lvxqueryapi
