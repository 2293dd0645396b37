#pragma once

#include "queryapi/app/appprojectdataset.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

class MakeFileGraph;

// When the ".lvxqueryapi" file of a folder may stand in for a run of
// `make get_app_info`: it records its own path, was made with the same tools
// folder and make inputs, and is not older than the make files it depends
// on. Any failure only means "run make": it is said in the log, and the
// first walk of a load cut short at a limit is kept for the loader to tell.

// How many make file names the walk over one folder's make files takes at
// most. Real applications name a handful (the suite's own make files, named
// through its tools folder, are not followed); the bound keeps a crafted
// tree of distinct files from holding up every load.
inline constexpr qsizetype makeFileWalkLimit = 4096;
// What the cache checks of one application load walk together, over all its
// folders: make file names taken (each costs a few status calls) and bytes
// of make files and caches read. Either takes well under a second; a load
// past it runs make for the folders left.
inline constexpr qsizetype loadWalkFileLimit = 8192;
inline constexpr qint64 loadWalkByteLimit = 32 * 1024 * 1024;

// The one budget of the cache checks of a load, made at its start and
// charged by each: names and bytes, with each walk's own bound beneath. It
// keeps the make files the load met (MakeFileGraph): a file that several
// folders include is looked up, read and walked once per load, and charged
// once.
class AppInfoWalkBudget
{
public:
    explicit AppInfoWalkBudget(qsizetype walkLimit = makeFileWalkLimit, qsizetype fileLimit = loadWalkFileLimit,
                               qint64 byteLimit = loadWalkByteLimit);
    ~AppInfoWalkBudget();

    AppInfoWalkBudget(const AppInfoWalkBudget &) = delete;
    AppInfoWalkBudget &operator=(const AppInfoWalkBudget &) = delete;

    qsizetype walkLimit() const { return m_walkLimit; }
    qsizetype fileLimit() const { return m_fileLimit; }
    qint64 byteLimit() const { return m_byteLimit; }
    qsizetype filesLeft() const { return m_fileLimit - m_files; }

    // Each takes its whole amount, or nothing when less than that is left.
    bool takeFiles(qsizetype count);
    bool takeBytes(qint64 count);

    // True the first time only: a spent budget is said once per load, not
    // for each folder after it.
    bool firstTimeSpent() { return !std::exchange(m_spentSaid, true); }

    MakeFileGraph &makeFiles() { return *m_makeFiles; }

    // The first walk of the load that was cut short, for the loader to say
    // where the user sees it: kept once per load, and given once.
    void noteCutWalk(const QString &text);
    QString takeCutWalkNotice() { return std::exchange(m_cutWalkNotice, QString()); }

private:
    qsizetype m_walkLimit;
    qsizetype m_fileLimit;
    qint64 m_byteLimit;
    qsizetype m_files = 0;
    qint64 m_bytes = 0;
    bool m_spentSaid = false;
    bool m_cutWalkNoted = false;
    QString m_cutWalkNotice;
    std::unique_ptr<MakeFileGraph> m_makeFiles;
};

// The cached set of `dir`, or nothing when make has to run. The files it
// depends on are those its LVX_APPINFO_DEPENDENCIES names, else the make
// files the walk finds; a walk cut short, or one that meets an include it
// cannot follow, leaves the cache unused.
std::optional<AppProjectDataSet> readValidAppInfoCache(const QDir &dir, const QMap<QString, QString> &makeInputs,
                                                       const QDir &toolsDir, AppInfoWalkBudget &budget);
std::optional<AppProjectDataSet> readValidAppInfoCache(const QDir &dir, const QMap<QString, QString> &makeInputs,
                                                       const QDir &toolsDir, qsizetype walkLimit = makeFileWalkLimit);

// The cached set was made with this tools folder and, for a project set, these inputs.
bool cachedAppInfoMatches(const AppProjectDataSet &cached, const QMap<QString, QString> &makeInputs,
                          const QDir &toolsDir);

// The cache file and every dependency exist, none is dated after `now`, and
// no dependency was changed after the cache. Relative dependencies are taken
// from the cache file's folder. A birth time that the file system does not
// report passes.
bool appInfoCacheFilesAreCurrent(const QString &cachePath, const QStringList &dependencies);
bool appInfoCacheFilesAreCurrent(const QString &cachePath, const QStringList &dependencies, const QDateTime &now);

// The make files a cache depends on, and whether the walk saw them all.
struct AppInfoDependencies
{
    QStringList files;
    bool complete = true;
};

// The make files of the cache file's folder: its "makefile" and "Makefile",
// the bsp.mk files of its boards (or of the parent's when it has none) and
// everything they include, in the order first met. Files are told apart by
// identity, not by name: each is listed once, under the name that first
// reached it in the load, so links back into the tree add nothing. The walk
// takes at most the budget's walkLimit() names (found or not) and as many
// entries of board folders. Each file is looked up, read and charged to the
// budget once per load, each board folder listed once: a walk that reaches
// files an earlier folder's walk met costs nothing more for them. A walk
// that would take more, or meets a make file it cannot read whole, stops
// there, says so in the log and is not complete; so is one that meets an
// include built from make variables other than the tools' own make files.
AppInfoDependencies appInfoDependencyFiles(const QString &cachePath, AppInfoWalkBudget &budget);
AppInfoDependencies appInfoDependencyFiles(const QString &cachePath, qsizetype walkLimit = makeFileWalkLimit);

// Appends "<folder>/bsps/TARGET_*/bsp.mk" files that exist; true when any was added.
bool bspMakefiles(const QString &folder, QStringList &files);
// The same over at most `maxEntries` entries of the bsps folder, each one
// added to `entries`; `complete` is set false when there were more.
bool bspMakefiles(const QString &folder, QStringList &files, qsizetype maxEntries, qsizetype &entries,
                  bool &complete);

// The absolute paths of the files a make file names on its include lines;
// names holding make variables or wildcards are left out. At most
// `maxCount` are given: a caller with a bound asks for one more than it
// takes, to learn that there were more. Nothing when the file cannot be read
// whole (missing, no regular file, past its size cap).
std::optional<QStringList> makefileIncludes(const QString &makefile,
                                            qsizetype maxCount = std::numeric_limits<qsizetype>::max());

// The names, as written, on the "include", "-include" and "sinclude" lines
// of make file text (each blank-separated one before a comment; a line
// ending in a backslash goes on on the next), at most `maxCount`; one
// holding a NUL byte is none. Only
// lines holding the word are looked at: the cost follows the text's length,
// not its number of lines. A line using make variables or wildcards gives
// no name: when `unfollowed` is given, it gets the first such line's names,
// unless each is a make file of the tools folder (the line every
// application's and project's make file has).
QStringList makefileIncludeNames(const QByteArray &text, qsizetype maxCount, QString *unfollowed = nullptr);

} // namespace varentek::lvx::lvxqueryapi
