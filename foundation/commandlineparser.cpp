/*
 * Builds the programs' option set on top of QCommandLineParser, turns parsed values into paths and
 * device lists, and rebuilds an argument list that Qt rejects. Options must be added first,
 * because addOption also records the names and definitions that isSet, takesValue and foundOptions
 * look up. process then filters the arguments, may pass them through recoverArguments, and hands
 * the result to Qt. The path and device queries read the last parse, so they belong after process.
 */
#include "foundation/commandlineparser.h"

#include "foundation/textutils.h"
#include "foundation/widgetapplication.h"
#include "queryapi/filehelpers.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstdio>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

ZvCommandLineParser::ErrorPresenter errorPresenter = nullptr;

const QString designHelp = QStringLiteral("Opens or creates the *.norda\nfile provided.");
const QString deprecatedPrefix = QStringLiteral("[DEPRECATED] Replaced by --check-mpn-list. %1");

// The two-argument arg call fills both places in one pass, so a percent sign inside text or extra
// is not taken for a placeholder.
QString withExtra(const QString &text, const QString &extra)
{
    return extra.isEmpty() ? text : QStringLiteral("%1\n%2").arg(text, extra);
}

// An empty valueName makes the option a switch, which is how takesValue later tells the two kinds
// apart.
QCommandLineOption makeOption(const QStringList &names, const QString &valueName, const QString &help)
{
    return QCommandLineOption(names, help, valueName);
}

