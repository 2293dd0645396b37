#pragma once

#include "foundation/librarydescription.h"
#include "foundation/resultorerror.h"
#include "queryapi/tools/assetinstance.h"

#include <QDir>
#include <QList>
#include <QString>

#include <memory>

namespace norda::config_toolkit {

using ZvAssetInstanceList = QList<std::shared_ptr<varentek::lvx::lvxqueryapi::AssetInstance>>;

// What the foundation needs of the tools environment. The environment binding
// sits above the foundation, so it implements this and installs itself for
// its lifetime; without it the functions below answer as if there were no
// environment.
class IZvLvxEnvServices
{
public:
    virtual ~IZvLvxEnvServices() = default;

    virtual ZvResultOrError<ZvLibraryDescription> validateAsset(const QDir &folder) const = 0;
    virtual ZvResultOrError<QDir> findTool(const QString &toolId) const = 0;
    virtual ZvResultOrError<QString> findToolExecutable(const QString &programId) const = 0;
    virtual ZvResultOrError<ZvAssetInstanceList> applicationAssets() const = 0;
};

// One binding at a time; installing replaces the one before. Removing takes
// out only the given binding, so a late removal cannot drop its successor.
void installLvxEnvServices(IZvLvxEnvServices *services);
void removeLvxEnvServices(IZvLvxEnvServices *services);
IZvLvxEnvServices *installedLvxEnvServices();

// Through the installed binding, else the environment-less answers: the
// library's own description files, "Tool not found: %1." and no assets.
ZvResultOrError<ZvLibraryDescription> validateAsset(const QDir &folder);
ZvResultOrError<QDir> findTool(const QString &toolId);
ZvResultOrError<QString> findToolExecutable(const QString &programId);
ZvResultOrError<ZvAssetInstanceList> applicationAssets();

} // namespace norda::config_toolkit
