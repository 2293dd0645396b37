/*
 * Loads board support packages behind an exception barrier, starts tool programs by name, and maps
 * small integer codes for levels, kinds and policies. runGuarded() is the barrier: both forms of
 * loadBspGuarded() run through it and report into the caller's error list. launchToolProgram()
 * stands outside it, so an exception from the calls it makes reaches its caller.
 */
#include "toolkit/toolkithelpers.h"

#include "queryapi/app/bspinstance.h"
#include "queryapi/logginglevels.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/tools/tool.h"

#include <QCoreApplication>

#include <limits>
#include <stdexcept>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::LoggingLevels;
using lvxqueryapi::QueryAPIError;

bool runGuarded(lvxqueryapi::QueryAPIErrorList &errors, const std::function<void()> &load)
{
    try {
        load();
        return true;
    } catch (const std::runtime_error &error) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    QCoreApplication::translate("shared_toolkit", "Runtime error: %1")
                                        .arg(QString::fromUtf8(error.what()))),
                      true);
    } catch (...) {
        // Standard exceptions not derived from std::runtime_error, such as std::bad_alloc or
        // std::out_of_range, land here too, and their what() text is not reported.
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    QCoreApplication::translate("shared_toolkit", "An unknown exception occurred")),
                      true);
    }
    return false;
}

std::shared_ptr<lvxqueryapi::BspInstance> loadBspGuarded(lvxqueryapi::QueryAPIErrorList &errors,
                                                         const QDir &folder)
{
    // The lambda selects the template overload, so this does not call itself. It may capture
    // folder by reference because runGuarded() runs it before this function returns.
    return loadBspGuarded(errors, [&folder](lvxqueryapi::QueryAPIErrorList &loadErrors) {
        return lvxqueryapi::BspInstance::fromDirectory(loadErrors, folder);
    });
}

bool launchToolProgram(const QString &toolName, const QString &programName,
                       const std::shared_ptr<lvxqueryapi::IToolDb> &toolDb)
{
    if (!toolDb)
        return false;
    const std::shared_ptr<lvxqueryapi::Tool> tool = toolDb->findToolByName(toolName);
    if (!tool)
        return false;
    const std::shared_ptr<lvxqueryapi::Program> program = tool->findProgram(programName);
    if (!program)
        return false;
    const std::shared_ptr<lvxqueryapi::ProgramRunner> runner = program->createRunner({});
    if (!runner)
        return false;
    // A detached child outlives its runner.
    runner->run(false);
    // An empty error text is the only sign of success used here, so it has to be read after run().
    return runner->runner()->errorText().isEmpty();
}

bool withinLevel(int level, int limit)
{
    return level <= limit;
}

bool isKindAccepted(int kind, bool acceptFirst, bool acceptSecond)
{
    switch (kind) {
    case 0: return acceptFirst;
    case 1: return acceptSecond;
    default: return false;
    }
}

bool isKindOne(int kind)
{
    return kind == 1;
}

bool hasLevelIn(const QList<int> &levels, bool lowRange, bool highRange)
{
    // Level 3 still counts as low and 4 as high; 0 and negative levels match neither range, and an
    // empty list gives false.
    for (int level : levels) {
        if ((lowRange && level >= 1 && level <= 3) || (highRange && level > 3))
            return true;
    }
    return false;
}

int initialLevel()
{
    return static_cast<int>(LoggingLevels::WARNING);
}

int levelToNoticeClass(int level)
{
    // Level 4 is not grouped with its neighbours 3 and 5: it takes the default and gives 2, as 1
    // does.
    switch (level) {
    case 2: return 0;
    case 3:
    case 5: return 1;
    default: return 2;
    }
}

int quietPolicyToLevel(int policy)
{
    switch (policy) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 5;
    // Used as the limit of withinLevel(), this lets every level pass.
    default: return std::numeric_limits<int>::max();
    }
}

} // namespace varentek::lvx::shared_toolkit
