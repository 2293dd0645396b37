/*
 * Runs the application load as one step of a LumivexEnv request. start() makes an AppLoader and
 * returns Waiting; the loader's queued completion then reports to the environment, and
 * completeSuccessfully() moves the finished AppInfo over. m_pendingLoader ties the two halves
 * together: it names the loader whose result still counts, and a completion from another one is
 * ignored.
 */
#include "queryapi/app/apploadstep.h"

#include "queryapi/app/appenvironment.h"
#include "queryapi/app/apploader.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/environment/lumivexenv.h"

namespace varentek::lvx::lvxqueryapi {

LoadStepStart AppLoadStep::start(LumivexEnv &env)
{
    const QString path = env.appDir().absolutePath();
    emit env.startStep(0, env.isDataRequested(LoadFlags::APP_INFO_SPECIAL)
                              ? envText("Loading the application in directory '%1' for creating a new one").arg(path)
                              : envText("Loading the application in directory '%1'").arg(path));
    QString toolsDir;
    QString source;
    if (!env.resolveToolsDir(toolsDir, source)) {
        emit env.finishStep(0, envText("Finished loading the application directory with error"), false);
        return LoadStepStart::Failed;
    }

    auto *loader = new AppLoader(&env.logger(), &env.errors(), env.responseVariables(),
                                 getAppInfoTimeLimit(env.appLoaderTimeout()), &env,
                                 QDir(toolsDir), &env);
    // Stored before load(), since the completion handler compares against it.
    m_pendingLoader = loader;
    // Queued: the request goes on after the loader's own signal handling,
    // also when the data came from the cache inside load().
    QObject::connect(loader, &AppLoader::appLoadComplete, &env, [this, &env, loader](bool success) {
        // A loader that failed at once was given up already.
        if (m_pendingLoader != loader)
            return;
        env.asyncStepComplete(LoadFlags::APP_INFO, success);
        loader->deleteLater();
        // Cleared only now, as completeSuccessfully() takes the application from this pointer; the
        // comparison spares a newer loader that a start() during asyncStepComplete() may have
        // stored.
        if (m_pendingLoader == loader)
            m_pendingLoader = nullptr;
    }, Qt::QueuedConnection);
    QObject::connect(loader, &AppLoader::startStep, &env, &ILumivexEnv::startStep);
    QObject::connect(loader, &AppLoader::finishStep, &env, &ILumivexEnv::finishStep);
    QObject::connect(loader, &AppLoader::verboseOutput, &env, &ILumivexEnv::verboseOutput);

    if (!loader->load(env.appDir(), env.gitQuietPolicy() == 1, env.cancelToken())) {
        // A completion already queued by the failed load finds a different pointer and returns, so
        // the failure is not reported a second time through asyncStepComplete().
        m_pendingLoader = nullptr;
        loader->deleteLater();
        return LoadStepStart::Failed;
    }
    return LoadStepStart::Waiting;
}

std::optional<LoadFlags> AppLoadStep::completeSuccessfully(LumivexEnv &env)
{
    AppLoader *loader = m_pendingLoader.data();
    env.setAppInfo(loader ? loader->appInfo() : nullptr);
    // The tools folder is set up after the application is in place; if that fails, the application
    // is taken back, so that the environment keeps no half-loaded state.
    if (!env.initToolsDir()) {
        env.setAppInfo(nullptr);
        emit env.finishStep(0, envText("Finished loading the application data with error"), false);
        return std::nullopt;
    }
    emit env.finishStep(0, envText("Finished loading the application data (%1 ms total, %2 make)")
                               .arg(QString::number(env.stepMilliseconds()),
                                    QString::number(loader ? loader->makeTimeMs() : 0)),
                        true);
    // Needs both the manifest and the application. A request with APP_INFO_SPECIAL skips the
    // filter unless APP_INFO_APPLY_APP_SDK is asked for as well.
    if (env.isDataLoaded(LoadFlags::MANIFEST_DATA) && env.loadedAppInfo()
        && (!env.isDataRequested(LoadFlags::APP_INFO_SPECIAL) || env.isDataRequested(LoadFlags::APP_INFO_APPLY_APP_SDK)))
        env.applyApplicationSdkFilter();
    // Modifiers are reported as loaded only if they were requested.
    return LoadFlags::APP_INFO | (env.requestedFlags() & modifiers());
}

} // namespace varentek::lvx::lvxqueryapi
