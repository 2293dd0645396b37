/*
 * Turns asset requests into jobs, runs them as a batch and reports one result for the whole.
 * requestAsset() resolves a request through the manifest database, drops duplicates and adds an
 * unstarted job to m_jobs; fetchProjectAssets() starts those jobs. Each job's complete() signal
 * leads to assetJobComplete(), which takes it off the list, and checkCompletion() ends the batch
 * when the list is empty. m_success carries a failure from any job to that final report. Progress
 * signals of the jobs and of the git job manager are passed on unchanged.
 */
#include "queryapi/assets/assetmgr.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/assets/assetjob.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/gitlocalurl.h"
#include "queryapi/contentlocations.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/queryapierror.h"

#include <QPointer>
#include <QUrl>

#include <utility>

namespace varentek::lvx::lvxqueryapi {

AssetMgr::AssetMgr(Logger *logger, QueryAPIErrorList *errors, std::shared_ptr<ManifestDb> manifestDb,
                   std::shared_ptr<GitJobCmdMgr> gitJobs, const QString &projectDir, const QString &libsDir,
                   const QString &sharedDir, const QString &offlineContentDir, const QString &globalDir)
    : m_logger(logger)
    , m_errors(errors)
    , m_projectDir(projectDir)
    , m_libsDir(libsDir)
    , m_sharedDir(sharedDir)
    , m_globalDir(globalDir)
    , m_offlineContentDir(offlineContentDir)
    , m_gitJobs(std::move(gitJobs))
    , m_manifestDb(std::move(manifestDb))
{
    if (m_gitJobs) {
        connect(m_gitJobs.get(), &GitJobCmdMgr::startStep, this, &AssetMgr::startStep);
        connect(m_gitJobs.get(), &GitJobCmdMgr::finishStep, this, &AssetMgr::finishStep);
        connect(m_gitJobs.get(), &GitJobCmdMgr::verboseOutput, this, &AssetMgr::verboseOutput);
    }
}

AssetMgr::~AssetMgr()
{
    // Only jobs that have not completed are still listed; completed ones were taken off and left
    // to deleteLater().
    qDeleteAll(m_jobs);
}

void AssetMgr::setStepLevel(int level)
{
    m_stepLevel = level;
    // Levels nest by offset: with level 0, batch messages are at 0, asset results at 1, jobs at 2
    // and the git job manager at 3. Jobs already made keep the level they were given.
    if (m_gitJobs)
        m_gitJobs->setStepLevel(level + 3);
}

void AssetMgr::reportStartStep(int level, const QString &step)
{
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::DEBUG, level, step);
    emit startStep(level, step);
}

void AssetMgr::reportFinishStep(int level, const QString &step, bool success)
{
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::DEBUG, level, step);
    emit finishStep(level, step, success);
}

void AssetMgr::reportVerboseOutput(int level, const QString &step)
{
    if (m_logger)
        m_logger->writeMessage(LoggingLevels::DEBUG, level, step);
    emit verboseOutput(level, step);
}

namespace {

// The manifest a group's URI is held to: a remote one where any manifest that
// lists the group was fetched from a server, as merged groups share one URI.
QUrl manifestAnsweringFor(const ManifestGroup &group)
{
    QUrl answering;
    for (const ManifestItemPtr &item : group.items()) {
        if (isRemoteManifestUrl(item->manifestUrl()))
            return item->manifestUrl();
        // Keeps the first non-empty URL as the fallback while the loop goes on looking for a
        // remote one. The result stays empty when no item has a URL.
        if (answering.isEmpty())
            answering = item->manifestUrl();
    }
    return answering;
}

} // namespace

bool AssetMgr::requestAsset(std::shared_ptr<AssetRequest> request, bool quiet, std::shared_ptr<ISettings> settings)
{
    // This form passes no cancel token, so the owner cannot cancel the job through one.
    return requestAsset(std::move(request), std::move(settings), GitQuietPolicy(quiet ? 0 : 2), nullptr);
}

