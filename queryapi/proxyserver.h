#pragma once

#include <QNetworkProxy>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// What a proxy server setting names, read one way for every layer that uses
// it: Qt's application proxy, and through it git's and other programs' proxy
// variables.
struct ProxyServerReading
{
    // No proxy when the text names none that can be used.
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    // Why the text names no proxy, for a warning; empty when it names one.
    // Never quotes the text, which may hold a password.
    QString problem;
};

// "host:port" names an HTTP proxy; "socks5h" leaves name lookups to the
// proxy and "socks5" looks names up here, as git reads them. A text without
// a host or a port names no proxy.
ProxyServerReading readProxyServer(const QString &server);

// "<what> names no usable proxy (<problem>): ...", the warning for a reading
// that names no proxy; `what` names the setting.
QString unusableProxyServerText(const QString &what, const QString &problem);

// The proxy as a URL for other programs' proxy variables: "http",
// "socks5" (names looked up here) or "socks5h" (by the proxy), with user,
// password, host and port, fully encoded; empty for every other type.
QString proxyServerUrl(const QNetworkProxy &proxy);

} // namespace varentek::lvx::lvxqueryapi
