/*
 * Pins requests for a "latest" version to a fixed commit and keeps these locks in a JSON history
 * file between runs. create() loads the history into m_locks and m_loadedLocks; latestLock() asks
 * lockedCommit() for the commit, which takes a fitting lock or resolves a new one from the
 * manifest database; writeHistory() saves the outcome. m_locks changes during the run, while
 * m_loadedLocks keeps what the file said. m_historyRefused carries a failed load over to
 * writeHistory(), which then leaves the file alone. Problems are reported through m_errors.
 */
#include "queryapi/app/latestlockmgr.h"

#include "queryapi/contentpathcheck.h"
#include "queryapi/outsidetreesteps.h"
#include "queryapi/jsonhelpers.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/manifestdb/manifestitem.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QLatin1String historyFileName("assetlocks.json");
const QLatin1String legacyHistoryFileName("locking_commit.log");
const QLatin1String assetNameKey("asset-name");
const QLatin1String lockedCommitKey("locked-commit");
const QLatin1String sdkIdKey("sdk-id");
const QLatin1String sdkVersionKey("sdk-version");
const QLatin1String sdkOriginKey("sdk-origin");

// Fills the name and commit of the SDK element, because readHistoryFile() rejects an element
// lacking either, even when its SDK members are complete.
const QString &notUsedText()
{
    static const QString text = QStringLiteral("***NOT USED***");
    return text;
}

QString lockText(const char *text)
{
    return QCoreApplication::translate("", text);
}

void reportLockProblem(QueryAPIErrorList &errors, LoggingLevels level, const QString &message)
{
    errors.append(QueryAPIError(level, message));
}

// The whole of a history file, or nothing with an ERROR that names it.
std::optional<QByteArray> readHistoryBytes(const QString &path, QueryAPIErrorList &errors)
{
    const WholeFileRead read = readWholeFile(path, readcaps::stateFile);
    if (read.ok())
        return read.bytes;
    reportLockProblem(errors, LoggingLevels::ERROR,
                      read.failure == WholeFileRead::Failure::Open
                          ? lockText("The latest-locking history file exists (%1) but we're unable to open it.")
                                .arg(path)
                          : read.describe(path));
    return std::nullopt;
}

} // namespace

LatestLockMgr::LatestLockMgr(bool hasDirectory, const QDir &tree, const QDir &directory,
                             std::shared_ptr<ManifestDb> db, QueryAPIErrorList &errors)
    : m_hasDirectory(hasDirectory)
    , m_tree(tree)
    , m_directory(directory)
    , m_db(std::move(db))
    , m_errors(errors)
{
}

LatestLockMgr::~LatestLockMgr() = default;

// A failed load still gives a usable manager: the result of loadHistory() is not needed here, as
// the failure is in the error list and, where the file must be kept, in m_historyRefused.
std::shared_ptr<LatestLockMgr> LatestLockMgr::create(const QDir &tree, const QDir &directory,
                                                     std::shared_ptr<ManifestDb> db, QueryAPIErrorList &errors)
{
    std::shared_ptr<LatestLockMgr> manager(new LatestLockMgr(true, tree, directory, std::move(db), errors));
    manager->loadHistory();
    return manager;
}

// Starts with no locks and skips loadHistory(). Locks work as usual during the run, but both
// history paths are empty and writeHistory() returns false.
std::shared_ptr<LatestLockMgr> LatestLockMgr::createInMemory(std::shared_ptr<ManifestDb> db,
                                                             QueryAPIErrorList &errors)
{
    return std::shared_ptr<LatestLockMgr>(new LatestLockMgr(false, QDir(QString()), QDir(QString()), std::move(db), errors));
}

QString LatestLockMgr::historyFilePath() const
{
    return m_hasDirectory ? m_directory.absoluteFilePath(historyFileName) : QString();
}

QString LatestLockMgr::legacyHistoryFilePath() const
{
    return m_hasDirectory ? m_directory.absoluteFilePath(legacyHistoryFileName) : QString();
}

