// Tools and programs of the tools database, the program runner and the
// proxy settings.
#include "binding/lvxenv.h"

#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/tools/tool.h"
#include "toolkit/consolenotices.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>

namespace norda::config_toolkit {

using varentek::lvx::lvxqueryapi::IToolDb;
using varentek::lvx::lvxqueryapi::Program;
using varentek::lvx::lvxqueryapi::ProgramRunner;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::lvxqueryapi::Tool;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

QString toolsText(const char *text)
{
    return QCoreApplication::translate("ZvLvxEnv", text);
}

// For a database that is there but does not know the program. The quoted EXE is part of the fixed
// text; the name asked for replaces %1.
ZvStatus programToolMissing(const QString &name)
{
    return failureStatus(toolsText("Tool 'EXE' not found for: %1."), name);
}

// The tools database when there is an environment to ask.
std::shared_ptr<IToolDb> toolsOfEnvironment()
{
    return ZvLvxEnv::queryEnvironment() ? ZvLvxEnv::toolsDatabase() : nullptr;
}

// Major, minor and patch as far as they go.
QString shortVersionText(const varentek::lvx::lvxqueryapi::Version &version)
{
    QStringList parts;
    // The first negative part ends the text: 3, 1, -1 gives "3.1", and 3, -1, 5 gives "3", not
    // "3.5". The build number is left out.
    for (const qint64 part : {version.major, version.minor, version.patch}) {
        if (part < 0)
            break;
        parts << QString::number(part);
    }
    return parts.join(QLatin1Char('.'));
}

} // namespace

// Looks up a tool by its own name, unlike the methods below, which look for a program. A missing
// database and an unknown tool give the same error.
ZvResultOrError<QDir> ZvLvxEnv::findTool(const QString &name)
{
    if (const std::shared_ptr<IToolDb> tools = toolsOfEnvironment()) {
        if (const std::shared_ptr<Tool> tool = tools->findToolByName(name))
            return tool->directory();
    }
    return failureStatus(toolsText("Tool not found: %1."), name);
}

// Returns the executable as the database records it, without its tool's directory;
// proxyHelperPath() shows how the two are joined.
ZvResultOrError<QString> ZvLvxEnv::findToolExecutable(const QString &name)
{
    const std::shared_ptr<IToolDb> tools = toolsOfEnvironment();
    if (!tools)
        return failureStatus(toolsText("Tool not found: %1."), name);
    const std::shared_ptr<Program> program = tools->findProgram(name);
    if (!program)
        return programToolMissing(name);
    return program->exe;
}

ZvResultOrError<QDir> ZvLvxEnv::programDirectory(const QString &name)
{
    if (const std::shared_ptr<IToolDb> tools = toolsOfEnvironment()) {
        if (const std::shared_ptr<Program> program = tools->findProgram(name)) {
            // The program holds its tool weakly, so the tool may be gone although the program is
            // found. That case ends in the same error as an unknown program.
            if (const std::shared_ptr<Tool> tool = program->tool.lock())
                return tool->directory();
        }
    }
    return failureStatus(toolsText("Program not found: %1."), name);
}

// A tool without a name is shown as the platform itself: with version 3.1.0 the text is "Lumivex
// 3.1.0". An empty result means that nothing was found, which is logged but not reported as an
// error.
QString ZvLvxEnv::toolDescription(const QString &name)
{
    if (const std::shared_ptr<IToolDb> tools = toolsOfEnvironment()) {
        if (const std::shared_ptr<Program> program = tools->findProgram(name)) {
            if (const std::shared_ptr<Tool> tool = program->tool.lock()) {
                const QString toolName = tool->name().isEmpty() ? QStringLiteral("Lumivex") : tool->name();
                return QStringLiteral("%1 %2").arg(toolName, shortVersionText(tool->version()));
            }
        }
    }
    qCDebug(loggingCategoryLocal()).noquote() << "Tool not found" << name;
    return QString();
}

std::optional<QFileInfo> ZvLvxEnv::proxyHelperPath()
{
    const QString helper = QStringLiteral("proxy-helper");
    const ZvResultOrError<QDir> folder = programDirectory(helper);
    const ZvResultOrError<QString> executable = findToolExecutable(helper);
    // Both lookups must succeed, as half a path is of no use. Whether the file exists on disk is
    // not checked here.
    if (!folder.hasValue() || !executable.hasValue())
        return std::nullopt;
    return QFileInfo(folder.value(), executable.value());
}

// The notices are both logged and returned, so a caller that shows them should not log them again.
// A missing helper is passed on as an empty path.
QueryAPIErrorList ZvLvxEnv::loadProxySettings()
{
    const QueryAPIErrorList notices = varentek::lvx::shared_toolkit::proxySettingsNotice(proxyHelperPath());
    logErrors(notices);
    return notices;
}

// Success means that the program was handed to its runner, not that it did its work; that outcome
// comes with the runnerFinished signal. Without a binding or a tools database nothing is run, and
// this too returns success.
ZvStatus ZvLvxEnv::runProgram(const QString &name, const QStringList &arguments)
{
    ZvLvxEnv *binding = instance();
    const std::shared_ptr<IToolDb> tools = binding ? toolsOfEnvironment() : nullptr;
    if (!tools)
        return successStatus();
    const std::shared_ptr<Program> program = tools->findProgram(name);
    if (!program)
        return programToolMissing(name);
    const std::shared_ptr<ProgramRunner> runner = program->createRunner(arguments);
    if (!runner)
        return failureStatus(toolsText("Program runner cannot be initialized"));
    runner->runner()->setOutputMode(true, false);
    // Connected before run(), so that neither early output nor a quick finish is lost. The unique
    // connections keep a runner that is already connected from relaying its signals twice.
    connect(runner.get(), &ProgramRunner::finished, binding, &ZvLvxEnv::emitRunnerFinished, Qt::UniqueConnection);
    connect(runner.get(), &ProgramRunner::standardOutReady, binding, &ZvLvxEnv::emitProgramStreamStdout,
            Qt::UniqueConnection);
    connect(runner.get(), &ProgramRunner::standardErrorReady, binding, &ZvLvxEnv::emitProgramStreamStderr,
            Qt::UniqueConnection);
    runner->run(true);
    return successStatus();
}

// Drops the program from the runner's signal: listeners get the outcome alone and cannot tell from
// it which program ended.
void ZvLvxEnv::emitRunnerFinished(std::shared_ptr<const Program>, bool success)
{
    emit runnerFinished(success);
}

// The debug log shows the text quoted and with control characters escaped, while the signal passes
// it on unchanged.
void ZvLvxEnv::emitProgramStreamStdout(std::shared_ptr<const Program> program, const QString &text)
{
    Q_UNUSED(program)
    qCDebug(loggingCategoryLocal()) << text;
    emit streamStdout(text);
}

// Kept apart from standard output up to the listeners, who can therefore treat error output
// differently.
void ZvLvxEnv::emitProgramStreamStderr(std::shared_ptr<const Program> program, const QString &text)
{
    Q_UNUSED(program)
    qCDebug(loggingCategoryLocal()) << text;
    emit streamStderr(text);
}

} // namespace norda::config_toolkit
