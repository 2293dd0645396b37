/*
 * Answers three service interfaces by forwarding to static functions of ZvLvxEnv, so the object
 * keeps no state of its own. Construction registers it with the three layers that ask, and
 * destruction withdraws it from them. A caller thus reaches the tools environment without
 * including the binding.
 */
#include "binding/bindingservices.h"

#include "binding/lvxenv.h"

namespace norda::config_toolkit {

ZvBindingServices::ZvBindingServices()
{
    installLvxEnvServices(this);
    codegen::installCodegenServices(this);
    installBspServices(this);
}

// Withdraws in the reverse order of the constructor, while the object is still whole, so that no
// layer is left with a pointer to a destroyed one.
ZvBindingServices::~ZvBindingServices()
{
    removeBspServices(this);
    codegen::removeCodegenServices(this);
    removeLvxEnvServices(this);
}

ZvResultOrError<ZvLibraryDescription> ZvBindingServices::validateAsset(const QDir &folder) const
{
    return ZvLvxEnv::validateAsset(folder);
}

ZvResultOrError<QDir> ZvBindingServices::findTool(const QString &toolId) const
{
    return ZvLvxEnv::findTool(toolId);
}

ZvResultOrError<QString> ZvBindingServices::findToolExecutable(const QString &programId) const
{
    return ZvLvxEnv::findToolExecutable(programId);
}

ZvResultOrError<ZvAssetInstanceList> ZvBindingServices::applicationAssets() const
{
    return ZvLvxEnv::assetInstances();
}

QSet<QString> ZvBindingServices::licenseTemplateFiles(const QString &applicationDirectory) const
{
    return ZvLvxEnv::licenseTemplateFiles(applicationDirectory);
}

std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> ZvBindingServices::toolsDatabase() const
{
    return ZvLvxEnv::toolsDatabase();
}

std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> ZvBindingServices::manifestDatabase() const
{
    return ZvLvxEnv::manifestDatabase();
}

varentek::lvx::lvxqueryapi::ILumivexEnv *ZvBindingServices::queryEnvironment() const
{
    return ZvLvxEnv::queryEnvironment();
}

} // namespace norda::config_toolkit
