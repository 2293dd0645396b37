// The handlers of the pseudo-variables that stand for values of the
// evaluator's context: project, application, board and tool.
#include "queryapi/macros/macroevaluator.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/filehelpers.h"
#include "queryapi/platform.h"
#include "queryapi/tools/tool.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace varentek::lvx::lvxqueryapi {

namespace {

// checkCountAndContext() takes the required context by pointer, with nullptr for none, so these
// constants give it something to point at.
constexpr MacroEvaluator::ContextKind projectContext = MacroEvaluator::ContextKind::Project;
constexpr MacroEvaluator::ContextKind applicationContext = MacroEvaluator::ContextKind::Application;

} // namespace

// m_project is read only after checkCountAndContext() has returned SUCCESS, which proves that a
// project is set; on failure `result` stays untouched.
MacroEvaluator::EvalStatus MacroEvaluator::device(const std::shared_ptr<const Tool> &tool,
                                                  const QStringList &parts, Value &result, QString &failure)
{
    const EvalStatus status =
        checkCountAndContext(QStringLiteral("DEVICE"), parts, {}, &projectContext, tool, failure);
    if (status == SUCCESS)
        result.text = m_project->device();
    return status;
}

// Fills `result` twice over: `text` has the devices joined by the separator, and `items` keeps
// them apart for expandArguments(). With devices A and B, '%space' gives the text 'A B' and the
// items A and B. No additional devices is a success with an empty text.
MacroEvaluator::EvalStatus MacroEvaluator::additionalDevices(const std::shared_ptr<const Tool> &tool,
                                                             const QStringList &parts, Value &result,
                                                             QString &failure)
{
    const EvalStatus status = checkCountAndContext(QStringLiteral("ADDITIONAL_DEVICES"), parts, {"separator"},
                                                   &projectContext, tool, failure);
    if (status != SUCCESS)
        return status;
    // parts.at(1) exists because the count check demands one argument. '%space' stands for a
    // blank, and it is also the one separator for which isListValued() lets the items be used.
    const QString separator = parts.at(1) == QLatin1String("%space") ? QStringLiteral(" ") : parts.at(1);
    for (const QString &additional : m_project->additionalDevices()) {
        if (!result.text.isEmpty())
            result.text += separator;
        result.text += additional;
        result.items << additional;
    }
    return SUCCESS;
}

// Answers with an option and its value, or with nothing. No context is demanded: without a
// project, or with an empty list, the call still succeeds, and expandArguments() adds no argument
// because `items` is empty.
MacroEvaluator::EvalStatus MacroEvaluator::mpnListOpt(const std::shared_ptr<const Tool> &tool,
                                                      const QStringList &parts, Value &result, QString &failure)
{
    result = Value();
    failure.clear();
    const EvalStatus status = checkCountAndContext(QStringLiteral("MPN_LIST_OPT"), parts, {}, nullptr, tool, failure);
    if (status == SUCCESS && m_project && !m_project->mpnList().isEmpty()) {
        const QString option = QStringLiteral("--check-mpn-list");
        const QString list = m_project->mpnList().join(QLatin1Char(','));
        // The MPNs A1 and B2 give the text '--check-mpn-list A1,B2' and two items, so
        // expandArguments() makes the option and its list separate arguments.
        result.text = option + QLatin1Char(' ') + list;
        result.items = QStringList{option, list};
    }
    return status;
}

// Serves both PROJECT_DIR and PROJECTDIR; the error text says PROJECT_DIR for either spelling.
MacroEvaluator::EvalStatus MacroEvaluator::projectDir(const std::shared_ptr<const Tool> &tool,
                                                      const QStringList &parts, Value &result, QString &failure)
{
    const EvalStatus status =
        checkCountAndContext(QStringLiteral("PROJECT_DIR"), parts, {}, &projectContext, tool, failure);
    if (status == SUCCESS)
        result.text = m_project->projectDir().absolutePath();
    return status;
}

// Needs loaded application data rather than a project: checkContext() tests the environment
// pointer and its APP_INFO flag before appInfo() is reached.
MacroEvaluator::EvalStatus MacroEvaluator::appDir(const std::shared_ptr<const Tool> &tool,
                                                  const QStringList &parts, Value &result, QString &failure)
{
    const EvalStatus status =
        checkCountAndContext(QStringLiteral("APP_DIR"), parts, {}, &applicationContext, tool, failure);
    if (status == SUCCESS)
        result.text = m_environment->appInfo()->appDir().absolutePath();
    return status;
}

