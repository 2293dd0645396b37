#include "queryapi/app/appinfocache.h"

#include "queryapi/contentlocations.h"
#include "queryapi/filehelpers.h"
#include "queryapi/nativepath.h"
#include "queryapi/wholefileread.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QtDebug>

#include <algorithm>

#include <sys/stat.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

bool isAfterNow(const QDateTime &time, const QDateTime &now)
{
    // An invalid time is one the file system does not report.
    return time.isValid() && time > now;
}

// True when `bytes`, read as UTF-8 text, is only white space.
bool isBlankText(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return QString::fromUtf8(bytes).trimmed().isEmpty();
        if (!QChar::isSpace(char32_t(uchar(c))))
            return false;
    }
    return true;
}

} // namespace

AppInfoWalkBudget::AppInfoWalkBudget(qsizetype walkLimit, qsizetype fileLimit, qint64 byteLimit)
    : m_walkLimit(walkLimit)
    , m_fileLimit(fileLimit)
    , m_byteLimit(byteLimit)
{
}

bool AppInfoWalkBudget::takeFiles(qsizetype count)
{
    if (count > m_fileLimit - m_files)
        return false;
    m_files += count;
    return true;
}

bool AppInfoWalkBudget::takeBytes(qint64 count)
{
    if (count > m_byteLimit - m_bytes)
        return false;
    m_bytes += count;
    return true;
}

const QStringList *AppInfoWalkBudget::includeNames(const FileIdentity &file) const
{
    const auto found = m_includeNames.constFind(file);
    return found == m_includeNames.cend() ? nullptr : &*found;
}

void AppInfoWalkBudget::rememberIncludeNames(const FileIdentity &file, const QStringList &names)
{
    m_includeNames.insert(file, names);
}

std::optional<AppProjectDataSet> readValidAppInfoCache(const QDir &dir, const QMap<QString, QString> &makeInputs,
                                                       const QDir &toolsDir, qsizetype walkLimit)
{
    AppInfoWalkBudget budget(walkLimit);
    return readValidAppInfoCache(dir, makeInputs, toolsDir, budget);
}

