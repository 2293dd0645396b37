#pragma once

#include "foundation/resultorerror.h"
#include "foundation/status.h"
#include "tools/devicedbgen/libraryplan.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace norda::devicedbgen {

// What a written library holds, for tests and benchmarks to look up.
struct GeneratedLibrary
{
    // The description files ("props.json") to hand to the library
    // information, the overlay's last.
    QStringList descriptionPaths;
    QStringList deviceNames;
    QStringList moduleNames;
    // Component name -> the part number it names.
    QMap<QString, QString> componentPartNumbers;
    // Memory name -> altname.
    QMap<QString, QString> memoryAltnames;
    // Every XML file that a schema of the bundle describes, views included.
    QStringList schemaFiles;
    QStringList files;
};

// Writes the library below the folder ("<name>" and, with the overlay,
// "<name>-overlay"), each of which must be new or empty; the first file that
// cannot be written fails it, and what was written goes again.
config_toolkit::ZvResultOrError<GeneratedLibrary> writeLibrary(const LibrarySpec &spec, const QString &folder);

// Validates every schema file against the device database's schema bundle,
// packed files unpacked first; the first failure is returned.
config_toolkit::ZvStatus checkGeneratedLibrary(const GeneratedLibrary &library);

} // namespace norda::devicedbgen
