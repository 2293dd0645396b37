#pragma once

#include "queryapi/environment/loadstep.h"

#include <QList>
#include <QString>

#include <memory>

namespace lvxtest {

// How a scripted step behaves when it runs.
enum class StepScript {
    Synchronous,     // finishes at once with "(%1 ms)" in its finish text
    Failing,         // lists an ERROR and fails at once
    Queued,          // completes successfully through a queued call
    QueuedFailure,   // completes unsuccessfully through a queued call
    Direct,          // completes successfully before start() returns
    Cancelling,      // cancels the request's token, then completes queued
    Excused,         // lists an INFO and has nothing to load
};

struct ScriptedStep
{
    varentek::lvx::lvxqueryapi::LoadFlags base;
    StepScript script;
    varentek::lvx::lvxqueryapi::LoadFlags modifiers = varentek::lvx::lvxqueryapi::LoadFlags::NONE;
};

// Installs load steps that follow `steps` for every environment made while
// the object lives, and puts the previous factory back afterwards. Each step
// emits startStep(0, "start <FLAG>") and, when it finishes,
// finishStep(0, "finish <FLAG> (<n> ms)", true). The library's own steps for
// the base flags of `standardSteps` join them.
class ScopedLoadSteps
{
public:
    explicit ScopedLoadSteps(QList<ScriptedStep> steps,
                             QList<varentek::lvx::lvxqueryapi::LoadFlags> standardSteps = {});
    ~ScopedLoadSteps();

    ScopedLoadSteps(const ScopedLoadSteps &) = delete;
    ScopedLoadSteps &operator=(const ScopedLoadSteps &) = delete;

private:
    std::shared_ptr<const varentek::lvx::lvxqueryapi::LoadStepFactory> m_previous;
};

// The key of a single flag, e.g. "TOOLS".
QString flagKey(varentek::lvx::lvxqueryapi::LoadFlags flag);

} // namespace lvxtest
