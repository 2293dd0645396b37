/*
 * Creates and destroys the tools environment and prepares the library before its first use. The
 * creating functions all lead to createEnvironment, which runs the one-time setup, copies the
 * arguments and turns a standard exception into an error entry, a log message and a null result.
 */
#include "queryapi/environment/environmentfactory.h"

#include "queryapi/environment/envtext.h"
#include "queryapi/environment/loadstep.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"

#include <QCoreApplication>
#include <QStringList>

#include <exception>
#include <mutex>

// The resource bundle's initialiser has a global name; declared here, out of
// any namespace, as Q_INIT_RESOURCE needs.
static void registerQueryApiResources()
{
    Q_INIT_RESOURCE(lvx_queryapi_resources);
}

namespace varentek::lvx::lvxqueryapi {

void initLvxQueryApiOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerQueryApiResources();
        installStandardLoadStepsIfUnset();
    });
}

ILumivexEnv *createEnvironment(bool initOnly, int argc, const char *const *argv, QueryAPIErrorList &errors)
{
    // Runs before the initOnly test, so a call with that flag still registers the resources and
    // load steps.
    initLvxQueryApiOnce();
    if (initOnly)
        return nullptr;

    try {
        QStringList args;
        // A null argument becomes an empty entry, so the ones after it keep their positions.
        for (int i = 0; i < argc; ++i)
            args.append(argv[i] ? QString::fromLocal8Bit(argv[i]) : QString());
        return new LumivexEnv(args);
    } catch (const std::exception &exception) {
        const QString message = envText("Failed to create the ILumivexEnv object. %1")
                                    .arg(QString::fromLocal8Bit(exception.what()));
        errors.append(QueryAPIError(LoggingLevels::FATAL, message));
        // No environment exists to log through at this point, so a temporary logger writes the
        // message.
        Logger logger;
        logger.writeMessage(LoggingLevels::FATAL, 0, message);
        return nullptr;
    }
}

ILumivexEnv *createEnvironmentWithoutArgs(bool initOnly)
{
    QueryAPIErrorList errors;
    return createEnvironment(initOnly, 0, nullptr, errors);
}

ILumivexEnv *createEnvironmentWithArgs(bool initOnly, int argc, const char *const *argv)
{
    QueryAPIErrorList errors;
    return createEnvironment(initOnly, argc, argv, errors);
}

void destroyEnvironment(ILumivexEnv *environment)
{
    if (!environment)
        return;
    environment->shutdown();
    delete environment;
}

} // namespace varentek::lvx::lvxqueryapi
