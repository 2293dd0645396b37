#pragma once

#include "queryapi/lvxcanceltoken.h"
#include "queryapi/manifestdb/capabilitydefinition.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ManifestDb;
class ManifestGroup;

// Repository URLs of one storage operation.
using url_list_t = QList<QUrl>;

// The local mirror of asset repositories: bare repositories under "git", a
// manifest set describing them, a watch list and a lock file, in one folder.
// Download and deletion end with one updateComplete each, refusals included.
class ILocalContentStorage : public QObject
{
    Q_OBJECT

public:
    ~ILocalContentStorage() override;

    virtual void load(LvxCancelToken::ptr_t cancelToken) = 0;
    virtual bool isLoaded() = 0;
    virtual std::shared_ptr<ManifestDb> manifestDb() = 0;
    virtual bool writeManifests() = 0;
    // Per group id of `db`, the commits it has and the storage lacks.
    virtual QMap<QString, QStringList> missingVersions(std::shared_ptr<ManifestDb> db) = 0;
    virtual bool addGroup(std::shared_ptr<ManifestGroup> group, std::shared_ptr<ManifestDb> source) = 0;
    virtual void addCapabilityDefinitions(const CapabilityDefinitions &definitions) = 0;
    virtual bool removeGroup(const QString &id) = 0;
    virtual void downloadRepos(url_list_t urls, std::shared_ptr<ManifestDb> db,
                               LvxCancelToken::ptr_t cancelToken) = 0;
    virtual void deleteRepos(url_list_t urls, LvxCancelToken::ptr_t cancelToken) = 0;
    virtual void deleteAllRepos(LvxCancelToken::ptr_t cancelToken) = 0;
    virtual QStringList loadWatchlist() = 0;
    virtual bool saveWatchlist(const QStringList &watchlist) = 0;
    // Serialises whole tools working on one storage folder; callers bracket
    // their work with lock() and unlock().
    virtual bool lock() = 0;
    virtual void unlock() = 0;

signals:
    void loadComplete(bool success);
    void updateComplete(bool success, QList<QUrl> successfulUrls, QList<QUrl> failedUrls);
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step);
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
};

} // namespace varentek::lvx::lvxqueryapi
