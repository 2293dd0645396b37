// devicedbgen: writes an invented device-support library into a folder.

#include "tools/devicedbgen/libraryplan.h"
#include "tools/devicedbgen/librarywriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <optional>

using namespace norda::devicedbgen;

namespace {

std::optional<GeneratorOptions> optionsFrom(const QCommandLineParser &parser, QString &error)
{
    GeneratorOptions options;
    bool ok = true;
    const auto number = [&](const QString &name, auto &target, auto convert) {
        if (!parser.isSet(name))
            return;
        bool valid = false;
        target = convert(parser.value(name), &valid);
        if (!valid) {
            error = QStringLiteral("Invalid value for --%1: %2").arg(name, parser.value(name));
            ok = false;
        }
    };
    number(QStringLiteral("parts"), options.parts, [](const QString &t, bool *v) { return t.toInt(v); });
    number(QStringLiteral("families"), options.families, [](const QString &t, bool *v) { return t.toInt(v); });
    number(QStringLiteral("packed-share"), options.packedShare, [](const QString &t, bool *v) { return t.toDouble(v); });
    number(QStringLiteral("seed"), options.seed, [](const QString &t, bool *v) { return t.toUInt(v); });
    const QString index = parser.value(QStringLiteral("index"));
    if (index == QLatin1String("devicedb-index"))
        options.indexForm = IndexForm::DevicedbIndex;
    else if (index != QLatin1String("info"))
        error = QStringLiteral("Invalid value for --index: %1").arg(index), ok = false;
    const QString layout = parser.value(QStringLiteral("layout"));
    if (layout == QLatin1String("udd"))
        options.layout = FolderLayout::Udd;
    else if (layout != QLatin1String("devices"))
        error = QStringLiteral("Invalid value for --layout: %1").arg(layout), ok = false;
    options.supplemental = parser.isSet(QStringLiteral("supplemental"));
    options.olderForms = parser.isSet(QStringLiteral("older-forms"));
    if (const QString invalid = invalidGeneratorOption(options); ok && !invalid.isEmpty()) {
        error = QStringLiteral("Invalid value for --%1: %2").arg(invalid, parser.value(invalid));
        ok = false;
    }
    if (!ok)
        return std::nullopt;
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes an invented device-support library."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("preset"), QStringLiteral("The small sample library (\"small\")."), QStringLiteral("name")},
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
         QStringLiteral("Write some families in the other format versions the readers accept.")},
        {QStringLiteral("check"), QStringLiteral("Validate every written file against its schema.")},
    });
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where the library is written."));
    parser.process(application);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1) {
        err << "Give exactly one output folder.\n";
        return 1;
    }
    LibrarySpec spec;
    if (parser.isSet(QStringLiteral("preset"))) {
        if (parser.value(QStringLiteral("preset")) != QLatin1String("small")) {
            err << "Unknown preset: " << parser.value(QStringLiteral("preset")) << '\n';
            return 1;
        }
        spec = smallPresetLibrary();
    } else {
        QString error;
        const std::optional<GeneratorOptions> options = optionsFrom(parser, error);
        if (!options) {
            err << error << '\n';
            return 1;
        }
        spec = planLibrary(*options);
    }

    const auto library = writeLibrary(spec, parser.positionalArguments().first());
    if (!library.hasValue()) {
        err << library.status().message() << '\n';
        return 1;
    }
    if (parser.isSet(QStringLiteral("check"))) {
        const auto status = checkGeneratedLibrary(library.value());
        if (!status.isSuccess()) {
            err << status.message() << '\n';
            return 1;
        }
    }
    for (const QString &path : library.value().descriptionPaths)
        out << path << '\n';
    return 0;
}
