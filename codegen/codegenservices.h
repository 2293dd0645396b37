#pragma once

#include <QSet>
#include <QString>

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
};

// One binding at a time; installing replaces the one before. Removing takes
// out only the given binding, so a late removal cannot drop its successor.
void installCodegenServices(IZvCodegenServices *services);
void removeCodegenServices(IZvCodegenServices *services);
IZvCodegenServices *installedCodegenServices();

// Through the installed binding; no templates without one.
QSet<QString> licenseTemplateFiles(const QString &applicationDirectory);

} // namespace norda::config_toolkit::codegen
