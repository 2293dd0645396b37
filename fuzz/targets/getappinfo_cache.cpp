// The ".lvxqueryapi" cache file, read as the application data loader reads
// it: only names of the data set's vocabulary are kept, the file counts as
// its own only when its last path line names it, and a set read from it is
// written and read back unchanged.

#include "fuzz/fuzzcheck.h"
#include "queryapi/app/appprojectdataset.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString cachePath;
QString writtenPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    cachePath = scratch.filePath(QStringLiteral(".lvxqueryapi"));
    writtenPath = scratch.filePath(QStringLiteral("written/.lvxqueryapi"));
    if (!QDir().mkpath(scratch.filePath(QStringLiteral("written"))))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(cachePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    AppProjectDataSet set;
    const bool own = set.readCache(cachePath);
    const QByteArray pathLine = AppProjectDataSet::cachePathKey().toUtf8() + '=' + cachePath.toUtf8();
    if (own)
        LVX_FUZZ_CHECK(lvxfuzz::bytes(data, size).contains(pathLine));

    const QMap<QString, QString> &read = set.variables();
    bool carriageReturnAtEnd = false;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        AppProjectDataSet single;
        single.setVariable(it.key(), it.value());
        LVX_FUZZ_CHECK(single.variables().size() == 1 && single.contains(it.key()));
        LVX_FUZZ_CHECK(!it.value().contains(QLatin1Char('\n')));
        carriageReturnAtEnd = carriageReturnAtEnd || it.value().endsWith(QLatin1Char('\r'));
    }

    LVX_FUZZ_CHECK(set.writeCache(writtenPath).ok());
    AppProjectDataSet again;
    LVX_FUZZ_CHECK(again.readCache(writtenPath));
    // A value ending in a carriage return loses it as a line end; the format
    // cannot carry one.
    if (!carriageReturnAtEnd)
        LVX_FUZZ_CHECK(again.variables() == read);
    return 0;
}
