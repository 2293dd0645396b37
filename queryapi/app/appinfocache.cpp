#include "queryapi/app/appinfocache.h"

#include "queryapi/contentlocations.h"
#include "queryapi/filehelpers.h"
#include "queryapi/wholefileread.h"

#include <QFileInfo>

namespace varentek::lvx::lvxqueryapi {

namespace {

bool isAfterNow(const QDateTime &time, const QDateTime &now)
{
    // An invalid time is one the file system does not report.
    return time.isValid() && time > now;
}

} // namespace

std::optional<AppProjectDataSet> readValidAppInfoCache(const QDir &dir, const QMap<QString, QString> &makeInputs,
                                                       const QDir &toolsDir)
{
    const QString cachePath = dir.absoluteFilePath(AppProjectDataSet::cacheFileName());
    if (isGetAppInfoCacheInvalid(cachePath))
        return std::nullopt;
    AppProjectDataSet cached;
    if (!cached.readCache(cachePath))
        return std::nullopt;
    QStringList dependencies =
        cached.value(QStringLiteral("LVX_APPINFO_DEPENDENCIES")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (dependencies.isEmpty())
        dependencies = appInfoDependencyFiles(cachePath);
    if (!cachedAppInfoMatches(cached, makeInputs, toolsDir) || !appInfoCacheFilesAreCurrent(cachePath, dependencies))
        return std::nullopt;
    return cached;
}

bool cachedAppInfoMatches(const AppProjectDataSet &cached, const QMap<QString, QString> &makeInputs,
                          const QDir &toolsDir)
{
    if (toolsDir.absolutePath() != cached.value(QStringLiteral("LVX_TOOLS_DIR")))
        return false;
    if (cached.hasApplicationVariables())
        return true;
    if (!cached.hasProjectVariables())
        return false;
    for (const char *name : {"LVX_TOOLCHAIN", "LVX_TARGET", "LVX_TOOLS_DIR"}) {
        const QString key = QString::fromLatin1(name);
        if (makeInputs.contains(key) && makeInputs.value(key) != cached.value(key))
            return false;
    }
    return true;
}

bool appInfoCacheFilesAreCurrent(const QString &cachePath, const QStringList &dependencies)
{
    return appInfoCacheFilesAreCurrent(cachePath, dependencies, QDateTime::currentDateTimeUtc());
}

bool appInfoCacheFilesAreCurrent(const QString &cachePath, const QStringList &dependencies, const QDateTime &now)
{
    const QFileInfo cache(cachePath);
    if (!cache.exists())
        return false;
    const QDateTime cacheTime = cache.lastModified();
    if (isAfterNow(cacheTime, now))
        return false;
    const QDir base = cache.absoluteDir();
    for (const QString &dependency : dependencies) {
        const QFileInfo file(absolutePathFrom(base, dependency));
        if (!file.exists())
            return false;
        const QDateTime modified = file.lastModified();
        if (isAfterNow(modified, now) || isAfterNow(file.birthTime(), now) || cacheTime < modified)
            return false;
    }
    return true;
}

QStringList appInfoDependencyFiles(const QString &cachePath)
{
    const QDir base = QFileInfo(cachePath).absoluteDir();
    QStringList work{base.absoluteFilePath(QStringLiteral("makefile")),
                     base.absoluteFilePath(QStringLiteral("Makefile"))};
    if (!bspMakefiles(base.absolutePath(), work)) {
        QDir parent = base;
        if (parent.cdUp())
            bspMakefiles(parent.absolutePath(), work);
    }
    QStringList result;
    // The list grows while it is walked; a file met again (an include cycle)
    // is skipped, so the walk ends.
    for (qsizetype i = 0; i < work.size(); ++i) {
        const QString name = work.at(i);
        if (result.contains(name))
            continue;
        if (QFileInfo(name).isFile()) {
            result.append(name);
            work.append(makefileIncludes(name));
        }
    }
    return result;
}

bool bspMakefiles(const QString &folder, QStringList &files)
{
    const QDir bsps(folder + QStringLiteral("/bsps"));
    if (!bsps.exists())
        return false;
    bool added = false;
    const QStringList boards = bsps.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QString &board : boards) {
        if (!board.startsWith(QLatin1String("TARGET_")))
            continue;
        const QString makefile = bsps.absoluteFilePath(board + QStringLiteral("/bsp.mk"));
        if (QFileInfo::exists(makefile)) {
            files.append(makefile);
            added = true;
        }
    }
    return added;
}

QStringList makefileIncludes(const QString &makefile)
{
    const WholeFileRead read = readWholeFile(makefile, readcaps::makefileText);
    if (!read.ok())
        return {};
    const QString folder = QFileInfo(makefile).absolutePath();
    QStringList includes;
    for (const QString &text : textLines(read.bytes)) {
        QString line = text.trimmed();
        for (const char *prefix : {"include", "-include"}) {
            if (!line.startsWith(QLatin1String(prefix)))
                continue;
            const QString rest = line.mid(qsizetype(qstrlen(prefix))).trimmed();
            // A name built from make variables cannot be followed here.
            if (rest.contains(QLatin1Char('$')))
                continue;
            line = folder + QLatin1Char('/') + rest;
            includes.append(QFileInfo(line).absoluteFilePath());
        }
    }
    return includes;
}

} // namespace varentek::lvx::lvxqueryapi
