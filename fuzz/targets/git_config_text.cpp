// A .gitmodules blob from a downloaded repository, read as git configuration
// text. Whatever the text, the reader gives entries or nothing, every key is
// "section[.subsection].key" with the section and the key in lower case, and
// reading the same text twice gives the same entries.

#include "fuzz/fuzzcheck.h"
#include "queryapi/assets/gitconfigtext.h"

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = lvxfuzz::bytes(data, size);
    const std::optional<QHash<QString, QString>> entries = readGitConfigText(text);
    if (!entries)
        return 0;
    for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
        const QString &key = it.key();
        const qsizetype firstDot = key.indexOf(QLatin1Char('.'));
        const qsizetype lastDot = key.lastIndexOf(QLatin1Char('.'));
        LVX_FUZZ_CHECK(firstDot > 0 && lastDot < key.size() - 1);
        LVX_FUZZ_CHECK(key.left(firstDot) == key.left(firstDot).toLower());
        LVX_FUZZ_CHECK(key.mid(lastDot + 1) == key.mid(lastDot + 1).toLower());
    }
    LVX_FUZZ_CHECK(readGitConfigText(text) == entries);
    return 0;
}
