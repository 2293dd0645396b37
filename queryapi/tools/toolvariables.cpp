/*
 * Builds the NAME=value lines that expose a tool's variables. The tool's own make variables for
 * the current platform come first, then those of its programs, then, only with a project, the
 * programs' open variables. Each value is expanded by one shared macro evaluator, with this tool
 * as the context.
 */
#include "queryapi/tools/tool.h"

#include "queryapi/macros/macroevaluator.h"
#include "queryapi/platform.h"
#include "queryapi/tools/program.h"

namespace varentek::lvx::lvxqueryapi {

QStringList Tool::toolVariables(ILumivexEnv *environment, const ProjectInfo *project) const
{
    MacroEvaluator evaluator(environment, project);
    // Needs the tool to be held by a shared_ptr already; otherwise shared_from_this() throws
    // std::bad_weak_ptr.
    const std::shared_ptr<const Tool> self = shared_from_this();
    QStringList lines;
    // A variable whose value does not expand is left out without a report.
    const auto addLine = [&](const QString &prefix, const QString &value) {
        QString expanded;
        QString failure;
        if (evaluator.expand(self, value, expanded, failure) == MacroEvaluator::SUCCESS)
            lines << prefix + QLatin1Char('=') + expanded;
    };

    const QString platform = currentPlatformName();
    for (const QString &name : makeVarNames(platform))
        addLine(QStringLiteral("ZV_TOOL_") + name, makeVar(name, platform));
    for (const std::shared_ptr<Program> &program : m_programs) {
        for (auto it = program->makeVars.cbegin(); it != program->makeVars.cend(); ++it)
            addLine(QStringLiteral("ZV_TOOL_") + it.key(), it.value());
    }
    if (project) {
        for (const std::shared_ptr<Program> &program : m_programs) {
            if (program->shortName.isEmpty())
                continue;
            // Replaces hyphens in a copy, so the program keeps its short name: short name "a-b"
            // and key "c" give ZV_OPEN_a_b_c.
            const QString prefix = QStringLiteral("ZV_OPEN_")
                + QString(program->shortName).replace(QLatin1Char('-'), QLatin1Char('_')) + QLatin1Char('_');
            for (auto it = program->openVars.cbegin(); it != program->openVars.cend(); ++it)
                addLine(prefix + it.key(), it.value());
        }
    }
    return lines;
}

} // namespace varentek::lvx::lvxqueryapi
