#include "queryapi/app/appinfocache.h"

#include "queryapi/app/makefilegraph.h"
#include "queryapi/contentlocations.h"
#include "queryapi/filehelpers.h"
#include "queryapi/wholefileread.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtDebug>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

bool isAfterNow(const QDateTime &time, const QDateTime &now)
{
    // An invalid time is one the file system does not report.
    return time.isValid() && time > now;
}

// `bytes` read as UTF-8, a byte-order mark that starts them kept as the
// character it is on a line.
QString decodedKeepingMarks(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

// Each backslash, carriage return and line end that joins two lines of
// `text` made one blank, as make reads them.
QString joinedContinuations(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QString joined;
    joined.reserve(text.size());
    for (const QChar c : text) {
        if (c != QLatin1Char('\n')) {
            joined.append(c);
            continue;
        }
        if (joined.endsWith(QLatin1Char('\r')))
            joined.chop(1);
        joined.chop(1); // the backslash
        joined.append(QLatin1Char(' '));
    }
    return joined;
}

// True when `bytes`, read as UTF-8 text, is only white space. A byte-order
// mark is a character here: only the text's first is none.
bool isBlankText(QByteArrayView bytes)
{
    for (const char c : bytes) {
        // Lines joined by a backslash: the bytes that join them are a blank.
        if (c == '\n' || c == '\\')
            return joinedContinuations(decodedKeepingMarks(bytes)).trimmed().isEmpty();
        if (uchar(c) >= 0x80)
            return decodedKeepingMarks(bytes).trimmed().isEmpty();
        if (!QChar::isSpace(char32_t(uchar(c))))
            return false;
    }
    return true;
}

// Said in the log; the first of the load also where the user sees it.
void sayCutWalk(AppInfoWalkBudget &budget, const QString &text)
{
    qWarning().noquote() << text;
    budget.noteCutWalk(text);
}

// The walk over the make files of the cache's folder, and why make runs
// when it was cut short.
MakeFileGraph::Walk walkMakeFiles(const QString &cachePath, AppInfoWalkBudget &budget)
{
    const QString folder = QDir::cleanPath(QFileInfo(cachePath).absolutePath());
    const MakeFileGraph::Walk walk = budget.makeFiles().walk(folder);
    const QString instead = QStringLiteral(", and 'make get_app_info' runs in place of the cache");
    switch (walk.cut) {
    case MakeFileCut::None:
        break;
    case MakeFileCut::Unfollowed:
        // No fault: such a folder is read by make on every load.
        qInfo().noquote() << QStringLiteral("The make file '%1' includes '%2', which only make finds (a name "
                                            "built from variables or wildcards, or one relative to the folder make "
                                            "runs in), so the cache check cannot follow it")
                                     .arg(walk.cutAt, walk.detail)
                                 + instead;
        break;
    case MakeFileCut::Unreadable:
        sayCutWalk(budget, QStringLiteral("The make file '%1' cannot be read whole (%2)").arg(walk.cutAt, walk.detail)
                               + instead);
        break;
    case MakeFileCut::WalkBound:
        sayCutWalk(budget, QStringLiteral("The make files of '%1' name more than %2 files; the walk stopped there")
                                   .arg(walk.cutAt, QString::number(budget.walkLimit()))
                               + instead);
        break;
    case MakeFileCut::BoardEntries:
        sayCutWalk(budget, QStringLiteral("The board folders of '%1' hold more entries than %2; the walk stopped "
                                          "there")
                                   .arg(walk.cutAt, QString::number(budget.walkLimit()))
                               + instead);
        break;
    case MakeFileCut::NamesSpent:
        if (budget.firstTimeSpent())
            sayCutWalk(budget, QStringLiteral("The cache checks of this load took more than %1 make file names; "
                                              "the walk of '%2' stopped there, and no later folder's walk is made")
                                       .arg(QString::number(budget.fileLimit()), walk.cutAt)
                                   + instead);
        break;
    case MakeFileCut::BytesSpent:
        if (budget.firstTimeSpent())
            sayCutWalk(budget, QStringLiteral("The cache checks of this load read more than %1 bytes; the make file "
                                              "'%2' is not read")
                                       .arg(QString::number(budget.byteLimit()), walk.cutAt)
                                   + instead);
        break;
    }
    return walk;
}

// The cache exists, is dated no later than `now`, and is not older than
// any file of a complete walk, none of which is dated after `now`.
bool cacheIsNotOlderThan(const QString &cachePath, const MakeFileGraph::Walk &walk, const QDateTime &now)
{
    const QFileInfo cache(cachePath);
    if (!cache.exists())
        return false;
    const QDateTime cacheTime = cache.lastModified();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    return !isAfterNow(cacheTime, now) && walk.newestModifiedMs <= nowMs && walk.newestBornMs <= nowMs
        && cacheTime.isValid() && cacheTime.toMSecsSinceEpoch() >= walk.newestModifiedMs;
}

// Calls `take` with each blank-separated word of `text`, in order, while it
// returns true.
template <typename Take>
void forEachWord(const QString &text, Take take)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; };
    for (qsizetype at = 0;;) {
        while (at < text.size() && isBlank(text.at(at)))
            ++at;
        if (at == text.size())
            return;
        const qsizetype end = std::find_if(text.begin() + at, text.end(), isBlank) - text.begin();
        if (!take(QStringView(text).sliced(at, end - at)))
            return;
        at = end;
    }
}

