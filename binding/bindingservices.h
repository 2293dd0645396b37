#pragma once

#include "bsp/bspservices.h"
#include "codegen/codegenservices.h"
#include "foundation/lvxenvservices.h"

namespace norda::config_toolkit {

// What the foundation, code generation and the board support model ask of
// the tools environment, answered by the running binding. Installed while it
// lives.
class ZvBindingServices : public IZvLvxEnvServices, public codegen::IZvCodegenServices, public IZvBspServices
{
public:
    ZvBindingServices();
    ~ZvBindingServices() override;
    ZvBindingServices(const ZvBindingServices &) = delete;
    ZvBindingServices &operator=(const ZvBindingServices &) = delete;

    ZvResultOrError<ZvLibraryDescription> validateAsset(const QDir &folder) const override;
    ZvResultOrError<QDir> findTool(const QString &toolId) const override;
    ZvResultOrError<QString> findToolExecutable(const QString &programId) const override;
    // The current project's assets.
    ZvResultOrError<ZvAssetInstanceList> applicationAssets() const override;
    // Those the libraries of the location name.
    QSet<QString> licenseTemplateFiles(const QString &applicationDirectory) const override;
    std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> toolsDatabase() const override;
    std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> manifestDatabase() const override;
    varentek::lvx::lvxqueryapi::ILumivexEnv *queryEnvironment() const override;
};

} // namespace norda::config_toolkit
