#pragma once

#include <QMap>
#include <QMutex>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace varentek::lvx::shared_toolkit {

enum class ProxyServerMode {
    Direct = 0, // no proxy set by the suite
    Manual = 1, // the server of the settings
    Auto = 2,   // the system's proxy configuration
};

struct ProxyConfig
{
    ProxyServerMode mode = ProxyServerMode::Direct;
    // A URL: scheme, optional user name and password, host, optional port.
    // It may hold credentials: never log or show it.
    std::string server;
};

// The suite's proxy settings, kept by the suite's proxy helper program and
// applied to Qt's network layer for every download of the process.
class ProxySettings
{
public:
    static constexpr int defaultHelperTimeoutMs = 30000;
    // A listing is a few short lines: a longer answer is refused, and what
    // is beyond it is read and dropped rather than held.
    static constexpr qsizetype maxListingBytes = 64 * 1024;

    // The process-wide settings; the helper's location counts on the first
    // call only.
    static ProxySettings &instance(const std::optional<QString> &helperPath = std::nullopt);

    explicit ProxySettings(std::optional<QString> helperPath, int helperTimeoutMs = defaultHelperTimeoutMs);
    ProxySettings(const ProxySettings &) = delete;
    ProxySettings &operator=(const ProxySettings &) = delete;

    // Reads the settings from the helper and applies them.
    bool load();
    // Stores both values through the helper, then loads them back.
    bool save(const ProxyConfig &config);
    bool setValue(const QString &key, const QString &value);
    void apply();
    ProxyConfig config() const;
    // Why a manual server names no proxy, for a warning; empty when it names
    // one or the mode is not manual.
    QString serverProblem() const;
    // "http_proxy" and "https_proxy" for child processes, in manual mode and
    // for a server that names a proxy only.
    QMap<QString, QString> environment() const;

private:
    std::optional<QByteArray> runHelper(const QStringList &arguments, bool captureOutput) const;
    static void applyConfig(const ProxyConfig &config);

    ProxyConfig m_config;
    std::optional<QString> m_helperPath;
    int m_helperTimeoutMs;
    mutable QMutex m_mutex;
};

// "direct", "manual", "auto"; empty for any other value.
QString proxyModeText(ProxyServerMode mode);
// The query library's scheme rule (`proxyTypeFromScheme`), with NoProxy for
// anything unsupported.
QNetworkProxy::ProxyType proxyTypeForScheme(const QString &scheme);
bool isValidProxyServer(const std::string &server);

} // namespace varentek::lvx::shared_toolkit
