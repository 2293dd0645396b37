#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

// The decisions of the download manager that do not need a network.

// 301, 302, 307 and 308; 303 is not followed.
bool isRedirectStatus(int status);

// Where a redirect from `answering` to the "Location" value `location` leads:
// a relative location is resolved against the URL that answered.
QUrl redirectTarget(const QUrl &answering, const QUrl &location);

// A redirect may keep the scheme or go from http to https; every other change
// of scheme (https to http, anything to file:) is refused. Host and port may
// change.
bool isRedirectAllowed(const QUrl &answering, const QUrl &location);

// Failures worth another try: refused or dropped connections, time-outs of
// the network layer, proxies and the server errors Qt names.
bool isRetryableNetworkError(QNetworkReply::NetworkError code);
// 408, 500, 502, 503 and 504.
bool isRetryableHttpStatus(int status);

// The transfer time-out that LVX_DOWNLOAD_TIMEOUT asks for: 30000 ms for an
// empty text, the base-10 number otherwise, and 0 (no time-out) for text
// that is no number.
qint64 downloadTimeoutFromText(const QString &text);
// The process-wide transfer time-out, read from the variable on first use
// and kept for the life of the process.
qint64 downloadTimeoutMs();

} // namespace varentek::lvx::lvxqueryapi
