#pragma once

#include "queryapi/app/assetrequest.h"

#include <QDir>
#include <QList>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ManifestDb;
class QueryAPIErrorList;

// The dependency-request files: one line "URL#commit#location" named after
// the repository, ".lvx" for a project's own requests, ".lvxx" for those of
// a dependency. Failures are one ERROR each in `errors`; nothing throws.

// How many folder entries one scan for ".lvxx" files lists at most, all its
// folders together: far more than a board or a dependency folder holds, and
// listed in a fraction of a second.
inline constexpr qsizetype lvxxScanEntryLimit = 128 * 1024;

// The request of one file, or empty. `direct` depends on where the file lies.
AssetRequestPtr readLvxFile(const QString &filePath, bool direct, QueryAPIErrorList &errors);

// Writes the request's file into `directory` (made when missing), whole or
// not at all. `tree` is the project or board the folder belongs to: a folder
// that leads out of it through a link is refused before anything is made.
bool writeLvxFile(const AssetRequest &request, const ManifestDb &db, const QDir &tree, const QDir &directory,
                  int requestFileKind, QueryAPIErrorList &errors);

// The requests of every ".lvxx" file below `directory`, one per asset name in
// asset-name order. One unreadable file fails the scan and leaves `requests`
// empty; every failure is reported. A folder nested past
// outsideTreeDepthLimit levels, or more than `entryLimit` entries in all,
// fail it too, naming the folder and the bound.
bool scanLvxxFiles(const QDir &directory, AssetRequestList &requests, QueryAPIErrorList &errors,
                   qsizetype entryLimit = lvxxScanEntryLimit);
bool readLvxxRequests(const QDir &directory, QList<std::shared_ptr<const AssetRequest>> &requests,
                      QueryAPIErrorList &errors);

} // namespace varentek::lvx::lvxqueryapi
