#include <QString>

// Banned names in comments and literals do not count: QFile::remove(p),
// unlink(p), std::filesystem::remove_all(p), std::ofstream out(p),
/* QSaveFile, QLockFile lock(p), QSettings s(p), QTemporaryDir d(p), fs::copy(a, b) */

QString describeBoardCleanup()
{
    const QString calls = QStringLiteral("QFile::resize(p, 0) and ::open(p, O_WRONLY)");
    const char *more = R"(std::filesystem::rename(a, b); QDir(p).removeRecursively();)";
    const char quote = '"';
    return calls + QLatin1String(more) + QLatin1Char(quote) + QStringLiteral("mkdir(p, 0700)");
}
