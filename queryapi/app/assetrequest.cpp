/*
 * Turns the parts that name an asset (URL, commit and location text, or an item of the manifest
 * database) into a request, and a request into a line of text, a folder on disk or a lookup in
 * that database. The location's macro fixes the location kind first; the kind then decides how the
 * name and path are cut out of the text and which base folder the path is joined to. Changes are
 * made on copies, so requests shared through pointers stay as they were. Path resolution first
 * checks that the name and path stay inside their base, and gives an empty string when they do
 * not.
 */
#include "queryapi/app/assetrequest.h"

#include "queryapi/contentlocations.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/filehelpers.h"
#include "queryapi/manifestdb/itemkey.h"
#include "queryapi/manifestdb/libitem.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/manifestdb/manifestitem.h"
#include "queryapi/queryapierror.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Drops one slash only: "/libs/core" becomes "libs/core", but "//core" keeps its second slash.
QString withoutLeadingSlash(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

// URL text of a request: trailing "/" removed; an "lvx:" URL also keeps the
// whole text as its fragment, where its repository name is read from.
QUrl requestUrl(const QString &url)
{
    const QString text = trimTrailingChar(url, QLatin1Char('/'));
    QUrl parsed(text, QUrl::TolerantMode);
    // DecodedMode takes the text literally, so a "%" in it is not read as the start of an escape.
    if (text.startsWith(QLatin1String("lvx:"), Qt::CaseInsensitive))
        parsed.setFragment(text, QUrl::DecodedMode);
    return parsed;
}

// The kinds whose path is joined to a folder chosen by the caller. Their paths lose a leading
// slash and must pass the check for staying inside the base.
bool hasBaseFolder(int locationKind)
{
    return locationKind == LocalLocation || locationKind == SharedLocation || locationKind == GlobalLocation;
}

} // namespace

QString lvxFileSuffix(int requestFileKind)
{
    return requestFileKind != ProjectRequestFile ? QStringLiteral(".lvxx") : QStringLiteral(".lvx");
}

// The slash is dropped for the project kind too, while the constructor from a location text keeps
// it: the path "/sub/core" is stored as "sub/core" here and as "/sub/core" there.
AssetRequest::AssetRequest(const QUrl &url, const QString &commit, const QString &assetName, int locationKind,
                           const QString &path, bool direct)
    : m_repoName(repoNameFromUrl(url))
    , m_assetName(assetName)
    , m_url(url)
    , m_commit(commit)
    , m_direct(direct)
    , m_locationKind(locationKind)
    , m_path(locationKind == AbsoluteLocation ? path : withoutLeadingSlash(path))
{
}

AssetRequest::AssetRequest(const QUrl &url, const QString &commit, const QString &location, bool direct)
    : m_url(url)
    , m_commit(commit)
    , m_direct(direct)
    , m_locationKind(locationKindOf(location))
{
    // Here the name comes from the location and not from the URL. The name depends on the kind and
    // the path on both, so the order matters: "$$ASSET_REPO$$/core/1.2" gives the shared kind,
    // then "core", then the path "core/1.2".
    m_repoName = nameFromLocation(m_locationKind, location);
    if (m_repoName.isEmpty())
        throw std::invalid_argument(QStringLiteral("Invalid asset location '%1'").arg(location).toStdString());
    m_path = splitLocation(location, m_locationKind, m_repoName);
    m_assetName = m_repoName;
}

// Copies every field, the source file and manifest URL included. A derived class has to override
// this, or the copy is cut down to an AssetRequest.
AssetRequestPtr AssetRequest::clone() const
{
    return std::make_shared<AssetRequest>(*this);
}

AssetRequest::~AssetRequest() = default;

AssetRequestPtr AssetRequest::create(const QString &url, const QString &commit, const QString &location,
                                     bool direct)
{
    try {
        return std::make_shared<AssetRequest>(requestUrl(url), commit, location, direct);
    } catch (const std::invalid_argument &) {
        // Only the constructor's complaint about the location becomes an empty pointer; other
        // exceptions still reach the caller.
        return {};
    }
}

// Builds the folder layout from the item. With prefix "libs", name "core" and commit "1.2", the
// local path is "libs/core" and the shared or global one "libs/core/1.2". An empty prefix gives
// "/core", whose slash the constructor drops. Other kinds get an empty path.
AssetRequestPtr AssetRequest::fromItem(const ManifestItem &item, int locationKind, bool direct)
{
    const QString name = repoNameFromUrl(item.uri());
    QString path;
    if (locationKind == LocalLocation)
        path = item.prefix() + QLatin1Char('/') + name;
    else if (locationKind == SharedLocation || locationKind == GlobalLocation)
        path = item.prefix() + QLatin1Char('/') + name + QLatin1Char('/') + item.commit();
    auto request = std::make_shared<AssetRequest>(item.uri(), item.commit(), name, locationKind, path, direct);
    request->m_manifestUrl = item.manifestUrl();
    return request;
}

