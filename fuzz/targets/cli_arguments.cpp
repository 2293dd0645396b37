// The build program's command line: the input's lines are the arguments
// after the program name. The parser's recovery from an error must give a
// list that parses and means what the original meant for every option it
// recognised; part-number lists hold only non-empty parts without
// separators.

#include "cli/commandlineoptions.h"
#include "foundation/commandlineparser.h"
#include "fuzz/fuzzcheck.h"
#include "queryapi/nativepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <memory>

using norda::config_toolkit::ZvCommandLineParser;
using norda::config_toolkit::ZvRecoveredArguments;

namespace {

std::unique_ptr<ZvCommandLineParser> buildParser()
{
    auto parser = std::make_unique<ZvCommandLineParser>(
        QString(), false, QDir(varentek::lvx::lvxqueryapi::currentFolder().text().value_or(QStringLiteral("/"))));
    norda::config_toolkit::addBuildProgramOptions(*parser);
    return parser;
}

void checkPartList(const QString &text)
{
    static const QRegularExpression separator(QStringLiteral("[\r, ]"));
    for (const QString &part : norda::config_toolkit::splitPartNumberList(text)) {
        LVX_FUZZ_CHECK(!part.isEmpty());
        LVX_FUZZ_CHECK(!part.contains(separator));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments = QString::fromUtf8(lvxfuzz::bytes(data, size)).split(QLatin1Char('\n'));
    arguments.prepend(QStringLiteral("setupdesk-cli"));
    for (const QString &argument : arguments)
        checkPartList(argument);

    auto parser = buildParser();
    const ZvRecoveredArguments recovered = parser->recoverArguments(arguments);
    LVX_FUZZ_CHECK(!recovered.arguments.isEmpty() && recovered.arguments.first() == arguments.first());
    if (recovered.errorText.isEmpty()) {
        LVX_FUZZ_CHECK(recovered.arguments == arguments);
        return 0;
    }
    if (recovered.missingValue) {
        // Only an option at the very end can lack its value, which Qt names.
        LVX_FUZZ_CHECK(parser->parser().errorText().startsWith(QStringLiteral("Missing value after")));
        return 0;
    }
    auto again = buildParser();
    LVX_FUZZ_CHECK(again->parser().parse(recovered.arguments));
    for (const QString &name : parser->parser().optionNames())
        LVX_FUZZ_CHECK(again->parser().values(name) == parser->parser().values(name));
    LVX_FUZZ_CHECK(again->parser().positionalArguments() == parser->parser().positionalArguments());
    return 0;
}
