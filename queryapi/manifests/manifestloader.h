#pragma once

#include "queryapi/lvxcanceltoken.h"
#include "queryapi/manifestdb/capabilitydefinition.h"
#include "queryapi/manifestdb/itemkey.h"
#include "queryapi/manifestdb/manifestsource.h"
#include "queryapi/manifests/downloaddeadline.h"
#include "queryapi/manifests/manifestdblocmgr.h"
#include "queryapi/operatingmode.h"
#include "queryapi/queryapierror.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class DownloadManager;
class ILumivexPackDb;
class ISettings;
class Logger;
class ManifestDbMaker;
class ManifestParserBase;
class SuperManParser;

// Precedence and source that a requested document carries into its parser.
struct ManifestOrigin
{
    qint32 precedence = 0;
    ManifestSource source;
};

// An item or dependencies manifest: its origin and the capabilities manifest
// whose definitions its parser gets (empty when its entry names none).
struct ManifestRequest
{
    qint32 precedence = 0;
    QUrl capabilityUrl;
    ManifestSource source;
};

// Gathers the manifest data of one load: requests the super-manifests of the
// user's manifest.loc, the packs, the ignored early-access packs and the
// system location, reads each arrived document, requests what it names and
// fills the database builder. Ends with one manifestLoadComplete once every
// started download has arrived or failed. A download that passed its
// whole-time limit or the load's fails the load.
//
// Documents are recorded under the URL first requested, whatever redirects
// followed. Lives on its owner's thread and needs that thread's event loop;
// the logger, download manager and error list must outlive its load (an
// abandoned loader let go with deleteLater may outlive the download manager).
class ManifestLoader : public QObject
{
    Q_OBJECT

public:
    ManifestLoader(Logger *logger, DownloadManager *downloads, QueryAPIErrorList *errors,
                   std::shared_ptr<ILumivexPackDb> packDb, std::shared_ptr<ManifestDbMaker> maker,
                   OperatingMode operatingMode, std::shared_ptr<ISettings> settings,
                   const QString &userGuidePath, bool sdkOnly, QObject *parent = nullptr);
    ~ManifestLoader() override;

    // The full load. True when the error list holds no FATAL entry; the
    // documents arrive later.
    bool loadSuperManifests(LvxCancelToken::ptr_t token);
    // Only the local content storage's super-manifest (the built-in empty
    // one when that file is missing); same result rule.
    bool loadLocalContentSuperManifest(LvxCancelToken::ptr_t token);

    // Ends this loader's part for an owner that lets it go before its
    // completion: it takes no more downloads, cancels those still running
    // and never completes. The destructor does the same.
    void abandon();

    // The built-in super-manifest that lists nothing.
    static QUrl emptySuperManifestUrl();

signals:
    void manifestLoadComplete(bool success);
    void startStep(int level, const QString &msg);
    void finishStep(int level, const QString &msg, bool success);
    void verboseOutput(int level, const QString &msg);
    void statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError message);

