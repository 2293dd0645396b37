/*
 * Turns the program's arguments into a ZvCommandLineOptions value and ends the process with status
 * 1 when they cannot be worked with. parseCommandLine registers the options, lets the parser read
 * the arguments, copies the results into the struct and then checks them. Each refusal goes
 * through writeStandardErrorAndExit, so a returned value has passed those checks and there is no
 * error for the caller to handle. The checks need this order, because later messages print a
 * design path that an earlier check has found free of line breaks. refuseArgumentsThatAreNoText
 * and programFolderOrExit stand apart from the parser and work on argv and on the program's
 * folder.
 */
#include "cli/commandlineoptions.h"

#include "binding/coreapplication.h"
#include "foundation/commandlineparser.h"
#include "foundation/textutils.h"
#include "queryapi/filehelpers.h"
#include "queryapi/environment/devicelibrarypaths.h"
#include "queryapi/nativepath.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

// Places such as %1 stay in the translated text; callers fill them afterwards, so the text looked
// up is the constant one.
QString optionText(const char *text)
{
    return QCoreApplication::translate("ZvCommandLineOptions", text);
}

// Does not return, and the checks below rely on it: they have no return or break after the call.
// std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
void writeStandardErrorAndExit(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Written as bytes and not as a format string, so a '%' in a path or in the help text comes
    // out unchanged.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    std::exit(1);
}

// Either character alone counts. This is the test for paths, where a tab is allowed; part numbers
// also go through holdsControlCharacter.
bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// No part number holds a control character, nor a line or paragraph
// separator: a tab would reach the design and its messages unseen.
bool holdsControlCharacter(const QString &text)
{
    // Other_Control covers tab, line feed and carriage return, but U+2028 and U+2029 have
    // categories of their own and need the other two tests.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph;
    });
}

