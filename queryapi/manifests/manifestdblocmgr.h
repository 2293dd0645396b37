#pragma once

#include "queryapi/lvxcanceltoken.h"
#include "queryapi/operatingmode.h"
#include "queryapi/queryapierror.h"

#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class DownloadManager;
class ISettings;

// Where the system super-manifest comes from in each content mode (offline
// content 0, online 1, local content storage 2; any other mode is online),
// whether that location can be used, and where the user's manifest.loc is.
class ManifestDbLocMgr : public QObject
{
    Q_OBJECT

public:
    // `userGuidePath` is the local file of the local content tool's guide,
    // named in the missing-local-content message; it may be empty.
    ManifestDbLocMgr(OperatingMode mode, const QString &userGuidePath, std::shared_ptr<ISettings> settings);
    ~ManifestDbLocMgr() override;

    OperatingMode mode() const { return m_mode; }

    // The location for the mode.
    QUrl superManifestUrl() const;
    // The local content storage's super-manifest, whatever the mode; the
    // file need not exist.
    QUrl localContentSuperManifestUrl() const;
    // The offline content's super-manifest; invalid when there is none.
    QUrl offlineSuperManifestUrl() const;
    // The online location: the override variable, the setting, or the
    // suite's public super-manifest.
    QUrl systemSuperManifestUrl() const;
    // The user's manifest.loc, or a QFileInfo without a path.
    QFileInfo userManifestLocFile() const;
    bool localContentExists() const;

    // Appends to `errors` (each message once) what keeps the mode's location
    // from being used; returns whether superManifestUrl() is a valid URL.
    bool checkSuperManifestLocation(QueryAPIErrorList &errors);

    // Downloads the super-manifest on the load's `downloads`, under its
    // token, within a load's time and a manifest's size;
    // superManifestCheckResult() answers, once for every call. `downloads`
    // must outlive the answer.
    void startSuperManifestCheck(DownloadManager &downloads, LvxCancelToken::ptr_t token);

signals:
    void statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError message);
    void superManifestCheckResult(bool result);

private:
    void reportMissingLocalContent(QueryAPIErrorList &errors);
    void onCheckEnded(int id, bool available);

    OperatingMode m_mode;
    QString m_userGuidePath;
    std::shared_ptr<ISettings> m_settings;
    // The manager the checks run on, shared with other downloads: only
    // these ids are the checks'.
    QPointer<DownloadManager> m_checkDownloads;
    QSet<int> m_checkIds;
};

} // namespace varentek::lvx::lvxqueryapi
