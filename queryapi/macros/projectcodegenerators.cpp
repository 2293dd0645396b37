/*
 * Regenerates a project's generated files when they are missing or older than what they are made
 * from. Programs of the tool database are filtered by the project's device tools and by the pass;
 * for what remains, file name templates are expanded to inputs and outputs, the time stamps are
 * compared, and a child process is started if needed. A failure is added to the caller's list and
 * turns the result false, but the remaining generators still get their turn. The stages must run
 * in this order, because the time comparison needs the complete input list and the start needs its
 * verdict.
 */
#include "queryapi/macros/projectcodegenerators.h"

#include "queryapi/app/appenvironment.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/macros/macroevaluator.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/tools/tool.h"

#include <QDateTime>
#include <QDir>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

void addGeneratorError(QueryAPIErrorList &errors, const QString &message)
{
    errors.append(QueryAPIError(LoggingLevels::ERROR, message));
}

} // namespace

ProjectCodeGenerators::ProjectCodeGenerators(ILumivexEnv &environment)
    : m_environment(environment)
{
}

bool ProjectCodeGenerators::run(QueryAPIErrorList &errors, const QString &pass,
                                const std::shared_ptr<ProjectInfo> &project)
{
    // Without a project there is nothing to generate, which counts as success.
    if (!project)
        return true;
    QList<std::shared_ptr<Program>> programs;
    try {
        programs = m_environment.toolDb()->allPrograms();
    } catch (const std::runtime_error &missing) {
        // The operation reports failures as entries, never by throwing.
        addGeneratorError(errors, QString::fromUtf8(missing.what()));
        return false;
    }

    // Failures are collected rather than returned at once, so one run reports the problems of all
    // generators of the pass.
    bool ok = true;
    for (const std::shared_ptr<Program> &program : std::as_const(programs)) {
        // The program holds its tool weakly: one whose tool is gone is skipped, as is one whose
        // tool is not among the project's device programs.
        const std::shared_ptr<Tool> tool = program->tool.lock();
        if (program->codeGenerators.isEmpty() || !tool || !project->deviceProgramIds().contains(tool->id()))
            continue;
        for (const Generator &generator : std::as_const(program->codeGenerators)) {
            if (!generator->passes.contains(pass))
                continue;
            // This entry is added before the time stamps are looked at, so it also appears for a
            // generator that turns out to be up to date. A list that is not empty therefore does
            // not mean failure.
            errors.append(QueryAPIError(LoggingLevels::DEBUG,
                                        QStringLiteral("Running generator '") + program->shortName + QLatin1Char('\'')));
            if (!runCodeGenerator(errors, project, program, generator))
                ok = false;
        }
    }
    return ok;
}

bool ProjectCodeGenerators::runCodeGenerator(QueryAPIErrorList &errors, const std::shared_ptr<ProjectInfo> &project,
                                             const std::shared_ptr<Program> &program, const Generator &generator)
{
    // The evaluator keeps plain pointers to the environment and the project; both outlive this
    // call, in which it is used up.
    const MacroEvaluator evaluator(&m_environment, project.get());
    QList<QFileInfo> inputs;
    bool ok = expandFileTemplates(evaluator, errors, *program, generator->sources, true, inputs);
    // Without an input there is nothing to generate from.
    if (inputs.isEmpty())
        return ok;
    // Added after the empty check on purpose: a props.json can make existing inputs newer, but
    // cannot start a generator that has no source of its own. The call stands left of && so that
    // it runs even after a template failed.
    ok = addConfiguratorSupportInputs(*project, inputs) && ok;
    bool mustRun = false;
    // Also evaluated when ok is already false, so that failing output templates are reported in
    // the same run as failing source templates. The start below does need ok.
    ok = isGeneratorOutOfDate(evaluator, errors, *program, generator, inputs, mustRun) && ok;
    if (ok && mustRun)
        ok = startCodeGenerator(errors, project, program, generator);
    return ok;
}

// The evaluator is taken by value because expand() is not const while the callers hold it const;
// each call works on its own copy.
bool ProjectCodeGenerators::expandFileTemplates(MacroEvaluator evaluator, QueryAPIErrorList &errors,
                                                const Program &program, const QStringList &templates,
                                                bool existingOnly, QList<QFileInfo> &files)
{
    const std::shared_ptr<const Tool> tool = program.tool.lock();
    bool ok = true;
    for (const QString &text : templates) {
        QString path;
        QString failure;
        switch (evaluator.expand(tool, text, path, failure)) {
        case MacroEvaluator::SUCCESS: {
            const QFileInfo file(path);
            if (!existingOnly || file.exists())
                files << file;
            break;
        }
        // A search without a result drops the name silently. For outputs this means the name is
        // not treated as a missing file either.
        case MacroEvaluator::NOT_FOUND:
            break;
        default:
            addGeneratorError(errors, expansionFailureText(failure));
            ok = false;
            break;
        }
    }
    return ok;
}

bool ProjectCodeGenerators::addConfiguratorSupportInputs(const ProjectInfo &project, QList<QFileInfo> &inputs)
{
    // A configurator support library changes what the generators produce.
    for (const std::shared_ptr<AssetInstance> &asset : project.assetInstances()) {
        if (!asset->hasProperty(QStringLiteral("configurator_support")))
            continue;
        // The props.json in the asset's directory stands for the whole library: its time stamp is
        // what makes the outputs out of date.
        const QFileInfo props(QDir(asset->directory().absolutePath()).filePath(QStringLiteral("props.json")));
        if (props.exists())
            inputs << props;
    }
    return true;
}

