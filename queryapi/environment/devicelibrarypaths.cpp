/*
 * Stores the library folders of an application or project and hands library paths to child
 * processes through an environment variable. Paths are to be tested for separators before they are
 * published, as DevicePathsOverrider does; the refusal text makes line breaks visible, so the
 * message about such a path stays on one line.
 */
#include "queryapi/environment/devicelibrarypaths.h"

#include "queryapi/nativepath.h"
#include "queryapi/platform.h"

#include <QCoreApplication>

namespace varentek::lvx::lvxqueryapi {

void DeviceLibraryPaths::addLibraryDir(const QString &dir)
{
    m_libraryDirs.append(dir);
}

bool isListableLibraryPath(const QString &path)
{
    return !path.contains(QLatin1Char(';')) && !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

QString unlistableLibraryPathError(const QString &path)
{
    return QCoreApplication::translate("DeviceLibraryPaths",
                                       "The library path '%1' holds a ';' or a line break, which separate the library "
                                       "paths handed to the configuration server: rename its folder or give another "
                                       "path.")
        .arg(withLineBreaksShown(path));
}

void setDeviceLibraryPathsEnvironment(const QStringList &folders)
{
    setEnvironmentVariable(QLatin1String(deviceLibraryPathsVariable), folders.join(QLatin1Char(',')));
}

} // namespace varentek::lvx::lvxqueryapi
