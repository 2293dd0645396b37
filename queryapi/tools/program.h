#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ILumivexEnv;
class MacroEvaluator;
class ProgramRunner;
class ProjectInfo;
class QueryAPIErrorList;
class Tool;

// How a program is started; each profile has its argument template. Any
// other value is accepted and gives no arguments.
enum class ProgramProfile : int {
    CodeGenerator = 0,
    New = 1,
    Open = 2,
    ExportMemory = 3,
};

// One runnable program of a tool, as its description file lists it. It
// refers to its tool weakly: the tool owns its programs.
class Program : public std::enable_shared_from_this<Program>
{
public:
    // One code generator of a program's "code-gen" list.
    struct CodeGenerator
    {
        QString name;
        QStringList sources;
        QStringList outputs;
        QString args; // the argument template
        QStringList passes;
    };

    Program(const std::shared_ptr<Tool> &tool, const QString &id, const QString &displayName, const QString &exe,
            const QString &type);
    // The copy keeps the tool link and every field; its shared-from-this
    // starts empty.
    Program(const Program &other) = default;
    Program &operator=(const Program &other) = default;
    virtual ~Program();

    bool hasIcon() const { return !icon.isEmpty(); }

    // A runner for this program and `arguments`. The program must be held by
    // a shared pointer (std::bad_weak_ptr otherwise).
    std::shared_ptr<ProgramRunner> createRunner(const QStringList &arguments) const;
    // A runner with the arguments of `profile`, or null with the reasons added
    // to `errors`. `project` may be null; `codeGenerator` is used by the
    // CodeGenerator profile only.
    std::shared_ptr<ProgramRunner> createRunnerWithMacros(ProgramProfile profile, ILumivexEnv *environment,
                                                          const QMap<QString, QString> &extraMacros,
                                                          QueryAPIErrorList &errors,
                                                          const std::shared_ptr<const CodeGenerator> &codeGenerator) const;
    std::shared_ptr<ProgramRunner> createRunnerWithMacros(ProgramProfile profile, ILumivexEnv *environment,
                                                          const ProjectInfo *project,
                                                          const QMap<QString, QString> &extraMacros,
                                                          QueryAPIErrorList &errors,
                                                          const std::shared_ptr<const CodeGenerator> &codeGenerator) const;
    // The same with an evaluator that the caller prepared (a board's
    // configurator values replace built-in pseudo-variables).
    std::shared_ptr<ProgramRunner> createRunnerWithMacros(ProgramProfile profile, const MacroEvaluator &evaluator,
                                                          QueryAPIErrorList &errors,
                                                          const std::shared_ptr<const CodeGenerator> &codeGenerator) const;
    // Expands the profile's template into `arguments`, each value one
    // argument whatever blanks it holds; false with the reasons in `errors`.
    bool argumentsForProfile(ProgramProfile profile, ILumivexEnv *environment, const ProjectInfo *project,
                             QStringList &arguments, const QMap<QString, QString> &extraMacros,
                             QueryAPIErrorList &errors,
                             const std::shared_ptr<const CodeGenerator> &codeGenerator) const;
    bool argumentsForProfile(ProgramProfile profile, MacroEvaluator evaluator, QStringList &arguments,
                             QueryAPIErrorList &errors,
                             const std::shared_ptr<const CodeGenerator> &codeGenerator) const;
    // The names of the pseudo-variables of the profile's template, in order,
    // repeats included.
    QStringList profileMacroNames(ProgramProfile profile) const;

    std::weak_ptr<Tool> tool;
    QString id;
    QString type; // "bsp", "project", "all" or "none"
    QString exe;  // relative to the tool's directory
    QString icon;
    QString displayName;
    QStringList priorityExtensions;
    QStringList extensions;
    QStringList fileNames;
    QStringList platforms;
    QString cmdMakeTarget;
    QString openFile;     // argument template of the Open profile
    QString newFile;      // argument template of the New profile
    QString exportMemory; // argument template of the ExportMemory profile
    QList<std::shared_ptr<CodeGenerator>> codeGenerators;
    QStringList prjMakeTargets;
    QStringList appMakeTargets;
    QMap<QString, QString> makeVars;
    QString shortName; // the name programs are looked up by
    QMap<QString, QString> openVars;
};

} // namespace varentek::lvx::lvxqueryapi