// Empty entries are dropped, so "a,,b" gives "a" and "b", and an empty value gives an empty list
// that the checking loops pass over.
QStringList libraryEntries(const ZvCommandLineParser &parser)
{
    return parser.value(QStringLiteral("library")).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The response files the arguments name: "@file" names one, "@NAME=VALUE"
// sets a variable.
QStringList responseFileNames(const QStringList &arguments)
{
    QStringList names;
    for (const QString &argument : arguments) {
        // "@args.txt" gives "args.txt", while "@A=1" gives nothing. A lone "@" gives an empty
        // name, which passes both later checks.
        if (argument.startsWith(QLatin1Char('@')) && !argument.contains(QLatin1Char('=')))
            names.append(argument.mid(1));
    }
    return names;
}

// The real path of an existing design as the system names it; empty for a
// design that is not there (yet).
QByteArray realDesignPath(const QString &designPath)
{
    // With an error code, canonical() reports a missing file instead of throwing. The name is kept
    // as the system's own bytes, which need not be text, and copied out because `real` ends with
    // the function. The empty result holds no line break, so a design not created yet passes the
    // check.
    std::error_code error;
    const std::filesystem::path real =
        std::filesystem::canonical(varentek::lvx::lvxqueryapi::toNativePath(designPath), error);
    return error ? QByteArray() : QByteArray(real.native().data(), qsizetype(real.native().size()));
}

// Paths that would reach the server, its lock or the messages about them
// split in two, and values that the messages would show on lines of their
// own, read as the program's own lines, are refused before anything is
// opened.
void refuseUnsplittablePaths(const ZvCommandLineParser &parser, const ZvCommandLineOptions &options,
                             const QStringList &arguments)
{
    // Every message and log line about such a design would name it on two lines.
    if (holdsLineBreak(options.designPath)) {
        // The breaks are made visible here too, or the refusal itself would run over two lines.
        writeStandardErrorAndExit(
            optionText("The design path '%1' holds a line break: give the design a name without one.\n")
                .arg(withLineBreaksShown(options.designPath)));
    }
    // A link leads the server, its lock and the messages to the file itself.
    if (const QByteArray real = realDesignPath(options.designPath); real.contains('\n') || real.contains('\r')) {
        // The design path is printed as it is, since the check above has already ended the run for
        // one with a line break. Only the link's target still needs its breaks shown.
        writeStandardErrorAndExit(
            optionText("The design '%1' leads to '%2', whose path holds a line break: give that file a name "
                       "without one.\n")
                .arg(options.designPath,
                     withLineBreaksShown(varentek::lvx::lvxqueryapi::shownNativeName(real))));
    }
    for (const QString &entry : libraryEntries(parser)) {
        if (!varentek::lvx::lvxqueryapi::isListableLibraryPath(entry)) {
            writeStandardErrorAndExit(
                varentek::lvx::lvxqueryapi::unlistableLibraryPathError(entry)
                + QLatin1Char('\n'));
        }
    }
    for (const QString &responseFile : responseFileNames(arguments)) {
        if (!holdsLineBreak(responseFile))
            continue;
        writeStandardErrorAndExit(
            optionText("The response file '%1' holds a line break: give it a name without one.\n")
                .arg(withLineBreaksShown(responseFile)));
    }
    // A part number goes into the design, its lock and the messages as it is.
    for (const QString &name : {QStringLiteral("output-dir"), QStringLiteral("set-device"),
                                QStringLiteral("check-mpn-list"), QStringLiteral("check-mcu"),
                                QStringLiteral("check-coprocessors")}) {
        // An empty value passes both tests below.
        const QString value = parser.value(name);
        if (holdsLineBreak(value)) {
            writeStandardErrorAndExit(optionText("The value '%1' of --%2 holds a line break: give it without one.\n")
                                          .arg(withLineBreaksShown(value), name));
        }
        // A folder's name may hold a tab; a part number holds none.
        if (name != QLatin1String("output-dir") && holdsControlCharacter(value)) {
            // Line breaks were refused just above, so a tab is the likely find; it is printed as a
            // backslash and a "t" because the user could not see it otherwise.
            writeStandardErrorAndExit(
                optionText("The value '%1' of --%2 holds a control character: give it without one.\n")
                    .arg(withLineBreaksShown(value).replace(QLatin1Char('\t'), QLatin1String("\\t")), name));
        }
    }
}

// Whether `path` is followed from the current folder. Not QDir's test: a
// name starting with ':' is no resource path here.
bool isRelativePath(const QString &path)
{
    // An empty path counts as not relative, so a run without a design path is not refused for its
    // folder.
    return !path.isEmpty() && !varentek::lvx::lvxqueryapi::toNativePath(path).is_absolute();
}

// Relative paths are followed from the current folder, whose name the
// program holds as text: from a folder named in other bytes they would
// reach files elsewhere. The design path, each library entry and each
// response file are checked.
void refusePathsFromAFolderThatIsNoText(const ZvCommandLineParser &parser, const ZvCommandLineOptions &options,
                                        const QStringList &arguments)
{
    const varentek::lvx::lvxqueryapi::NativeFolder folder = varentek::lvx::lvxqueryapi::currentFolder();
    // A folder whose name is text can be followed safely by name, so the usual run ends the check
    // here.
    if (folder.text())
        return;
    const QString problem = withLineBreaksShown(varentek::lvx::lvxqueryapi::currentFolderProblem(folder));
    if (isRelativePath(options.designPath)) {
        // The design path is shown unescaped, which needs refuseUnsplittablePaths to have run
        // first. Both values go into one arg() call, so a "%2" within the folder's name is not
        // taken for a place to fill.
        writeStandardErrorAndExit(
            optionText("%1, so the design path '%2' cannot be "
                       "followed from it: give the design's absolute path, or run from another folder.\n")
                .arg(problem, options.designPath));
    }
    for (const QString &entry : libraryEntries(parser)) {
        // An absolute entry does not depend on the current folder and stays usable.
        if (!isRelativePath(entry))
            continue;
        writeStandardErrorAndExit(
            optionText("%1, so the library path '%2' cannot be "
                       "followed from it: give the library's absolute path, or run from another folder.\n")
                .arg(problem, withLineBreaksShown(entry)));
    }
    for (const QString &responseFile : responseFileNames(arguments)) {
        if (!isRelativePath(responseFile))
            continue;
        writeStandardErrorAndExit(
            optionText("%1, so the response file '%2' cannot be "
                       "followed from it: give the response file's absolute path, or run from another folder.\n")
                .arg(problem, withLineBreaksShown(responseFile)));
    }
}

} // namespace

// Needs argv as the system passed it: once the arguments are converted to QString, bytes that are
// not UTF-8 have been replaced and can no longer be found. The first such argument ends the
// program.
void refuseArgumentsThatAreNoText(int argc, char **argv)
{
    // Starts at 1 because argv[0] is by convention the program's own name, not something the user
    // typed as an argument.
    for (int index = 1; index < argc; ++index) {
        const QByteArray argument(argv[index]);
        if (varentek::lvx::lvxqueryapi::isTextName(argument))
            continue;
        writeStandardErrorAndExit(
            optionText("The argument '%1' is not UTF-8 text: the program would read other characters in its "
                       "place. Give it in UTF-8, or rename the file or folder it names.\n")
                .arg(withLineBreaksShown(varentek::lvx::lvxqueryapi::shownNativeName(argument))));
    }
}

