// devicedbgen: writes an invented device-support library into a folder.

#include "tools/devicedbgen/generatorcommand.h"
#include "tools/devicedbgen/librarywriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace norda::devicedbgen;

// Runs parsing, writing and the optional check in turn. The first step to fail prints its message
// to standard error and ends with 1, so standard output carries nothing but description paths, one
// on each line.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes an invented device-support library."));
    parser.addHelpOption();
    addGeneratorOptions(parser);
    // Ends the program itself for the help option or an unknown option, so the code below sees a
    // command line that was parsed.
    parser.process(application);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto command = generatorCommand(parser);
    if (!command.hasValue()) {
        err << command.status().message() << '\n';
        return 1;
    }
    const auto library = writeLibrary(command.value().spec, command.value().folder);
    if (!library.hasValue()) {
        err << library.status().message() << '\n';
        return 1;
    }
    // A failed check leaves the written library where it is.
    if (command.value().check) {
        const auto status = checkGeneratedLibrary(library.value());
        if (!status.isSuccess()) {
            err << status.message() << '\n';
            return 1;
        }
    }
    for (const QString &path : library.value().descriptionPaths)
        out << path << '\n';
    // Standard output may be a file on a full disk too.
    out.flush();
    if (out.status() != QTextStream::Ok) {
        err << "standard output: " << out.device()->errorString() << '\n';
        return 1;
    }
    return 0;
}
