/*
 * Gives the foundation access to the tools environment through one process-wide pointer to a
 * binding. Each query function asks the installed binding, or gives a fixed or file-based answer
 * when there is none.
 */
#include "foundation/lvxenvservices.h"

#include <atomic>

namespace norda::config_toolkit {

namespace {

std::atomic<IZvLvxEnvServices *> &installedServices()
{
    // Holds a plain pointer without owning it: a binding has to be removed before it is destroyed,
    // and must outlive calls already running through it.
    static std::atomic<IZvLvxEnvServices *> services{nullptr};
    return services;
}

ZvStatus toolNotFoundStatus(const QString &id)
{
    return failureStatus(QStringLiteral("Tool not found: %1."), id);
}

} // namespace

void installLvxEnvServices(IZvLvxEnvServices *services)
{
    installedServices().store(services);
}

void removeLvxEnvServices(IZvLvxEnvServices *services)
{
    installedServices().compare_exchange_strong(services, nullptr);
}

IZvLvxEnvServices *installedLvxEnvServices()
{
    return installedServices().load();
}

ZvResultOrError<ZvLibraryDescription> validateAsset(const QDir &folder)
{
    // The pointer is loaded once, so the test and the call use the same binding even if another
    // thread swaps it in between.
    if (const IZvLvxEnvServices *services = installedLvxEnvServices())
        return services->validateAsset(folder);
    return describeByFiles(folder);
}

ZvResultOrError<QDir> findTool(const QString &toolId)
{
    if (const IZvLvxEnvServices *services = installedLvxEnvServices())
        return services->findTool(toolId);
    return toolNotFoundStatus(toolId);
}

ZvResultOrError<QString> findToolExecutable(const QString &programId)
{
    if (const IZvLvxEnvServices *services = installedLvxEnvServices())
        return services->findToolExecutable(programId);
    return toolNotFoundStatus(programId);
}

ZvResultOrError<ZvAssetInstanceList> applicationAssets()
{
    if (const IZvLvxEnvServices *services = installedLvxEnvServices())
        return services->applicationAssets();
    return ZvAssetInstanceList{};
}

} // namespace norda::config_toolkit
