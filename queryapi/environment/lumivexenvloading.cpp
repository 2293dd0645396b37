// The environment's data requests: the load steps run in their order, at
// once or as their completions arrive, and the answers they end with.
#include "queryapi/environment/lumivexenv.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/environment/lumivexenvinternal.h"
#include "queryapi/filehelpers.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/manifestitem.h"
#include "queryapi/nativepath.h"
#include "queryapi/platform.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"

#include <QEventLoop>
#include <QMetaEnum>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Whether a project of the application asks for an asset version that an
// early-access pack provides.
bool requestsEarlyAccessAsset(const AppInfo *app, const ManifestDb &db)
{
    // Without an application there are no requests that could ask for the pack.
    if (!app)
        return false;
    for (const std::shared_ptr<ProjectInfo> &project : app->projects()) {
        for (const AssetRequestPtr &request : project->requests()) {
            const std::shared_ptr<ManifestItem> item = request->manifestItem(db);
            // A request that the database has no item for counts as not asking; the first real
            // match settles the answer.
            if (item && item->sourceKind() == ManifestSource::EarlyAccessPack)
                return true;
        }
    }
    return false;
}

} // namespace

// Ends the DEVICE_DB step once the awaited download reports. Reports for other folders are told
// apart by mPendingGlobalAssetDir and ignored, since they say nothing about this step.
void LumivexEnv::onGlobalAssetDownloadComplete(QueryAPIErrorList errors, QString asset, QString commit, QString dir,
                                               bool success)
{
    Q_UNUSED(errors)
    Q_UNUSED(commit)
    if (dir != mPendingGlobalAssetDir)
        return;
    // Disconnected before the step is completed, as asyncStepComplete() may run the rest of the
    // request at once and a further report must not complete the step again.
    if (auto *manager = qobject_cast<GlobalContentMgr *>(sender()))
        disconnect(manager, &GlobalContentMgr::downloadComplete, this, &LumivexEnv::onGlobalAssetDownloadComplete);
    if (!success)
        mErrors.append(QueryAPIError(LoggingLevels::ERROR,
                                     envText("Global asset download of %1 loading completed with error.").arg(asset)));
    asyncStepComplete(LoadFlags::DEVICE_DB, success);
}

// Passes a null folder, which startRequest() reads as no application named: APP_INFO is then
// refused and mAppDir keeps its value.
bool LumivexEnv::loadEnvironmentData(LoadFlags flags, LvxCancelToken::ptr_t token)
{
    return startRequest(flags, nullptr, std::move(token));
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags)
{
    return loadEnvironmentData(flags, LvxCancelToken::ptr_t());
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags, const QDir &appDir, LvxCancelToken::ptr_t token)
{
    // The address is needed only during this call, as startRequest() copies the folder into
    // mAppDir.
    return startRequest(flags, &appDir, std::move(token));
}

bool LumivexEnv::loadEnvironmentData(LoadFlags flags, const QDir &appDir)
{
    return loadEnvironmentData(flags, appDir, LvxCancelToken::ptr_t());
}

// Sets up the state of one request and runs it. For a synchronous request the result tells whether
// the data was loaded; for another, true means only that it was accepted, and the outcome comes by
// dataReady or dataLoadError.
bool LumivexEnv::startRequest(LoadFlags flags, const QDir *appDir, LvxCancelToken::ptr_t token)
{
    // Going on would overwrite the flags and the token of the running request. No signal is sent,
    // as listeners would take it for the end of that request.
    if (mLoading) {
        mErrors.append(QueryAPIError(LoggingLevels::ERROR, envText("Internal error: data loading is already in progress.")));
        return false;
    }
    // A fresh token stands in for a missing one, so that loadSequence() can ask it without a null
    // test.
    mCancelToken = token ? std::move(token) : LvxCancelToken::create();
    if (appDir)
        mAppDir = *appDir;
    prepareLoad(flags);

    // Tests the caller's flags and not mRequestedFlags, which also holds what was loaded before:
    // with an application loaded, a request for TOOLS alone must not fail here.
    if (!appDir && hasAllFlags(flags, LoadFlags::APP_INFO)) {
        mErrors.append(QueryAPIError(LoggingLevels::ERROR,
                                     envText("requested application data and used the incorrect API load call, must "
                                             "use one that supplies an application path")));
        emitLoadError();
        return false;
    }
    // The step loop could neither load such flags nor end without them.
    mExcusedFlags = LoadFlags::NONE;
    // Has to follow both prepareLoad() and the reset above, as unloadableFlags() works from the
    // requested flags less the excused ones.
    if (const LoadFlags unloadable = unloadableFlags(); unloadable != LoadFlags::NONE) {
        refuseUnloadable(unloadable);
        return false;
    }

    if (hasAllFlags(flags, LoadFlags::SYNCHRONOUS))
        return loadSynchronously();
    loadSequence();
    return true;
}

