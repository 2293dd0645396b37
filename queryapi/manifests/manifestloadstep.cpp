#include "queryapi/manifests/manifestloadstep.h"

#include "queryapi/contentlocations.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifests/manifestloader.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"

namespace varentek::lvx::lvxqueryapi {

namespace {

// The external git refuses repositories of other owners; local pack
// repositories are marked safe in a temporary global configuration.
void markLocalRepositoriesSafe(LumivexEnv &env)
{
    const QString choice = env.settings()->value(settingid::GitSafeDirectory).toString();
    if (choice.compare(QLatin1String("Turn On"), Qt::CaseInsensitive) != 0)
        return;
    if (!env.gitJobCmdMgr()->setSafeDirectories(env.manifestDb()->localRepoPaths(), env.errors()))
        env.errors().append(QueryAPIError(
            LoggingLevels::WARNING,
            envText("The temporary Git configuration was created with errors. Some Git commands might not work "
                    "correctly. If you run into problems, check Git-related error messages and update your Git "
                    "settings if needed.")));
}

} // namespace

void ManifestDataLoadStep::LaterDeleter::operator()(ManifestLoader *loader) const
{
    // The loader may be replaced from within its own completion signal, and
    // a nested load may run before the deletion: cut it off from the shared
    // download manager and from the step now.
    if (loader) {
        loader->abandon();
        QObject::disconnect(loader, nullptr, nullptr, nullptr);
        loader->deleteLater();
    }
}

ManifestDataLoadStep::ManifestDataLoadStep() = default;

ManifestDataLoadStep::~ManifestDataLoadStep() = default;

LoadStepStart ManifestDataLoadStep::start(LumivexEnv &env)
{
    emit env.startStep(0, envText("Loading the manifest data"));
    if (!env.initToolsDir()) {
        emit env.finishStep(0, envText("Finished loading the manifest data with error"), false);
        return LoadStepStart::Failed;
    }
    auto maker = std::make_shared<ManifestDbMaker>(env.toolsVersion());
    env.setManifestDb(maker);
    if (env.operatingMode() == offlineMode) {
        env.errors().append(QueryAPIError(LoggingLevels::ERROR,
                                          envText("OFFLINE mode is no longer supported. Use Local Content instead.")));
        return LoadStepStart::Failed;
    }

    const std::shared_ptr<ILumivexPackDb> packDb = env.isDataLoaded(LoadFlags::LVX_PACKS) ? env.packDb() : nullptr;
    const QString userGuide = toolHelpLocation(QStringLiteral("stockroom-cli"),
                                               env.isDataLoaded(LoadFlags::TOOLS) ? env.toolDb() : nullptr);
    const bool sdkOnly = (env.requestedFlags() & LoadFlags::MANIFEST_DATA_SDK_ONLY) != LoadFlags::NONE;
    m_loader.reset(new ManifestLoader(&env.logger(), &env.downloadManager(), &env.errors(), packDb, maker,
                                      env.operatingMode(), env.settings(), userGuide, sdkOnly));

    ManifestLoader *loader = m_loader.get();
    QObject::connect(loader, &ManifestLoader::startStep, &env, &ILumivexEnv::startStep);
    QObject::connect(loader, &ManifestLoader::finishStep, &env, &ILumivexEnv::finishStep);
    QObject::connect(loader, &ManifestLoader::verboseOutput, &env, &ILumivexEnv::verboseOutput);
    QObject::connect(loader, &ManifestLoader::statusMessage, &env, &ILumivexEnv::statusMessage);
    const QMetaObject::Connection completion = QObject::connect(
        loader, &ManifestLoader::manifestLoadComplete, &env,
        [&env](bool success) {
            // The database as the installed packs and the operating mode make it visible.
            for (const ManifestGroupPtr &group : env.manifestDb()->allGroups())
                env.resolvePackLocations(group);
            markLocalRepositoriesSafe(env);
            if (env.operatingMode() == 3) {
                for (const ManifestGroupPtr &group : env.manifestDb()->allGroups())
                    env.dropLocalFileItems(group);
            }
            if (!success)
                env.errors().append(
                    QueryAPIError(LoggingLevels::ERROR, envText("Manifest loading completed with error.")));
            env.asyncStepComplete(LoadFlags::MANIFEST_DATA, success);
        },
        Qt::DirectConnection);

    if (loader->loadSuperManifests(env.cancelToken()))
        return LoadStepStart::Waiting;
    // The request ends here; a completion of downloads still running must
    // not end it a second time.
    QObject::disconnect(completion);
    return LoadStepStart::Failed;
}

std::optional<LoadFlags> ManifestDataLoadStep::completeSuccessfully(LumivexEnv &env)
{
    emit env.finishStep(0, envText("Finished loading the manifest data (%1 ms)").arg(env.stepMilliseconds()), true);
    const LoadFlags loaded = env.loadedFlags();
    if (hasAllFlags(loaded, LoadFlags::APP_INFO)
        && (!hasAllFlags(loaded, LoadFlags::APP_INFO_SPECIAL) || hasAllFlags(loaded, LoadFlags::APP_INFO_APPLY_APP_SDK))) {
        // An application load may complete without data; its filter has nothing to read then.
        if (env.loadedAppInfo())
            env.applyApplicationSdkFilter();
    } else if (!env.isDataRequested(LoadFlags::MANIFEST_DATA_IGNORE_DEFAULT_SDK)) {
        env.applySettingsSdkFilter();
    }
    return LoadStep::completeSuccessfully(env);
}

} // namespace varentek::lvx::lvxqueryapi