// Collects its errors itself instead of through checkCountAndContext(), because it has a third
// condition: the application must have at least one project.
MacroEvaluator::EvalStatus MacroEvaluator::bspDir(const std::shared_ptr<const Tool> &tool,
                                                  const QStringList &parts, Value &result, QString &failure)
{
    const QString name = QStringLiteral("BSP_DIR");
    QStringList errors;
    checkArgumentCount(name, parts.size() - 1, {}, errors);
    std::shared_ptr<ProjectInfo> first;
    // The project list is read only once the context check has passed. A wrong argument count does
    // not stop this check, so one failure text can hold both errors, joined by a comma.
    if (checkContext(name, applicationContext, tool, errors)) {
        const ProjectInfoList projects = m_environment->appInfo()->projects();
        if (projects.isEmpty())
            errors << QStringLiteral("'BSP_DIR' requires that projects must be loaded");
        else
            first = projects.first();
    }
    // An empty error list means that `first` was set above, so it can be dereferenced below.
    const EvalStatus status = validation(errors, failure);
    if (status != SUCCESS)
        return status;

    // Boards belong to the application: always the first project's, whichever
    // project the evaluator serves.
    if (const std::shared_ptr<BspInstance> board = first->currentBspInstance()) {
        result.text = board->directory().absolutePath();
        return SUCCESS;
    }
    // The project is named by the last part of its canonical folder: '/work/demo' is reported as
    // 'demo'.
    failure = QStringLiteral("'BSP_DIR': No BSP instance for project '%1' (target '%2')")
                  .arg(QFileInfo(first->projectDir().canonicalPath()).fileName(), first->target());
    return FAILED;
}

