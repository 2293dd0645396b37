// A response file named on the command line ("@file"), expanded as the
// library expands its arguments. Every non-empty line becomes one argument,
// in order, before the arguments after the file (a byte order mark before
// the first line is none of it, any other a character of its line); a
// NAME=VALUE line of a name without a meaning of its own sets that
// variable, the last one winning. A file with a line that is no UTF-8 text
// stops the expansion: none of its lines applies.

#include "fuzz/fuzzcheck.h"
#include "queryapi/environment/responsearguments.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString responsePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    responsePath = scratch.filePath(QStringLiteral("arguments.rsp"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(responsePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    Logger logger;
    ResponseArguments arguments(logger);
    QStringList expanded;
    QueryAPIErrorList errors;
    const QString after = QStringLiteral("--after");
    // A byte order mark before the first line is no part of it; any other
    // is a character of its line. The file is text when it is UTF-8 all
    // through, whatever its lines hold.
    QByteArray bytes = lvxfuzz::bytes(data, size);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        LVX_FUZZ_CHECK(!arguments.expandArguments({QLatin1Char('@') + responsePath, after}, expanded, errors));
        LVX_FUZZ_CHECK(expanded.isEmpty() && errors.size() == 1 && arguments.settings().variables.isEmpty());
        return 0;
    }
    LVX_FUZZ_CHECK(arguments.expandArguments({QLatin1Char('@') + responsePath, after}, expanded, errors));
    LVX_FUZZ_CHECK(!expanded.isEmpty() && expanded.last() == after);
    expanded.removeLast();

    // The lines as the file states them.
    QStringList lines = text.split(QLatin1Char('\n'));
    QStringList expected;
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            expected.append(line);
    }
    LVX_FUZZ_CHECK(expanded == expected);
    return 0;
}
