#pragma once

#include <QString>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

// Texts meant for people (step texts, log lines, error messages) never show
// the user name or password of a URL. Signals and stored values keep the
// URL whole; only its text for display is cut.

// The URL as text without its user info.
QString urlForDisplay(const QUrl &url);

// A URL text as it was received (a header, a setting): without user info
// when it parses, else with everything up to the last "@" of its authority
// removed, so that even a malformed text shows no credentials.
QString urlTextForDisplay(const QString &text);

// A message of another library that may quote `url` (Qt's network error
// strings do): each quoted form of it is replaced by urlForDisplay().
QString messageWithoutUserInfo(const QString &message, const QUrl &url);

} // namespace varentek::lvx::lvxqueryapi
