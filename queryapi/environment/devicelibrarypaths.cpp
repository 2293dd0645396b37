#include "queryapi/environment/devicelibrarypaths.h"

#include "queryapi/platform.h"

namespace varentek::lvx::lvxqueryapi {

void DeviceLibraryPaths::addLibraryDir(const QString &dir)
{
    if (!m_libraryDirs.contains(dir, Qt::CaseSensitive))
        m_libraryDirs.append(dir);
}

bool isListableLibraryPath(const QString &path)
{
    return !path.contains(QLatin1Char(';')) && !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

void setDeviceLibraryPathsEnvironment(const QStringList &folders)
{
    setEnvironmentVariable(QLatin1String(deviceLibraryPathsVariable), folders.join(QLatin1Char(',')));
}

} // namespace varentek::lvx::lvxqueryapi
