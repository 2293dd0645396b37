// The devicedb-index of a library's props.json, as the catalog's first
// lookup reads it. A wrongly typed entry throws ZvJsonException; otherwise
// every entry is registered under its name or altname, for the library
// folder scanned, and its folder counts as known.

#include "devicedb/catalog/dccatalog.h"
#include "foundation/jsonchecks.h"
#include "fuzz/fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;

namespace {

QString devicesPath;
QString propsPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    if (!QDir(scratch.path()).mkpath(QStringLiteral("lib/devices")))
        std::abort();
    devicesPath = scratch.filePath(QStringLiteral("lib/devices"));
    propsPath = scratch.filePath(QStringLiteral("lib/props.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(propsPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(lvxfuzz::bytes(data, size));
    }
    ZvDcCatalog catalog({}, {QDir(devicesPath)}, {}, {});
    try {
        catalog.ensureIndex();
    } catch (const ZvJsonException &) {
        // Documented: the index stays as far as it got.
    }
    for (const auto &[key, entry] : catalog.ensureIndex()) {
        LVX_FUZZ_CHECK(key == entry.name || key == entry.altname);
        LVX_FUZZ_CHECK(entry.libraryFolder == devicesPath);
        LVX_FUZZ_CHECK(catalog.knownFolders().count(entry.path) == 1);
    }
    return 0;
}
