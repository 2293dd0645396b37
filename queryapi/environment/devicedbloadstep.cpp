/*
 * Resolves the device database folder and either ends the step at once when there is none, or asks
 * the global content manager for the folder and leaves the load waiting. The manager's
 * downloadComplete signal reaches the environment later, so start only begins the work and
 * completeSuccessfully reports its end.
 */
#include "queryapi/environment/devicedbloadstep.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/queryapierror.h"

namespace varentek::lvx::lvxqueryapi {

LoadStepStart DeviceDbLoadStep::start(LumivexEnv &env)
{
    emit env.startStep(0, envText("Loading the device db"));
    const std::shared_ptr<AppInfo> &app = env.loadedAppInfo();
    const DeviceLibraryPaths paths = app ? resolveAppDevicePaths(*app) : env.deviceLibraryPaths(QString());
    const QString dir = paths.deviceDbDir();

    if (dir.isEmpty()) {
        const QString message = app ? envText("Unable to identify a DeviceDb for the application.")
                                    : envText("Unable to find a default DeviceDb in the ManifestDb.");
        // Only an application of type 2 fails the load here; another type, or no application at
        // all, gets an INFO entry and the step is excused.
        if (app && app->appType() == 2) {
            env.errors().append(QueryAPIError(LoggingLevels::ERROR, message));
            return LoadStepStart::Failed;
        }
        env.errors().append(QueryAPIError(LoggingLevels::INFO, message));
        return LoadStepStart::Excused;
    }

    const std::shared_ptr<GlobalContentMgr> manager = env.globalContentMgr(env.errors());
    if (!manager)
        return LoadStepStart::Failed;
    // The queued connection runs the handler from the event loop and not inside the emit; the
    // unique flag keeps repeated loads from connecting it twice.
    QObject::connect(manager.get(), &GlobalContentMgr::downloadComplete, &env,
                     &LumivexEnv::onGlobalAssetDownloadComplete,
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    // Recorded before the request, so the folder is already known whenever completion is reported.
    env.setPendingGlobalAssetDir(dir);
    // The load's token: ending the load ends the fetch.
    manager->requestAssetDownload(dir, &env.errors(), false, env.cancelToken());
    return LoadStepStart::Waiting;
}

std::optional<LoadFlags> DeviceDbLoadStep::completeSuccessfully(LumivexEnv &env)
{
    emit env.finishStep(0, envText("Finished loading the device db (%1 ms)").arg(env.stepMilliseconds()), true);
    return LoadStep::completeSuccessfully(env);
}

} // namespace varentek::lvx::lvxqueryapi
