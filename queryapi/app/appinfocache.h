#pragma once

#include "queryapi/app/appprojectdataset.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

// When the ".lvxqueryapi" file of a folder may stand in for a run of
// `make get_app_info`: it records its own path, was made with the same tools
// folder and make inputs, and is not older than the make files it depends
// on. Any failure only means "run make"; nothing is reported.

// How many make file names the walk over an application's make files takes
// at most. Real applications name a handful (the suite's own make files are
// named through variables and not followed); the bound keeps a crafted tree
// of distinct files from holding up every load.
inline constexpr qsizetype makeFileWalkLimit = 4096;

// The cached set of `dir`, or nothing when make has to run. A walk over the
// make files cut short at `walkLimit` leaves the cache unused.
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
// reached it, and read once, so links back into the tree add nothing. The
// walk takes at most `walkLimit` names (found or not); one that would take
// more, or meets a make file it cannot read whole, stops there, says so in
// the log and is not complete.
AppInfoDependencies appInfoDependencyFiles(const QString &cachePath, qsizetype walkLimit = makeFileWalkLimit);

// Appends "<folder>/bsps/TARGET_*/bsp.mk" files that exist; true when any was added.
bool bspMakefiles(const QString &folder, QStringList &files);

// The absolute paths of the files a make file names on "include" or
// "-include" lines; names holding make variables are left out. At most
// `maxCount` are given: a caller with a bound asks for one more than it
// takes, to learn that there were more. Nothing when the file cannot be read
// whole (missing, no regular file, past its size cap).
std::optional<QStringList> makefileIncludes(const QString &makefile,
                                            qsizetype maxCount = std::numeric_limits<qsizetype>::max());

} // namespace varentek::lvx::lvxqueryapi