QString programFolderOrExit()
{
    const varentek::lvx::lvxqueryapi::NativeFolder folder = varentek::lvx::lvxqueryapi::applicationFolder();
    if (const std::optional<QString> text = folder.text())
        return *text;
    // An unknown folder has no name to show, so it gets its own message; the call ends the
    // program, and the message below is left for a known folder.
    if (!folder.isKnown())
        writeStandardErrorAndExit(optionText("The program's folder cannot be read from /proc/self/exe.\n"));
    writeStandardErrorAndExit(
        optionText("The program's folder '%1' is not named in UTF-8 text: the tools beside it cannot be named. "
                   "Install them in a folder named in UTF-8.\n")
            .arg(withLineBreaksShown(folder.shown())));
    // Not reached; it satisfies the return type, as writeStandardErrorAndExit is not declared as
    // never returning.
    return {};
}

// Split anew on each call from the stored text. The build steps read an empty list as no device
// change asked for, and loadDesign opens the design for editing when it is not empty.
QStringList ZvCommandLineOptions::splitDeviceList() const
{
    return splitPartNumberList(setDevice);
}

// Must run before the parser processes the arguments. The long names are the keys that
// optionsFromParser and the checks look up, so a rename has to be made in both places. Options
// with a value name as last argument take a value; the others are flags.
void addBuildProgramOptions(ZvCommandLineParser &parser)
{
    parser.parser().setApplicationDescription(QStringLiteral("Backend command-line tool."));
    parser.parser().addHelpOption();
    parser.parser().addVersionOption();
    parser.addOption(QCommandLineOption(
        {"b", "build"},
        QStringLiteral("Path to the design file to perform operations on, followed by code generation.\nUsage:\n"
                       "--build <design-path> [options]"),
        optionText("design-path")));
    // Only clears generateCode: runSteps still generates after a saved modification or when the
    // design file does not exist.
    parser.addOption(QCommandLineOption(
        {"s", "skip-build"},
        QStringLiteral("Skip code generation unless modifying operations are performed.\nUsage:\n--build "
                       "<design-path> [options] --skip-build\nExample:\n--build <design-path> --check-mpn-list "
                       "<mpn-list> --skip-build")));
    parser.addLibraryOption(QStringLiteral("Usage:\n--build <design-path> --library <library>"), false);
    parser.addAppDirOption(QStringLiteral("Usage:\n--build <design-path> --app-dir <application_directory>"));
    parser.addDeviceCheckOptions(
        QStringLiteral("Abort all operations if the mpn list doesn't match the design file. [comma separated "
                       "list]\nUsage:\n--build <design-path> --check-mpn-list <mpn-list>"),
        QStringLiteral("Abort all operations if the combined device and additional devices don't match the design "
                       "file.\nUsage 1:\n--build <design-path> --check-mcu <mpn>\nUsage 2:\n--build <design-path> "
                       "--check-mcu <mpn> --check-coprocessors <mpn-list>"),
        QStringLiteral("Abort all operations if the combined device and additional devices don't match the design "
                       "file. [comma separated list]\nUsage:\n--build <design-path> --check-mcu <mpn> "
                       "--check-coprocessors <mpn-list>"));
    parser.addOption(QCommandLineOption(
        {"o", "output-dir"},
        QStringLiteral("Override the code generation output directory.\nUsage:\n--build <design-path> --output-dir "
                       "<output-dir>"),
        QStringLiteral("output-dir")));
    // applyModifications then returns false before saving, so code generation rests on
    // generateCode; together with --skip-build, an existing design gets none.
    parser.addOption(QCommandLineOption(
        {"r", "readonly"},
        QStringLiteral("Performs modifying operations and generates code from the modifications without saving the "
                       "modifications to the design file.\nUsage 1:\n--build <design-path> --set-device <mpn-list> "
                       "--readonly\nUsage 2:\n--build <design-path> --update --readonly")));
    parser.addOption(QCommandLineOption(
        {"d", "set-device"},
        QStringLiteral("Modifying operation that updates the design with the specified devices prior to code "
                       "generation. [comma separated list]\nUsage:\n--build <design-path> --set-device <mpn-list>"),
        optionText("mpn-list")));
    // A successful update counts as a modification even if no personality changed, so the design
    // is saved unless --readonly is given.
    parser.addOption(QCommandLineOption(
        {"u", "update"},
        QStringLiteral("Modifying operation that updates all personalities in the design to the latest versions "
                       "prior to code generation.\nUsage:\n--build <design-path> --update")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("verbose"), QStringLiteral("Prints out additional information.\nUsage:\n--build <design-path> [options] "
                                    "--verbose\nExample:\n--build <design-path> --update --verbose")));
    // Without it, a save refused for the file format prints a hint and the run goes on with the
    // design unsaved.
    parser.addOption(QCommandLineOption(
        {"f", "force"},
        QStringLiteral("Forces modifications to the design to be saved when the file format will be changed (i.e. "
                       "can no longer be opened in an older version of the tool).\nUsage 1:\n--build <design-path> "
                       "--set-device <mpn-list> --force\nUsage 2:\n--build <design-path> --update --force")));
}

