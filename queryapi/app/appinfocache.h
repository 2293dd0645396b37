#pragma once

#include "queryapi/app/appprojectdataset.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

// When the ".lvxqueryapi" file of a folder may stand in for a run of
// `make get_app_info`: it records its own path, was made with the same tools
// folder and make inputs, and is not older than the make files it depends
// on. Any failure only means "run make"; nothing is reported.

// The cached set of `dir`, or nothing when make has to run.
std::optional<AppProjectDataSet> readValidAppInfoCache(const QDir &dir, const QMap<QString, QString> &makeInputs,
                                                       const QDir &toolsDir);

// The cached set was made with this tools folder and, for a project set, these inputs.
bool cachedAppInfoMatches(const AppProjectDataSet &cached, const QMap<QString, QString> &makeInputs,
                          const QDir &toolsDir);

// The cache file and every dependency exist, none is dated after `now`, and
// no dependency was changed after the cache. Relative dependencies are taken
// from the cache file's folder. A birth time that the file system does not
// report passes.
bool appInfoCacheFilesAreCurrent(const QString &cachePath, const QStringList &dependencies);
bool appInfoCacheFilesAreCurrent(const QString &cachePath, const QStringList &dependencies, const QDateTime &now);

// The make files of the cache file's folder: its "makefile" and "Makefile",
// the bsp.mk files of its boards (or of the parent's when it has none) and
// everything they include, each once, in the order first met.
QStringList appInfoDependencyFiles(const QString &cachePath);

// Appends "<folder>/bsps/TARGET_*/bsp.mk" files that exist; true when any was added.
bool bspMakefiles(const QString &folder, QStringList &files);

// The absolute paths of the files a make file names on "include" or
// "-include" lines; names holding make variables are left out.
QStringList makefileIncludes(const QString &makefile);

} // namespace varentek::lvx::lvxqueryapi
