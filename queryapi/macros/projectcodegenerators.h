#pragma once

#include "queryapi/tools/program.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ILumivexEnv;
class MacroEvaluator;
class ProjectInfo;
class QueryAPIErrorList;

// Runs, for one project and one pass, the code generators that the tools
// declare for their programs, each only when its outputs are out of date
// with its inputs. File names are templates expanded for the project.
// Progress goes to the environment's signals, details to the library log,
// problems to the caller's list. Each generator runs as a child process and
// is waited for.
class ProjectCodeGenerators
{
public:
    using Generator = std::shared_ptr<Program::CodeGenerator>;

    // `environment` is not owned and outlives the object.
    explicit ProjectCodeGenerators(ILumivexEnv &environment);

    // True when every generator that had to run succeeded and no template
    // failed; true as well when none belongs to the pass.
    bool run(QueryAPIErrorList &errors, const QString &pass, const std::shared_ptr<ProjectInfo> &project);

private:
    bool runCodeGenerator(QueryAPIErrorList &errors, const std::shared_ptr<ProjectInfo> &project,
                          const std::shared_ptr<Program> &program, const Generator &generator);
    // The existing files of `templates`; a template that expands to nothing
    // is skipped, one that fails is an ERROR and gives false.
    static bool expandFileTemplates(MacroEvaluator evaluator, QueryAPIErrorList &errors, const Program &program,
                                    const QStringList &templates, bool existingOnly, QList<QFileInfo> &files);
    static bool addConfiguratorSupportInputs(const ProjectInfo &project, QList<QFileInfo> &inputs);
    bool isGeneratorOutOfDate(const MacroEvaluator &evaluator, QueryAPIErrorList &errors, const Program &program,
                              const Generator &generator, const QList<QFileInfo> &inputs, bool &mustRun) const;
    bool startCodeGenerator(QueryAPIErrorList &errors, const std::shared_ptr<ProjectInfo> &project,
                            const std::shared_ptr<Program> &program, const Generator &generator);

    ILumivexEnv &m_environment;
};

} // namespace varentek::lvx::lvxqueryapi
