#include "tools/tesserad/quotedtext.h"

namespace lvx::standin {

QString quoted(QStringView text)
{
    if (text.size() <= kMostQuotedLetters)
        return text.toString();
    qsizetype end = kMostQuotedLetters;
    // A letter outside the basic plane is not split in two.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end).toString() + QChar(0x2026);
}

} // namespace lvx::standin