std::optional<AppProjectDataSet> readValidAppInfoCache(const QDir &dir, const QMap<QString, QString> &makeInputs,
                                                       const QDir &toolsDir, AppInfoWalkBudget &budget)
{
    const QString cachePath = dir.absoluteFilePath(AppProjectDataSet::cacheFileName());
    if (isGetAppInfoCacheInvalid(cachePath))
        return std::nullopt;
    const QFileInfo cacheFile(cachePath);
    if (!cacheFile.isFile())
        return std::nullopt;
    if (!budget.takeBytes(cacheFile.size())) {
        if (budget.firstTimeSpent())
            qWarning().noquote() << QStringLiteral("The cache checks of this load read more than %1 bytes; the cache "
                                               "'%2' is not read, and 'make get_app_info' runs in its place")
                                    .arg(QString::number(budget.byteLimit()), cachePath);
        return std::nullopt;
    }
    AppProjectDataSet cached;
    if (!cached.readCache(cachePath))
        return std::nullopt;
    QStringList dependencies =
        cached.value(QStringLiteral("LVX_APPINFO_DEPENDENCIES")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (dependencies.isEmpty()) {
        AppInfoDependencies walked = appInfoDependencyFiles(cachePath, budget);
        // Files beyond the bound may be newer than the cache.
        if (!walked.complete)
            return std::nullopt;
        dependencies = std::move(walked.files);
    } else if (!budget.takeFiles(dependencies.size())) {
        if (budget.firstTimeSpent())
            qWarning().noquote() << QStringLiteral("The cache checks of this load took more than %1 make file names; "
                                               "the %2 that '%3' names are not looked at, and 'make get_app_info' "
                                               "runs in place of the cache")
                                    .arg(QString::number(budget.fileLimit()), QString::number(dependencies.size()),
                                         cachePath);
        return std::nullopt;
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
    AppInfoWalkBudget budget(walkLimit);
    return appInfoDependencyFiles(cachePath, budget);
}

AppInfoDependencies appInfoDependencyFiles(const QString &cachePath, AppInfoWalkBudget &budget)
{
    const qsizetype walkLimit = budget.walkLimit();
    const QDir base = QFileInfo(cachePath).absoluteDir();
    QStringList work{base.absoluteFilePath(QStringLiteral("makefile")),
                     base.absoluteFilePath(QStringLiteral("Makefile"))};
    AppInfoDependencies result;
    const auto stop = [&result](const QString &why, bool said = false) {
        result.complete = false;
        if (!said)
            qWarning().noquote() << why + QStringLiteral(", and 'make get_app_info' runs in place of the cache");
    };
    // The board folders' entries are names of the walk too: a spent budget
    // lists none, where every later folder would list the shared parent's.
    const qsizetype listable = std::min(walkLimit, budget.filesLeft());
    qsizetype listed = 0;
    bool listedAll = true;
    if (!bspMakefiles(base.absolutePath(), work, listable, listed, listedAll) && listedAll) {
        QDir parent = base;
        if (parent.cdUp())
            bspMakefiles(parent.absolutePath(), work, listable - listed, listed, listedAll);
    }
    budget.takeFiles(listed);
    if (!listedAll) {
        const bool spent = listable < walkLimit;
        stop(QStringLiteral("The board folders of '%1' hold more entries than %2; the walk stopped there")
                 .arg(base.absolutePath(), QString::number(spent ? budget.fileLimit() : walkLimit)),
             spent && !budget.firstTimeSpent());
        return result;
    }
    // The list grows while it is walked. Files are remembered by identity:
    // names through links to a folder of the tree are new text each time
    // (l/Makefile, l/m/Makefile, ...), so a walk keyed by name reads the same
    // files again, twice as often with each level, up to the system's link
    // limit.
    QSet<FileIdentity> seen;
    for (qsizetype i = 0; i < work.size(); ++i) {
        if (i == walkLimit) {
            stop(QStringLiteral("The make files of '%1' name more than %2 files; the walk stopped there")
                     .arg(base.absolutePath(), QString::number(walkLimit)));
            break;
        }
        if (!budget.takeFiles(1)) {
            stop(QStringLiteral("The cache checks of this load took more than %1 make file names; the walk of "
                                "'%2' stopped there, and no later folder's walk is made")
                     .arg(QString::number(budget.fileLimit()), base.absolutePath()),
                 !budget.firstTimeSpent());
            break;
        }
        const QString name = work.at(i);
        // One status call tells a regular file, its identity and its size.
        struct stat status {};
        if (::stat(toNativeBytes(name).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        const FileIdentity identity{quint64(status.st_dev), quint64(status.st_ino)};
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        result.files.append(name);
        QStringList names;
        if (const QStringList *known = budget.includeNames(identity)) {
            names = *known;
        } else {
            if (!budget.takeBytes(status.st_size)) {
                stop(QStringLiteral("The cache checks of this load read more than %1 bytes; the make file '%2' "
                                    "is not read")
                         .arg(QString::number(budget.byteLimit()), name),
                     !budget.firstTimeSpent());
                break;
            }
            const WholeFileRead read = readWholeFile(name, readcaps::makefileText);
            // What a make file that cannot be read includes is unknown, and
            // may be newer than the cache; make reads it, or says why it
            // cannot.
            if (!read.ok()) {
                stop(QStringLiteral("The make file '%1' cannot be read whole (%2)").arg(name, read.cause));
                break;
            }
            // One more than any walk takes: enough to tell that there were more.
            names = makefileIncludeNames(read.bytes, walkLimit + 1);
            budget.rememberIncludeNames(identity, names);
        }
        // Names past the bound are never taken: one of them is enough to
        // mark the walk cut short, more would only cost memory.
        const qsizetype room = std::max<qsizetype>(walkLimit - work.size(), 0);
        // Every name in the list is absolute and clean: its folder is the
        // text before its last '/'.
        const QString folder = name.left(name.lastIndexOf(QLatin1Char('/')));
        for (const QString &included : names.first(std::min(room + 1, names.size())))
            work.append(QDir::cleanPath(folder + QLatin1Char('/') + included));
    }
    return result;
}

bool bspMakefiles(const QString &folder, QStringList &files)
{
    qsizetype entries = 0;
    bool complete = true;
    return bspMakefiles(folder, files, std::numeric_limits<qsizetype>::max(), entries, complete);
}

bool bspMakefiles(const QString &folder, QStringList &files, qsizetype maxEntries, qsizetype &entries,
                  bool &complete)
{
    const QDir bsps(folder + QStringLiteral("/bsps"));
    if (!bsps.exists())
        return false;
    bool added = false;
    QDirIterator boards(bsps.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (qsizetype taken = 0; boards.hasNext(); ++taken) {
        if (taken == maxEntries) {
            complete = false;
            break;
        }
        ++entries;
        const QString board = boards.nextFileInfo().fileName();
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
    for (const QString &name : makefileIncludeNames(read.bytes, maxCount))
        includes.append(QFileInfo(folder + QLatin1Char('/') + name).absoluteFilePath());
    return includes;
}

QStringList makefileIncludeNames(const QByteArray &text, qsizetype maxCount)
{
    static constexpr QByteArrayView word("include");
    const QByteArrayView all(text);
    // A leading byte-order mark is no part of the first line.
    const qsizetype textStart = all.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QStringList names;
    qsizetype from = textStart;
    while (names.size() < maxCount) {
        const qsizetype hit = all.indexOf(word, from);
        if (hit < 0)
            break;
        const qsizetype newline = all.lastIndexOf('\n', hit);
        const qsizetype lineStart = newline < textStart ? textStart : newline + 1;
        qsizetype lineEnd = all.indexOf('\n', hit);
        if (lineEnd < 0)
            lineEnd = all.size();
        // Only the first "include" of a line can start it; the line is
        // looked at once, then the search goes on after it.
        from = lineEnd;
        // The line read as text and trimmed starts with "include" or
        // "-include".
        const qsizetype dash = hit > lineStart && all.at(hit - 1) == '-' ? 1 : 0;
        if (!isBlankText(all.sliced(lineStart, hit - dash - lineStart)))
            continue;
        QByteArrayView rest = all.sliced(hit + word.size(), lineEnd - hit - word.size());
        // Make reads every blank-separated name before a comment: a line
        // taken whole names no file, and none of its files is a dependency.
        if (const qsizetype comment = rest.indexOf('#'); comment >= 0)
            rest = rest.first(comment);
        // A name built from make variables cannot be followed here.
        if (rest.contains('$'))
            continue;
        // Read as one text, a byte-order mark that starts it kept as the
        // character it is on the line.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        const QString restText = decoder.decode(rest);
        const auto isBlank = [](QChar c) {
            return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
        };
        for (qsizetype at = 0; names.size() < maxCount;) {
            while (at < restText.size() && isBlank(restText.at(at)))
                ++at;
            if (at == restText.size())
                break;
            const qsizetype end = std::find_if(restText.begin() + at, restText.end(), isBlank) - restText.begin();
            names.append(restText.sliced(at, end - at));
            at = end;
        }
    }
    return names;
}

} // namespace varentek::lvx::lvxqueryapi
