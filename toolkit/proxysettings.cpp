/*
 * Keeps a proxy configuration in memory, reads and writes it through an external helper program,
 * and applies it to Qt's application-wide networking. load runs the helper, parses its listing and
 * only then replaces and applies the stored configuration under the mutex. save hands both values
 * to the helper and ends in load, so memory holds what the helper reports back. Readers work on a
 * copy taken under the same mutex. Without a helper path, loading and saving fail and the stored
 * configuration stays as it was.
 */
#include "toolkit/proxysettings.h"

#include "toolkit/processdeadline.h"

#include "queryapi/platform.h"
#include "queryapi/proxyserver.h"

#include <QMutexLocker>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QUrl>

namespace varentek::lvx::shared_toolkit {

namespace {

lvxqueryapi::ProxyServerReading readServer(const std::string &server)
{
    return lvxqueryapi::readProxyServer(QString::fromStdString(server));
}

std::optional<ProxyServerMode> modeFromText(const QString &text)
{
    // An empty mode counts as direct, whereas an unknown word gives nullopt and makes parseListing
    // reject the whole listing.
    if (text.isEmpty() || text == QLatin1StringView("direct"))
        return ProxyServerMode::Direct;
    if (text == QLatin1StringView("manual"))
        return ProxyServerMode::Manual;
    if (text == QLatin1StringView("auto"))
        return ProxyServerMode::Auto;
    return std::nullopt;
}

// The helper lists one "key: value" line per setting.
std::optional<ProxyConfig> parseListing(const QByteArray &output)
{
    // Settings that the listing leaves out keep the defaults of ProxyConfig; unknown keys are
    // ignored, and the last of repeated keys wins.
    ProxyConfig config;
    const QStringList lines = QString::fromUtf8(output).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 2).trimmed();
        if (key.compare(QLatin1StringView("mode"), Qt::CaseInsensitive) == 0) {
            const std::optional<ProxyServerMode> mode = modeFromText(value);
            if (!mode)
                return std::nullopt;
            config.mode = *mode;
        } else if (key.compare(QLatin1StringView("proxy"), Qt::CaseInsensitive) == 0) {
            config.server = value.toStdString();
        }
    }
    return config;
}

} // namespace

QString proxyModeText(ProxyServerMode mode)
{
    switch (mode) {
    case ProxyServerMode::Direct:
        return QStringLiteral("direct");
    case ProxyServerMode::Manual:
        return QStringLiteral("manual");
    case ProxyServerMode::Auto:
        return QStringLiteral("auto");
    }
    return {};
}

QNetworkProxy::ProxyType proxyTypeForScheme(const QString &scheme)
{
    const QNetworkProxy::ProxyType type = lvxqueryapi::proxyTypeFromScheme(scheme);
    // DefaultProxy would make Qt fall back to the application proxy, so a scheme that maps to it
    // becomes NoProxy.
    return type == QNetworkProxy::DefaultProxy ? QNetworkProxy::NoProxy : type;
}

bool isValidProxyServer(const std::string &server)
{
    // An empty server is a valid entry, meaning that none is set.
    if (server.empty())
        return true;
    const QUrl url(QString::fromStdString(server), QUrl::TolerantMode);
    return readServer(server).problem.isEmpty() && !url.hasFragment() && !url.hasQuery()
        && !url.toString().contains(u' ');
}

ProxySettings &ProxySettings::instance(const std::optional<QString> &helperPath)
{
    // Only the first call's helperPath counts; later calls get the same object and their argument
    // is ignored.
    static ProxySettings settings(helperPath);
    return settings;
}

ProxySettings::ProxySettings(std::optional<QString> helperPath, int helperTimeoutMs)
    : m_helperPath(std::move(helperPath)), m_helperTimeoutMs(helperTimeoutMs)
{
}

