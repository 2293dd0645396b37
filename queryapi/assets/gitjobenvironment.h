#pragma once

#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// The proxy as a URL for git's proxy variables ("socks5" or "http" with user,
// password, host and port, fully encoded); empty for every other type.
QString gitProxyUrl(const QNetworkProxy &proxy);

// The environment of one git process: `base` with the temporary global
// configuration (when `globalConfigPath` is set), the proxy (when neither
// proxy variable is set), no terminal prompts, no SHELLOPTS and, when the
// tools directory has one, a PATH of only "norda-shell/bin".
QProcessEnvironment gitJobEnvironment(const QProcessEnvironment &base, const QString &toolsDir,
                                      const QString &globalConfigPath, const QNetworkProxy &proxy);

} // namespace varentek::lvx::lvxqueryapi