AssetRequestPtr AssetRequest::fromItemAt(const ManifestItem &item, const QString &path)
{
    // The absolute kind makes the constructor keep `path` unchanged, with its leading slash.
    auto request = std::make_shared<AssetRequest>(item.uri(), item.commit(), repoNameFromUrl(item.uri()),
                                                  AbsoluteLocation, path, false);
    request->m_manifestUrl = item.manifestUrl();
    return request;
}

AssetRequestPtr AssetRequest::withCommit(const AssetRequest &request, const QString &url, const QString &commit)
{
    const QString newCommit = commit.isEmpty() ? request.commit() : commit;
    auto copy = std::make_shared<AssetRequest>(request);
    // The fragment has to go before the URL is parsed again: for an "lvx:" URL, requestUrl() makes
    // a new fragment from the whole text, which would otherwise contain the old one.
    copy->m_url = requestUrl(url.isEmpty() ? request.url().toString(QUrl::RemoveFragment) : url);
    copy->m_repoName = repoNameFromUrl(copy->m_url);
    copy->m_commit = newCommit;
    copy->m_path = replaceCommitInPath(request.path(), request.locationKind(), request.commit(), newCommit);
    // The copy no longer matches what the source file holds, so it must not point to it. The asset
    // name and manifest URL are kept.
    copy->m_sourceFile.clear();
    return copy;
}

QString AssetRequest::replaceCommitInPath(const QString &path, int locationKind, const QString &oldCommit,
                                          const QString &newCommit)
{
    // A path that does not end in the old commit is returned unchanged. Otherwise just the tail is
    // exchanged: "core/1.2" with old commit "1.2" and new commit "1.3" becomes "core/1.3".
    if (locationKind != SharedLocation || !path.endsWith(oldCommit))
        return path;
    return path.left(path.size() - oldCommit.size()) + newCommit;
}

// Changes the path only when moving between local and shared or global, because those layouts
// differ by the commit folder: with commit "1.2", "libs/core" becomes "libs/core/1.2", and the way
// back removes it. Other changes of kind keep the path.
AssetRequestPtr AssetRequest::withLocationKind(const AssetRequest &request, int locationKind)
{
    auto copy = std::make_shared<AssetRequest>(request);
    copy->m_locationKind = locationKind;
    copy->m_sourceFile.clear();
    const QString commitPart = QLatin1Char('/') + request.commit();
    const int from = request.locationKind();
    if (from == LocalLocation && (locationKind == SharedLocation || locationKind == GlobalLocation)) {
        // A path that already ends in the commit folder must not get it twice.
        if (!copy->m_path.endsWith(commitPart))
            copy->m_path += commitPart;
    } else if ((from == SharedLocation || from == GlobalLocation) && locationKind == LocalLocation) {
        if (copy->m_path.endsWith(commitPart))
            copy->m_path.chop(commitPart.size());
    }
    return copy;
}

QString AssetRequest::label() const
{
    // Both values go into one arg() call, so a "%2" inside the asset name is not taken for a
    // placeholder.
    return QCoreApplication::translate("", "%1 version %2").arg(m_assetName, m_commit);
}

QString AssetRequest::targetName() const
{
    return isBsp() ? m_repoName.mid(boardFolderPrefix().size()) : m_repoName;
}

bool AssetRequest::isBsp() const
{
    return m_repoName.startsWith(boardFolderPrefix());
}

// URL and path are not compared: two requests for the same name and commit from different
// repositories count as equal.
bool operator==(const AssetRequest &a, const AssetRequest &b)
{
    return a.m_repoName == b.m_repoName && a.m_commit == b.m_commit && a.m_direct == b.m_direct
           && a.m_locationKind == b.m_locationKind;
}

// The macro must stand at the very start. No macro is a prefix of another, so the order of the
// tests does not matter. Text with an unknown macro falls through to the project kind.
int AssetRequest::locationKindOf(const QString &location)
{
    if (location.startsWith(assetRepoMacro()))
        return SharedLocation;
    if (location.startsWith(localMacro()))
        return LocalLocation;
    if (location.startsWith(globalMacro()))
        return GlobalLocation;
    if (location.startsWith(absoluteMacro()))
        return AbsoluteLocation;
    return ProjectLocation;
}