// Writes the project's variables to a temporary file and answers with '@' and its path, so the
// values travel in a file and not in the expanded text.
MacroEvaluator::EvalStatus MacroEvaluator::appInfo(const std::shared_ptr<const Tool> &tool,
                                                   const QStringList &parts, Value &result, QString &failure)
{
    const EvalStatus status =
        checkCountAndContext(QStringLiteral("APP_INFO"), parts, {}, &projectContext, tool, failure);
    if (status != SUCCESS)
        return status;

    const QString temporary = temporaryFolder();
    // An empty folder is refused here; otherwise the template below would begin with '/' and name
    // a file in the root folder.
    if (temporary.isEmpty()) {
        failure = QStringLiteral("cannot make a temporary file: ") + missingTemporaryFolderText();
        return FAILED;
    }
    // The tool reads the file after this call returns, so it is left behind.
    QTemporaryFile file(temporary + QStringLiteral("/LVXQUERYAPI_XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) {
        failure = QStringLiteral("cannot open temporary file '") + file.fileName() + QStringLiteral("' for writing");
        return FAILED;
    }
    // Read after open(), because QTemporaryFile replaces the XXXXXX with a unique part only then.
    const QString path = file.fileName();
    // A project without a data set gets a default-constructed one, so the file is written in
    // either case.
    const AppProjectDataSet variables = m_project->dataSet() ? *m_project->dataSet() : AppProjectDataSet();
    if (!variables.writeTo(path, file)) {
        failure = QStringLiteral("cannot write temporary file '") + path + QLatin1Char('\'');
        return FAILED;
    }
    result.text = QLatin1Char('@') + path;
    return SUCCESS;
}

// Finds the support files by the kind that deviceSupportDirs() reports. NOT_FOUND and FAILED must
// be kept apart: deviceSupportLibOpt() turns NOT_FOUND into an empty success and passes FAILED on.
MacroEvaluator::EvalStatus MacroEvaluator::deviceSupportLib(const std::shared_ptr<const Tool> &tool,
                                                            const QStringList &parts, Value &result,
                                                            QString &failure)
{
    result = Value();
    const EvalStatus status =
        checkCountAndContext(QStringLiteral("DEVICE_SUPPORT_LIB"), parts, {}, &projectContext, tool, failure);
    if (status != SUCCESS)
        return status;

    QList<QDir> libraries;
    switch (m_project->deviceSupportDirs(libraries)) {
    case ProjectInfo::DeviceSupportXml: {
        const QString file = QStringLiteral("devicesupport.xml");
        // Several folders leave the choice open, which is an error and not a missing library,
        // hence FAILED.
        if (libraries.size() > 1) {
            failure = QStringLiteral("found multiple assets that were included in the project with the '%1' file")
                          .arg(file);
            return FAILED;
        }
        result.text = pathInFolder(libraries.first(), file);
        break;
    }
    case ProjectInfo::ConfiguratorSupport: {
        const QString database = m_project->deviceDbDir();
        if (database.isEmpty() || !QFileInfo(database).isDir()) {
            failure = QStringLiteral("device database was not found as an asset referenced by the project");
            return NOT_FOUND;
        }
        const QString props = QStringLiteral("props.json");
        QStringList files;
        for (const QDir &library : std::as_const(libraries))
            files << pathInFolder(library, props);
        // The database comes last: libraries L1 and L2 and the database D give the props.json
        // paths of L1, L2 and D in that order, joined by commas.
        files << pathInFolder(QDir(database), props);
        result.text = files.join(QLatin1Char(','));
        break;
    }
    default:
        failure = QStringLiteral("did not find any type of device and configurator support library");
        return NOT_FOUND;
    }
    return SUCCESS;
}

// Wraps deviceSupportLib() as an option that may be absent. Without a project, or when no library
// is found, the result is empty and the call succeeds.
MacroEvaluator::EvalStatus MacroEvaluator::deviceSupportLibOpt(const std::shared_ptr<const Tool> &tool,
                                                               const QStringList &parts, Value &result,
                                                               QString &failure)
{
    const EvalStatus status =
        checkCountAndContext(QStringLiteral("DEVICE_SUPPORT_LIB_OPT"), parts, {}, nullptr, tool, failure);
    if (status != SUCCESS)
        return status;
    failure.clear();
    result = Value();
    if (!m_project)
        return SUCCESS;

    Value library;
    // `parts` can be passed on unchanged: the count check has shown that it holds the name alone,
    // which is also what deviceSupportLib() asks for.
    switch (deviceSupportLib(tool, parts, library, failure)) {
    case SUCCESS: {
        const QString option = QStringLiteral("--library");
        result.text = option + QLatin1Char(' ') + library.text;
        result.items = QStringList{option, library.text};
        return SUCCESS;
    }
    case NOT_FOUND:
        // The inner call has left its message here; an empty success must not carry it.
        failure.clear();
        return SUCCESS;
    default:
        return FAILED;
    }
}

// Answers with the tool's folder, absolute or relative to the tools folder. The argument
// 'lvx3x_lvx2x' leaves that choice to the project's application kind: 2 gives the absolute path,
// another kind the relative one.
MacroEvaluator::EvalStatus MacroEvaluator::toolDir(const std::shared_ptr<const Tool> &tool,
                                                   const QStringList &parts, Value &result, QString &failure)
{
    const QString name = QStringLiteral("TOOLDIR");
    QStringList errors;
    if (checkArgumentCount(name, parts.size() - 1, {"return-path-type"}, errors)
        && checkContext(name, ContextKind::Tool, tool, errors)) {
        checkReturnPathType(name, parts.at(1), errors);
        // A project is demanded for this one mode, since it alone reads applicationKind();
        // 'absolute' and 'relative' work without one.
        if (parts.at(1) == QLatin1String("lvx3x_lvx2x"))
            checkContext(name, projectContext, tool, errors);
    }
    const EvalStatus status = validation(errors, failure);
    if (status != SUCCESS)
        return status;

    const QString folder = tool->directory().absolutePath();
    const QString &mode = parts.at(1);
    const bool absolute = mode == QLatin1String("absolute")
        || (mode == QLatin1String("lvx3x_lvx2x") && m_project->applicationKind() == 2);
    result.text = absolute ? folder : QDir(m_environment->toolsDirOrEmpty()).relativeFilePath(folder);
    return SUCCESS;
}

// Answers with the path of an existing file, looked up from the tool's folder. Unlike toolDir(),
// it settles 'lvx3x_lvx2x' by m_applicationType, so no project is needed: 1 gives the relative
// path, another value the absolute one.
MacroEvaluator::EvalStatus MacroEvaluator::toolPath(const std::shared_ptr<const Tool> &tool,
                                                    const QStringList &parts, Value &result, QString &failure)
{
    const QString name = QStringLiteral("TOOLPATH");
    QStringList errors;
    if (checkArgumentCount(name, parts.size() - 1, {"file_in_tool", "return_type"}, errors)) {
        checkContext(name, ContextKind::Tool, tool, errors);
        checkReturnPathType(name, parts.at(2), errors);
    }
    const EvalStatus status = validation(errors, failure);
    if (status != SUCCESS)
        return status;

    const QString &fileInTool = parts.at(1);
    const QString &returnType = parts.at(2);
    const bool absolute = returnType == QLatin1String("absolute")
        || (returnType == QLatin1String("lvx3x_lvx2x") && m_applicationType != 1);
    const QString folder = tool->directory().absolutePath();
    QFileInfo file(QDir(folder).filePath(fileInTool));
    // Programs are named without the platform's executable suffix.
    if (!file.exists() && !executableSuffix().isEmpty())
        file.setFile(file.filePath() + executableSuffix());
    // With the suffix '.exe', a missing 'bin/prog' is tried as 'bin/prog.exe' before this test
    // gives up. exists() accepts folders too.
    if (!file.exists()) {
        failure = QStringLiteral("file '%1' does not exists relative to the tool directory '%2'.").arg(fileInTool, folder);
        return FAILED;
    }
    result.text = absolute ? file.absoluteFilePath()
                           : QDir(m_environment->toolsDirOrEmpty()).relativeFilePath(file.absoluteFilePath());
    return SUCCESS;
}

} // namespace varentek::lvx::lvxqueryapi
