// A chunk of git's standard error as a git job relays it: the first two
// bytes are the job's number, the rest the chunk. Every line end becomes the
// job's suffix and a carriage return; reading each marked line back with
// takeGitJobSuffix gives the job's number and the chunk's own lines.

#include "fuzz/fuzzcheck.h"
#include "queryapi/assets/gitcmdjob.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int number = data[0] << 8 | data[1];
    const QString chunk = QString::fromUtf8(lvxfuzz::bytes(data + 2, size - 2));

    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = chunk.split(lineEnd);
    const bool endsWithLineEnd = chunk.endsWith(QLatin1Char('\n')) || chunk.endsWith(QLatin1Char('\r'));
    if (endsWithLineEnd)
        lines.removeLast();

    const QString marked = markGitErrorLines(chunk, number);
    LVX_FUZZ_CHECK(!marked.endsWith(QLatin1Char('\r')));
    LVX_FUZZ_CHECK(!marked.contains(QLatin1Char('\n')));
    const QStringList pieces = marked.split(QLatin1Char('\r'));
    LVX_FUZZ_CHECK(pieces.size() == (lines.isEmpty() ? 1 : lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString piece = pieces.at(i);
        const bool terminated = i + 1 < lines.size() || endsWithLineEnd;
        if (terminated)
            LVX_FUZZ_CHECK(takeGitJobSuffix(piece) == number);
        LVX_FUZZ_CHECK(piece == lines.at(i));
    }
    return 0;
}
