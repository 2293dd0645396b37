// A storage's "watchlist.json" read and rewritten as the local content
// storage does: the input is the file. What loads is a list of strings;
// saving the list with one entry more keeps the file's other members and
// loads back as exactly that list.

#include "fuzz/fuzzcheck.h"
#include "queryapi/assets/localcontentstorage.h"
#include "queryapi/assets/localcontentwatchlist.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QueryAPIErrorList storageErrors;
LocalContentStorage *storage = nullptr;
QString watchlistPath;
// Each input gets a later modification time, so the storage reads it.
QDateTime nextTime;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        std::abort();
    file.close();
    nextTime = nextTime.addSecs(1);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(nextTime, QFileDevice::FileModificationTime))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The storage's worker thread runs an event loop. Both go before the
    // process's own teardown, the storage first.
    static QCoreApplication application(*argc, *argv);
    const QString folder = lvxfuzz::scratchFolder().filePath(QStringLiteral("lcs"));
    static LocalContentStorage localContent(nullptr, &storageErrors, Version(u"5.0"), QDir(folder), nullptr, nullptr,
                                            GitQuietPolicy(1), nullptr);
    storage = &localContent;
    watchlistPath = QDir(folder).absoluteFilePath(QStringLiteral("watchlist.json"));
    nextTime = QDateTime::currentDateTime().addDays(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = lvxfuzz::bytes(data, size);
    writeFile(watchlistPath, input);
    storageErrors.clear();
    const QStringList loaded = storage->loadWatchlist();
    LVX_FUZZ_CHECK(storageErrors.size() <= 1);

    const QStringList saved = loaded + QStringList{QStringLiteral("added")};
    storageErrors.clear();
    LVX_FUZZ_CHECK(storage->saveWatchlist(saved));
    LVX_FUZZ_CHECK(storageErrors.errorCount() == 0);
    LVX_FUZZ_CHECK(storage->loadWatchlist() == saved);

    // The file keeps every entry as it was, a lone surrogate too: the JSON
    // writer escapes what UTF-8 cannot hold.
    const QByteArray written = readFile(watchlistPath);
    QueryAPIErrorList parseErrors;
    LVX_FUZZ_CHECK(parseWatchlist(written, watchlistPath, parseErrors) == saved);
    LVX_FUZZ_CHECK(parseErrors.isEmpty());
    const QJsonObject before =
        QJsonDocument::fromJson(QJsonDocument(QJsonDocument::fromJson(input).object()).toJson()).object();
    const QJsonObject after = QJsonDocument::fromJson(written).object();
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (it.key() != QLatin1String("watchlist"))
            LVX_FUZZ_CHECK(after.value(it.key()) == it.value());
    }
    return 0;
}
