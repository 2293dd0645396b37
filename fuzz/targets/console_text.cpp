// Text that other processes print: each line classified as the status
// console classifies tool output, and the whole text read as a JSON error
// list. The text after a level label is the end of the line it came from;
// an error list that reads writes back to JSON that reads as the same list.

#include "fuzz/fuzzcheck.h"
#include "queryapi/queryapierror.h"
#include "toolkit/consoleclassification.h"
#include "toolkit/consoletext.h"

#include <cstddef>
#include <cstdint>

namespace toolkit = varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

namespace {

void classifyLine(const QString &line)
{
    QString rest;
    if (toolkit::prefixLevel(line, &rest))
        LVX_FUZZ_CHECK(line.endsWith(rest));
    toolkit::textLevel(line, &rest);
    toolkit::isErrorText(line);
    toolkit::isWarningText(line);
    toolkit::isSuccessText(line);
    toolkit::stripNoise(line);
    QString withoutSuffix = line;
    int job = 0;
    toolkit::takeGitJobSuffix(withoutSuffix, job);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        classifyLine(line);
    QString prefixed = text;
    toolkit::gitPrefix(prefixed);

    QueryAPIErrorList errors;
    if (!toolkit::errorsFromJson(text, errors))
        return 0;
    toolkit::errorsText(errors);
    QueryAPIErrorList again;
    LVX_FUZZ_CHECK(toolkit::errorsFromJson(toolkit::errorsToJson(errors), again));
    LVX_FUZZ_CHECK(again.entries() == errors.entries());
    return 0;
}