// Copies values without judging them. "--build a.norda" sets generateCode; adding --skip-build, or
// giving an empty path, leaves it false.
ZvCommandLineOptions optionsFromParser(const ZvCommandLineParser &parser)
{
    ZvCommandLineOptions options;
    options.designPath = parser.value(QStringLiteral("build"));
    // An empty design path is no design: there is nothing to generate.
    options.generateCode = parser.isSet(QStringLiteral("build")) && !options.designPath.isEmpty()
                           && !parser.isSet(QStringLiteral("skip-build"));
    options.setDevice = parser.value(QStringLiteral("set-device"));
    options.outputDir = parser.value(QStringLiteral("output-dir"));
    options.readonly = parser.isSet(QStringLiteral("readonly"));
    options.update = parser.isSet(QStringLiteral("update"));
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    options.force = parser.isSet(QStringLiteral("force"));
    // Stays empty when no device check was asked for, and runSteps then skips the check.
    options.deviceChecks = parser.deviceChecks();
    return options;
}

// Only firstName is looked up; names serves the message, where {"d", "set-device"} reads as
// 'd/set-device'.
void requireBuildOption(ZvCommandLineParser &parser, const ZvCommandLineOptions &options, const QString &firstName,
                        const QStringList &names)
{
    // Tests the path and not whether --build was given, so --build with an empty path is refused
    // as well.
    if (!parser.isSet(firstName) || !options.designPath.isEmpty())
        return;
    // The help text comes first so that the actual error is the last thing on the screen.
    const QString text = parser.parser().helpText() + QLatin1Char('\n')
                         + QStringLiteral("The '%1/%2' option must be provided when '%3' is provided.")
                               .arg(QStringLiteral("b"), QStringLiteral("build"), names.join(QLatin1Char('/')))
                         + QLatin1Char('\n');
    writeStandardErrorAndExit(text);
}

ZvCommandLineOptions parseCommandLine(ZvCoreApplication &application)
{
    ZvCommandLineParser parser(QFileInfo(varentek::lvx::lvxqueryapi::applicationFile().shown()).completeBaseName(),
                               false,
                               QDir(varentek::lvx::lvxqueryapi::absolutePathFromCurrentFolder(QStringLiteral("."))));
    addBuildProgramOptions(parser);
    parser.process(application.arguments(), true);
    // The option is still registered, so command lines that carry it parse and only leave a log
    // entry.
    if (!parser.appDirValues(QStringLiteral("app-dir")).isEmpty()) {
        qCInfo(loggingCategoryLocal()).noquote()
            << QStringLiteral("The app-dir command line argument has been provided that is no longer supported. It "
                              "will be ignored.");
    }
    ZvCommandLineOptions options = optionsFromParser(parser);
    // The short name is enough: both names belong to one option, so --set-device is found under
    // "d" too.
    requireBuildOption(parser, options, QStringLiteral("d"), {QStringLiteral("d"), QStringLiteral("set-device")});
    requireBuildOption(parser, options, QStringLiteral("u"), {QStringLiteral("u"), QStringLiteral("update")});
    for (const QString &name : {QStringLiteral("check-mcu"), QStringLiteral("check-coprocessors"),
                                QStringLiteral("check-mpn-list")})
        requireBuildOption(parser, options, name, {name});
    // Has to come before the folder check, which prints the design path without escaping it.
    refuseUnsplittablePaths(parser, options, application.arguments());
    refusePathsFromAFolderThatIsNoText(parser, options, application.arguments());
    return options;
}

} // namespace norda::config_toolkit
