#include "queryapi/assets/gitjobenvironment.h"

#include "queryapi/platform.h"

#include <QDir>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

QString gitProxyUrl(const QNetworkProxy &proxy)
{
    QString scheme;
    switch (proxy.type()) {
    case QNetworkProxy::Socks5Proxy:
        scheme = QStringLiteral("socks5");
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

QProcessEnvironment gitJobEnvironment(const QProcessEnvironment &base, const QString &toolsDir,
                                      const QString &globalConfigPath, const QNetworkProxy &proxy)
{
    QProcessEnvironment environment = base;
    if (!globalConfigPath.isEmpty())
        environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), globalConfigPath);

    const QString httpProxy = QStringLiteral("http_proxy");
    const QString httpsProxy = QStringLiteral("https_proxy");
    if (!environment.contains(httpProxy) && !environment.contains(httpsProxy)) {
        const QString url = gitProxyUrl(proxy);
        if (!url.isEmpty()) {
            environment.insert(httpProxy, url);
            environment.insert(httpsProxy, url);
        }
    }
    if (!environment.contains(QStringLiteral("GIT_TERMINAL_PROMPT")))
        environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.remove(QStringLiteral("SHELLOPTS"));
    // An unset tools directory is no folder (QDir would take the current one).
    // Shell programs that PATH cannot list are not used: the process's own
    // PATH stays.
    const QString bin = toolsDir.isEmpty() ? QString() : nordaShellBinDir(QDir(toolsDir));
    if (!bin.isEmpty() && isSearchPathFolder(bin))
        environment.insert(QStringLiteral("PATH"), bin);
    return environment;
}

} // namespace varentek::lvx::lvxqueryapi
