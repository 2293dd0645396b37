#pragma once

#include "foundation/resultorerror.h"
#include "foundation/version.h"

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace norda::config_toolkit {

// Sorted subfolder names by absolute folder path, kept by the caller across
// searches. Never invalidated: folders created later are not seen through it.
using ZvFolderListingCache = QHash<QString, QStringList>;

// A file or folder with the version read from its name.
template<typename Item>
struct ZvVersionedCandidate
{
    Item item;
    ZvVersion version;
};

// base, separator, two to four dotted numbers, suffix; the whole name.
QRegularExpression versionedNamePattern(const QString &base, const QString &separator, const QString &suffix);

// The newest of "name.ext" and "name<separator>X.Y[.Z[.W]].ext" in the folder
// within the limit, else the newest of them at all.
ZvResultOrError<QFileInfo> findVersionedFile(const QDir &folder, const QString &fileName, QChar separator,
                                             const ZvVersion &limit);

// The newest of "name" and "name<separator>X.Y[.Z[.W]]" below the folder within
// the limit; with the fallback flag, else the newest of them at all.
ZvResultOrError<QDir> findVersionedFolder(const QDir &folder, const QString &folderName, QChar separator,
                                          const ZvVersion &limit, bool fallback,
                                          ZvFolderListingCache *cache = nullptr);

ZvStatus noSupportedVersionStatus(const QString &name, const QDir &folder);

// The newest candidate whose version, cut to the limit's shape, is not above
// the limit; among equal versions the first one wins.
template<typename Item>
ZvResultOrError<Item> pickNewestSupported(const QString &name, const QDir &folder,
                                          const std::vector<ZvVersionedCandidate<Item>> &candidates,
                                          const ZvVersion &limit)
{
    const ZvVersionedCandidate<Item> *best = nullptr;
    for (const ZvVersionedCandidate<Item> &candidate : candidates) {
        if (maskToPattern(limit, candidate.version) > limit)
            continue;
        if (!best || best->version < candidate.version)
            best = &candidate;
    }
    if (!best)
        return noSupportedVersionStatus(name, folder);
    return best->item;
}

} // namespace norda::config_toolkit
