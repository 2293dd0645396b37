#include "queryapi/platform.h"

#include "queryapi/nativepath.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString vendorRegistryFolder = QStringLiteral("Varentek_Technologies_AG/Varentek-Toolbox");

// The two test overrides are process-wide; a mutex keeps concurrent
// environments from tearing the strings.
struct RegistryOverrides
{
    QMutex mutex;
    QString allUsers;
    QString currentUser;
};

RegistryOverrides &registryOverrides()
{
    static RegistryOverrides overrides;
    return overrides;
}

QString homeDir()
{
    return homeFolderPath();
}

// A folder a variable names, as text; empty when it is unset, relative
// (read from whatever folder is current) or named in bytes that are no
// text (its text would name another folder).
QString absoluteFolderNamed(const QByteArray &named)
{
    return named.startsWith('/') && isTextName(named) ? fromNativeBytes(named) : QString();
}

// The Windows folder variables win when set; otherwise the XDG data folders
// stand in for them.
QString machineDataDir()
{
    const QString windowsStyle = absoluteFolderNamed(qgetenv("ALLUSERSPROFILE"));
    if (!windowsStyle.isEmpty())
        return windowsStyle;
    for (const QByteArray &named : qgetenv("XDG_DATA_DIRS").split(':')) {
        if (const QString folder = absoluteFolderNamed(named); !folder.isEmpty())
            return folder;
    }
    return QStringLiteral("/usr/local/share");
}

QString userDataDir()
{
    const QString windowsStyle = absoluteFolderNamed(qgetenv("LOCALAPPDATA"));
    if (!windowsStyle.isEmpty())
        return windowsStyle;
    const QString xdg = absoluteFolderNamed(qgetenv("XDG_DATA_HOME"));
    return xdg.isEmpty() ? homeDir() + QStringLiteral("/.local/share") : xdg;
}

} // namespace

QDir allUsersPackRegistryDir()
{
    RegistryOverrides &o = registryOverrides();
    {
        QMutexLocker lock(&o.mutex);
        if (!o.allUsers.isEmpty())
            return QDir(o.allUsers);
    }
    return QDir(machineDataDir() + QLatin1Char('/') + vendorRegistryFolder);
}

QDir currentUserPackRegistryDir()
{
    RegistryOverrides &o = registryOverrides();
    {
        QMutexLocker lock(&o.mutex);
        if (!o.currentUser.isEmpty())
            return QDir(o.currentUser);
    }
    return QDir(userDataDir() + QLatin1Char('/') + vendorRegistryFolder);
}

void setAllUsersPackRegistryDirOverride(const QString &dir)
{
    RegistryOverrides &o = registryOverrides();
    QMutexLocker lock(&o.mutex);
    o.allUsers = dir;
}

void setCurrentUserPackRegistryDirOverride(const QString &dir)
{
    RegistryOverrides &o = registryOverrides();
    QMutexLocker lock(&o.mutex);
    o.currentUser = dir;
}

QDir commonInstallDir()
{
    return QDir(homeDir() + QStringLiteral("/Lumivex"));
}

QDir userDotDir()
{
    return QDir(homeDir() + QStringLiteral("/.lumivex"));
}

QString temporaryFolder()
{
    // Qt reads TMPDIR as text: a name in other bytes would be another folder.
    if (!isTextName(qgetenv("TMPDIR")))
        return QString();
    // nativepaths: allow (TMPDIR is text)
    const QString folder = QDir::tempPath();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString userStandardFolder(QStandardPaths::StandardLocation location)
{
    if (homeFolderPath().isEmpty())
        return QString();
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QByteArray named = qgetenv(variable);
        if (!named.isEmpty() && (!named.startsWith('/') || !isTextName(named)))
            return QString();
    }
    // nativepaths: allow (its variables are text)
    return QStandardPaths::writableLocation(location);
}

QString homeFolderPath()
{
    return homeFolder().text().value_or(QString());
}

QString missingHomeFolderText()
{
    const NativeFolder home = homeFolder();
    if (!home.isKnown())
        return QStringLiteral("the home folder (HOME) is not set to an absolute path");
    return QStringLiteral("the home folder '%1' (HOME) is not named in UTF-8 text").arg(home.shown());
}

QString missingTemporaryFolderText()
{
    const QByteArray named = qgetenv("TMPDIR");
    return QStringLiteral("the temporary folder '%1' (TMPDIR) is no folder")
        .arg(named.isEmpty() ? QStringLiteral("/tmp") : shownNativeName(named));
}

QString nordaShellBinDir(const QDir &toolsDir)
{
    const QFileInfo bin(toolsDir, QStringLiteral("norda-shell/bin"));
    return bin.isDir() ? bin.absoluteFilePath() : QString();
}

bool isSearchPathFolder(const QString &folder)
{
    return !folder.contains(QDir::listSeparator());
}

QString unsearchableFolderText(const QString &folder)
{
    return QStringLiteral("the folder '%1' holds a '%2', which separates the folders that PATH lists: move it to a "
                          "folder whose path has none")
        .arg(folder, QDir::listSeparator());
}

QString executableSuffix()
{
    return QString();
}

QString currentPlatformName()
{
    return QStringLiteral("linux");
}

void setEnvironmentVariable(const QString &name, const QString &value)
{
    // A value is often a path: it goes as the system names files.
    qputenv(name.toUtf8().constData(), toNativeBytes(value));
}

void unsetEnvironmentVariable(const QString &name)
{
    qunsetenv(name.toUtf8().constData());
}

QNetworkProxy::ProxyType proxyTypeFromScheme(const QString &scheme)
{
    const QString upper = scheme.toUpper();
    if (upper.isEmpty() || upper.contains(QLatin1Char('.')) || upper == QLatin1String("HTTP")
        || upper == QLatin1String("HTTPS"))
        return QNetworkProxy::HttpProxy;
    if (upper == QLatin1String("SOCKS5") || upper == QLatin1String("SOCKS5H"))
        return QNetworkProxy::Socks5Proxy;
    return QNetworkProxy::DefaultProxy;
}

} // namespace varentek::lvx::lvxqueryapi