// Having neither file is a normal first run and returns true. False means no directory, a refused
// folder, both files present or a file that could not be read; m_historyRefused tells the cases
// apart in which writing is barred.
bool LatestLockMgr::loadHistory()
{
    if (!m_hasDirectory)
        return false;
    const QFileInfo history(historyFilePath());
    // A link counts as there even when broken: the write must not go through it.
    const bool hasHistory = history.exists() || history.isSymLink();
    const bool hasLegacy = QFileInfo::exists(legacyHistoryFilePath());
    // Cleared first, so that a refusal from an earlier load does not bar writing after a good one.
    m_historyRefused = false;
    m_refusal.clear();
    // A deps folder of a cloned project may be a link: a history where it
    // leads is a file of the user's, neither read nor written over.
    if ((hasHistory || hasLegacy) && !resolvesInsideFolder(m_tree.absolutePath(), m_directory.absolutePath())) {
        m_refusal = lockText("%1: refused, the folder leads out of %2 through a link")
                        .arg(m_directory.absolutePath(), m_tree.absolutePath());
        reportLockProblem(m_errors, LoggingLevels::ERROR, m_refusal);
        m_sdkLock.reset();
        m_historyRefused = true;
        return false;
    }
    if (hasHistory && hasLegacy) {
        reportLockProblem(m_errors, LoggingLevels::ERROR,
                          lockText("Both new and deprecated latest-locking history files exist (new: [%1], old: "
                                     "[%2]) - unexpected.")
                              .arg(historyFilePath(), legacyHistoryFilePath()));
        return false;
    }
    // A history that was not taken in whole is kept as it is: a write would
    // replace the locks it holds (or what a link there names) with ours. With
    // both files there, the next write replaces both, as ever.
    if (hasHistory)
        m_historyRefused = !readHistoryFile();
    else if (hasLegacy)
        m_historyRefused = !readLegacyHistoryFile();
    return !m_historyRefused;
}

// Fills both maps alike, so that writeHistory() can still find the file's commit after m_locks has
// moved on.
void LatestLockMgr::setLoadedLock(const QString &repoName, const QString &commit)
{
    m_locks.insert(repoName, commit);
    m_loadedLocks.insert(repoName, commit);
}

// False means the file as a whole could not be used, and loadHistory() then bars writing. A single
// bad element is only skipped with a warning and the result stays true.
bool LatestLockMgr::readHistoryFile()
{
    m_sdkLock.reset();
    const QString path = historyFilePath();
    const std::optional<QByteArray> bytes = readHistoryBytes(path, m_errors);
    if (!bytes)
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parseError);
    if (document.isNull() || document.isEmpty()) {
        reportLockProblem(m_errors, LoggingLevels::ERROR,
                          lockText("error parsing file '%1' - %2").arg(path, parseError.errorString()));
        return false;
    }
    if (!document.isArray()) {
        reportLockProblem(m_errors, LoggingLevels::ERROR,
                          lockText("error parsing file '%1' - file does not contain a JSON array").arg(path));
        return false;
    }

    bool duplicateSdk = false;
    for (const QJsonValue &value : document.array()) {
        // An element that is no object turns into an empty one here, so it lacks its name and is
        // skipped below like other invalid entries.
        const QJsonObject element = value.toObject();
        QString name, commit, sdkId, sdkVersion, sdkOrigin;
        // Kept apart from m_errors because a plain lock has none of the SDK members, which is no
        // problem; the list is passed on only when some of them are there and others are not.
        QueryAPIErrorList sdkErrors;
        const bool hasName = readRequiredJsonProperty(path, element, assetNameKey, name, true, m_errors, nullptr, {});
        const bool hasCommit
            = readRequiredJsonProperty(path, element, lockedCommitKey, commit, true, m_errors, nullptr, {});
        const bool hasId = readRequiredJsonProperty(path, element, sdkIdKey, sdkId, true, sdkErrors, nullptr, {});
        const bool hasVersion
            = readRequiredJsonProperty(path, element, sdkVersionKey, sdkVersion, true, sdkErrors, nullptr, {});
        const bool hasOrigin
            = readRequiredJsonProperty(path, element, sdkOriginKey, sdkOrigin, true, sdkErrors, nullptr, {});

        bool valid = false;
        // The order of these cases matters: name and commit are needed by every kind of element,
        // no SDK member at all makes a plain lock, and a second SDK entry is caught before its
        // completeness is looked at.
        if (!hasName || !hasCommit) {
            valid = false;
        } else if (!hasId && !hasVersion && !hasOrigin) {
            setLoadedLock(name, commit);
            valid = true;
        } else if (m_sdkLock || duplicateSdk) {
            // Reported once: of three complete SDK entries, the first sets m_sdkLock, the second
            // warns and sets the flag, the third finds the flag set. The second and third also get
            // the general warning below.
            if (!duplicateSdk)
                reportLockProblem(m_errors, LoggingLevels::WARNING,
                                  lockText("Multiple locked SDK entries found, discarding all of them"));
            duplicateSdk = true;
        } else if (!hasId || !hasVersion || !hasOrigin) {
            m_errors.append(sdkErrors);
        } else {
            const Version version = Version::parseVersionOrReport(
                sdkVersion, m_errors, lockText("Error parsing version string '%1': %2"), {},
                LoggingLevels::WARNING);
            // An entry failing this leaves m_sdkLock unset, so a later SDK entry is not taken for
            // a duplicate.
            if (version.isValid() && version.major >= 0) {
                m_sdkLock = SdkIdentity(sdkId, version, SdkOrigin{QString(), SdkIdentity::originFromText(sdkOrigin)});
                valid = true;
            }
        }
        if (!valid)
            reportLockProblem(m_errors, LoggingLevels::WARNING,
                              lockText("Invalid data entry in JSON file '%1', skipping the entry").arg(path));
    }
    // Done after the loop, as the first entry's lock was stored before the second was seen. No SDK
    // is picked over another.
    if (duplicateSdk)
        m_sdkLock.reset();
    return true;
}

