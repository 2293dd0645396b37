// A pack registry file read by the pack scan of its registry folder, which
// also holds a folder "pack" for content packs to name. The scan always
// succeeds; tools roots are absolute, and every pack it keeps lies in an
// existing folder and is found again by its feature ID.

#include "fuzz/fuzzcheck.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/lumivexpack.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "queryapi/tools/packscanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString registryPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    const QDir root(scratch.path());
    if (!root.mkpath(QStringLiteral("registry/pack/tools")))
        std::abort();
    registryPath = root.filePath(QStringLiteral("registry/pack.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(registryPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    Logger logger;
    QueryAPIErrorList errors;
    auto packDb = std::make_shared<LumivexPackDb>();
    QStringList toolsRoots;
    PackScanner scanner(logger, errors, packDb, toolsRoots);
    LVX_FUZZ_CHECK(scanner.scan(QFileInfo(registryPath).dir(), nullptr));
    for (const QString &root : std::as_const(toolsRoots))
        LVX_FUZZ_CHECK(QFileInfo(root).isAbsolute());
    for (const auto &pack : packDb->packs()) {
        LVX_FUZZ_CHECK(pack->path().exists());
        LVX_FUZZ_CHECK(packDb->findPackByFeatureId(pack->featureId()) == pack);
    }
    return 0;
}