void LumivexEnv::prepareLoad(LoadFlags flags)
{
    // Holds the full set the request must end with, including what is loaded already, because
    // allDataLoaded() compares the two sets for equality. With APP_INFO loaded, a request for
    // TOOLS becomes APP_INFO, TOOLS and LVX_PACKS, and only the last two still run. SYNCHRONOUS is
    // taken out as it names no data, and left in it would keep the sets unequal.
    mRequestedFlags = (flags & ~LoadFlags::SYNCHRONOUS) | mLoadedFlags;
    if ((mRequestedFlags & (LoadFlags::MANIFEST_DATA | LoadFlags::TOOLS)) != LoadFlags::NONE)
        mRequestedFlags |= LoadFlags::LVX_PACKS;

    // Programs started later (make, git) see the same tools directory, named
    // whole as they may run in other folders. One named from a current folder
    // that is not text is not handed on: the tools lookup refuses it.
    const QString named = !mTestToolsDir.isEmpty() ? mTestToolsDir : mResponseToolsDir;
    // With no directory named, the variable keeps the value it has.
    if (named.isEmpty())
        return;
    if (!named.startsWith(QLatin1Char('/')) && !currentFolder().text())
        return;
    setEnvironmentVariable(QStringLiteral("ZV_TOOLS_PATHS"), absolutePathFromCurrentFolder(named));
}

// The pointer is borrowed from mLoadSteps. It is null when the list has no step for the flag, so
// callers must test it.
LoadStep *LumivexEnv::stepFor(LoadFlags base) const
{
    for (const std::unique_ptr<LoadStep> &step : mLoadSteps) {
        if (step->baseFlag() == base)
            return step.get();
    }
    return nullptr;
}

// Works out which pending flags would be left after every possible step had run. A modifier counts
// as loadable only through its base flag, so a modifier requested while its base is not pending
// comes back as unloadable.
LoadFlags LumivexEnv::unloadableFlags() const
{
    const LoadFlags pending = mRequestedFlags & ~mLoadedFlags & ~mExcusedFlags;
    LoadFlags loadable = LoadFlags::NONE;
    for (LoadFlags base : loadStepOrder) {
        const LoadStep *step = stepFor(base);
        if (step && hasAllFlags(pending, base))
            loadable |= base | step->modifiers();
    }
    return pending & ~loadable;
}

void LumivexEnv::refuseUnloadable(LoadFlags flags)
{
    mErrors.append(QueryAPIError(LoggingLevels::ERROR,
                                 envText("Internal error: the requested data cannot be loaded (LoadFlags 0x%1).")
                                     .arg(static_cast<quint32>(flags), 0, 16)));
    emitLoadError();
}

// Searches from the start of the order on each call, so the first flag still pending wins. Null
// can mean that nothing is pending or that the pending flag has no step.
LoadStep *LumivexEnv::nextStep() const
{
    for (LoadFlags base : loadStepOrder) {
        if (hasAllFlags(mRequestedFlags, base) && !hasAllFlags(mLoadedFlags, base)
            && !hasAllFlags(mExcusedFlags, base))
            return stepFor(base);
    }
    return nullptr;
}

bool LumivexEnv::allDataLoaded() const
{
    // Excused flags leave both sides: if two were requested, one is loaded and the other excused,
    // the sets are equal. As this is equality, a step that recorded a flag nobody requested would
    // keep the request from ending well.
    return (mLoadedFlags & ~mExcusedFlags) == (mRequestedFlags & ~mExcusedFlags);
}

qint64 LumivexEnv::stepMilliseconds() const
{
    // The clock counts in nanoseconds and the division drops the rest: a difference of 2500000
    // gives 2.
    return (mLoadClock() - mLoadStartTime) / 1000000;
}

// Runs steps until all data is recorded, one fails, the token is canceled or one has to wait. It
// is entered again from asyncStepComplete() after a waiting step. False comes after the error
// signal; true means success, or that a completion has taken the request over.
bool LumivexEnv::loadSequence()
{
    mLoading = true;
    bool result = true;
    while (result && !allDataLoaded() && !mCancelToken->isCanceled()) {
        LoadStep *step = nextStep();
        if (!step) {
            // Only flags no step records are left; never wait for them.
            refuseUnloadable(unloadableFlags());
            return false;
        }
        mLoadStartTime = mLoadClock();
        switch (step->start(*this)) {
        case LoadStepStart::Finished:
            // Of the modifiers, only the requested ones are recorded; more would make the loaded
            // set larger than the requested one.
            recordLoaded(step->baseFlag() | (mRequestedFlags & step->modifiers()));
            break;
        case LoadStepStart::Failed:
            result = false;
            break;
        case LoadStepStart::Excused:
            // The modifiers are excused with their base, or they would stay pending with no step
            // to load them.
            mExcusedFlags |= step->baseFlag() | step->modifiers();
            break;
        case LoadStepStart::Waiting:
            // The completion goes on with the request and ends it, possibly
            // already (a direct completion): nothing more to do here.
            return true;
        }
    }

    // Asked before the cancel is considered, so a cancel that arrives after the last step has
    // finished does not undo the load.
    if (allDataLoaded()) {
        const bool ok = checkEapOnLoad();
        if (ok)
            emitDataReady();
        else
            emitLoadError();
        return ok;
    }
    if (!result) {
        emitLoadError();
        return false;
    }
    // Only a cancel can lead here: no step failed and data is still missing.
    mErrors.append(QueryAPIError(LoggingLevels::FATAL, envText("Operation canceled")));
    emitLoadError();
    return false;
}

