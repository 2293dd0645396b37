/*
 * Turns the program's command line into a GeneratorCommand holding a planned library, its folder
 * and the check flag. The caller first declares the options with addGeneratorOptions, lets the
 * parser process the arguments, then calls generatorCommand. That converts and range-checks the
 * option values before it picks a plan, either from the given counts or from the small preset.
 * Faults travel back as a failure status with a message, so nothing is planned from values that
 * did not pass.
 */
#include "tools/devicedbgen/generatorcommand.h"

#include <QCommandLineParser>

namespace norda::devicedbgen {

namespace {

using config_toolkit::ZvResultOrError;

QString invalidValue(const QCommandLineParser &parser, const QString &name)
{
    return QStringLiteral("Invalid value for --%1: %2").arg(name, parser.value(name));
}

// The options as given, each checked; the first fault is the error.
ZvResultOrError<GeneratorOptions> optionsFrom(const QCommandLineParser &parser)
{
    GeneratorOptions options;
    QString error;
    // An option that was not given keeps the default of GeneratorOptions; the default declared
    // with the parser is not read here, so the two must agree. Once an error is set, later numbers
    // are skipped.
    const auto number = [&](const QString &name, auto &target, auto convert) {
        if (!parser.isSet(name) || !error.isEmpty())
            return;
        bool valid = false;
        target = convert(parser.value(name), &valid);
        if (!valid)
            error = invalidValue(parser, name);
    };
    number(QStringLiteral("parts"), options.parts, [](const QString &t, bool *v) { return t.toInt(v); });
    number(QStringLiteral("families"), options.families, [](const QString &t, bool *v) { return t.toInt(v); });
    number(QStringLiteral("packed-share"), options.packedShare, [](const QString &t, bool *v) { return t.toDouble(v); });
    // The unsigned conversion refuses a negative seed such as -1 as well as one above 4294967295.
    number(QStringLiteral("seed"), options.seed, [](const QString &t, bool *v) { return t.toUInt(v); });
    // Read without isSet, unlike the numbers: when the option is absent, the declared default
    // "info" arrives here and passes the comparison. The layout below relies on "devices" in the
    // same way.
    const QString index = parser.value(QStringLiteral("index"));
    if (index == QLatin1String("devicedb-index"))
        options.indexForm = IndexForm::DevicedbIndex;
    else if (index != QLatin1String("info") && error.isEmpty())
        error = invalidValue(parser, QStringLiteral("index"));
    const QString layout = parser.value(QStringLiteral("layout"));
    if (layout == QLatin1String("udd"))
        options.layout = FolderLayout::Udd;
    else if (layout != QLatin1String("devices") && error.isEmpty())
        error = invalidValue(parser, QStringLiteral("layout"));
    options.supplemental = parser.isSet(QStringLiteral("supplemental"));
    options.olderForms = parser.isSet(QStringLiteral("older-forms"));
    // The returned name is also the option's name, so it can be looked up in the parser. An
    // earlier conversion error is kept, since a failed conversion leaves 0 in its target and could
    // be reported here a second time.
    if (const QString invalid = invalidGeneratorOption(options); error.isEmpty() && !invalid.isEmpty()) {
        error = invalidValue(parser, invalid);
        // With --older-forms, --parts 2 is in range by itself and needs the reason; --parts 0 gets
        // the plain message.
        if (invalid == QLatin1String("parts") && options.parts >= 1)
            error += QStringLiteral(" (--older-forms needs a part for each of its three families)");
    }
    if (!error.isEmpty())
        return config_toolkit::failureStatus(error);
    return options;
}

} // namespace

void addGeneratorOptions(QCommandLineParser &parser)
{
    // The names are matched as strings in optionsFrom, generatorCommand and
    // invalidGeneratorOption, so a renamed option must change there too.
    parser.addOptions({
        {QStringLiteral("preset"),
         QStringLiteral("The small sample library (\"small\"); its devices, families and format versions are its "
                        "own."),
         QStringLiteral("name")},
        {QStringLiteral("parts"), QStringLiteral("Devices in all."), QStringLiteral("count"), QStringLiteral("20")},
        {QStringLiteral("families"), QStringLiteral("Family folders."), QStringLiteral("count"), QStringLiteral("2")},
        {QStringLiteral("index"), QStringLiteral("\"info\" (info.xml markers) or \"devicedb-index\"."),
         QStringLiteral("form"), QStringLiteral("info")},
        {QStringLiteral("layout"), QStringLiteral("\"devices\" (devices/ and modules/) or \"udd\"."),
         QStringLiteral("layout"), QStringLiteral("devices")},
        {QStringLiteral("packed-share"), QStringLiteral("Share of packed part files, 0 to 1."), QStringLiteral("share"),
         QStringLiteral("0")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the invented content."), QStringLiteral("seed"),
         QStringLiteral("1")},
        {QStringLiteral("supplemental"), QStringLiteral("Also write a supplemental overlay library.")},
        {QStringLiteral("older-forms"),
         QStringLiteral("Write every other format version the readers accept too (at least three families and two "
                        "memories then; three parts at least).")},
        {QStringLiteral("check"), QStringLiteral("Validate every written file against its schema.")},
    });
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where the library is written."));
}

ZvResultOrError<GeneratorCommand> generatorCommand(const QCommandLineParser &parser)
{
    if (parser.positionalArguments().size() != 1)
        return config_toolkit::failureStatus(QStringLiteral("Give exactly one output folder."));
    // Runs for the preset too, so --preset small --parts 0 reports the invalid count and not the
    // conflict with the preset.
    const ZvResultOrError<GeneratorOptions> options = optionsFrom(parser);
    if (!options.hasValue())
        return options.status();

    GeneratorCommand command;
    command.folder = parser.positionalArguments().first();
    command.check = parser.isSet(QStringLiteral("check"));
    if (!parser.isSet(QStringLiteral("preset"))) {
        command.spec = planLibrary(options.value());
        return command;
    }
    const QString preset = parser.value(QStringLiteral("preset"));
    if (preset != QLatin1String("small"))
        return config_toolkit::failureStatus(QStringLiteral("Unknown preset: %1"), preset);
    // isSet ignores declared defaults, so only an option really given is refused, even when its
    // value equals the default.
    for (const char *own : {"parts", "families", "older-forms"}) {
        if (parser.isSet(QLatin1String(own))) {
            return config_toolkit::failureStatus(
                QStringLiteral("--%1 does not go with --preset small: the sample library has its own devices, "
                               "families and format versions."),
                QLatin1String(own));
        }
    }
    command.spec = smallPresetLibrary(options.value());
    return command;
}

} // namespace norda::devicedbgen
