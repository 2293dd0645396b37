/*
 * Puts a signal-emitting layer over one project's change manager. create builds the manager and
 * turns it down if errors were left; the constructor then wires its signals to the wrapper. The
 * operations run through bracket, which ties the environment's error list to a single call, while
 * commit splits that work: it clears the list itself and the commitDone relay reports. That list
 * belongs to the environment, so wrappers made over the same handle share it.
 */
#include "toolkit/env/projectchangemgrwrapper.h"

#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/environment/ilumivexenv.h"
#include "toolkit/consolenotices.h"
#include "toolkit/env/steprelays.h"

#include <type_traits>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::AssetRequestList;
using lvxqueryapi::AssetRequestPtr;
using lvxqueryapi::BspInstance;
using lvxqueryapi::ILumivexEnv;
using lvxqueryapi::LoggingLevels;
using lvxqueryapi::ProjectChangeMgr;
using lvxqueryapi::QueryAPIErrorList;

std::shared_ptr<ProjectChangeMgrWrapper> ProjectChangeMgrWrapper::create(
    std::shared_ptr<lvxqueryapi::ProjectInfo> project, EnvHandle handle, LoggingLevels levelLimit,
    QueryAPIErrorList &errors)
{
    // The handle can be non-null and still hold no environment, since the environment wrapper
    // empties the shared owner when it goes. Nothing is added to `errors` on this path.
    if (!project || !handle || !*handle)
        return {};
    ILumivexEnv *environment = handle->get();
    // Entries left by earlier work would otherwise be counted against this manager below.
    environment->clearErrors();
    std::shared_ptr<ProjectChangeMgr> manager
        = environment->createProjectChangeMgr(project, gitQuietPolicyFromSettings(environment));
    const QueryAPIErrorList &envErrors = environment->errors();
    // Appended before the test, so the caller also receives the entries of a successful creation:
    // a lone warning leaves errorCount() at 0, and the wrapper is made with that warning in
    // `errors`.
    errors.append(envErrors);
    if (!manager || envErrors.errorCount() > 0)
        return {};

    // Named after the folder itself, not after a link that leads to it.
    const QString name = lvxqueryapi::ProjectInfo::projectName(project);
    // make_shared cannot reach the protected constructor; this local type derives from the class
    // only to open it and adds no state.
    struct Constructible : ProjectChangeMgrWrapper
    {
        Constructible(std::shared_ptr<lvxqueryapi::ProjectInfo> p, std::shared_ptr<ProjectChangeMgr> m, QString n,
                      EnvHandle h, LoggingLevels limit)
            : ProjectChangeMgrWrapper(std::move(p), std::move(m), std::move(n), std::move(h), limit)
        {
        }
    };
    // `project` is moved from here, which is why the name was taken beforehand.
    return std::make_shared<Constructible>(std::move(project), std::move(manager), name, std::move(handle),
                                           levelLimit);
}

ProjectChangeMgrWrapper::ProjectChangeMgrWrapper(std::shared_ptr<lvxqueryapi::ProjectInfo> project,
                                                 std::shared_ptr<ProjectChangeMgr> manager, QString projectName,
                                                 EnvHandle handle, LoggingLevels levelLimit)
    : m_project(std::move(project))
    , m_manager(std::move(manager))
    , m_projectName(std::move(projectName))
    , m_handle(std::move(handle))
    , m_levelLimit(levelLimit)
{
    connectManager();
    // The limit works twice: the manager is told it here, and the step relays connected above
    // compare each level with it again.
    m_manager->setLoggingLevel(m_levelLimit);
}

ProjectChangeMgrWrapper::~ProjectChangeMgrWrapper() = default;

// A copy obtained from projectChangeMgr() can keep the manager alive after the wrapper. Every
// connection names the wrapper as receiver, so Qt cuts them when the wrapper is destroyed.
void ProjectChangeMgrWrapper::connectManager()
{
    ProjectChangeMgr *manager = m_manager.get();
    connect(manager, &ProjectChangeMgr::commitDone, this, [this](bool success) {
        reportErrors((*m_handle)->errors());
        emit commitDone(success);
    });
    connect(manager, &ProjectChangeMgr::standardOutReady, this, &ProjectChangeMgrWrapper::standardOutReady);
    connect(manager, &ProjectChangeMgr::standardErrorReady, this, &ProjectChangeMgrWrapper::standardErrorReady);
    connectWorkerRelays(manager, this, m_levelLimit);
    connect(manager, &ProjectChangeMgr::assetComplete, this, &ProjectChangeMgrWrapper::assetComplete);
}