// Each line holds a repo name and a commit with one space between. Other lines are passed over in
// silence: two spaces already give three parts. When a name comes twice, the later line wins.
bool LatestLockMgr::readLegacyHistoryFile()
{
    const QString path = legacyHistoryFilePath();
    const std::optional<QByteArray> bytes = readHistoryBytes(path, m_errors);
    if (!bytes)
        return false;
    for (const QString &line : textLines(*bytes)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 2)
            setLoadedLock(parts.at(0), parts.at(1));
    }
    return true;
}

// Returns the requested commit unchanged when it is no "latest" tag, when the group is unknown or
// when the group has no fitting item, so callers get a usable text in each case. With an SDK
// filter the first of the sorted items is taken whatever major version the tag asks for; without
// one, the latest release of that major version.
QString LatestLockMgr::resolveLatestCommit(const AssetRequest &request) const
{
    const TagVersion tag(request.commit());
    if (!tag.latest)
        return request.commit();
    const auto group = m_db->groupByRepoName(request.repoName());
    if (!group)
        return request.commit();
    ManifestItemPtr item;
    if (m_db->hasSdkFilter()) {
        if (!group->sortedItems().isEmpty())
            item = group->sortedItems().first();
    } else {
        item = group->latestReleaseItem(int(tag.version.major));
    }
    return item ? item->commit() : request.commit();
}

// Only fixed versions become locks: release tags, and unversioned ones too while an SDK filter is
// set. A request with a dependencyType() uses locks but does not set them.
void LatestLockMgr::recordIfLockable(const AssetRequest &request, const QString &commit, bool record)
{
    const TagVersion tag(commit);
    const bool lockable = tag.isRelease() || (m_db->hasSdkFilter() && tag.isUnversioned());
    if (lockable && !request.dependencyType() && record)
        m_locks.insert(request.repoName(), commit);
}

// Gives the commit to use for `request`, and with `record` also updates m_locks. An existing lock
// comes before a new look into the database, which keeps "latest" at the same commit from run to
// run.
QString LatestLockMgr::lockedCommit(const AssetRequest &request, bool record)
{
    const QString &name = request.repoName();
    const QString &commit = request.commit();
    // Without an SDK filter an unknown name passes through silently; with one it is an error and
    // counted in m_failedLocks. Either way no lock is recorded.
    if (!m_db->groupByRepoName(name)) {
        if (m_db->hasSdkFilter()) {
            ++m_failedLocks;
            reportLockProblem(m_errors, LoggingLevels::ERROR,
                              lockText("%1 dependency with reponame \"%2\" cannot be found in the manifest "
                                         "database after applying the SDK filter")
                                  .arg(request.dependencyType() ? QStringLiteral("Direct")
                                                                : QStringLiteral("Indirect"),
                                       name));
        }
        return commit;
    }
    const TagVersion tag(commit);
    // Comes before the "latest" check so that fixed requests set locks as well: after one for
    // release-v1.2.0 is recorded, a "latest" request for major version 1 of the same repo gets
    // release-v1.2.0.
    recordIfLockable(request, commit, record);
    if (!tag.latest)
        return commit;
    QString result;
    const auto lock = m_locks.constFind(name);
    // A lock of another major version does not count: with release-v1.4.0 locked, a "latest"
    // request for major version 2 is resolved anew, and recording the result replaces the old
    // lock, as there is one per repo name.
    if (lock != m_locks.constEnd() && TagVersion(*lock).version.major == tag.version.major)
        result = *lock;
    else
        result = resolveLatestCommit(request);
    recordIfLockable(request, result, record);
    return result;
}

