/*
 * Keeps a single process-wide pointer to the installed binding and sends the free query functions
 * through it. Each query loads the pointer once, so its null check and its call use the same
 * binding, and it returns an empty or null result without one.
 */
#include "codegen/codegenservices.h"

#include <atomic>

namespace norda::config_toolkit::codegen {

namespace {

std::atomic<IZvCodegenServices *> &installedServices()
{
    // Built on first use, so installing works even during another unit's static initialisation.
    static std::atomic<IZvCodegenServices *> services{nullptr};
    return services;
}

} // namespace

void installCodegenServices(IZvCodegenServices *services)
{
    installedServices().store(services);
}

void removeCodegenServices(IZvCodegenServices *services)
{
    // Clears the pointer only while it still equals the argument: install A, install B, remove A
    // leaves B.
    installedServices().compare_exchange_strong(services, nullptr);
}

IZvCodegenServices *installedCodegenServices()
{
    return installedServices().load();
}

QSet<QString> licenseTemplateFiles(const QString &applicationDirectory)
{
    if (const IZvCodegenServices *services = installedCodegenServices())
        return services->licenseTemplateFiles(applicationDirectory);
    return {};
}

std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> toolsDatabase()
{
    if (const IZvCodegenServices *services = installedCodegenServices())
        return services->toolsDatabase();
    return nullptr;
}

varentek::lvx::lvxqueryapi::ILumivexEnv *queryEnvironment()
{
    if (const IZvCodegenServices *services = installedCodegenServices())
        return services->queryEnvironment();
    return nullptr;
}

} // namespace norda::config_toolkit::codegen
