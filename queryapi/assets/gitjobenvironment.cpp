#include "queryapi/assets/gitjobenvironment.h"

#include "queryapi/assets/gitcommandline.h"
#include "queryapi/environmentnumber.h"
#include "queryapi/platform.h"
#include "queryapi/proxyserver.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString allowProtocolVariable = QStringLiteral("GIT_ALLOW_PROTOCOL");

// Git's reading of a URL scheme: an ASCII letter, then letters, digits, "+",
// "-" and ".".
bool isGitSchemeCharacter(QChar c, bool first)
{
    if (c.unicode() > 127)
        return false;
    if (c.isLetter())
        return true;
    return !first && (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.'));
}

} // namespace

QString gitProxyUrl(const QNetworkProxy &proxy)
{
    return proxyServerUrl(proxy);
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

int gitJobTimeLimitMs()
{
    return int(positiveNumberFromEnvironment(gitJobTimeLimitVariable, defaultGitJobTimeLimitMs,
                                             std::numeric_limits<int>::max()));
}

QString gitJobTimedOutText(int limitMs)
{
    return QStringLiteral("the git job did not finish within %1 ms (the limit is set by %2); it was ended with "
                          "every process it started")
        .arg(QString::number(limitMs), QLatin1String(gitJobTimeLimitVariable));
}

QString gitJobPastOwnersDeadlineText()
{
    return QStringLiteral("the git job was ended at the time limit of the operation it belongs to, with every "
                          "process it started");
}

QStringList allowedGitTransports(bool withFile)
{
    QStringList transports{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("ssh"),
                           QStringLiteral("git")};
    if (withFile)
        transports.append(QStringLiteral("file"));
    return transports;
}

QString gitTransportOf(const QString &url)
{
    qsizetype end = 0;
    while (end < url.size() && isGitSchemeCharacter(url.at(end), end == 0))
        ++end;
    const QStringView rest = QStringView(url).mid(end);
    // Git runs git-remote-<helper> for "<helper>::<address>" before any other rule.
    if (rest.startsWith(u"::"))
        return url.left(end);
    if (end > 0 && rest.startsWith(u"://")) {
        const QString scheme = url.left(end);
        if (scheme == QLatin1String("git+ssh") || scheme == QLatin1String("ssh+git"))
            return QStringLiteral("ssh");
        return scheme;
    }
    // No scheme: a local path unless a colon comes before the first slash
    // ("host:path", ssh).
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    const qsizetype slash = url.indexOf(QLatin1Char('/'));
    if (colon < 0 || (slash >= 0 && slash < colon))
        return QStringLiteral("file");
    return QStringLiteral("ssh");
}

namespace {

// Whether ssh would read `part` as an option: git decodes a URL's
// %-escapes and takes a bracketed host without its brackets.
bool readAsSshOption(const QString &part, bool decoded)
{
    QString value = decoded ? QUrl::fromPercentEncoding(part.toUtf8()) : part;
    if (value.startsWith(QLatin1Char('[')))
        value.remove(0, 1);
    return value.startsWith(QLatin1Char('-'));
}

// The part of an ssh URL that ssh would read as an option of its own
// ("-oProxyCommand=…" runs any command): the user, or the host where there is
// none, or the port, beginning with '-', in either form ("ssh://user@host:port/"
// or "user@host:path"). Git refuses such a URL with a word that names nothing
// of ours; refused here before any process starts.
std::optional<std::pair<QString, QString>> sshOptionInUrl(const QString &url)
{
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const bool isUrl = schemeEnd >= 0;
    QString user;
    QString host;
    QString port;
    if (isUrl) {
        const qsizetype start = schemeEnd + 3;
        const qsizetype slash = url.indexOf(QLatin1Char('/'), start);
        const QString authority = url.mid(start, slash < 0 ? -1 : slash - start);
        const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
        user = at < 0 ? QString() : authority.left(at).section(QLatin1Char(':'), 0, 0);
        const QString hostAndPort = authority.mid(at + 1);
        const qsizetype portColon = hostAndPort.startsWith(QLatin1Char('['))
            ? hostAndPort.indexOf(QLatin1String("]:")) + (hostAndPort.contains(QLatin1String("]:")) ? 1 : 0)
            : hostAndPort.indexOf(QLatin1Char(':'));
        host = portColon < 0 ? hostAndPort : hostAndPort.left(portColon);
        port = portColon < 0 ? QString() : hostAndPort.mid(portColon + 1);
    } else {
        // "user@host:path": the path after the first colon outside brackets.
        const qsizetype closing = url.startsWith(QLatin1Char('[')) ? url.indexOf(QLatin1Char(']')) : -1;
        const QString userAndHost = url.left(url.indexOf(QLatin1Char(':'), std::max<qsizetype>(closing, 0)));
        const qsizetype at = userAndHost.indexOf(QLatin1Char('@'));
        user = at < 0 ? QString() : userAndHost.left(at);
        host = userAndHost.mid(at + 1);
    }
    if (readAsSshOption(user, isUrl))
        return std::pair{QStringLiteral("user"), user};
    if (user.isEmpty() && readAsSshOption(host, isUrl))
        return std::pair{QStringLiteral("host"), host};
    if (readAsSshOption(port, isUrl))
        return std::pair{QStringLiteral("port"), port};
    return std::nullopt;
}

} // namespace

std::optional<QString> refusedGitUrl(const QString &url, bool allowFile)
{
    const QString transport = gitTransportOf(url);
    const QStringList allowed = allowedGitTransports(allowFile);
    if (allowed.contains(transport)) {
        const auto option = transport == QLatin1String("ssh") ? sshOptionInUrl(url) : std::nullopt;
        if (!option)
            return std::nullopt;
        return QStringLiteral("refusing the git URL '%1': its %2 '%3' begins with '-', which ssh would take for an "
                              "option")
            .arg(GitCredentialFilter({url}).apply(url), option->first, option->second);
    }
    return QStringLiteral("refusing the git URL '%1': its transport '%2' is not one of %3")
        .arg(GitCredentialFilter({url}).apply(url), transport, allowed.join(QStringLiteral(", ")));
}

QProcessEnvironment withGitTransferRules(const QProcessEnvironment &environment, bool allowFile)
{
    QProcessEnvironment result = environment;
    QStringList transports = allowedGitTransports(allowFile);
    // A list of the user's narrows ours; it never adds a transport.
    if (environment.contains(allowProtocolVariable)) {
        const QStringList own = environment.value(allowProtocolVariable).split(QLatin1Char(':'));
        transports.removeIf([&own](const QString &transport) { return !own.contains(transport); });
    }
    result.insert(allowProtocolVariable, transports.join(QLatin1Char(':')));
    const QString lowSpeedLimit = QStringLiteral("GIT_HTTP_LOW_SPEED_LIMIT");
    if (!result.contains(lowSpeedLimit))
        result.insert(lowSpeedLimit, QString::number(defaultGitLowSpeedLimit));
    const QString lowSpeedTime = QStringLiteral("GIT_HTTP_LOW_SPEED_TIME");
    if (!result.contains(lowSpeedTime))
        result.insert(lowSpeedTime, QString::number(defaultGitLowSpeedTimeSeconds));
    return result;
}

} // namespace varentek::lvx::lvxqueryapi
