/*
 * Keeps one process-wide load step factory behind a mutex, which each environment asks for while
 * it is constructed, so installing another affects only environments made afterwards.
 */
#include "queryapi/environment/loadstep.h"

#include "queryapi/environment/lumivexenv.h"
#include "queryapi/environment/standardloadsteps.h"

#include <mutex>

namespace varentek::lvx::lvxqueryapi {

namespace {

std::mutex &factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const LoadStepFactory> &installedFactory()
{
    static std::shared_ptr<const LoadStepFactory> factory;
    return factory;
}

} // namespace

LoadStep::~LoadStep() = default;

std::optional<LoadFlags> LoadStep::completeSuccessfully(LumivexEnv &env)
{
    // Modifiers count only when asked for: with base 0x2, modifiers 0x480 and a request of 0x82,
    // the result is 0x82 and 0x400 stays unrecorded.
    return baseFlag() | (env.requestedFlags() & modifiers());
}

LoadStepFactory::~LoadStepFactory() = default;

std::shared_ptr<const LoadStepFactory> loadStepFactory()
{
    {
        const std::lock_guard lock(factoryMutex());
        if (installedFactory())
            return installedFactory();
    }
    return std::make_shared<StandardLoadStepFactory>();
}

std::shared_ptr<const LoadStepFactory> installLoadStepFactory(std::shared_ptr<const LoadStepFactory> factory)
{
    const std::lock_guard lock(factoryMutex());
    // After the swap the by-value parameter holds the replaced factory, null if none was
    // installed, so passing the result back restores it.
    std::swap(installedFactory(), factory);
    return factory;
}

void installStandardLoadStepsIfUnset()
{
    const std::lock_guard lock(factoryMutex());
    if (!installedFactory())
        installedFactory() = std::make_shared<StandardLoadStepFactory>();
}

} // namespace varentek::lvx::lvxqueryapi
