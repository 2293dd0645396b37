#include "queryapi/proxyserver.h"

#include "queryapi/platform.h"

#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

namespace {

ProxyServerReading noProxy(const QString &problem)
{
    return ProxyServerReading{QNetworkProxy(QNetworkProxy::NoProxy), problem};
}

bool looksUpNamesByProxy(const QNetworkProxy &proxy)
{
    return proxy.capabilities().testFlag(QNetworkProxy::HostNameLookupCapability);
}

} // namespace

ProxyServerReading readProxyServer(const QString &server)
{
    const QString text = server.trimmed();
    if (text.isEmpty())
        return noProxy(QStringLiteral("empty"));
    // Without a scheme QUrl would take the host for one: "host:port" is an
    // HTTP proxy, as git and curl read it.
    const QString withScheme = text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text;
    const QUrl url(withScheme, QUrl::TolerantMode);
    if (!url.isValid())
        return noProxy(QStringLiteral("not a valid URL"));
    const QNetworkProxy::ProxyType type = proxyTypeFromScheme(url.scheme());
    if (type == QNetworkProxy::DefaultProxy)
        return noProxy(QStringLiteral("unsupported scheme '%1'").arg(url.scheme()));
    const QString host = url.host(QUrl::FullyDecoded);
    // Installed, an empty host has Qt go direct without a word and gives git
    // a proxy variable it refuses for every job.
    if (host.isEmpty())
        return noProxy(QStringLiteral("no host"));
    // Qt would connect to port 0, and git guess one of its own.
    if (url.port() <= 0)
        return noProxy(QStringLiteral("no port"));
    QNetworkProxy proxy(type, host, static_cast<quint16>(url.port(0)), url.userName(QUrl::FullyDecoded),
                        url.password(QUrl::FullyDecoded));
    if (type == QNetworkProxy::Socks5Proxy
        && url.scheme().compare(QLatin1String("socks5h"), Qt::CaseInsensitive) != 0)
        proxy.setCapabilities(proxy.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    return ProxyServerReading{proxy, QString()};
}

QString unusableProxyServerText(const QString &what, const QString &problem)
{
    return QStringLiteral("%1 names no usable proxy (%2): connections are made without a proxy.").arg(what, problem);
}

QString proxyServerUrl(const QNetworkProxy &proxy)
{
    QString scheme;
    switch (proxy.type()) {
    case QNetworkProxy::Socks5Proxy:
        scheme = looksUpNamesByProxy(proxy) ? QStringLiteral("socks5h") : QStringLiteral("socks5");
        break;
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        scheme = QStringLiteral("http");
        break;
    default:
        return QString();
    }
    QUrl url;
    url.setScheme(scheme);
    url.setUserName(proxy.user(), QUrl::DecodedMode);
    url.setPassword(proxy.password(), QUrl::DecodedMode);
    url.setHost(proxy.hostName());
    url.setPort(proxy.port());
    return url.toString(QUrl::FullyEncoded);
}

} // namespace varentek::lvx::lvxqueryapi
