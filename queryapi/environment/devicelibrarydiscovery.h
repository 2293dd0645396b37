#pragma once

#include "queryapi/app/assetrequest.h"
#include "queryapi/environment/devicelibrarypaths.h"
#include "queryapi/logginglevels.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AppInfo;
class AssetInstance;
class BspInstance;
class LibItem;
class Logger;
class ManifestDb;
class QueryAPIErrorList;

// Library kinds of manifest library items, and the props.json key that marks
// an asset of each kind.
inline constexpr int deviceDbLibraryKind = 1;
inline constexpr int deviceSupportLibraryKind = 2;

// Whether the asset's props.json switches `key` on: the value true, or an
// object whose "enabled" is true.
bool assetCapabilityEnabled(const AssetInstance &asset, const QString &key);

// Finds the device database and the device-support libraries of a path or of
// request files (".lvx", ".lvxx") in the manifest database, the board support
// packages and the assets on disk. Reports what it finds and misses to the
// error list and the library log and never throws. One search at a time;
// the command line's override is the caller's.
class DeviceLibraryDiscovery
{
public:
    // `db` and `app` may be empty; `globalDir` is the global content folder.
    // `errors` and `logger` must outlive the object.
    DeviceLibraryDiscovery(QueryAPIErrorList &errors, Logger &logger, std::shared_ptr<ManifestDb> db,
                           std::shared_ptr<AppInfo> app, const QDir &globalDir);

    // The libraries of the board support package that holds `path`, or the
    // manifest's default device database outside any.
    DeviceLibraryPaths searchFrom(const QString &path);
    std::shared_ptr<LibItem> findDefaultDeviceDb();
    AssetRequestPtr findDeviceDbInAssetFiles(const QStringList &files);
    AssetRequestList findDeviceSupportLibsInAssetFiles(const QStringList &files);

private:
    AssetRequestList collectAssetRequests(const QStringList &files, int kind, const QString &key);
    void reportFoundAsset(const QString &file, const AssetRequest &request, int kind);
    DeviceLibraryPaths findDeviceDbInDependencies(const BspInstance &bsp);
    DeviceLibraryPaths findDeviceSupportLibOfBsp(const BspInstance &bsp);
    // Dependencies of dependencies too; each version once.
    AssetRequestList allDependencies(const AssetRequest &request);
    // The request's folder with the global content folder for every root.
    QString globalPath(const AssetRequest &request) const;
    void log(LoggingLevels level, const QString &text);

    QueryAPIErrorList &m_errors;
    Logger &m_logger;
    std::shared_ptr<ManifestDb> m_db;
    std::shared_ptr<AppInfo> m_app;
    QDir m_globalDir;
};

} // namespace varentek::lvx::lvxqueryapi
