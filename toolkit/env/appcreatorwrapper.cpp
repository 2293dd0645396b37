/*
 * Runs application creation and structure requests on an IApplicationCreator and turns what lands
 * in the environment's shared error list into errorsOccurred signals. Each request stores the
 * application's name, then goes through bracket, which clears the list, calls the creator and
 * reports. When the creator signals its result, a slot reports the list again under the stored
 * name and only then passes the result on. Output and step signals are forwarded by connections
 * made in the constructor.
 */
#include "toolkit/env/appcreatorwrapper.h"

#include "queryapi/environment/ilumivexenv.h"
#include "toolkit/consolenotices.h"
#include "toolkit/env/steprelays.h"

#include <algorithm>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::AppItem;
using lvxqueryapi::AppStructure;
using lvxqueryapi::BspItem;
using lvxqueryapi::IApplicationCreator;
using lvxqueryapi::ILumivexEnv;
using lvxqueryapi::LoggingLevels;
using lvxqueryapi::QueryAPIError;
using lvxqueryapi::QueryAPIErrorList;
using lvxqueryapi::SdkIdentity;

std::shared_ptr<AppCreatorWrapper> AppCreatorWrapper::create(EnvHandle handle, LoggingLevels levelLimit,
                                                             QueryAPIErrorList &errors, bool synchronous,
                                                             lvxqueryapi::LvxCancelToken::ptr_t cancelToken)
{
    // Both levels are tested because a handle can outlive its environment: the destructor of
    // EnvWrapper resets the pointer inside. The caller's error list is left as it was in this
    // case.
    if (!handle || !*handle)
        return {};
    ILumivexEnv *environment = handle->get();
    // Cleared so that the count below covers only the making of this creator, not entries left by
    // earlier work.
    environment->clearErrors();
    std::shared_ptr<IApplicationCreator> creator = environment->createApplicationCreator(
        synchronous, std::move(cancelToken), gitQuietPolicyFromSettings(environment));
    const QueryAPIErrorList &envErrors = environment->errors();
    // Appended before the check, so the caller learns the reason for an empty result. Entries that
    // errorCount does not count are passed on too, though the creator is kept.
    errors.append(envErrors);
    if (!creator || envErrors.errorCount() > 0)
        return {};

    // std::make_shared needs a public constructor; this local type supplies one and reaches the
    // protected one of its base.
    struct Constructible : AppCreatorWrapper
    {
        Constructible(std::shared_ptr<IApplicationCreator> c, EnvHandle h, LoggingLevels limit)
            : AppCreatorWrapper(std::move(c), std::move(h), limit)
        {
        }
    };
    return std::make_shared<Constructible>(std::move(creator), std::move(handle), levelLimit);
}

AppCreatorWrapper::AppCreatorWrapper(std::shared_ptr<IApplicationCreator> creator, EnvHandle handle,
                                     LoggingLevels levelLimit)
    : m_creator(std::move(creator))
    , m_handle(std::move(handle))
    , m_levelLimit(levelLimit)
{
    // Must come after the members are set, since connecting uses both the creator and the level
    // limit.
    connectCreator();
}

void AppCreatorWrapper::connectCreator()
{
    IApplicationCreator *creator = m_creator.get();
    // The results go through slots instead of straight to the signals, so that errors are
    // announced first. With this object as receiver, Qt drops the connections when it is
    // destroyed, even if a caller still holds the creator from applicationCreator().
    connect(creator, &IApplicationCreator::applicationCreated, this, &AppCreatorWrapper::slot_applicationCreated);
    connect(creator, &IApplicationCreator::streamStdout, this, &AppCreatorWrapper::streamStdout);
    connect(creator, &IApplicationCreator::streamStderr, this, &AppCreatorWrapper::streamStderr);
    connectWorkerRelays(creator, this, m_levelLimit);
    connect(creator, &IApplicationCreator::appStructureReady, this, &AppCreatorWrapper::slot_appStructureReady);
}