private:
    void reportContentMode();
    void readManifestLocFile();
    void listUserSuperManifests(const QStringList &lines);
    void addPackManifest();
    void addInactivePackManifest();
    void collectSystemManifests();
    void finishRequestPhase();

    void requestSuperManifest(const QUrl &url, qint32 precedence, const ManifestSource &source);
    void requestManifest(const QUrl &url, const QUrl &capabilityUrl, int tag, qint32 precedence,
                         const ManifestSource &source);
    void requestCapabilities(const QUrl &url);
    void requestSdkList(const QUrl &url, qint32 precedence, const ManifestSource &source);
    void requestSdkManifest(const QUrl &url, qint32 precedence, const ManifestSource &source);
    bool requestDownload(const QUrl &url, int tag);

    void onDownloadComplete(int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                            const QVariant &clientData);
    void onDownloadError(int id, const QUrl &orig, const QUrl &final, const QString &err);
    void onRedirect(int id, int code, const QUrl &orig, const QUrl &prev, const QUrl &final);
    void onDownloadRetried(int id, const QUrl &orig, const QUrl &final, const QString &err);
    void checkLoadComplete();
    void stopTakingDownloads();
    // The caller's cancel reaches this loader's own token, which an abandon
    // cancels without touching the caller's.
    void followCallerToken(LvxCancelToken::ptr_t token);
    bool isCanceled() const;

    void processParseResults(const QUrl &url, const QByteArray &data, int tag);
    void requestSuperManifestEntries(const QUrl &url, int tag, const ManifestOrigin &origin,
                                     const SuperManParser &parser);
    void processManifest(const QUrl &url, const QByteArray &data);
    void processItemManifest(const QUrl &url, const QByteArray &data);
    void processSdkList(const QUrl &url, const QByteArray &data);
    void processSdkManifest(const QUrl &url, const QByteArray &data);
    // Whether a document that `base` names at `written` is to be left out,
    // with the INFO that says why. The pack rule covers the SDK list and the
    // item manifest of a super-manifest's entry.
    bool skipsNamedDocument(const QUrl &base, const QUrl &written, const ManifestOrigin &origin,
                            bool applyPackRemoteRule);
    // The origin a document named by a document of `origin` inherits.
    static ManifestSource inheritedSource(const ManifestSource &source, const QUrl &resolved);
    void appendReworded(const ManifestParserBase &parser, const QString &pattern, const QUrl &url);
    void relaySteps(const ManifestParserBase &parser);

    void reportStartStep(int level, const QString &text);
    void reportFinishStep(int level, const QString &text, bool success);
    void reportVerboseOutput(int level, const QString &text);
    void logDownloadComplete(int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                             int tag);
    void logDownloadError(int id, const QUrl &orig, const QUrl &final, const QString &err);
    void logRedirect(int id, int code, const QUrl &orig, const QUrl &prev, const QUrl &final);
    void logRetry(const QUrl &orig, const QUrl &final, const QString &err);
    void logManifestUrls(const QList<QUrl> &urls, const QUrl &superManifestUrl, int tag);
    void appendWarningAndLog(const QString &text);
    bool hasFatalError() const;

    OperatingMode m_operatingMode;
    ManifestDbLocMgr m_locMgr;
    int m_superManifestsStarted = 0;
    int m_superManifestsFinished = 0;
    int m_superManifestsFailed = 0;
    int m_manifestsStarted = 0;
    int m_manifestsFinished = 0;
    int m_inactivePackSuperManifests = 0;
    Logger *m_logger;
    QueryAPIErrorList *m_errors;
    std::shared_ptr<ILumivexPackDb> m_packDb;
    // A loader let go with deleteLater may outlive the manager.
    QPointer<DownloadManager> m_downloads;
    std::shared_ptr<ManifestDbMaker> m_maker;
    QMap<QUrl, ManifestOrigin> m_superManifestRequests;
    QMap<QUrl, ManifestRequest> m_manifestRequests;
    LvxCancelToken::ptr_t m_cancelToken;
    LvxCancelToken::ptr_t m_callerToken;
    QSet<ItemKeyPair> m_skippedFlowVersion1Items;
    QHash<QUrl, CapabilityDefinitions> m_capabilityManifests;
    std::shared_ptr<ISettings> m_settings;
    QString m_userGuidePath;
    QMap<QUrl, ManifestOrigin> m_sdkListRequests;
    QMap<QUrl, ManifestOrigin> m_sdkManifestRequests;
    bool m_sdkOnly;
    // The download manager is shared with other loads: only these ids are
    // this load's.
    QSet<int> m_downloadIds;
    // The downloads of the load share one whole-time limit, from its start.
    // One past that or its own limit fails the load: its data would be
    // missing without a trace in the result.
    DownloadDeadline m_downloadsDeadline;
    bool m_downloadOutOfTime = false;
    bool m_complete = false;
};

} // namespace varentek::lvx::lvxqueryapi
