// A deps folder's latest-lock history read as a project's lock manager reads
// it: the first byte picks "assetlocks.json" or the legacy
// "locking_commit.log", the rest is the file. What is read is written back
// as "assetlocks.json" (replacing the legacy file) and reads again as the
// same locks and SDK lock.

#include "fuzz/fuzzcheck.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const std::shared_ptr<ManifestDb> &emptyDb()
{
    static const std::shared_ptr<ManifestDb> db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    return db;
}

QMap<QString, QString> withCommits(const QMap<QString, QString> &locks)
{
    QMap<QString, QString> kept;
    for (auto it = locks.cbegin(); it != locks.cend(); ++it) {
        if (!it.value().isEmpty())
            kept.insert(it.key(), it.value());
    }
    return kept;
}

bool sameSdk(const std::optional<SdkIdentity> &a, const std::optional<SdkIdentity> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->id() == b->id() && a->version() == b->version() && a->origin().kind == b->origin().kind;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lvxfuzz::scratchFolder();
    emptyDb();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QDir dir(lvxfuzz::scratchFolder().path());
    const QString history = dir.filePath(QStringLiteral("assetlocks.json"));
    const QString legacy = dir.filePath(QStringLiteral("locking_commit.log"));
    QFile::remove(history);
    QFile::remove(legacy);
    {
        QFile file((data[0] & 1) ? legacy : history);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(lvxfuzz::bytes(data + 1, size - 1));
    }

    QueryAPIErrorList errors;
    const auto manager = LatestLockMgr::create(dir, dir, emptyDb(), errors);
    if (!manager->loadHistory())
        return 0;
    LVX_FUZZ_CHECK(manager->locks() == manager->loadedLocks());

    LVX_FUZZ_CHECK(manager->writeHistory({}));
    LVX_FUZZ_CHECK(!QFile::exists(legacy));
    QueryAPIErrorList againErrors;
    const auto again = LatestLockMgr::create(dir, dir, emptyDb(), againErrors);
    LVX_FUZZ_CHECK(againErrors.isEmpty());
    LVX_FUZZ_CHECK(again->locks() == withCommits(manager->locks()));
    LVX_FUZZ_CHECK(sameSdk(again->sdkLock(), manager->sdkLock()));
    return 0;
}
