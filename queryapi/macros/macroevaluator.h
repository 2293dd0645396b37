#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ILumivexEnv;
class ProjectInfo;
class Tool;

// Replaces the $$-delimited pseudo-variables of the tools' templates (command
// lines, file names, variable values) in one pass from left to right. Each
// name has a handler that checks its arguments and context, then produces
// the value; the handler table is fixed, extra macros set by the caller are
// looked up after it, replacement macros before it. Results are not scanned
// again and nothing is quoted.
class MacroEvaluator
{
public:
    enum EvalStatus : int {
        SUCCESS = 0,
        NOT_FOUND = 1, // a soft outcome: the value looked for does not exist
        FAILED = 2,
    };

    enum class ContextKind { Project, Application, Tool };

    // What one pseudo-variable stands for. A handler whose value is a list of
    // options and paths also gives the list, so that an argument list can
    // take each item as one argument whatever blanks it holds.
    struct Value
    {
        QString text;
        QStringList items;
    };

    // Neither is owned; `project` may be null.
    MacroEvaluator(ILumivexEnv *environment, const ProjectInfo *project);
    MacroEvaluator(const MacroEvaluator &other) = default;
    MacroEvaluator &operator=(const MacroEvaluator &other) = default;
    virtual ~MacroEvaluator();

    // Names outside the handler table, each expanding to its value; they take
    // no argument. A name of the table keeps its handler.
    void setExtraMacros(const QMap<QString, QString> &macros) { m_extraMacros = macros; }
    const QMap<QString, QString> &extraMacros() const { return m_extraMacros; }
    // Values that stand for their names, built-in ones included, whatever
    // arguments the template writes: a board hands its configurators the
    // design file it found in place of a FINDFILE search, and so on.
    void setReplacementMacros(const QMap<QString, Value> &macros) { m_replacementMacros = macros; }

    // Appends the expanded `text` to `output`. Any status but SUCCESS stops
    // the pass and appends its reason and a line feed to `errors`; the output
    // then keeps what came before the failing pseudo-variable.
    EvalStatus expand(const std::shared_ptr<const Tool> &tool, const QString &text, QString &output,
                      QString &errors);

    // Turns a command-line template into arguments without ever splitting a
    // value: the template is split at blanks outside pseudo-variables first,
    // then each piece is expanded into one argument, blanks included. A piece
    // that is exactly one list-valued pseudo-variable (CFGARGS,
    // DEVICE_SUPPORT_LIB_OPT, MPN_LIST_OPT, ADDITIONAL_DEVICES with "%space")
    // gives each of its items as an argument. Empty arguments are dropped.
    // Appends to `arguments` only on SUCCESS; failures as for expand().
    EvalStatus expandArguments(const std::shared_ptr<const Tool> &tool, const QString &text,
                               QStringList &arguments, QString &errors);

    // The shared checks of the handlers: each appends one message to `errors`
    // and returns false when it does not pass. `name` is the handler's name
    // for messages.
    bool checkArgumentCount(const QString &name, qsizetype given, const QStringList &argumentNames,
                            QStringList &errors) const;
    bool checkContext(const QString &name, ContextKind kind, const std::shared_ptr<const Tool> &tool,
                      QStringList &errors) const;
    static bool checkRegexp(const QString &name, const QString &value, QStringList &errors);
    static bool checkSearchScope(const QString &name, const QString &value, QStringList &errors);
    static bool checkReturnType(const QString &name, const QString &value, QStringList &errors);
    static bool checkReturnPathType(const QString &name, const QString &value, QStringList &errors);
    static bool checkFailType(const QString &name, const QString &value, QStringList &errors);

protected:
    ILumivexEnv *environment() const { return m_environment; }
    const ProjectInfo *project() const { return m_project; }
    int applicationType() const { return m_applicationType; }

private:
    using Handler = EvalStatus (MacroEvaluator::*)(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                                   Value &result, QString &failure);

    // The content between the delimiters of the pseudo-variable whose "$$"
    // starts at `start`, and the position after its closing "$$".
    static bool scanPseudoVariable(const QString &text, qsizetype start, QString &content, qsizetype &end,
                                   QString &failure);
    EvalStatus evaluatePseudoVariable(const std::shared_ptr<const Tool> &tool, const QString &content,
                                      Value &value, QString &failure);
    static bool isListValued(const QStringList &parts);
    // The failure text from the collected messages; SUCCESS when there are none.
    static EvalStatus validation(const QStringList &errors, QString &failure);

    // Count and context checks only: the handlers whose only checks these are.
    EvalStatus checkCountAndContext(const QString &name, const QStringList &parts, const QStringList &argumentNames,
                                    const ContextKind *context, const std::shared_ptr<const Tool> &tool,
                                    QString &failure) const;

    EvalStatus findFile(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                        QString &failure);
    EvalStatus findDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                       QString &failure);
    EvalStatus deviceSupportLib(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                                QString &failure);
    EvalStatus deviceSupportLibOpt(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                   Value &result, QString &failure);
    EvalStatus mpnListOpt(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                          QString &failure);
    EvalStatus projectDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                          QString &failure);
    EvalStatus device(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                      QString &failure);
    EvalStatus additionalDevices(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                                 QString &failure);
    EvalStatus toolPath(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                        QString &failure);
    EvalStatus toolDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                       QString &failure);
    EvalStatus appDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                      QString &failure);
    EvalStatus bspDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                      QString &failure);
    EvalStatus cfgArgs(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                       QString &failure);
    EvalStatus appInfo(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Value &result,
                       QString &failure);

    ILumivexEnv *m_environment;
    // The type of the loaded application; 0 while the application data
    // cannot be read.
    int m_applicationType = 0;
    const ProjectInfo *m_project;
    QMap<QString, Handler> m_handlers;
    QMap<QString, QString> m_extraMacros;
    QMap<QString, Value> m_replacementMacros;
};

// The reason of a failed expansion as one message: its errors without the
// line feed that ends them.
QString expansionFailureText(const QString &errors);

} // namespace varentek::lvx::lvxqueryapi
