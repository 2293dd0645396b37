#pragma once

#include "foundation/resultorerror.h"
#include "tools/devicedbgen/libraryplan.h"

#include <QString>

class QCommandLineParser;

namespace norda::devicedbgen {

// What the program is asked to write, where, and whether to check it.
struct GeneratorCommand
{
    LibrarySpec spec;
    QString folder;
    bool check = false;
};

// Declares the program's options and its folder argument.
void addGeneratorOptions(QCommandLineParser &parser);

// The command the parsed arguments give, or the first fault in them: a value
// out of range, an unknown preset, or an option the preset cannot honour (the
// small preset has its own devices, families and format versions).
config_toolkit::ZvResultOrError<GeneratorCommand> generatorCommand(const QCommandLineParser &parser);

} // namespace norda::devicedbgen
