/*
 * Runs the two load steps that fill the environment's databases, packs and then tools. Each step
 * hands the environment a new, empty database, lets a scanner fill it through the same shared
 * pointer, and records its load flag after scanning. The tools step takes pack folders from the
 * pack database, so packs contribute tools only when their flag is already recorded. Both steps
 * enclose their work in startStep and finishStep signals.
 */
#include "queryapi/tools/toolloadsteps.h"

#include "queryapi/environment/envtext.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "queryapi/tools/packscanner.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/tools/toolscanner.h"

namespace varentek::lvx::lvxqueryapi {

LoadStepStart PacksLoadStep::start(LumivexEnv &env)
{
    emit env.startStep(0, envText("Loading the Lumivex Technology Packs and Early Access Packs"));
    env.logMessage(LoggingLevels::INFO, 0, QStringLiteral("LumivexEnv: loading Lumivex packs"));
    auto packDb = std::make_shared<LumivexPackDb>();
    env.setPackDb(packDb);
    PackScanner scanner(env.logger(), env.errors(), packDb, env.externalToolRoots());
    // The current user's pack wins over an all-users one of the same featureId.
    scanner.scan(env.currentUserPackRegistryDir(), env.settings());
    scanner.scan(env.allUsersPackRegistryDir(), env.settings());
    env.recordLoaded(LoadFlags::LVX_PACKS);

    if (const std::shared_ptr<ISettings> settings = env.settings())
        settings->setChoices(settingid::EnabledEarlyAccessPack, packDb->earlyAccessFeatureIds());
    emit env.finishStep(
        0, envText("Finished loading the Lumivex Technology Packs and Early Access Packs (%1 ms)").arg(env.stepMilliseconds()),
        true);
    return LoadStepStart::Finished;
}

LoadStepStart ToolsLoadStep::start(LumivexEnv &env)
{
    emit env.startStep(0, envText("Loading the tools information"));
    // On failure finishStep is still emitted, with false, and the TOOLS flag is not recorded here,
    // even though the new database may already be set in the environment.
    const bool ok = loadTools(env);
    emit env.finishStep(0, envText("Finished loading the tools information (%1 ms)").arg(env.stepMilliseconds()), ok);
    return ok ? LoadStepStart::Finished : LoadStepStart::Failed;
}

// The order of the scans matters: ToolDb::addTool keeps the earlier of two equal versions of one
// kind, so the installation comes before the packs and the external folders come last.
bool ToolsLoadStep::loadTools(LumivexEnv &env)
{
    // This check runs before setToolDb, so a missing tools directory leaves the environment's
    // current tool database in place.
    if (!env.initToolsDir()) {
        env.errors().addLoggedError(env.logger(), envText("Could not find the base tools directory"),
                                    LoggingLevels::ERROR, LoggingLevels::ERROR);
        return false;
    }
    env.logMessage(LoggingLevels::INFO, 0, QStringLiteral("LumivexEnv: loading tool data"));
    auto toolDb = std::make_shared<ToolDb>();
    env.setToolDb(toolDb);
    ToolScanner scanner(env.logger(), env.errors(), toolDb);

    const ToolOrigin installed{QString(), env.toolsVersion(), QString(), ToolOriginKind::ToolsDirectory};
    // A bad tool of the installation leaves the pack tools out: they could
    // otherwise stand in for it.
    if (!scanner.scan(QDir(env.toolsDir()), installed, true, ToolScanMode::ToolsDirectory))
        return false;

    // The flag is recorded after setPackDb, so testing it first also keeps packDb() from being
    // used before the packs step has supplied a database.
    if (env.isDataLoaded(LoadFlags::LVX_PACKS)) {
        for (const std::shared_ptr<const LumivexPack> &pack : env.packDb()->packs()) {
            const ToolOrigin origin{pack->title(), pack->version(), pack->featureId(),
                                    pack->earlyAccess() ? ToolOriginKind::EarlyAccessPack : ToolOriginKind::Pack};
            // The result is ignored here and for the external folders: unlike a failed scan of the
            // installation, a failed one here does not fail the step, and the remaining folders
            // are still scanned.
            scanner.scan(QDir(pack->path().filePath(QStringLiteral("tools"))), origin, true, ToolScanMode::PackTools);
        }
    }
    const ToolOrigin external{QString(), Version(u"0"), QString(), ToolOriginKind::ExternalDirectory};
    for (const QString &root : std::as_const(env.externalToolRoots()))
        scanner.scan(QDir(root), external, true, ToolScanMode::ToolsRoot);
    env.recordLoaded(LoadFlags::TOOLS);
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
