#pragma once

#include "queryapi/uniquelist.h"

#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

// The device database folder and the device-support library folders of an
// application or project.
class DeviceLibraryPaths
{
public:
    QString deviceDbDir() const { return m_deviceDbDir; }
    void setDeviceDbDir(const QString &dir) { m_deviceDbDir = dir; }

    QStringList libraryDirs() const { return m_libraryDirs.values(); }
    // Appends `dir` unless the very same text is listed already.
    void addLibraryDir(const QString &dir);

    friend bool operator==(const DeviceLibraryPaths &, const DeviceLibraryPaths &) = default;

private:
    QString m_deviceDbDir;
    UniqueList<QString> m_libraryDirs;
};

// Publishes `folders` to child processes as LVX_DEVICE_LIBRARY_PATHS, joined
// by ","; the environment puts the old value back when it shuts down.
void setDeviceLibraryPathsEnvironment(const QStringList &folders);

inline constexpr char deviceLibraryPathsVariable[] = "LVX_DEVICE_LIBRARY_PATHS";

// Whether a library path can be handed on whole: a design's hint list and
// the configuration server's lock file separate library paths by ";" and by
// lines, so a path that holds either would arrive as two.
bool isListableLibraryPath(const QString &path);
// Why such a path is refused, naming it on one line.
QString unlistableLibraryPathError(const QString &path);

} // namespace varentek::lvx::lvxqueryapi
