// A make file's TARGET assignments rewritten for a new target. Whatever the
// bytes, the result's lines (after a leading byte-order mark, which stays)
// end with a line feed and every assignment it holds names the new target
// exactly; without carriage returns (which only a CR LF pair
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
    // Matched on the bytes as Latin-1, one character for each byte, since the
    // rewrite works on bytes and never decodes a line.
    // A vertical tab is written "\x0b": in a pattern "\v" is any vertical
    // space, the Latin-1 next-line byte among them.
    static const QRegularExpression assignment(QStringLiteral("^[ \\t\\x0b\\f\\r]*TARGET[ \\t\\x0b\\f\\r]*="));
    const QString target = QStringLiteral("KIT_B");
    const QByteArray input = lvxfuzz::bytes(data, size);
    const QByteArray rewritten = replaceTargetAssignments(input, target);
    // A leading byte-order mark stays as it was and holds no line.
    const auto withoutMark = [](QByteArrayView text) {
        return text.startsWith("\xEF\xBB\xBF") ? text.sliced(3) : text;
    };
    const QByteArrayView inputLinesText = withoutMark(input);
    const QByteArrayView rewrittenLines = withoutMark(rewritten);
    LVX_FUZZ_CHECK(rewrittenLines.isEmpty() || rewrittenLines.endsWith('\n'));
    const QList<QByteArray> lines = rewritten.split('\n');
    for (const QByteArray &line : lines) {
        if (assignment.match(QString::fromLatin1(line)).hasMatch())
            LVX_FUZZ_CHECK(line == "TARGET=" + target.toUtf8());
    }
    if (!input.contains('\r')) {
        LVX_FUZZ_CHECK(replaceTargetAssignments(rewritten, target) == rewritten);
        const qsizetype inputLines = inputLinesText.count('\n') + (inputLinesText.endsWith('\n') ? 0 : 1);
        LVX_FUZZ_CHECK(inputLinesText.isEmpty() || rewrittenLines.count('\n') == inputLines);
    }
    return 0;
}
