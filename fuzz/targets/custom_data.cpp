// A custom data file of a view: free XML whose keyed elements flatten into
// lookup paths and key lists. Reading never fails; every value belongs to a
// keyed element, so its lookup path carries a key and an attribute, and
// every element path listed has at least one key. The paths kept never pass
// the limit on the characters of the paths a file forms, however long the
// keys and deep the nesting (a packed input of a few KB can reach it). A
// file named twice in a list reads as named once.

#include "devicedb/catalog/customdata.h"
#include "fuzz/fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using norda::config_toolkit::devicedb::ZvCustomData;

namespace {

QString dataPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dataPath = lvxfuzz::scratchFolder().filePath(QStringLiteral("custom.xml"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(dataPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(lvxfuzz::bytes(data, size));
    }
    ZvCustomData custom;
    custom.readCustomDataFiles({dataPath, dataPath});
    // A file named twice is read once.
    ZvCustomData once;
    once.readCustomDataFiles({dataPath});
    LVX_FUZZ_CHECK(custom == once);
    qsizetype pathCharacters = 0;
    for (auto it = custom.values.cbegin(); it != custom.values.cend(); ++it)
        pathCharacters += it.key().size();
    for (auto it = custom.lists.cbegin(); it != custom.lists.cend(); ++it)
        pathCharacters += it.key().size();
    LVX_FUZZ_CHECK(pathCharacters <= norda::config_toolkit::devicedb::customDataPathCharacterLimit);
    for (auto it = custom.values.cbegin(); it != custom.values.cend(); ++it) {
        LVX_FUZZ_CHECK(it.key().startsWith(u'/'));
        LVX_FUZZ_CHECK(it.key().contains(QLatin1String("[@key=\"")));
        LVX_FUZZ_CHECK(it.key().contains(QLatin1String("\"]/@")));
    }
    for (auto it = custom.lists.cbegin(); it != custom.lists.cend(); ++it) {
        LVX_FUZZ_CHECK(it.key().startsWith(u'/'));
        LVX_FUZZ_CHECK(!it.value().isEmpty());
    }
    return 0;
}
