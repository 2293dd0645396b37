// A child's output on one channel of a run, as the runner takes it: in
// reads of any size, through one decoder, kept in whole lines up to a cap of
// bytes and one of lines. The first two bytes pick the caps, the third the
// size of the reads; the rest is the output. What is kept is the decoded
// start of the output, ends at a line end unless it is all of it, stays
// within both caps, and with what was dropped makes up the whole.

#include "fuzz/fuzzcheck.h"
#include "queryapi/tools/runoutput.h"

#include <QStringDecoder>

#include <cstddef>
#include <cstdint>

using varentek::lvx::lvxqueryapi::RunOutputChannel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const qsizetype capBytes = 1 + data[0] % 64;
    const qsizetype capLines = data[1] % 8;
    const qsizetype readSize = 1 + data[2] % 16;
    const QByteArray output = lvxfuzz::bytes(data + 3, size - 3);

    RunOutputChannel channel(capBytes, capLines);
    QString kept;
    for (qsizetype offset = 0; offset < output.size(); offset += readSize)
        kept += channel.take(QByteArrayView(output).sliced(offset, std::min(readSize, output.size() - offset)));
    kept += channel.finish();

    const qint64 dropped = channel.droppedBytes();
    LVX_FUZZ_CHECK(dropped >= 0 && dropped <= output.size());
    const QByteArray keptBytes = output.first(output.size() - dropped);
    LVX_FUZZ_CHECK(keptBytes.size() <= capBytes);
    LVX_FUZZ_CHECK(capLines == 0 || keptBytes.count('\n') <= capLines);
    LVX_FUZZ_CHECK(dropped == 0 || keptBytes.isEmpty() || keptBytes.endsWith('\n'));
    // Read as a whole, the kept bytes give the same text.
    // Read as a whole, valid kept bytes give the same text; a letter left
    // unfinished at the end is one replacement character more. (Bytes that
    // are no UTF-8 may give a replacement character more or less where a
    // read ends.)
    QStringDecoder whole(QStringDecoder::Utf8);
    const QString expected = whole.decode(keptBytes);
    if (!whole.hasError())
        LVX_FUZZ_CHECK(kept == expected || kept == expected + QChar(QChar::ReplacementCharacter));
    return 0;
}
