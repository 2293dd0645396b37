// A dependency-request file (".lvx"/".lvxx") read as a project or board
// reads it. A request is read or exactly one ERROR says why; a request that
// is read names a file and, for the local, shared and global kinds, a folder
// that stay where they belong, and writes back into its own folder (or the
// write is refused with one ERROR).

#include "fuzz/fuzzcheck.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString inputPath;

const ManifestDbMaker &emptyDb()
{
    static const ManifestDbMaker db(Version(u"5.50.0"));
    return db;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    emptyDb();
    inputPath = lvxfuzz::scratchFolder().filePath(QStringLiteral("input.lvx"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(inputPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(lvxfuzz::bytes(data, size));
    }
    QueryAPIErrorList errors;
    const AssetRequestPtr request = readLvxFile(inputPath, false, errors);
    if (!request) {
        LVX_FUZZ_CHECK(errors.size() == 1 && errors.first().isError());
        return 0;
    }
    LVX_FUZZ_CHECK(errors.isEmpty());
    LVX_FUZZ_CHECK(request->hasSafeLocation());
    LVX_FUZZ_CHECK(request->sourceFile() == inputPath);

    const QDir base(lvxfuzz::scratchFolder().filePath(QStringLiteral("base")));
    const QString resolved = request->resolvePath(base, base, base, base);
    const int kind = request->locationKind();
    if (kind == LocalLocation || kind == SharedLocation || kind == GlobalLocation)
        LVX_FUZZ_CHECK(QDir::cleanPath(resolved).startsWith(base.absolutePath() + QLatin1Char('/')));

    const QDir out(lvxfuzz::scratchFolder().filePath(QStringLiteral("out")));
    // Joined, not QDir::absoluteFilePath: a name may start with ":", which Qt
    // would read as a resource path.
    const QString written = out.absolutePath() + QLatin1Char('/') + request->repoName() + QStringLiteral(".lvxx");
    LVX_FUZZ_CHECK(QFileInfo(written).absolutePath() == out.absolutePath());
    // The system may still refuse the name (too long): reported, nothing left.
    if (!writeLvxFile(*request, emptyDb(), QDir(lvxfuzz::scratchFolder().path()), out, DependencyRequestFile, errors)) {
        // The failure, then its cause.
        LVX_FUZZ_CHECK(errors.size() == 2 && errors.first().isError() && errors.last().isError());
        LVX_FUZZ_CHECK(!QFile::exists(written));
        return 0;
    }
    LVX_FUZZ_CHECK(QFile::exists(written));
    LVX_FUZZ_CHECK(AssetRequest::deleteFile(*request, out, out, DependencyRequestFile, errors));
    LVX_FUZZ_CHECK(errors.isEmpty());
    return 0;
}
