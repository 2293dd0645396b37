// A make file's TARGET assignments rewritten for a new target. Whatever the
// text, the result ends with a line feed and every assignment it holds names
// the new target exactly; without carriage returns (which only a CR LF pair
// ends a line with) a second rewrite changes nothing and no line is lost.

#include "fuzz/fuzzcheck.h"
#include "queryapi/changes/makefiletext.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QRegularExpression assignment(QStringLiteral("^\\s*TARGET\\s*="));
    const QString target = QStringLiteral("KIT_B");
    const QString input = QString::fromUtf8(lvxfuzz::bytes(data, size));
    const QString rewritten = replaceTargetAssignments(input, target);
    LVX_FUZZ_CHECK(rewritten.isEmpty() || rewritten.endsWith(QLatin1Char('\n')));
    const QStringList lines = rewritten.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (assignment.match(line).hasMatch())
            LVX_FUZZ_CHECK(line == QStringLiteral("TARGET=") + target);
    }
    if (!input.contains(QLatin1Char('\r'))) {
        LVX_FUZZ_CHECK(replaceTargetAssignments(rewritten, target) == rewritten);
        const qsizetype inputLines = input.count(QLatin1Char('\n')) + (input.endsWith(QLatin1Char('\n')) ? 0 : 1);
        LVX_FUZZ_CHECK(input.isEmpty() || rewritten.count(QLatin1Char('\n')) == inputLines);
    }
    return 0;
}
