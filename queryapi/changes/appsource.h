#pragma once

#include "queryapi/environment/loadflags.h"
#include "queryapi/lvxcanceltoken.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AppItem;
class AssetJob;
class AssetMgr;
class ISettings;
class QueryAPIErrorList;

// Puts an application template into a new application's folder. The outcome
// always arrives as appAcquired(); acquire() only tells whether the work
// could start (or, for a source that finishes inside the call, its result).
class AppSource : public QObject
{
    Q_OBJECT

public:
    AppSource() = default;

    virtual bool acquire(const QDir &appDir, LvxCancelToken::ptr_t cancelToken) = 0;
    // Names the template in log lines; never shows a URL's user info.
    virtual QString description() const = 0;

signals:
    void appAcquired(bool success);
    void streamStdout(QString);
    void streamStderr(QString);
};

// A template folder, copied into the application folder without its launch
// configurations. Finishes inside acquire().
class AppSourceFolder : public AppSource
{
    Q_OBJECT

public:
    // `errors` is not owned and must outlive the source.
    AppSourceFolder(QueryAPIErrorList *errors, const QDir &sourceDir);

    bool acquire(const QDir &appDir, LvxCancelToken::ptr_t cancelToken) override;
    QString description() const override;

private:
    QDir m_sourceDir;
    QueryAPIErrorList *m_errors;
};

// A template repository, fetched into the application folder by an asset
// manager of its own and left without its git metadata.
class AppSourceGit : public AppSource
{
    Q_OBJECT

public:
    // `errors` is not owned and must outlive the source.
    AppSourceGit(QueryAPIErrorList *errors, std::shared_ptr<const AppItem> appItem, std::shared_ptr<AssetMgr> assetMgr,
                 GitQuietPolicy gitQuietPolicy, std::shared_ptr<ISettings> settings);
    ~AppSourceGit() override;

    // False, after appAcquired(false), when the asset manager refuses the
    // template's request (it has reported why).
    bool acquire(const QDir &appDir, LvxCancelToken::ptr_t cancelToken) override;
    QString description() const override;

private:
    void onAssetComplete(bool success, AssetJob *job);

    std::shared_ptr<AssetMgr> m_assetMgr;
    std::shared_ptr<const AppItem> m_appItem;
    QDir m_appDir;
    QueryAPIErrorList *m_errors;
    GitQuietPolicy m_gitQuietPolicy;
    std::shared_ptr<ISettings> m_settings;
};

} // namespace varentek::lvx::lvxqueryapi
