/*
 * Owns the tools environment for its users and relays its signals. adopt checks a new environment
 * for fatal errors, sets how quiet git is and wraps it in a handle that other objects such as
 * AppCreatorWrapper can share. load starts reading data, and the answer comes back through the
 * relays as dataReady or dataLoadError, after any errors. The wrapper ends the environment when it
 * is destroyed, even if handles remain.
 */
#include "toolkit/env/envwrapper.h"

#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingdefinition.h"
#include "queryapi/settings/settingids.h"
#include "toolkit/consolenotices.h"
#include "toolkit/env/steprelays.h"

#include <algorithm>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::EnvironmentPtr;
using lvxqueryapi::GitQuietPolicy;
using lvxqueryapi::ILumivexEnv;
using lvxqueryapi::LoadFlags;
using lvxqueryapi::LoggingLevels;
using lvxqueryapi::QueryAPIError;
using lvxqueryapi::QueryAPIErrorList;

std::shared_ptr<EnvWrapper> EnvWrapper::create(bool verboseGit, LoggingLevels levelLimit, QueryAPIErrorList &errors)
{
    // The factory's own list only repeats why no environment came.
    return adopt(EnvironmentPtr(lvxqueryapi::createEnvironmentWithoutArgs(false)), verboseGit, levelLimit, errors);
}

std::shared_ptr<EnvWrapper> EnvWrapper::adopt(EnvironmentPtr environment, bool verboseGit, LoggingLevels levelLimit,
                                              QueryAPIErrorList &errors)
{
    // create passes the factory's result on untested, so a missing environment is turned into a
    // FATAL entry here.
    if (!environment) {
        errors.append(QueryAPIError(LoggingLevels::FATAL, tr("Failed to load Lumivex environment.")));
        return {};
    }
    errors.append(environment->errors());
    const QueryAPIErrorList &own = environment->errors();
    // Only a FATAL entry refuses the environment; lesser ones have been passed to the caller above
    // and the wrapper is still made.
    if (std::any_of(own.cbegin(), own.cend(),
                    [](const QueryAPIError &error) { return error.level() == LoggingLevels::FATAL; }))
        return {};

    environment->setGitQuietPolicy(GitQuietPolicy(verboseGit ? 0 : 1));
    errors.append(environment->errors());

    // The constructor is not public; this type reaches it so that one
    // allocation holds the counts and the wrapper.
    struct Constructible : EnvWrapper
    {
        Constructible(std::shared_ptr<EnvironmentPtr> owner, LoggingLevels limit)
            : EnvWrapper(std::move(owner), limit)
        {
        }
    };
    // The pointer is itself held by a shared pointer: handles share the outer one, so resetting
    // the inner one takes the environment away from all of them at once.
    return std::make_shared<Constructible>(std::make_shared<EnvironmentPtr>(std::move(environment)), levelLimit);
}

EnvWrapper::EnvWrapper(std::shared_ptr<EnvironmentPtr> owner, LoggingLevels levelLimit)
    : m_handle(std::move(owner))
    , m_levelLimit(levelLimit)
{
    connectRelays();
}

EnvWrapper::~EnvWrapper()
{
    // Ends the environment here instead of with the last handle. Remaining handles stay valid but
    // hold nothing, which is what AppCreatorWrapper::create tests for.
    m_handle->reset();
}

