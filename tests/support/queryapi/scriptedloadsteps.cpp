/*
 * Replaces the load steps of an environment with scripted ones for a scope. ScopedLoadSteps
 * installs a Factory whose createSteps() turns every ScriptedStep into a Step and adds the
 * standard steps asked for. A Step then plays its script through the LumivexEnv passed in:
 * signals, errors, cancellation and completion. Scripts that answer Waiting report their outcome
 * through asyncStepComplete().
 */
#include "support/queryapi/scriptedloadsteps.h"

#include "queryapi/environment/lumivexenv.h"
#include "queryapi/environment/standardloadsteps.h"
#include "queryapi/queryapierror.h"

#include <QMetaEnum>
#include <QPointer>

namespace lvxtest {

using namespace varentek::lvx::lvxqueryapi;

namespace {

class Step : public LoadStep
{
public:
    explicit Step(const ScriptedStep &script) : m_script(script) {}

    LoadFlags baseFlag() const override { return m_script.base; }
    LoadFlags modifiers() const override { return m_script.modifiers; }

    LoadStepStart start(LumivexEnv &env) override
    {
        emit env.startStep(0, QStringLiteral("start ") + flagKey(m_script.base));
        switch (m_script.script) {
        case StepScript::Synchronous:
            emitFinish(env);
            return LoadStepStart::Finished;
        case StepScript::Failing:
            env.errors().append(QueryAPIError(LoggingLevels::ERROR, QStringLiteral("failed ") + flagKey(m_script.base)));
            return LoadStepStart::Failed;
        case StepScript::Queued:
            completeQueued(env, true);
            return LoadStepStart::Waiting;
        case StepScript::QueuedFailure:
            completeQueued(env, false);
            return LoadStepStart::Waiting;
        // Reports completion from inside start(), before Waiting is returned, so the environment
        // gets the result ahead of the answer that announces it.
        case StepScript::Direct:
            env.asyncStepComplete(m_script.base, true);
            return LoadStepStart::Waiting;
        // The token is cancelled first, so the queued success arrives after the cancellation.
        case StepScript::Cancelling:
            env.cancelToken()->cancel();
            completeQueued(env, true);
            return LoadStepStart::Waiting;
        case StepScript::Excused:
            env.errors().append(QueryAPIError(LoggingLevels::INFO, QStringLiteral("nothing for ") + flagKey(m_script.base)));
            return LoadStepStart::Excused;
        }
        return LoadStepStart::Failed;
    }

    std::optional<LoadFlags> completeSuccessfully(LumivexEnv &env) override
    {
        emitFinish(env);
        return LoadStep::completeSuccessfully(env);
    }

private:
    void emitFinish(LumivexEnv &env) const
    {
        emit env.finishStep(0, QStringLiteral("finish %1 (%2 ms)").arg(flagKey(m_script.base)).arg(env.stepMilliseconds()),
                            true);
    }

    void completeQueued(LumivexEnv &env, bool success) const
    {
        const LoadFlags flag = m_script.base;
        QPointer<LumivexEnv> target(&env);
        // Runs once control is back in the event loop of env's thread. The lambda holds the flag
        // and a QPointer instead of this Step, so it does not depend on the Step still being
        // there.
        QMetaObject::invokeMethod(
            &env, [target, flag, success] {
                if (target)
                    target->asyncStepComplete(flag, success);
            },
            Qt::QueuedConnection);
    }

    ScriptedStep m_script;
};

class Factory : public LoadStepFactory
{
public:
    Factory(QList<ScriptedStep> steps, QList<LoadFlags> standardSteps)
        : m_steps(std::move(steps))
        , m_standardSteps(std::move(standardSteps))
    {
    }

    std::vector<std::unique_ptr<LoadStep>> createSteps() const override
    {
        std::vector<std::unique_ptr<LoadStep>> steps;
        for (const ScriptedStep &step : m_steps)
            steps.push_back(std::make_unique<Step>(step));
        // Standard steps follow the scripted ones in their own factory's order, not that of
        // m_standardSteps; those not picked are destroyed with the temporary list.
        for (std::unique_ptr<LoadStep> &step : StandardLoadStepFactory().createSteps()) {
            if (m_standardSteps.contains(step->baseFlag()))
                steps.push_back(std::move(step));
        }
        return steps;
    }

private:
    QList<ScriptedStep> m_steps;
    QList<LoadFlags> m_standardSteps;
};

} // namespace

ScopedLoadSteps::ScopedLoadSteps(QList<ScriptedStep> steps, QList<LoadFlags> standardSteps)
    : m_previous(installLoadStepFactory(std::make_shared<Factory>(std::move(steps), std::move(standardSteps))))
{
}

ScopedLoadSteps::~ScopedLoadSteps()
{
    // Puts back whatever was installed before, so nested scopes must end in reverse order.
    installLoadStepFactory(m_previous);
}

QString flagKey(LoadFlags flag)
{
    // valueToKey() gives null for a value without a key, which becomes an empty text here.
    return QString::fromLatin1(QMetaEnum::fromType<LoadFlags>().valueToKey(static_cast<int>(flag)));
}

} // namespace lvxtest
