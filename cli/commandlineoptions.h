#pragma once

#include "foundation/designdata.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace norda::config_toolkit {

class ZvCommandLineParser;
class ZvCoreApplication;

// The command line of the build program, as parsed.
struct ZvCommandLineOptions
{
    // As written, not made absolute; empty without --build.
    QString designPath;
    bool generateCode = false;
    QString setDevice;
    QString outputDir;
    std::optional<ZvDeviceChecks> deviceChecks;
    bool readonly = false;
    bool update = false;
    bool verbose = false;
    bool force = false;

    QStringList splitDeviceList() const;
};

// The build program's parser with all its options added.
void addBuildProgramOptions(ZvCommandLineParser &parser);
// Reads the options of a processed parser.
ZvCommandLineOptions optionsFromParser(const ZvCommandLineParser &parser);
// Ends the process with 1 when an argument is no UTF-8 text: its bytes
// would reach the program as other characters, naming another file. Called
// before the application object, which reads the arguments as text.
void refuseArgumentsThatAreNoText(int argc, char **argv);
// The folder of the running program as text; ends the process with 1 when
// its name is no text (the tools found beside it would be another folder's)
// or cannot be read.
QString programFolderOrExit();
// Builds the parser, processes the application's arguments, fills the
// record and enforces the --build rule; ends the process for help, version
// and misuse, for a design or library path that the server's lists cannot
// carry, for an output folder, a check list or a design's real path that
// holds a line break, for a part number that holds any other control
// character, and for a relative design, library or response file
// path from a current folder whose name is no text.
ZvCommandLineOptions parseCommandLine(ZvCoreApplication &application);
// Ends the process with 1 when `firstName` is set without a design path.
void requireBuildOption(ZvCommandLineParser &parser, const ZvCommandLineOptions &options, const QString &firstName,
                        const QStringList &names);

} // namespace norda::config_toolkit
