#pragma once

#include <QSet>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {
class ILumivexEnv;
class IToolDb;
} // namespace varentek::lvx::lvxqueryapi

namespace norda::config_toolkit::codegen {

// What code generation needs of the tools environment. The environment
// binding sits above this library, so it implements this and installs itself
// for its lifetime; without it the functions below answer as if there were
// no environment.
class IZvCodegenServices
{
public:
    virtual ~IZvCodegenServices() = default;

    // The absolute paths of the licence template files that the assets of
    // the application in the folder name.
    virtual QSet<QString> licenseTemplateFiles(const QString &applicationDirectory) const = 0;

    // The tool database of the tools environment, whose memory-export
    // programs the memory model runs. Tools and packs are loaded first when
    // they are not yet; null when that load fails or there is no environment.
    virtual std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> toolsDatabase() const = 0;

    // The running tools environment, whose macro language expands the export
    // programs' arguments; null when the program has none.
    virtual varentek::lvx::lvxqueryapi::ILumivexEnv *queryEnvironment() const = 0;
};

// One binding at a time; installing replaces the one before. Removing takes
// out only the given binding, so a late removal cannot drop its successor.
void installCodegenServices(IZvCodegenServices *services);
void removeCodegenServices(IZvCodegenServices *services);
IZvCodegenServices *installedCodegenServices();

// Through the installed binding; no templates without one.
QSet<QString> licenseTemplateFiles(const QString &applicationDirectory);
// Null without a binding.
std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> toolsDatabase();
varentek::lvx::lvxqueryapi::ILumivexEnv *queryEnvironment();

} // namespace norda::config_toolkit::codegen