// Gives the output only after a normal exit with code 0. Without captureOutput a success is an
// empty array, not nullopt, so callers must test has_value and not the content. The time-out
// applies to starting and to finishing separately: with 5000 ms a call may wait about 10 seconds.
std::optional<QByteArray> ProxySettings::runHelper(const QStringList &arguments, bool captureOutput) const
{
    if (!m_helperPath)
        return std::nullopt;
    QProcess helper;
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    if (!captureOutput)
        helper.setStandardOutputFile(QProcess::nullDevice());
    // Read as it comes, which the waits below deliver, so that a helper that
    // prints without end grows nothing until its time-out.
    QByteArray output;
    // Stays set once the limit is passed, so later chunks are still drained from the process but
    // dropped.
    bool tooLong = false;
    const auto readOutput = [&helper, &output, &tooLong] {
        const QByteArray chunk = helper.readAllStandardOutput();
        if (tooLong || output.size() + chunk.size() > maxListingBytes)
            tooLong = true;
        else
            output += chunk;
    };
    QObject::connect(&helper, &QProcess::readyReadStandardOutput, &helper, readOutput);
    helper.start(*m_helperPath, arguments);
    if (!helper.waitForStarted(m_helperTimeoutMs))
        return std::nullopt;
    if (!finishOrKill(helper, m_helperTimeoutMs))
        return std::nullopt;
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return std::nullopt;
    // Takes what is still buffered after the last signal, before the length is judged.
    readOutput();
    if (tooLong)
        return std::nullopt;
    return output;
}

bool ProxySettings::load()
{
    const std::optional<QByteArray> output =
        runHelper({QStringLiteral("--config"), QStringLiteral("list")}, true);
    if (!output)
        return false;
    const std::optional<ProxyConfig> config = parseListing(*output);
    if (!config)
        return false;
    // Locked only now, so that readers do not wait while the helper runs.
    QMutexLocker locker(&m_mutex);
    m_config = *config;
    // Not apply(), which would lock the mutex that is already held here.
    applyConfig(m_config);
    return true;
}

bool ProxySettings::setValue(const QString &key, const QString &value)
{
    // Key and value travel as one argument, such as "mode=manual", and no shell splits it at
    // spaces.
    return runHelper({QStringLiteral("--config"), QStringLiteral("set"), key + u'=' + value}, false).has_value();
}

bool ProxySettings::save(const ProxyConfig &config)
{
    if (!setValue(QStringLiteral("mode"), proxyModeText(config.mode)))
        return false;
    if (!setValue(QStringLiteral("proxy"), QString::fromStdString(config.server)))
        return false;
    return load();
}

void ProxySettings::apply()
{
    QMutexLocker locker(&m_mutex);
    applyConfig(m_config);
}

// Callers hold m_mutex. Direct and Auto both hand the choice to the system's configuration; only
// Manual installs the stored server.
void ProxySettings::applyConfig(const ProxyConfig &config)
{
    if (config.mode != ProxyServerMode::Manual) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    QNetworkProxy::setApplicationProxy(readServer(config.server).proxy);
}

ProxyConfig ProxySettings::config() const
{
    QMutexLocker locker(&m_mutex);
    return m_config;
}

QString ProxySettings::serverProblem() const
{
    // config() locks and returns a copy, so the server is parsed without holding the mutex.
    const ProxyConfig current = config();
    return current.mode == ProxyServerMode::Manual ? readServer(current.server).problem : QString();
}

QMap<QString, QString> ProxySettings::environment() const
{
    const ProxyConfig current = config();
    QMap<QString, QString> variables;
    // A server that names no proxy is none for child processes either. The
    // text goes as written: an "https" proxy stays one for them.
    if (current.mode == ProxyServerMode::Manual && readServer(current.server).problem.isEmpty()) {
        const QString server = QString::fromStdString(current.server).trimmed();
        variables.insert(QStringLiteral("http_proxy"), server);
        variables.insert(QStringLiteral("https_proxy"), server);
    }
    return variables;
}

} // namespace varentek::lvx::shared_toolkit
