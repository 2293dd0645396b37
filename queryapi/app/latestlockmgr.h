#pragma once

#include "queryapi/app/assetrequest.h"
#include "queryapi/manifestdb/sdkdefinitions.h"

#include <QDir>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class ManifestDb;
class QueryAPIErrorList;

// Locks requests for a floating "latest-vN.X" tag to one release found in the
// manifest database and keeps the choice, with the project's SDK, in the
// history file "assetlocks.json" of a deps folder (read also from the legacy
// "locking_commit.log", which the next successful write replaces).
class LatestLockMgr
{
public:
    // A manager for the history in `directory`, read once; problems of the
    // read are in `errors`, which must outlive the manager. `tree` is the
    // project or board the folder belongs to: the history is never read or
    // written outside it, so a deps folder that is a link leading out is refused.
    static std::shared_ptr<LatestLockMgr> create(const QDir &tree, const QDir &directory,
                                                 std::shared_ptr<ManifestDb> db, QueryAPIErrorList &errors);
    // A manager without a history file: it never reads or writes one.
    static std::shared_ptr<LatestLockMgr> createInMemory(std::shared_ptr<ManifestDb> db, QueryAPIErrorList &errors);

    virtual ~LatestLockMgr();

    // Empty for the in-memory manager.
    QString historyFilePath() const;
    QString legacyHistoryFilePath() const;

    // Reads whichever history file exists; with both present, neither. A
    // history file that exists but was not read whole (it cannot be opened,
    // does not parse, or is refused as an outside file or one whose folder
    // leads out of the tree) is never written over until a later load reads it.
    bool loadHistory();

    // The commit a latest tag resolves to in the database; other commits as given.
    QString resolveLatestCommit(const AssetRequest &request) const;
    // The commit to use for `request`: a history lock of the same major
    // version, else the resolved one. `record` lets it enter the history.
    QString lockedCommit(const AssetRequest &request, bool record);
    // The request locked to that commit: the request itself when nothing
    // changes, else one made from the database's item.
    AssetRequestPtr latestLock(const AssetRequestPtr &request, bool record);
    // Locks that reported an ERROR, each counted even when the error list
    // already held an equal entry and so did not grow.
    int failedLocks() const { return m_failedLocks; }
    void removeLock(const QString &repoName);

    const std::optional<SdkIdentity> &sdkLock() const { return m_sdkLock; }
    void setSdkLock(const std::optional<SdkIdentity> &identity) { m_sdkLock = identity; }

    // Writes the history for a project that requests `requests`: locks of
    // assets it no longer requests keep what the file held. Whole or not at
    // all, inside the tree (a link on the way that leads out is refused); the legacy
    // file goes only after a successful write. False for a history refused
    // by the last load.
    bool writeHistory(const AssetRequestList &requests);

    const QMap<QString, QString> &locks() const { return m_locks; }
    const QMap<QString, QString> &loadedLocks() const { return m_loadedLocks; }

private:
    LatestLockMgr(bool hasDirectory, const QDir &tree, const QDir &directory, std::shared_ptr<ManifestDb> db,
                  QueryAPIErrorList &errors);

    bool readHistoryFile();
    bool readLegacyHistoryFile();
    void setLoadedLock(const QString &repoName, const QString &commit);
    void recordIfLockable(const AssetRequest &request, const QString &commit, bool record);

    QMap<QString, QString> m_locks;
    QMap<QString, QString> m_loadedLocks;
    std::optional<SdkIdentity> m_sdkLock;
    bool m_hasDirectory = false;
    bool m_historyRefused = false;
    // Why the last load refused the history without reading it, if it did.
    QString m_refusal;
    QDir m_tree;
    QDir m_directory;
    std::shared_ptr<ManifestDb> m_db;
    QueryAPIErrorList &m_errors;
    int m_failedLocks = 0;
};

} // namespace varentek::lvx::lvxqueryapi