QueryAPIErrorList &AppCreatorWrapper::environmentErrors() const
{
    // Looked up through the handle on each call, so the environment must still exist whenever an
    // operation runs or a creator's result arrives.
    return (*m_handle)->errors();
}

template <typename Operation>
bool AppCreatorWrapper::bracket(const std::optional<QString> &name, Operation operation)
{
    (*m_handle)->clearErrors();
    // The operation's own answer is returned unchanged; errors found in the list do not turn it
    // into false.
    const bool result = operation();
    reportErrors(environmentErrors(), name);
    return result;
}

bool AppCreatorWrapper::createApplication(const QDir &templateDir, const QDir &bspDir, const QDir &parentDir,
                                          const QString &appName, const QString &bspName,
                                          const std::optional<SdkIdentity> &sdkIdentity)
{
    // Stored before the call, so that slot_applicationCreated finds the name whether the signal
    // arrives during the call or after it. Only one name is kept, that of the latest call.
    m_appName = appName;
    // Capturing by reference works because bracket runs the lambda before it returns and does not
    // keep it.
    return bracket(appName, [&] {
        return m_creator->createApplication(templateDir, bspDir, parentDir, appName, bspName, sdkIdentity);
    });
}

bool AppCreatorWrapper::createApplication(const std::shared_ptr<const AppItem> &appItem, const QDir &bspDir,
                                          const QDir &parentDir, const QString &appName, const QString &bspName,
                                          const std::optional<SdkIdentity> &sdkIdentity)
{
    m_appName = appName;
    return bracket(appName, [&] {
        return m_creator->createApplication(appItem, bspDir, parentDir, appName, bspName, sdkIdentity);
    });
}

bool AppCreatorWrapper::createApplication(const QDir &templateDir, const std::shared_ptr<const BspItem> &bspItem,
                                          const QDir &parentDir, const QString &appName, const QString &bspName,
                                          const std::optional<SdkIdentity> &sdkIdentity)
{
    m_appName = appName;
    return bracket(appName, [&] {
        return m_creator->createApplication(templateDir, bspItem, parentDir, appName, bspName, sdkIdentity);
    });
}

bool AppCreatorWrapper::createApplication(const std::shared_ptr<const AppItem> &appItem,
                                          const std::shared_ptr<const BspItem> &bspItem, const QDir &parentDir,
                                          const QString &appName, const QString &bspName,
                                          const std::optional<SdkIdentity> &sdkIdentity)
{
    m_appName = appName;
    return bracket(appName, [&] {
        return m_creator->createApplication(appItem, bspItem, parentDir, appName, bspName, sdkIdentity);
    });
}

bool AppCreatorWrapper::requestAppStructure(const QDir &appDir, const std::optional<QString> &userAppName)
{
    // Kept apart from m_appName, so a structure request does not change the name under which
    // creation errors are announced. Without a value, the errors go out with no name.
    m_userAppName = userAppName;
    return bracket(userAppName, [&] { return m_creator->requestAppStructure(appDir); });
}

void AppCreatorWrapper::slot_applicationCreated(bool success)
{
    reportErrors(environmentErrors(), m_appName);
    emit applicationCreated(success);
}

void AppCreatorWrapper::slot_appStructureReady(bool success, AppStructure appStructure)
{
    // The errors go out before the result, so a listener to both signals has them when the result
    // arrives. The structure is passed on even when success is false.
    reportErrors(environmentErrors(), m_userAppName);
    emit appStructureReady(success, appStructure);
}

void AppCreatorWrapper::reportErrors(const QueryAPIErrorList &errors, std::optional<QString> name)
{
    // An empty list sends no signal, so errorsOccurred always carries at least one entry.
    if (!errors.isEmpty())
        emit errorsOccurred(errors, std::move(name));
}

} // namespace varentek::lvx::shared_toolkit