// Takes up the request where a waiting step left it. A failure ends it with the error signal; a
// success records the flags and lets loadSequence() go on, which sends the final signal itself.
void LumivexEnv::asyncStepComplete(LoadFlags flag, bool success)
{
    if (!success) {
        const char *key = QMetaEnum::fromType<LoadFlags>().valueToKey(static_cast<int>(flag));
        const QString message =
            envText("The asyncStepComplete failed for LoadFlag %1.").arg(QString::fromLatin1(key ? key : ""));
        // For these two kinds the text goes out as verbose output and is not added to mErrors.
        if (flag == LoadFlags::APP_INFO || flag == LoadFlags::MANIFEST_DATA)
            emit verboseOutput(5, QStringLiteral("Error: ") + message);
        else
            mErrors.append(QueryAPIError(LoggingLevels::ERROR, message));
        emitLoadError();
        return;
    }

    LoadFlags recorded = flag;
    if (LoadStep *step = stepFor(flag)) {
        // The step has the last word: no value means it rejects its own result, and otherwise it
        // names the flags to record in place of the plain one.
        const std::optional<LoadFlags> fromStep = step->completeSuccessfully(*this);
        if (!fromStep) {
            emitLoadError();
            return;
        }
        recorded = *fromStep;
    }
    recordLoaded(recorded);
    loadSequence();
}

// Last gate before dataReady. False turns a completed load into an error; if a condition below is
// not met, the data passes unchecked.
bool LumivexEnv::checkEapOnLoad()
{
    const bool checkOnLoad = mSettings->value(settingid::CheckEarlyAccessOnAppLoad)
                                 .toString()
                                 .compare(QLatin1String("Turn On"), Qt::CaseInsensitive)
        == 0;
    // The test of mManifestDb stands before its use, and checked being true is also what allows
    // the dereference in the next statement.
    const bool checked = mOperatingMode != 3 && isDataLoaded(LoadFlags::APP_INFO)
        && !isDataLoaded(LoadFlags::APP_INFO_SPECIAL)
        && !mSettings->value(settingid::EnabledEarlyAccessPack).toString().isEmpty() && checkOnLoad && mManifestDb
        && mManifestDb->earlyAccessItemCount() > 0;
    if (!checked || requestsEarlyAccessAsset(mAppInfo.get(), *mManifestDb))
        return true;
    // An application made without the enabled pack would open against
    // content it never asked for.
    mErrors.append(QueryAPIError(LoggingLevels::FATAL,
                                 envText("The project being opened does not contain assets associated with the "
                                         "active EAP. To open this project, disable the active EAP.")));
    return false;
}

// Runs the same sequence, then waits in an event loop if a step is still to complete. Only
// internalDataReady sets ok, so a failure or a cancel returns false.
bool LumivexEnv::loadSynchronously()
{
    QEventLoop loop;
    bool ok = false;
    // Set as the request ends, so that the loop never starts after the end:
    // a nested event loop (a handler of dataReady, say) may already have
    // delivered the queued quit.
    bool ended = false;
    // Direct, so that both variables are set within the emit itself; the queued quit below serves
    // only to wake a loop already running.
    const QMetaObject::Connection readyConnection =
        connect(this, &LumivexEnv::internalDataReady, this, [&ok, &ended] { ok = ended = true; }, Qt::DirectConnection);
    const QMetaObject::Connection errorConnection =
        connect(this, &LumivexEnv::internalDataLoadError, this, [&ended] { ended = true; }, Qt::DirectConnection);
    connect(this, &LumivexEnv::internalDataReady, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(this, &LumivexEnv::internalDataLoadError, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    const bool started = loadSequence();
    // A true result does not tell whether the request is over, as a waiting step may have
    // completed directly; hence the further tests before the wait.
    if (started && !ended && mLoadedFlags != mRequestedFlags)
        loop.exec();

    // The handlers refer to local variables but are tied to this object, so they must be gone
    // before the function returns.
    disconnect(readyConnection);
    disconnect(errorConnection);
    return ok;
}

void LumivexEnv::emitDataReady()
{
    // The internal signal goes first: loadSynchronously() must know of the end before a dataReady
    // handler runs, which may start an event loop of its own.
    emit internalDataReady(mLoadedFlags);
    emit dataReady(mLoadedFlags);
}

void LumivexEnv::emitLoadError()
{
    // Hands out the whole of mErrors, which can also hold warnings and debug entries.
    emit internalDataLoadError(mErrors);
    emit dataLoadError(mErrors);
}

bool LumivexEnv::isDataLoaded(LoadFlags flags)
{
    return hasAllFlags(mLoadedFlags, flags);
}

bool LumivexEnv::isDataRequested(LoadFlags flags)
{
    return hasAllFlags(mRequestedFlags, flags);
}

} // namespace varentek::lvx::lvxqueryapi