// Hands back the same object when the commit does not change; otherwise builds a new request from
// the manifest item, keeping the location kind and dependency type of the old one.
AssetRequestPtr LatestLockMgr::latestLock(const AssetRequestPtr &request, bool record)
{
    const QString locked = lockedCommit(*request, record);
    if (locked == request->commit())
        return request;
    const auto group = m_db->groupByRepoName(request->repoName());
    if (!group)
        return request;
    if (const ManifestItemPtr item = group->itemByCommit(locked))
        return AssetRequest::fromItem(*item, request->locationKind(), request->dependencyType());
    // With a filter set, a locked commit that the group lacks is still used, by swapping the
    // commit of the request.
    if (m_db->hasSdkFilter())
        return AssetRequest::withCommit(*request, QString(), locked);

    // A commit that gets here came from m_locks, since resolveLatestCommit() takes its commits
    // from the group. The history names a version the database does not know, so the group is
    // asked again, past the lock.
    const QString resolved = resolveLatestCommit(*request);
    const QString fileName
        = QFileInfo::exists(historyFilePath()) ? QString(historyFileName) : QString(legacyHistoryFileName);
    reportLockProblem(m_errors, LoggingLevels::WARNING,
                      lockText("Trying to latest-lock %3 to %1 but this version doesn't exist in the database. "
                                 "This problem can occur if the %4 is out of date. Locking %3 to %2.")
                          .arg(locked, resolved, request->repoName(), fileName));
    // Replaces the stale lock; otherwise the next "latest" request of that major version would
    // meet it again.
    if (record)
        m_locks.insert(request->repoName(), resolved);
    return request;
}

// Leaves m_loadedLocks as it is. The lock still goes from the file at the next write, because
// writeHistory() walks m_locks only.
void LatestLockMgr::removeLock(const QString &repoName)
{
    m_locks.remove(repoName);
}

// Returns true once the new file is written, even when the legacy one cannot be removed. False
// means no directory, a refused history or a failed write.
bool LatestLockMgr::writeHistory(const AssetRequestList &requests)
{
    if (!m_hasDirectory)
        return false;
    QJsonArray elements;
    for (auto it = m_locks.constBegin(); it != m_locks.constEnd(); ++it) {
        // A lock whose repo is not among `requests` goes back to what the file said: loaded as
        // release-v1.0.0 and moved to release-v1.2.0 in this run, it is written as release-v1.0.0.
        // If the file had no such lock, the commit is empty and the entry is left out. Null
        // requests match nothing.
        const bool requested = std::any_of(requests.cbegin(), requests.cend(), [&](const AssetRequestPtr &request) {
            return request && request->repoName() == it.key();
        });
        const QString commit = requested ? it.value() : m_loadedLocks.value(it.key());
        if (commit.isEmpty())
            continue;
        elements.append(QJsonObject{{assetNameKey, it.key()}, {lockedCommitKey, commit}});
    }
    if (m_sdkLock) {
        elements.append(QJsonObject{{assetNameKey, notUsedText()},
                                    {lockedCommitKey, notUsedText()},
                                    {sdkIdKey, m_sdkLock->id()},
                                    {sdkVersionKey, m_sdkLock->version().toString(true)},
                                    {sdkOriginKey, m_sdkLock->originName()}});
    }
    const QString path = historyFilePath();
    if (m_historyRefused) {
        reportLockProblem(m_errors, LoggingLevels::ERROR,
                          lockText("The latest-locking history file (%1) could not be read and is left as it is.")
                              .arg(path));
        // Set only when the folder leads out of the tree, so the reason is repeated here for that
        // case alone.
        if (!m_refusal.isEmpty())
            reportLockProblem(m_errors, LoggingLevels::ERROR, m_refusal);
        return false;
    }
    WholeFileOptions options;
    options.readCap = readcaps::stateFile;
    const WholeFileResult written
        = writeWholeFileInTree(m_tree, path, QJsonDocument(elements).toJson(QJsonDocument::Indented), options);
    if (!written.ok()) {
        reportLockProblem(m_errors, LoggingLevels::ERROR,
                          lockText("Unable to open the latest-locking history file (%1).").arg(path));
        // A refused write has a reason of its own, which the general message above does not give.
        if (written.failedStep == WholeFileStep::Refused)
            reportLockProblem(m_errors, LoggingLevels::ERROR, written.describe(path));
        return false;
    }
    // Removed only after the new file is written, so a failed write leaves the old locks on disk.
    // If both files stayed, the next loadHistory() would report them and read neither.
    const QString legacyPath = legacyHistoryFilePath();
    if (QFileInfo::exists(legacyPath)) {
        // Through the tree's handle: the deps folder of a clone may have become a link.
        if (const TreeResult removed = removeFromTree(m_tree.absolutePath(), legacyPath); !removed.ok()) {
            reportLockProblem(m_errors, LoggingLevels::WARNING, removed.describe());
            return true;
        }
        reportLockProblem(m_errors, LoggingLevels::INFO,
                          lockText("Migrated from the legacy latest-locking history file (%1) to the new one (%2)")
                              .arg(legacyPath, path));
    }
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