// A make file of the tools folder, as every application's and project's
// make file includes it: the cache is made with that tools folder, which is
// replaced only as a whole.
bool isToolsMakefile(QStringView name)
{
    static constexpr QLatin1String prefixes[] = {QLatin1String("$(ZV_TOOLS_DIR)/make/"),
                                                 QLatin1String("${ZV_TOOLS_DIR}/make/")};
    for (const QLatin1String prefix : prefixes) {
        if (name.startsWith(prefix) && !name.sliced(prefix.size()).contains(QLatin1Char('$')))
            return true;
    }
    return false;
}

// Whether the line ending at the line end `newline` goes on on the next:
// it ends in an odd number of backslashes, a carriage return after them
// dropped as make drops it.
bool continuesAt(QByteArrayView text, qsizetype newline)
{
    qsizetype at = newline;
    if (at > 0 && text.at(at - 1) == '\r')
        --at;
    qsizetype backslashes = 0;
    while (at > 0 && text.at(at - 1) == '\\') {
        --at;
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

// Whether a name holds a pattern that make matches against file names.
bool containsWildcard(QByteArrayView names)
{
    return names.contains('*') || names.contains('?') || names.contains('[');
}

} // namespace

AppInfoWalkBudget::AppInfoWalkBudget(qsizetype walkLimit, qsizetype fileLimit, qint64 byteLimit)
    : m_walkLimit(walkLimit)
    , m_fileLimit(fileLimit)
    , m_byteLimit(byteLimit)
    , m_makeFiles(std::make_unique<MakeFileGraph>(*this))
{
}

AppInfoWalkBudget::~AppInfoWalkBudget() = default;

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

void AppInfoWalkBudget::noteCutWalk(const QString &text)
{
    if (!std::exchange(m_cutWalkNoted, true))
        m_cutWalkNotice = text;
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
            sayCutWalk(budget, QStringLiteral("The cache checks of this load read more than %1 bytes; the cache "
                                              "'%2' is not read, and 'make get_app_info' runs in its place")
                                   .arg(QString::number(budget.byteLimit()), cachePath));
        return std::nullopt;
    }
    AppProjectDataSet cached;
    if (!cached.readCache(cachePath))
        return std::nullopt;
    if (!cachedAppInfoMatches(cached, makeInputs, toolsDir))
        return std::nullopt;
    // The answer may name the files it depends on: then no walk is made,
    // and includes it could not follow are known.
    const QStringList dependencies =
        cached.value(QStringLiteral("LVX_APPINFO_DEPENDENCIES")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (dependencies.isEmpty()) {
        const MakeFileGraph::Walk walk = walkMakeFiles(cachePath, budget);
        if (!walk.complete() || !cacheIsNotOlderThan(cachePath, walk, QDateTime::currentDateTimeUtc()))
            return std::nullopt;
        return cached;
    }
    if (!budget.takeFiles(dependencies.size())) {
        if (budget.firstTimeSpent())
            sayCutWalk(budget, QStringLiteral("The cache checks of this load took more than %1 make file names; "
                                              "the %2 that '%3' names are not looked at, and 'make get_app_info' "
                                              "runs in place of the cache")
                                   .arg(QString::number(budget.fileLimit()), QString::number(dependencies.size()),
                                        cachePath));
        return std::nullopt;
    }
    if (!appInfoCacheFilesAreCurrent(cachePath, dependencies))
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
    const MakeFileGraph::Walk walk = walkMakeFiles(cachePath, budget);
    return {budget.makeFiles().files(walk), walk.complete()};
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

QStringList makefileIncludeNames(const QByteArray &text, qsizetype maxCount, QString *unfollowed)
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
        // Make reads a line ended by a backslash and the next as one.
        qsizetype newline = all.lastIndexOf('\n', hit);
        while (newline > 0 && continuesAt(all, newline))
            newline = all.lastIndexOf('\n', newline - 1);
        const qsizetype lineStart = newline < textStart ? textStart : newline + 1;
        qsizetype lineEnd = all.indexOf('\n', hit);
        while (lineEnd >= 0 && continuesAt(all, lineEnd))
            lineEnd = all.indexOf('\n', lineEnd + 1);
        if (lineEnd < 0)
            lineEnd = all.size();
        // Only the first "include" of a line can start it; the line is
        // looked at once, then the search goes on after it.
        from = lineEnd;
        // The line read as text and trimmed starts with "include",
        // "-include" or "sinclude".
        const qsizetype lead = hit > lineStart && (all.at(hit - 1) == '-' || all.at(hit - 1) == 's') ? 1 : 0;
        if (!isBlankText(all.sliced(lineStart, hit - lead - lineStart)))
            continue;
        QByteArrayView rest = all.sliced(hit + word.size(), lineEnd - hit - word.size());
        // Make reads every blank-separated name before a comment: a line
        // taken whole names no file, and none of its files is a dependency.
        if (const qsizetype comment = rest.indexOf('#'); comment >= 0)
            rest = rest.first(comment);
        // A name built from make variables, or a pattern make matches
        // against the files there, cannot be followed here: only make
        // knows the files, unless they are the tools' own.
        const bool variables = rest.contains('$') || containsWildcard(rest);
        if (variables && (!unfollowed || !unfollowed->isEmpty()))
            continue;
        const QString restText = joinedContinuations(decodedKeepingMarks(rest));
        if (variables) {
            bool tools = true;
            forEachWord(restText, [&tools](QStringView word) { return tools = isToolsMakefile(word); });
            if (!tools)
                *unfollowed = restText.simplified();
            continue;
        }
        forEachWord(restText, [&names, maxCount](QStringView word) {
            // A name holding a NUL byte is no include: the system would read
            // it only up to that byte, as another file.
            if (!word.contains(QChar(0)))
                names.append(word.toString());
            return names.size() < maxCount;
        });
    }
    return names;
}

} // namespace varentek::lvx::lvxqueryapi
