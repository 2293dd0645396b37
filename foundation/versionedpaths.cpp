/*
 * Finds the newest file or folder whose name is the wanted one, alone or followed by a version.
 * Both searches list the folder, filter the names by one pattern, read a version from each match
 * and leave the choice to pickNewestSupported. The file search always retries without the limit
 * when nothing fits it; the folder search does so only on request, and can take its listing from
 * the caller's cache.
 */
#include "foundation/versionedpaths.h"

#include <algorithm>
#include <optional>

namespace norda::config_toolkit {

namespace {

// The version after the last separator of a name (the whole name when it has
// none). The plain name counts as 0.0 when that is no version; a versioned
// name whose numbers do not fit in 32 bits is not a candidate.
std::optional<ZvVersion> versionFromName(const QString &name, QChar separator, bool plainName)
{
    // Without a separator lastIndexOf gives -1, so mid starts at 0 and takes the whole name.
    const ZvResultOrError<ZvVersion> version = parseVersion(name.mid(name.lastIndexOf(separator) + 1));
    if (version.hasValue())
        return version.value();
    if (plainName)
        return ZvVersion{0, 0, -1, -1};
    return std::nullopt;
}

} // namespace

QRegularExpression versionedNamePattern(const QString &base, const QString &separator, const QString &suffix)
{
    // One pass, so a '%' in the base cannot pick up the next substitution.
    return QRegularExpression(QStringLiteral("^%1%2\\d+(\\.\\d+){1,3}%3$")
                                  .arg(QRegularExpression::escape(base), QRegularExpression::escape(separator),
                                       QRegularExpression::escape(suffix)));
}

ZvStatus noSupportedVersionStatus(const QString &name, const QDir &folder)
{
    return failureStatus(QStringLiteral("Did not find a supported version of '%1' under '%2'."), name,
                         folder.absolutePath());
}

ZvResultOrError<QFileInfo> findVersionedFile(const QDir &folder, const QString &fileName, QChar separator,
                                             const ZvVersion &limit)
{
    const QFileInfo plain(fileName);
    const QRegularExpression pattern =
        versionedNamePattern(plain.baseName(), QString(separator), QLatin1Char('.') + plain.suffix());

    std::vector<ZvVersionedCandidate<QFileInfo>> candidates;
    const QDir absoluteFolder(folder.absolutePath());
    for (const QString &name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        const bool plainName = name == fileName;
        if (!plainName && !pattern.match(name).hasMatch())
            continue;
        // The complete base name drops only the last suffix: "props-1.2.json" gives "props-1.2",
        // where baseName would cut it to "props-1".
        const std::optional<ZvVersion> version =
            versionFromName(QFileInfo(name).completeBaseName(), separator, plainName);
        if (version)
            candidates.push_back({QFileInfo(absoluteFolder.filePath(name)), *version});
    }

    ZvResultOrError<QFileInfo> result = pickNewestSupported(fileName, folder, candidates, limit);
    // An all-absent limit masks every version to all-absent, which is never above it, so this
    // fails only when there are no candidates.
    if (!result.hasValue())
        result = pickNewestSupported(fileName, folder, candidates, ZvVersion{});
    return result;
}

ZvResultOrError<QDir> findVersionedFolder(const QDir &folder, const QString &folderName, QChar separator,
                                          const ZvVersion &limit, bool fallback, ZvFolderListingCache *cache)
{
    const QString absolutePath = folder.absolutePath();
    const QDir absoluteFolder(absolutePath);
    QStringList names;
    if (cache && cache->contains(absolutePath)) {
        names = cache->value(absolutePath);
    } else {
        names = absoluteFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        // The binary search below needs the order of QString's own operator<, so the names are
        // sorted here and cached in that order.
        std::stable_sort(names.begin(), names.end());
        if (cache)
            cache->insert(absolutePath, names);
    }

    const QRegularExpression pattern = versionedNamePattern(folderName, QString(separator), QString());
    std::vector<ZvVersionedCandidate<QDir>> candidates;
    // Names sharing a prefix lie together in this order, so the walk ends at the first that lacks
    // it. For "tool" it also meets "toolbox", which the pattern rejects.
    for (auto it = std::lower_bound(names.cbegin(), names.cend(), folderName);
         it != names.cend() && it->startsWith(folderName); ++it) {
        const bool plainName = *it == folderName;
        if (!plainName && !pattern.match(*it).hasMatch())
            continue;
        if (const std::optional<ZvVersion> version = versionFromName(*it, separator, plainName))
            candidates.push_back({QDir(absoluteFolder.filePath(*it)), *version});
    }

    ZvResultOrError<QDir> result = pickNewestSupported(folderName, folder, candidates, limit);
    // Without the flag, the failure under the limit is the result.
    if (!result.hasValue() && fallback)
        result = pickNewestSupported(folderName, folder, candidates, ZvVersion{});
    return result;
}

} // namespace norda::config_toolkit
