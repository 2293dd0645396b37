#include "queryapi/app/appinfocache.h"

#include "queryapi/contentlocations.h"
#include "queryapi/filehelpers.h"
#include "queryapi/wholefileread.h"

#include <QFileInfo>
#include <QSet>
#include <QtDebug>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

bool isAfterNow(const QDateTime &time, const QDateTime &now)
{
    // An invalid time is one the file system does not report.
    return time.isValid() && time > now;
}

} // namespace

std::optional<AppProjectDataSet> readValidAppInfoCache(const QDir &dir, const QMap<QString, QString> &makeInputs,
                                                       const QDir &toolsDir, qsizetype walkLimit)
{
    const QString cachePath = dir.absoluteFilePath(AppProjectDataSet::cacheFileName());
    if (isGetAppInfoCacheInvalid(cachePath))
        return std::nullopt;
    AppProjectDataSet cached;
    if (!cached.readCache(cachePath))
        return std::nullopt;
    QStringList dependencies =
        cached.value(QStringLiteral("LVX_APPINFO_DEPENDENCIES")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (dependencies.isEmpty()) {
        AppInfoDependencies walked = appInfoDependencyFiles(cachePath, walkLimit);
        // Files beyond the bound may be newer than the cache.
        if (!walked.complete)
            return std::nullopt;
        dependencies = std::move(walked.files);
    }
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

AppInfoDependencies appInfoDependencyFiles(const QString &cachePath, qsizetype walkLimit)
{
    const QDir base = QFileInfo(cachePath).absoluteDir();
    QStringList work{base.absoluteFilePath(QStringLiteral("makefile")),
                     base.absoluteFilePath(QStringLiteral("Makefile"))};
    if (!bspMakefiles(base.absolutePath(), work)) {
        QDir parent = base;
        if (parent.cdUp())
            bspMakefiles(parent.absolutePath(), work);
    }
    AppInfoDependencies result;
    // The list grows while it is walked. Files are remembered by identity:
    // names through links to a folder of the tree are new text each time
    // (l/Makefile, l/m/Makefile, ...), so a walk keyed by name reads the same
    // files again, twice as often with each level, up to the system's link
    // limit.
    QSet<FileIdentity> seen;
    for (qsizetype i = 0; i < work.size(); ++i) {
        if (i == walkLimit) {
            result.complete = false;
            qWarning().noquote() << QStringLiteral("The make files of '%1' name more than %2 files; the walk "
                                                   "stopped there, and 'make get_app_info' runs in place of "
                                                   "the cache")
                                        .arg(base.absolutePath(), QString::number(walkLimit));
            break;
        }
        const QString name = work.at(i);
        if (!QFileInfo(name).isFile())
            continue;
        const std::optional<FileIdentity> identity = fileIdentity(name);
        if (!identity || seen.contains(*identity))
            continue;
        seen.insert(*identity);
        result.files.append(name);
        // Names past the bound are never taken: one of them is enough to
        // mark the walk cut short, more would only cost memory.
        const qsizetype room = std::max<qsizetype>(walkLimit - work.size(), 0);
        const std::optional<QStringList> includes = makefileIncludes(name, room + 1);
        // What a make file that cannot be read includes is unknown, and may be
        // newer than the cache; make reads it, or says why it cannot.
        if (!includes) {
            result.complete = false;
            qWarning().noquote() << QStringLiteral("The make file '%1' cannot be read whole; 'make get_app_info' "
                                                   "runs in place of the cache")
                                        .arg(name);
            break;
        }
        work.append(*includes);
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

std::optional<QStringList> makefileIncludes(const QString &makefile, qsizetype maxCount)
{
    const WholeFileRead read = readWholeFile(makefile, readcaps::makefileText);
    if (!read.ok())
        return std::nullopt;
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
            if (includes.size() == maxCount)
                return includes;
            includes.append(QFileInfo(line).absoluteFilePath());
        }
    }
    return includes;
}

} // namespace varentek::lvx::lvxqueryapi