void writeStandardError(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

const QStringList &ZvCommandLineParser::standardOptionNames()
{
    static const QStringList names{"app-dir", "design",    "config",         "output-dir",     "library",   "clean",
                                   "name",    "check-mcu", "check-coprocessors", "check-mpn-list", "set-device"};
    return names;
}

// SkipEmptyParts drops the gap between neighbouring separators: "A1, B2" is split at both the
// comma and the blank and gives A1 and B2, with no empty part between them.
QStringList splitPartNumberList(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\r, ]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

ZvCommandLineParser::ZvCommandLineParser(const QString &description, bool addStandardOptions,
                                         const QDir &startDirectory)
    : m_startDirectory(startDirectory)
{
    if (!description.isEmpty())
        m_parser.setApplicationDescription(description);
    if (!addStandardOptions)
        return;
    // Help and version go straight to Qt's parser and not through addOption, so they are not among
    // the recorded names; Qt's own process acts on them.
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    addDesignOption(true);
    addAppDirOption(QString());
    addLibraryOption(QString(), true);
    addDeviceCheckOptions(
        QStringLiteral("Checks the MPN list against the contents of the design file. [comma separated list]"),
        QStringLiteral("Checks the combined device and additional devices against the contents of the design file."),
        QStringLiteral("Checks the combined device and additional devices against the contents of the design "
                       "file. [comma separated list]"));
}

// isSet checks the names recorded here and addedOption searches the recorded definitions, so an
// option registered through parser() directly is unknown to both. The result is Qt's, false when a
// name is already taken.
bool ZvCommandLineParser::addOption(const QCommandLineOption &option)
{
    for (const QString &name : option.names())
        m_addedNames.insert(name);
    m_addedOptions.append(option);
    return m_parser.addOption(option);
}

bool ZvCommandLineParser::addOptions(const QList<QCommandLineOption> &options)
{
    bool all = true;
    // addOption stands before the && so that one refused option does not keep the rest from being
    // added.
    for (const QCommandLineOption &option : options)
        all = addOption(option) && all;
    return all;
}

bool ZvCommandLineParser::isSet(const QCommandLineOption &option) const
{
    // One unrecorded name is enough for false. This lets shared code ask about an option the
    // program did not add, without Qt's warning about undefined options.
    for (const QString &name : option.names()) {
        if (!m_addedNames.contains(name))
            return false;
    }
    return m_parser.isSet(option);
}

bool ZvCommandLineParser::isSet(const QString &name) const
{
    return m_addedNames.contains(name) && m_parser.isSet(name);
}

bool ZvCommandLineParser::addDesignOption(bool positional)
{
    const bool added = addOption(makeOption({"d", "design"}, QStringLiteral("design_file"), designHelp));
    if (positional) {
        m_parser.addPositionalArgument(QStringLiteral("[design_file]"), designHelp);
        // Qt uses a declared positional argument only for the help text, so the expected number is
        // counted here for the check in recoverArguments.
        ++m_positionalCount;
    }
    return added;
}

bool ZvCommandLineParser::addConfigOption()
{
    const bool added = addOption(
        makeOption({"c", "config"}, QStringLiteral("config_file"), QStringLiteral("Path to the\nconfiguration file.")));
    if (isWidgetApplication()) {
        m_parser.addPositionalArgument(QStringLiteral("[config_file]"),
                                       QStringLiteral("Opens the configuration file provided."));
        ++m_positionalCount;
    }
    return added;
}

bool ZvCommandLineParser::addOutputDirOption()
{
    return addOption(makeOption({"o", "output-dir"}, QStringLiteral("dir"),
                                QStringLiteral("The path to the\ngenerated source directory. It is either an absolute "
                                               "path or a path relative to the configuration file parent directory.")));
}

bool ZvCommandLineParser::addLibraryOption(const QString &extra, bool hidden)
{
    QCommandLineOption option = makeOption(
        {"l", "library"}, QStringLiteral("library"),
        withExtra(QStringLiteral("Path(s) to the device support libraries (including file name). [comma separated "
                                 "list]"),
                  extra));
    if (hidden)
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    return addOption(option);
}

bool ZvCommandLineParser::addCleanOption()
{
    return addOption(
        makeOption({"clean"}, QString(), QStringLiteral("Removes the generated files from the output folder.")));
}

bool ZvCommandLineParser::addNameOption()
{
    return addOption(makeOption({"n", "name"}, QStringLiteral("name"),
                                QStringLiteral("Peripheral instance name.\nUse \"-n\" for the UNIX system (For more "
                                               "details, see: ICCCM section 4.1.2.5. WM_CLASS Property).")));
}

bool ZvCommandLineParser::addAppDirOption(const QString &extra)
{
    QCommandLineOption option = makeOption(
        {"app-dir"}, QStringLiteral("application_directory"),
        withExtra(QStringLiteral("Opens all files in the context of the provided application/project."), extra));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return addOption(option);
}

bool ZvCommandLineParser::addSetDeviceOption()
{
    return addOption(makeOption({"set-device"}, QStringLiteral("mpn-list"),
                                QStringLiteral("Updates the design with the specified devices. [comma separated list]")));
}

bool ZvCommandLineParser::addDeviceCheckOptions(const QString &mpnListHelp, const QString &mcuHelp,
                                                const QString &coprocessorsHelp)
{
    return addOptions({
        makeOption({"check-mpn-list"}, QCoreApplication::translate("ZvCommandLineParser", "mpn-list"), mpnListHelp),
        makeOption({"check-mcu"}, QCoreApplication::translate("ZvCommandLineParser", "mpn"),
                   deprecatedPrefix.arg(mcuHelp)),
        makeOption({"check-coprocessors"}, QCoreApplication::translate("ZvCommandLineParser", "mpn-list"),
                   deprecatedPrefix.arg(coprocessorsHelp)),
    });
}

QString ZvCommandLineParser::absolutePath(const QString &text) const
{
    // Empty stays empty, so callers can still tell a missing path from one that was given.
    if (text.isEmpty())
        return text;
    return varentek::lvx::lvxqueryapi::absolutePathFrom(m_startDirectory, QDir::fromNativeSeparators(text));
}

QString ZvCommandLineParser::absolutePathValue(const QString &name) const
{
    return absolutePath(m_parser.value(name));
}

QString ZvCommandLineParser::designFilePath() const
{
    QString path = m_parser.value(QStringLiteral("design"));
    const QStringList positional = m_parser.positionalArguments();
    // The option wins over a positional argument; with neither, path stays empty and so does the
    // result.
    if (path.isEmpty() && !positional.isEmpty())
        path = positional.first();
    return absolutePath(path);
}

QStringList ZvCommandLineParser::appDirValues(const QString &name) const
{
    QStringList paths;
    for (const QString &part : m_parser.value(name).split(QLatin1Char(','), Qt::SkipEmptyParts))
        paths.append(absolutePath(part));
    return paths;
}

// No result means that none of the three options appeared, while one given with an empty value
// still yields a ZvDeviceChecks with empty fields. mcu is taken whole; the other two are split
// into lists.
std::optional<ZvDeviceChecks> ZvCommandLineParser::deviceChecks() const
{
    if (!isSet(QStringLiteral("check-mcu")) && !isSet(QStringLiteral("check-coprocessors"))
        && !isSet(QStringLiteral("check-mpn-list")))
        return std::nullopt;
    ZvDeviceChecks checks;
    checks.mcu = m_parser.value(QStringLiteral("check-mcu"));
    checks.coprocessors = splitPartNumberList(m_parser.value(QStringLiteral("check-coprocessors")));
    checks.mpnList = splitPartNumberList(m_parser.value(QStringLiteral("check-mpn-list")));
    return checks;
}

// Also false for a name that addOption did not record, such as help, so recoverArguments keeps it
// as a bare flag.
bool ZvCommandLineParser::takesValue(const QString &name) const
{
    const QCommandLineOption *option = addedOption(name);
    return option && !option->valueName().isEmpty();
}

// The pointer leads into m_addedOptions and holds only until the next addOption, whose append may
// move the elements.
const QCommandLineOption *ZvCommandLineParser::addedOption(const QString &name) const
{
    for (const QCommandLineOption &option : m_addedOptions) {
        if (option.names().contains(name))
            return &option;
    }
    return nullptr;
}

QList<ZvCommandLineParser::FoundOption> ZvCommandLineParser::foundOptions() const
{
    // Qt keeps one value list per option, whichever of its names gave the
    // values: the options are counted and rebuilt by option, not by name.
    QList<FoundOption> found;
    QHash<QString, qsizetype> indexByOption;
    for (const QString &name : m_parser.optionNames()) {
        const QCommandLineOption *option = addedOption(name);
        // The first declared name stands for all aliases: for "-d a --design b" Qt reports d and
        // design, both get the key d, and the outcome is one entry named d with 2 occurrences. A
        // name without a recorded option is its own key.
        const QString key = option ? option->names().first() : name;
        const auto known = indexByOption.constFind(key);
        if (known != indexByOption.constEnd()) {
            ++found[*known].occurrences;
            continue;
        }
        indexByOption.insert(key, found.size());
        found.append({name, 1});
    }
    return found;
}

// A failed parse still leaves Qt's parser holding what it did recognise, and the new list is built
// from that. Unknown options are not part of it and drop out: "app --bogus x -d a" becomes "app -d
// a -- x", since x counts as positional. The program path must come first in kept, because Qt does
// not read the first argument as an option.
ZvRecoveredArguments ZvCommandLineParser::recoverArguments(const QStringList &kept)
{
    ZvRecoveredArguments recovered;
    if (m_parser.parse(kept)) {
        recovered.arguments = kept;
        return recovered;
    }
    // Qt's one sentence names the argument as typed: a line break in it
    // would start a line that reads as one of the program's own.
    recovered.errorText = withLineBreaksShown(m_parser.errorText()) + QLatin1Char('\n');
    if (!kept.isEmpty())
        recovered.arguments.append(kept.first());
    for (const FoundOption &option : foundOptions()) {
        const QString flag = (option.name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + option.name;
        if (!takesValue(option.name)) {
            // A switch has no value to carry it: it is kept on its own, so
            // that an unrelated error does not drop it.
            recovered.arguments.append(flag);
            continue;
        }
        // Each appearance took one value, except one that came last.
        const QStringList values = m_parser.values(option.name);
        // With "--design" as the last argument there is 1 occurrence but there are 0 values, so
        // the shortfall gives it away.
        if (values.size() < option.occurrences)
            recovered.missingValue = true;
        // An empty value stays an argument of its own: without it the option
        // would take the next argument as its value.
        for (const QString &value : values)
            recovered.arguments << flag << value;
    }
    const QStringList positional = m_parser.positionalArguments();
    if (!positional.isEmpty()) {
        // Qt takes what follows "--" as positional, so a file name that begins with a dash is not
        // read as an option in the next parse.
        recovered.arguments.append(QStringLiteral("--"));
        recovered.arguments.append(positional);
        // A different count only adds a line to the message; the positional arguments are kept and
        // missingValue is not touched.
        if (positional.size() != m_positionalCount) {
            recovered.errorText += QStringLiteral("Expected %1 positional argument(s), received %2\n")
                                       .arg(QString::number(m_positionalCount), QString::number(positional.size()));
        }
    }
    return recovered;
}

void ZvCommandLineParser::process(const QStringList &arguments, bool checkArguments)
{
    // Logs the application's own arguments rather than the list passed in, so "@" arguments show
    // up here although they are dropped below.
    qCInfo(loggingCategoryLocal()).noquote()
        << QStringLiteral("Command line=")
               + withLineBreaksShown(QDir::fromNativeSeparators(QCoreApplication::arguments().join(QLatin1Char(' '))));
    qCInfo(loggingCategoryLocal()).noquote() << QStringLiteral("Tool version=") + QCoreApplication::applicationVersion();

    QStringList kept;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1Char('@')))
            kept.append(argument);
    }
    QStringList toProcess = kept;
    if (checkArguments) {
        const ZvRecoveredArguments recovered = recoverArguments(kept);
        toProcess = recovered.arguments;
        if (!recovered.errorText.isEmpty()) {
            writeStandardError(recovered.errorText);
            // Standard error is served first, so the text is out even when no presenter is
            // installed or the host is not a widget application.
            if (errorPresenter && isWidgetApplication()) {
                errorPresenter(QStringLiteral("Command line arguments:"),
                               recovered.errorText + QLatin1Char('\n') + m_parser.helpText());
            }
        }
        // The exit waits until the error has been reported, since nothing after it would run.
        if (recovered.missingValue)
            std::exit(1);
    }
    // Parses once more and replaces the state left by recoverArguments, so later queries see the
    // recovered list.
    m_parser.process(toProcess);
}

void ZvCommandLineParser::process(bool checkArguments)
{
    process(QCoreApplication::arguments(), checkArguments);
}

// One pointer serves all parser objects and the last call wins. It has to be set before process to
// have an effect, and null turns the presenter off.
void ZvCommandLineParser::setErrorPresenter(ErrorPresenter presenter)
{
    errorPresenter = presenter;
}

} // namespace norda::config_toolkit
