#pragma once

#include <memory>

namespace varentek::lvx::lvxqueryapi {
class ILumivexEnv;
class IToolDb;
class ManifestDb;
} // namespace varentek::lvx::lvxqueryapi

namespace norda::config_toolkit {

// What the board support model needs of the tools environment. The
// environment binding sits above this library, so it implements this and
// installs itself for its lifetime; without it the functions below answer as
// if there were no environment.
class IZvBspServices
{
public:
    virtual ~IZvBspServices() = default;

    // Null when there is none (no environment, or its load failed).
    virtual std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> toolsDatabase() const = 0;
    virtual std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> manifestDatabase() const = 0;
    // Not owned; null without environment.
    virtual varentek::lvx::lvxqueryapi::ILumivexEnv *queryEnvironment() const = 0;
};

// One binding at a time; installing replaces the one before. Removing takes
// out only the given binding, so a late removal cannot drop its successor.
void installBspServices(IZvBspServices *services);
void removeBspServices(IZvBspServices *services);
IZvBspServices *installedBspServices();

// Through the installed binding; null without one.
std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> bspToolsDatabase();
std::shared_ptr<varentek::lvx::lvxqueryapi::ManifestDb> bspManifestDatabase();
varentek::lvx::lvxqueryapi::ILumivexEnv *bspQueryEnvironment();

} // namespace norda::config_toolkit
