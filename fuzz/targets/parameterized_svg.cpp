// A parameterised SVG from device data, read for its DTD defaults and
// checked with a substitution list, as an image parameter's check does.
// Whatever the file holds, the read ends, a failure is a status and the
// check returns at most one issue, carrying the caller's context.

#include "fuzz/fuzzcheck.h"
#include "gui/paramview/parameterizedsvg.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const QString path = lvxfuzz::scratchFolder().filePath(QStringLiteral("image.svg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(lvxfuzz::bytes(data, size));
    }

    const ZvResultOrError<LvxParameterizedSvg> svg = readParameterizedSvg(path);
    if (svg.hasValue()) {
        LVX_FUZZ_CHECK(svg.status().code() == 0);
        LVX_FUZZ_CHECK(svg.value().text.size() <= qsizetype(size));
    } else {
        LVX_FUZZ_CHECK(svg.status().code() == -1 && !svg.status().message().isEmpty());
    }

    const QMap<QString, QString> substitutions{{QStringLiteral("w"), QStringLiteral("40")},
                                               {QStringLiteral("fill"), QStringLiteral("&w;&w;")}};
    const QList<LvxImageCheckIssue> issues = checkParameterizedImage(path, substitutions, QStringLiteral("fuzz"));
    LVX_FUZZ_CHECK(issues.size() <= 1);
    for (const LvxImageCheckIssue &issue : issues)
        LVX_FUZZ_CHECK(issue.code == -1 && issue.context == QLatin1String("fuzz") && !issue.message.isEmpty());
    return 0;
}
