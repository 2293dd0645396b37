/*
 * Fills a new application's folder from a template, either by copying a local folder or by having
 * an asset manager fetch a repository. The folder variant does everything in one call: check,
 * copy, clean up, report, signal. The repository variant hands over one request and starts the
 * fetch; from then on the manager's signals drive the clean-up, the error entries and the final
 * outcome. Both write failures to an error list they only borrow.
 */
#include "queryapi/changes/appsource.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/assets/assetjob.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/filehelpers.h"
#include "queryapi/manifestdb/appitem.h"
#include "queryapi/queryapierror.h"

#include <QFileInfo>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Removes a folder of the new application; a missing one counts as removed.
bool removeFolderIfPresent(const QString &path)
{
    if (!QFileInfo(path).exists())
        return true;
    // The reason is dropped because both callers write their own message; any result but
    // TreeRemoved counts as failure.
    QString why;
    return removeDirectoryTree(QDir(path), why) == TreeRemoved;
}

} // namespace

AppSourceFolder::AppSourceFolder(QueryAPIErrorList *errors, const QDir &sourceDir)
    : m_sourceDir(sourceDir)
    , m_errors(errors)
{
}

QString AppSourceFolder::description() const
{
    return m_sourceDir.absolutePath();
}

bool AppSourceFolder::acquire(const QDir &appDir, LvxCancelToken::ptr_t)
{
    const QString source = m_sourceDir.absolutePath();
    const QString target = appDir.absolutePath();
    // The two-argument arg() fills both places in one pass, so a "%2" inside the source path is
    // not replaced by the target.
    emit streamStdout(tr("Copying %1 to %2.").arg(source, target));
    QString message;
    // Stays false until copy and clean-up have both succeeded, so each failing branch only has to
    // set its message.
    bool ok = false;
    // A missing template would otherwise count as copied and leave an empty
    // application behind.
    if (!QFileInfo(source).isDir() || !copyDirectoryRecursively(m_sourceDir, appDir, false)) {
        message = tr("Error copying %1 to %2.").arg(source, target);
    } else if (!removeFolderIfPresent(appDir.absoluteFilePath(QStringLiteral(".lvxLaunchConfigs")))) {
        // The copy itself has succeeded here, yet leftover launch configurations fail the
        // acquisition; the copied files are left in place.
        message = tr("Error copying %1 to %2. Failed to cleanup Launch Configs in the destination folder '%2'")
                      .arg(source, target);
    } else {
        message = tr("Copied %1 to %2.").arg(source, target);
        ok = true;
    }
    if (!ok)
        m_errors->append(QueryAPIError(LoggingLevels::ERROR, message));
    emit streamStdout(message);
    // The receiver may release this source from inside the signal.
    emit appAcquired(ok);
    // Reads only a local, since this object may already be gone.
    return ok;
}

AppSourceGit::AppSourceGit(QueryAPIErrorList *errors, std::shared_ptr<const AppItem> appItem,
                           std::shared_ptr<AssetMgr> assetMgr, GitQuietPolicy gitQuietPolicy,
                           std::shared_ptr<ISettings> settings)
    : m_assetMgr(std::move(assetMgr))
    , m_appItem(std::move(appItem))
    , m_errors(errors)
    , m_gitQuietPolicy(gitQuietPolicy)
    , m_settings(std::move(settings))
{
    // The manager's overall result is forwarded unchanged as this source's outcome;
    // onAssetComplete() only cleans up and records errors.
    connect(m_assetMgr.get(), &AssetMgr::allAssetsComplete, this, &AppSource::appAcquired);
    connect(m_assetMgr.get(), &AssetMgr::assetComplete, this, &AppSourceGit::onAssetComplete);
}

AppSourceGit::~AppSourceGit() = default;

QString AppSourceGit::description() const
{
    return m_appItem->uri().toDisplayString(QUrl::RemoveUserInfo);
}

bool AppSourceGit::acquire(const QDir &appDir, LvxCancelToken::ptr_t cancelToken)
{
    // Kept for onAssetComplete(), which needs the folder to find the git metadata, so it must be
    // set before the fetch starts.
    m_appDir = appDir;
    const auto request = std::make_shared<AssetRequest>(m_appItem->uri(), m_appItem->commit(), m_appItem->name(),
                                                        AbsoluteLocation, m_appDir.absolutePath(), false);
    request->setManifestUrl(m_appItem->manifestUrl());
    if (!m_assetMgr->requestAsset(request, m_settings, m_gitQuietPolicy, std::move(cancelToken))) {
        // The manager has said why; nothing would ever complete.
        emit appAcquired(false);
        return false;
    }
    // Both output channels go to streamStdout. The connections are unique, so a repeated acquire()
    // does not double the lines, and they precede the fetch so that its first output is not
    // missed.
    connect(m_assetMgr.get(), &AssetMgr::standardOutReady, this, &AppSource::streamStdout, Qt::UniqueConnection);
    connect(m_assetMgr.get(), &AssetMgr::standardErrorReady, this, &AppSource::streamStdout, Qt::UniqueConnection);
    m_assetMgr->fetchProjectAssets();
    return true;
}

void AppSourceGit::onAssetComplete(bool success, AssetJob *job)
{
    if (success) {
        const QString gitDir = m_appDir.absolutePath() + QStringLiteral("/.git");
        // The success flag that appAcquired() forwards is not changed here; the ERROR entry alone
        // carries this failure.
        if (!removeFolderIfPresent(gitDir))
            m_errors->append(QueryAPIError(LoggingLevels::ERROR, tr("could not remove directory '%1'").arg(gitDir)));
        return;
    }
    // A null job, or one without a request, falls back to the template's own address; without a
    // job the reason stays empty.
    m_errors->append(QueryAPIError(
        LoggingLevels::ERROR,
        tr("error cloning git asset '%1'-%2")
            .arg((job && job->request() ? job->request()->url() : m_appItem->uri())
                     .toDisplayString(QUrl::RemoveUserInfo),
                 job ? job->errorMessage() : QString())));
}

} // namespace varentek::lvx::lvxqueryapi
