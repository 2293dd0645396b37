// A part folder's info.xml, read for its part flag. Whatever the text, the
// catalog registers the folder exactly when the flag reads true, and a true
// flag needs a "part" element.

#include "devicedb/catalog/dccatalog.h"
#include "fuzz/fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace norda::config_toolkit::devicedb;

namespace {

QString devicesPath;
QString infoPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    if (!QDir(scratch.path()).mkpath(QStringLiteral("devices/PART")))
        std::abort();
    devicesPath = scratch.filePath(QStringLiteral("devices"));
    infoPath = scratch.filePath(QStringLiteral("devices/PART/info.xml"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = lvxfuzz::bytes(data, size);
    {
        QFile file(infoPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    const bool isPart = ZvDcCatalog::readInfoXml(infoPath);
    if (isPart)
        LVX_FUZZ_CHECK(bytes.contains("part"));
    ZvDcCatalog catalog({}, {QDir(devicesPath)}, {}, {});
    LVX_FUZZ_CHECK(catalog.ensureIndex().count(QStringLiteral("PART")) == (isPart ? 1u : 0u));
    return 0;
}
