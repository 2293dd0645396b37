/*
 * Keeps one process-wide pointer to the installed environment binding and forwards the model's
 * requests for databases and environment to it. The pointer is atomic, but the binding behind it
 * is not owned, so it has to outlive any call made through it.
 */
#include "bsp/bspservices.h"

#include <atomic>

namespace norda::config_toolkit {

namespace {

std::atomic<IZvBspServices *> &installedServices()
{
    static std::atomic<IZvBspServices *> services{nullptr};
    return services;
}

} // namespace

void installBspServices(IZvBspServices *services)
{
    installedServices().store(services);
}

void removeBspServices(IZvBspServices *services)
{
    // If B has replaced A, removing A finds B in place and changes nothing.
    installedServices().compare_exchange_strong(services, nullptr);
}

IZvBspServices *installedBspServices()
{
    return installedServices().load();
}

std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> bspToolsDatabase()
{
    if (const IZvBspServices *services = installedBspServices())
        return services->toolsDatabase();
    return {};
}

std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> bspManifestDatabase()
{
    if (const IZvBspServices *services = installedBspServices())
        return services->manifestDatabase();
    return {};
}

varentek::lvx::lvxqueryapi::ILumivexEnv *bspQueryEnvironment()
{
    if (const IZvBspServices *services = installedBspServices())
        return services->queryEnvironment();
    return nullptr;
}

} // namespace norda::config_toolkit
