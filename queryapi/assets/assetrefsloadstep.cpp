/*
 * Runs one loader for each project of the loaded application and turns their separate signals into
 * a single step result. start() first connects and counts the loaders, then runs them; each queued
 * handler gives its table to its project and lowers the shared count, and the last one reports to
 * the environment.
 */
#include "queryapi/assets/assetrefsloadstep.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/assetrefloader.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/environment/lumivexenv.h"

namespace varentek::lvx::lvxqueryapi {

LoadStepStart AssetRefsLoadStep::start(LumivexEnv &env)
{
    emit env.startStep(0, envText("Loading asset repository references"));
    m_pendingLoaders = 0;
    QList<AssetRefLoader *> loaders;
    if (const std::shared_ptr<AppInfo> &app = env.loadedAppInfo()) {
        for (const std::shared_ptr<ProjectInfo> &project : app->projects()) {
            auto *loader = new AssetRefLoader(env.gitJobCmdMgr(), project.get(), &env.errors(), &env);
            // Queued: the loader's signal comes from its own zero timer, and
            // the request goes on only after every loader has finished.
            QObject::connect(loader, &AssetRefLoader::loadReferencesFinished, &env,
                             [this, &env, loader, project] {
                                 // The captured shared pointer keeps the project alive, since the
                                 // loader holds only a raw pointer to it.
                                 project->setAssetReferences(loader->references());
                                 loader->deleteLater();
                                 // With three projects the count goes from 3 to 2, 1 and 0, and
                                 // only the third handler completes the step.
                                 if (--m_pendingLoaders == 0)
                                     env.asyncStepComplete(LoadFlags::ASSET_REFS, true);
                             }, Qt::QueuedConnection);
            ++m_pendingLoaders;
            loaders.append(loader);
        }
    }
    // Counted before any load, so that no early finish ends the step.
    for (AssetRefLoader *loader : std::as_const(loaders))
        loader->loadReferences();
    if (m_pendingLoaders > 0)
        return LoadStepStart::Waiting;
    // Reached only with no application or no projects: no handler will ever run, so the step has
    // to end here.
    emit env.finishStep(0, envText("Finished loading asset repository references"), true);
    return LoadStepStart::Finished;
}

std::optional<LoadFlags> AssetRefsLoadStep::completeSuccessfully(LumivexEnv &env)
{
    emit env.finishStep(0, envText("Finished loading the asset repository references (%1 ms)")
                               .arg(env.stepMilliseconds()),
                        true);
    return LoadFlags::ASSET_REFS;
}

} // namespace varentek::lvx::lvxqueryapi