bool AssetMgr::requestAsset(std::shared_ptr<AssetRequest> request, std::shared_ptr<ISettings> settings,
                            GitQuietPolicy gitQuietPolicy, LvxCancelToken::ptr_t cancelToken)
{
    bool found = true;
    // An "lvx:" URL carries a name instead of a location, so it has to be replaced by the URI of a
    // manifest group before a job can use it.
    if (request->url().toString().startsWith(QLatin1String("lvx:"))) {
        const QString name = repoNameFromUrl(request->url());
        std::shared_ptr<ManifestGroup> group = m_manifestDb ? m_manifestDb->getGroup(name) : nullptr;
        // The name is tried as written, then in upper case: "abc" may be found as "ABC". Without a
        // database the request counts as not found.
        if (!group && m_manifestDb)
            group = m_manifestDb->getGroup(name.toUpper());
        if (group) {
            request = AssetRequest::withCommit(*request, group->uri().toString(), request->commit());
            request->setManifestUrl(manifestAnsweringFor(*group));
        } else {
            found = false;
            if (m_errors) {
                m_errors->append(QueryAPIError(
                    LoggingLevels::ERROR,
                    tr("Could not fetch asset: '%1' with ID: '%2', this asset does not exist in the manifest "
                       "database. Check if your manifest XML files provide correct entry for the '%1' asset")
                        .arg(request->assetName(),
                             // The fragment only carries the name a second time.
                             request->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveFragment))));
            }
        }
    }
    // A URI that a project's dependency file keeps is still the word of the
    // manifests that list it.
    if (request->manifestUrl().isEmpty() && m_manifestDb) {
        if (const ManifestGroupPtr group = m_manifestDb->groupByRepoUrl(request->url())) {
            // The request is shared with the caller, so the manifest URL is set on a clone.
            request = request->clone();
            request->setManifestUrl(manifestAnsweringFor(*group));
        }
    }
    // Compares the request after its rewriting, so a group's URI counts here and not its "lvx:"
    // name. Running jobs are still listed and also block a duplicate, which is turned down without
    // an error entry.
    for (const AssetJob *job : std::as_const(m_jobs)) {
        if (job && *job->request() == *request)
            return false;
    }
    // A local file needs no manifest entry to count as known, and its job gets onlineMode whatever
    // mode the manager is set to.
    const bool local = request->url().isLocalFile();
    const bool known = local || (m_manifestDb && m_manifestDb->groupByRepoUrl(request->url()));
    reportVerboseOutput(m_stepLevel, known ? tr("Requested asset '%1'.").arg(request->assetName())
                                           : tr("Requested asset '%1' (not in manifest).")
                                                 .arg(request->url().toDisplayString(QUrl::RemoveUserInfo)));
    // An unresolved name leaves only here, after the message above, and no job is made for it.
    if (!found)
        return false;

    auto *job = new AssetJob(m_projectDir, m_libsDir, m_sharedDir, m_offlineContentDir, m_globalDir, request,
                             local ? onlineMode : m_operatingMode, gitQuietPolicy, std::move(cancelToken), m_logger,
                             std::move(settings));
    const QPointer<AssetJob> guarded(job);
    // Connected before the job can start, because complete() may be emitted inside start(). The
    // guarded pointer reads as null if the job is gone by then.
    connect(job, &AssetJob::complete, this, [this, guarded](bool success) { assetJobComplete(guarded.data(), success); });
    connect(job, &AssetJob::startStep, this, &AssetMgr::startStep);
    connect(job, &AssetJob::finishStep, this, &AssetMgr::finishStep);
    connect(job, &AssetJob::verboseOutput, this, &AssetMgr::verboseOutput);
    connect(job, &AssetJob::standardOutReady, this, &AssetMgr::standardOutReady);
    connect(job, &AssetJob::standardErrorReady, this, &AssetMgr::standardErrorReady);
    connect(job, &AssetJob::startingGitCommand, this, &AssetMgr::startingGitCommand);
    connect(job, &AssetJob::finishedGitCommand, this, &AssetMgr::finishedGitCommand);
    m_jobs.append(job);
    job->setLevel(m_stepLevel + 2);
    return true;
}

void AssetMgr::fetchProjectAssets()
{
    m_success = true;
    reportStartStep(m_stepLevel, tr("Starting to fetch assets for the project directory '%1'.").arg(m_projectDir));
    // An empty batch still reports its end, at once and as a success.
    if (m_jobs.isEmpty()) {
        checkCompletion();
        return;
    }
    // Jobs may end inside start(), which edits the list.
    const QList<AssetJob *> jobs = m_jobs;
    QList<QPointer<AssetJob>> guarded;
    for (AssetJob *job : jobs)
        guarded.append(job);
    for (const QPointer<AssetJob> &job : guarded) {
        // A job may have been deleted, completed or started since the copy was taken. Those not
        // yet started stay in m_jobs, so if the first of three ends inside start(), two remain and
        // the batch is not reported as finished early.
        if (job && m_jobs.contains(job.data()) && job->state() == AssetJob::NotStarted)
            job->start(m_gitJobs);
    }
}

void AssetMgr::assetJobComplete(AssetJob *job, bool success)
{
    if (!job) {
        qWarning("assetJobComplete: AssetJob unavailable");
        m_jobs.removeAll(nullptr);
        checkCompletion();
        return;
    }
    // Taken off the list first, so that the destructor does not delete it a second time and
    // pendingJobCount() no longer includes it when assetComplete() is emitted.
    m_jobs.removeAll(job);
    // The job is still inside its own complete() signal, so its deletion waits for the event loop;
    // the request and error text stay readable below.
    job->deleteLater();
    const AssetRequest &request = *job->request();
    if (success) {
        reportFinishStep(m_stepLevel + 1, tr("Successfully fetched asset '%1'.").arg(request.assetName()), true);
    } else {
        const QString message = tr("there was an error retrieving the asset '%1' commit '%2' - %3")
                                    .arg(request.url().toString(QUrl::RemoveUserInfo), request.commit(),
                                         job->errorMessage());
        if (m_errors && m_logger)
            m_errors->addLoggedError(*m_logger, message, LoggingLevels::ERROR, LoggingLevels::ERROR);
        else if (m_errors)
            m_errors->append(QueryAPIError(LoggingLevels::ERROR, message));
        reportFinishStep(m_stepLevel + 1, tr("Failed to fetch asset '%1'.").arg(request.assetName()), false);
        // One failure marks the whole batch as failed, while the other jobs carry on.
        m_success = false;
    }
    // Emitted before the completion check, so the last asset's signal comes ahead of
    // allAssetsComplete().
    emit assetComplete(success, job);
    checkCompletion();
}

void AssetMgr::checkCompletion()
{
    if (!m_jobs.isEmpty())
        return;
    // Copied so that the step message and the signal agree even if a slot changes m_success in
    // between.
    const bool success = m_success;
    reportFinishStep(m_stepLevel, tr("Fetched all assets for the project directory '%1'.").arg(m_projectDir), success);
    emit allAssetsComplete(success);
    m_success = true;
}

} // namespace varentek::lvx::lvxqueryapi