// The return type is deduced from the body, so this definition has to stand above the operations
// that use it.
template <typename Operation>
auto ProjectChangeMgrWrapper::bracket(Operation operation)
{
    (*m_handle)->clearErrors();
    // decltype does not run the operation, so it runs exactly once and the lambdas may move their
    // captured request. A void result cannot be stored while the errors are reported, hence the
    // separate branch; otherwise the errors are announced before the caller receives the result.
    if constexpr (std::is_void_v<decltype(operation())>) {
        operation();
        reportErrors((*m_handle)->errors());
    } else {
        auto result = operation();
        reportErrors((*m_handle)->errors());
        return result;
    }
}

bool ProjectChangeMgrWrapper::addAsset(AssetRequestPtr request, bool refresh)
{
    return bracket([&] { return m_manager->addAsset(std::move(request), refresh); });
}

bool ProjectChangeMgrWrapper::addBspAsset(AssetRequestPtr request, const QString &bspName, bool refresh)
{
    return bracket([&] { return m_manager->addBspAsset(std::move(request), bspName, refresh); });
}

bool ProjectChangeMgrWrapper::updateAsset(AssetRequestPtr request, bool refresh)
{
    return bracket([&] { return m_manager->updateAsset(std::move(request), refresh); });
}

bool ProjectChangeMgrWrapper::removeAsset(AssetRequestPtr request, bool refresh)
{
    return bracket([&] { return m_manager->removeAsset(std::move(request), refresh); });
}

bool ProjectChangeMgrWrapper::importCustomBsp(const QDir &bspDir, const QString &bspName)
{
    // The manager writes back the name it queued; callers keep theirs.
    QString queuedName = bspName;
    return bracket([&] { return m_manager->importCustomBsp(bspDir, queuedName); });
}

void ProjectChangeMgrWrapper::addBspCopy(const QDir &bspDir, const QString &bspName)
{
    bracket([&] { m_manager->addBspCopy(bspDir, bspName); });
}

bool ProjectChangeMgrWrapper::renameBsp(const std::shared_ptr<BspInstance> &bsp, const QString &newName)
{
    return bracket([&] { return m_manager->renameBsp(bsp, newName); });
}

void ProjectChangeMgrWrapper::removeBsp(const QDir &bspDir)
{
    bracket([&] { m_manager->removeBsp(bspDir); });
}

bool ProjectChangeMgrWrapper::setActiveTarget(const QString &target, bool refresh)
{
    return bracket([&] { return m_manager->setActiveTarget(target, refresh); });
}

bool ProjectChangeMgrWrapper::refreshDependencies(bool latest)
{
    return bracket([&] { return m_manager->refreshDependencies(latest); });
}

// Does not use bracket, which would announce the entries on return and leave them to be announced
// again by the commitDone relay. Until that signal arrives, a bracketed call empties the very list
// the commit writes to.
bool ProjectChangeMgrWrapper::commit(bool wait, lvxqueryapi::LvxCancelToken::ptr_t cancelToken)
{
    (*m_handle)->clearErrors();
    return m_manager->commit(wait, std::move(cancelToken));
}

// Reading goes through bracket as well, here and in the getters below: it clears the environment's
// errors, so a caller that still needs earlier entries must copy them first.
QList<std::shared_ptr<BspInstance>> ProjectChangeMgrWrapper::bsps()
{
    return bracket([&] { return m_manager->bspInstances(); });
}

QStringList ProjectChangeMgrWrapper::changeReport()
{
    return bracket([&] { return m_manager->changeReport(); });
}

QString ProjectChangeMgrWrapper::activeTarget()
{
    return bracket([&] { return m_manager->activeTarget(); });
}

AssetRequestList ProjectChangeMgrWrapper::directDependencies()
{
    return bracket([&] { return m_manager->directAssets(); });
}

AssetRequestList ProjectChangeMgrWrapper::indirectDependencies()
{
    return bracket([&] { return m_manager->indirectAssets(); });
}

QList<std::pair<QDir, QString>> ProjectChangeMgrWrapper::bspCopies()
{
    return bracket([&] { return m_manager->bspCopies(); });
}

// Passed straight on, without touching the environment's error list.
void ProjectChangeMgrWrapper::setGitQuietPolicy(lvxqueryapi::GitQuietPolicy policy)
{
    m_manager->setGitQuietPolicy(policy);
}

// Any entry is enough, unlike the errorCount() test in create: a warning alone is announced, and
// an empty list emits nothing.
void ProjectChangeMgrWrapper::reportErrors(const QueryAPIErrorList &errors)
{
    if (!errors.isEmpty())
        emit errorsOccurred(errors, m_projectName);
}

} // namespace varentek::lvx::shared_toolkit