void EnvWrapper::connectRelays()
{
    ILumivexEnv *environment = env();
    connect(environment, &ILumivexEnv::dataReady, this, [this](LoadFlags f) {
        // Cleared before any signal goes out, so that a listener which calls load again from one
        // of them keeps the flag that the new load sets.
        m_loading = false;
        // The environment's list as it stands now, not only this load's.
        const QueryAPIErrorList &errors = env()->errors();
        if (!errors.isEmpty())
            emit errorsOccurred(errors);
        emit dataReady(f);
    });
    // The errors come with the signal here, not from the environment's list. dataLoadError is sent
    // even when they are empty, while errorsOccurred is not.
    connect(environment, &ILumivexEnv::dataLoadError, this, [this](const QueryAPIErrorList &errors) {
        m_loading = false;
        if (!errors.isEmpty())
            emit errorsOccurred(errors);
        emit dataLoadError(errors);
    });
    connect(environment, &ILumivexEnv::streamStdout, this, &EnvWrapper::streamStdout);
    connect(environment, &ILumivexEnv::streamStderr, this, &EnvWrapper::streamStderr);
    connectStepRelays(environment, this, m_levelLimit);
    connect(environment, &ILumivexEnv::statusMessage, this, &EnvWrapper::statusMessage);
    connect(environment, &ILumivexEnv::superManifestCheck, this, &EnvWrapper::superManifestCheck);
}

bool EnvWrapper::load(LoadFlags flags, std::optional<QDir> appDir,
                      std::optional<lvxqueryapi::LvxCancelToken::ptr_t> cancelToken)
{
    ILumivexEnv *environment = env();
    // Emptied first, so that entries left from earlier work are not announced when this load
    // answers.
    environment->clearErrors();
    // Cleared only by the environment's answer: a load it refuses silently
    // leaves the flag set.
    m_loading = true;
    // Each combination needs its own overload, so an argument that was not given is left out of
    // the call. The test is whether the optional has a value: one holding a default-made token
    // still counts as given.
    if (appDir && cancelToken)
        return environment->loadEnvironmentData(flags, *appDir, *cancelToken);
    if (appDir)
        return environment->loadEnvironmentData(flags, *appDir);
    if (cancelToken)
        return environment->loadEnvironmentData(flags, *cancelToken);
    return environment->loadEnvironmentData(flags);
}

bool EnvWrapper::isLocalContent() const
{
    // Every mode other than localContentMode counts as not local.
    return env()->operatingMode() == lvxqueryapi::localContentMode;
}

bool EnvWrapper::isModeSwitchable() const
{
    const std::shared_ptr<lvxqueryapi::ISettings> settings = env()->settings();
    // Without settings the mode counts as not switchable, just as when its definition is
    // read-only.
    return settings && !settings->definition(lvxqueryapi::settingid::OperatingMode).isReadOnly();
}

void EnvWrapper::setOperatingMode(bool localContent, bool persist)
{
    // Read back from the environment before and after, so the signal follows the mode in effect
    // and not the request: asking for local content while it is already in use sends nothing, and
    // neither does a change that the environment does not take up.
    const bool before = isLocalContent();
    ILumivexEnv *environment = env();
    environment->setOperatingMode(localContent ? lvxqueryapi::localContentMode : lvxqueryapi::onlineMode);
    // Without persist only the running environment changes. With it the choice is also stored,
    // where online mode is written as "direct"; if there are no settings, storing is skipped.
    if (persist) {
        if (const std::shared_ptr<lvxqueryapi::ISettings> settings = environment->settings())
            settings->setValue(lvxqueryapi::settingid::OperatingMode,
                               localContent ? QStringLiteral("local") : QStringLiteral("direct"));
    }
    const bool after = isLocalContent();
    if (after != before)
        emit operatingModeChanged(after, isModeSwitchable());
}

GitQuietPolicy EnvWrapper::informationLevel() const
{
    // Read from the settings on each call, with no copy kept here. AppCreatorWrapper::create uses
    // the same function to pick the policy for a new creator.
    return gitQuietPolicyFromSettings(env());
}

void EnvWrapper::setInformationLevel(GitQuietPolicy level)
{
    setGitQuietPolicySetting(env(), level);
}

void EnvWrapper::checkSuperManifest()
{
    // It belongs to no load: only its limits end it.
    env()->checkSuperManifest(lvxqueryapi::LvxCancelToken::ptr_t());
}

} // namespace varentek::lvx::shared_toolkit
