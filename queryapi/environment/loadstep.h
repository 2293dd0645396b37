#pragma once

#include "queryapi/environment/loadflags.h"

#include <memory>
#include <optional>
#include <vector>

namespace varentek::lvx::lvxqueryapi {

class LumivexEnv;

// What starting a load step came to.
enum class LoadStepStart {
    // Ran to its end; its base flag (and the requested modifiers it handles)
    // count as loaded.
    Finished,
    // The request ends with dataLoadError; the step has listed why.
    Failed,
    // A loader runs; its completion calls LumivexEnv::asyncStepComplete
    // (queued or direct) and the request goes on from there.
    Waiting,
    // Nothing to load for this request: it ends without the step's flags.
    Excused,
};

// One step of the environment's load sequence, for one base flag. The
// environment decides when a step runs and ends the request; the step does
// the loading and reports its own progress through the environment's
// signals.
class LoadStep
{
public:
    virtual ~LoadStep();

    virtual LoadFlags baseFlag() const = 0;
    // The modifier flags recorded together with the base flag when requested.
    virtual LoadFlags modifiers() const { return LoadFlags::NONE; }

    virtual LoadStepStart start(LumivexEnv &env) = 0;

    // The step's part of a successful asynchronous completion: its finish
    // text and follow-ups. Returns the flags to record, or nothing when the
    // completion fails after all (the step has said why). By default the base
    // flag and its requested modifiers, without a message.
    virtual std::optional<LoadFlags> completeSuccessfully(LumivexEnv &env);
};

// Makes the load steps of each new environment. The one-time initialisation
// installs the standard steps; tests install their own.
class LoadStepFactory
{
public:
    virtual ~LoadStepFactory();

    // Steps in any order: the environment runs them in its fixed order and
    // ignores a second step for the same base flag.
    virtual std::vector<std::unique_ptr<LoadStep>> createSteps() const = 0;
};

// The factory that new environments use: the installed one, else the
// standard steps. Any thread.
std::shared_ptr<const LoadStepFactory> loadStepFactory();
// Installs `factory` (null: back to the standard steps) and returns the one
// it replaces.
std::shared_ptr<const LoadStepFactory> installLoadStepFactory(std::shared_ptr<const LoadStepFactory> factory);
// Installs the standard steps unless a factory is installed already.
void installStandardLoadStepsIfUnset();

} // namespace varentek::lvx::lvxqueryapi