bool ProjectCodeGenerators::isGeneratorOutOfDate(const MacroEvaluator &evaluator, QueryAPIErrorList &errors,
                                                 const Program &program, const Generator &generator,
                                                 const QList<QFileInfo> &inputs, bool &mustRun) const
{
    QList<QFileInfo> outputs;
    const bool ok = expandFileTemplates(evaluator, errors, program, generator->outputs, false, outputs);

    // A missing output is the oldest of all; the first one found stays so.
    const QFileInfo *oldest = nullptr;
    bool outputMissing = false;
    for (const QFileInfo &output : std::as_const(outputs)) {
        if (!output.exists()) {
            oldest = &output;
            outputMissing = true;
            break;
        }
        if (!oldest || output.lastModified() < oldest->lastModified())
            oldest = &output;
    }
    const QFileInfo *newest = nullptr;
    for (const QFileInfo &input : inputs) {
        if (!newest || input.lastModified() > newest->lastModified())
            newest = &input;
    }

    mustRun = false;
    // Without a readable input time there is nothing to compare, so the generator is left alone,
    // even if an output is missing.
    if (!newest || !newest->lastModified().isValid())
        return ok;
    // Equal times count as up to date.
    if (!outputMissing && oldest && !(oldest->lastModified() < newest->lastModified()))
        return ok;
    mustRun = true;
    const QString target = oldest ? oldest->filePath() : QString();
    QString message = QStringLiteral("Running code generator '") + generator->name + QLatin1Char('\'')
        + QStringLiteral(" target file '") + target;
    if (outputMissing)
        message += QStringLiteral("' does not exist");
    else
        message += QStringLiteral("' is older than source file '") + newest->filePath() + QLatin1Char('\'');
    m_environment.logMessage(LoggingLevels::DEBUG, 0, message);
    return ok;
}

bool ProjectCodeGenerators::startCodeGenerator(QueryAPIErrorList &errors, const std::shared_ptr<ProjectInfo> &project,
                                               const std::shared_ptr<Program> &program, const Generator &generator)
{
    // The generator is passed along with the CodeGenerator profile, so the runner is built for
    // this one generator of the program. No runner means failure, before any step has been
    // announced.
    const std::shared_ptr<ProgramRunner> runner = program->createRunnerWithMacros(
        ProgramProfile::CodeGenerator, &m_environment, project.get(), {}, errors, generator);
    if (!runner)
        return false;

    bool success = true;
    // A direct connection calls the lambda inside the emit, so success is written without waiting
    // for this thread's event loop. The lambda refers to a local variable, which is why the run
    // below has to be finished before this method returns.
    QObject::connect(
        runner.get(), &ProgramRunner::finished, runner.get(),
        [&success](const std::shared_ptr<const Program> &, bool finishedWell) { success = finishedWell; },
        Qt::DirectConnection);
    // Both output channels go to the same signal, so a listener sees them as one stream. Connected
    // before the run, or early output would be missed.
    const auto relay = [this](const std::shared_ptr<const Program> &, const QString &text) {
        emit m_environment.verboseOutput(0, text);
    };
    QObject::connect(runner.get(), &ProgramRunner::standardOutReady, runner.get(), relay, Qt::DirectConnection);
    QObject::connect(runner.get(), &ProgramRunner::standardErrorReady, runner.get(), relay, Qt::DirectConnection);
    runner->runner()->setOutputMode(false, true);
    // Bounded as make's answer is: a generator that hangs fails the pass
    // rather than the program.
    const int timeLimitMs = getAppInfoTimeLimit(m_environment.appLoaderTimeout());
    runner->runner()->setTimeout(timeLimitMs);

    m_environment.logMessage(LoggingLevels::DEBUG, 0,
                             QStringLiteral("Running code generator '") + runner->commandLine() + QLatin1Char('\''));
    emit m_environment.startStep(0, QStringLiteral("Starting code generator '") + program->shortName
                                        + QStringLiteral(" '"));
    runner->run(true);
    // Emitted after failures too, with the result as its last argument, so that a started step is
    // also ended.
    emit m_environment.finishStep(0, QStringLiteral("Code generator '") + program->shortName
                                         + QStringLiteral("' finished"),
                                  success);

    // Read after the run, when the output is complete. Lost output is a warning in the log even if
    // the generator succeeded; it becomes an error entry only on failure.
    const QString dropped = runner->runner()->droppedOutputText();
    if (!dropped.isEmpty()) {
        m_environment.logMessage(LoggingLevels::WARNING, 0,
                                 QStringLiteral("Code generator '") + program->shortName + QStringLiteral("': ")
                                     + dropped);
    }
    if (!success) {
        if (runner->runner()->timedOut()) {
            addGeneratorError(errors, QStringLiteral("code generator '%1' did not finish within %2 ms")
                                          .arg(program->shortName, QString::number(timeLimitMs)));
        }
        if (!dropped.isEmpty())
            addGeneratorError(errors, dropped);
        const QStringList lines = runner->runner()->standardOutputLines();
        bool reported = false;
        // Taken by copy because the prefix is cut off. The prefix has six characters, so "ERROR:no
        // pins" becomes "no pins"; the entry has the level ERROR anyway. Lines without the prefix
        // are reported as well, since on failure they may explain it.
        for (QString line : lines) {
            if (line.startsWith(QLatin1String("ERROR:")))
                line.remove(0, 6);
            // The line feed that ends the output leaves an empty last line.
            if (line.isEmpty())
                continue;
            addGeneratorError(errors, line);
            reported = true;
        }
        // A generator that could not even start has said nothing itself.
        if (!reported && !runner->runner()->errorText().isEmpty())
            addGeneratorError(errors, runner->runner()->errorText());
    }
    return success;
}

} // namespace varentek::lvx::lvxqueryapi