QString AssetRequest::nameFromLocation(int locationKind, const QString &location)
{
    // "$$LOCAL$$/libs/core" splits into "LOCAL" and "/libs/core", and "libs/core" stays one part.
    // Empty text gives no part and a further "$$" inside the path gives three, so both are
    // refused.
    const QStringList parts = location.split(QStringLiteral("$$"), Qt::SkipEmptyParts);
    if (parts.size() != 1 && parts.size() != 2)
        return {};
    const QStringList segments = parts.last().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    switch (locationKind) {
    case LocalLocation:
    case AbsoluteLocation:
    case ProjectLocation:
        return segments.isEmpty() ? QString() : segments.last();
    case SharedLocation:
    case GlobalLocation:
        // The last segment is the commit and the one before it the name: "/libs/core/1.2" gives
        // "core". A single segment cannot hold both.
        return segments.size() < 2 ? QString() : segments.at(segments.size() - 2);
    default:
        return {};
    }
}

QString AssetRequest::splitLocation(const QString &location, int locationKind, const QString &repoName)
{
    // The dot also matches line breaks, so a path containing one is captured whole instead of
    // being cut there.
    static const QRegularExpression macroAndPath(QStringLiteral("(\\$\\$[A-Z_]+\\$\\$)(.*)"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = macroAndPath.match(location);
    if (!match.hasMatch())
        return location;
    // The bare macro has no path of its own, so the name serves as the folder below the base.
    if (match.captured(1) == localMacro() && match.captured(2).isEmpty())
        return repoName;
    const QString path = match.captured(2);
    // resolvePath() puts its own "/" between base and path. An absolute path needs its leading
    // slash and keeps it.
    return hasBaseFolder(locationKind) ? withoutLeadingSlash(path) : path;
}

QString AssetRequest::locationKindName(int locationKind)
{
    switch (locationKind) {
    case LocalLocation:
        return QStringLiteral("local");
    case SharedLocation:
        return QStringLiteral("shared");
    case GlobalLocation:
        return QStringLiteral("global");
    case AbsoluteLocation:
        return QStringLiteral("absolute");
    case ProjectLocation:
        return QStringLiteral("project");
    default:
        return {};
    }
}

const QString &AssetRequest::macroOf(int locationKind)
{
    // Returned by reference, so it has to outlive the call.
    static const QString none;
    switch (locationKind) {
    case LocalLocation:
        return localMacro();
    case SharedLocation:
        return assetRepoMacro();
    case GlobalLocation:
        return globalMacro();
    case AbsoluteLocation:
        return absoluteMacro();
    default:
        return none;
    }
}

const QString &AssetRequest::localMacro()
{
    static const QString macro = QStringLiteral("$$LOCAL$$");
    return macro;
}

const QString &AssetRequest::assetRepoMacro()
{
    static const QString macro = QStringLiteral("$$ASSET_REPO$$");
    return macro;
}

const QString &AssetRequest::globalMacro()
{
    static const QString macro = QStringLiteral("$$GLOBAL$$");
    return macro;
}

const QString &AssetRequest::absoluteMacro()
{
    static const QString macro = QStringLiteral("$$ABSOLUTE$$");
    return macro;
}

bool AssetRequest::hasSafeLocation() const
{
    return isSafeLocation(m_locationKind, m_repoName, m_path);
}

bool AssetRequest::isSafeLocation(int locationKind, const QString &repoName, const QString &path)
{
    // Checked for every kind, even absolute, because the name also becomes the name of the request
    // file.
    if (!isSafePathSegment(repoName))
        return false;
    return !hasBaseFolder(locationKind) || staysInsideBase(path);
}

QString AssetRequest::lvxLine(const ManifestDb &db) const
{
    QUrl url = m_url;
    const QString scheme = m_url.scheme();
    // A known group replaces such a URL by "lvx:" and its id; without one the URL is written as it
    // is.
    if (scheme == QLatin1String("techpack") || scheme == QLatin1String("file")) {
        if (const auto group = db.groupByRepoUrl(m_url))
            url = QUrl(QStringLiteral("lvx:") + group->id(), QUrl::TolerantMode);
    }
    // Project and absolute paths keep the "/" they were read with; a second
    // one would be added again by every rewrite of a read request.
    const QString separator = m_path.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    // The fragment must not be written: its "#" would add a fourth part, and the reader accepts
    // exactly three. A shared request reads "lvx:core#1.2#$$ASSET_REPO$$/core/1.2".
    return url.toString(QUrl::RemoveFragment) + QLatin1Char('#') + m_commit + QLatin1Char('#')
           + macroOf(m_locationKind) + separator + m_path;
}

std::shared_ptr<ManifestGroup> AssetRequest::manifestGroup(const std::shared_ptr<ManifestDb> &db) const
{
    if (!db)
        return {};
    // An "lvx:" URL names the group by its id; for other URLs the repository name is the key.
    if (m_url.toString().startsWith(QLatin1String("lvx:"), Qt::CaseInsensitive))
        return db->getGroup(repoNameFromUrl(m_url));
    return db->groupByRepoName(m_repoName);
}

std::shared_ptr<ManifestItem> AssetRequest::manifestItem(const ManifestDb &db) const
{
    const auto group = db.groupByRepoName(m_repoName);
    if (!group)
        return {};
    // The first item with exactly this commit wins; an unknown commit gives an empty pointer.
    for (const ManifestItemPtr &item : group->sortedItems()) {
        if (item->commit() == m_commit)
            return item;
    }
    return {};
}

QUrl AssetRequest::resolvedUrl(const std::shared_ptr<ManifestDb> &db) const
{
    if (db && m_url.scheme() == QLatin1String("lvx")) {
        // With no database, or an id it does not know, the request's own URL is returned, still an
        // "lvx:" one.
        if (const auto group = db->getGroup(repoNameFromUrl(m_url)))
            return group->uri();
    }
    return m_url;
}

AssetRequestList AssetRequest::resolveDependencies(const std::shared_ptr<ManifestDb> &db,
                                                   QueryAPIErrorList &errors) const
{
    // A null database yields no group and so ends the method below; from there on `db` can be
    // dereferenced. An item that is not found gives an empty list without an error.
    const auto group = manifestGroup(db);
    const ManifestItemPtr item = group ? group->itemByCommit(m_commit) : ManifestItemPtr();
    if (!item)
        return {};
    AssetRequestList requests;
    const auto key = std::make_shared<const ItemKey>(item->id(), item->commit());
    for (const ItemKeyPair &dependency : db->dependencies(key)) {
        const auto dependencyGroup = db->getGroup(dependency.first);
        const ManifestItemPtr dependencyItem
            = dependencyGroup ? dependencyGroup->itemByCommit(dependency.second) : ManifestItemPtr();
        if (!dependencyItem) {
            errors.append(QueryAPIError(
                LoggingLevels::ERROR,
                QCoreApplication::translate("", "Cannot find dependency '%1 (%2)' required by '%3 (%4)'.")
                    .arg(dependency.first, dependency.second, item->id(), item->commit())));
            // Going on lets one call report all the missing dependencies and still return the ones
            // found.
            continue;
        }
        // Device data goes to the global folder whatever its default location says; otherwise a
        // default location of 1 means shared, and the rest is local.
        int kind = LocalLocation;
        const auto *library = dynamic_cast<const LibItem *>(dependencyItem.get());
        if (library && library->libType() == LibItem::DeviceData)
            kind = GlobalLocation;
        else if (dependencyItem->defaultLocation() == 1)
            kind = SharedLocation;
        requests.append(fromItem(*dependencyItem, kind, false));
    }
    return requests;
}

QString AssetRequest::resolvePath(const QDir &projectDir, const QDir &libsDir, const QDir &sharedDir,
                                  const QDir &globalDir) const
{
    // Callers have to test for the empty result before using it as a folder.
    if (!hasSafeLocation())
        return {};
    switch (m_locationKind) {
    case LocalLocation:
        return libsDir.absolutePath() + QLatin1Char('/') + m_path;
    case SharedLocation:
        return sharedDir.absolutePath() + QLatin1Char('/') + m_path;
    case GlobalLocation:
        return globalDir.absolutePath() + QLatin1Char('/') + m_path;
    case AbsoluteLocation:
        return m_path;
    case ProjectLocation:
        return projectDir.absolutePath() + QLatin1Char('/') + m_path;
    default:
        return {};
    }
}

QString AssetRequest::resolveParentPath(const QDir &projectDir, const QDir &libsDir, const QDir &sharedDir,
                                        const QDir &globalDir) const
{
    // For the shared path "core/1.2" below "/ws/shared" this gives "/ws/shared/core". The empty
    // result is passed on, since it names no folder to take a parent of.
    const QString path = resolvePath(projectDir, libsDir, sharedDir, globalDir);
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString AssetRequest::resolveDirName(const QDir &projectDir, const QDir &libsDir, const QDir &sharedDir,
                                     const QDir &globalDir) const
{
    const QString path = resolvePath(projectDir, libsDir, sharedDir, globalDir);
    // The last part of the path, which for a shared or global item is the commit folder, such as
    // "1.2", and not the asset's name.
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

} // namespace varentek::lvx::lvxqueryapi
