/*
 * Turns a program's argument templates into argument lists and runners. The createRunnerWithMacros
 * overloads narrow down to the one that takes a prepared evaluator; it has argumentsForProfile
 * pick and expand the template, and makes a runner only when that succeeds. Failures are appended
 * to the caller's error list, and the result is then null or false. profileMacroNames reads the
 * same New, Open and ExportMemory templates but only scans their text, without an evaluator.
 */
#include "queryapi/tools/program.h"

#include "queryapi/macros/macroevaluator.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/tool.h"

#include <QCoreApplication>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Appends and never clears, so one list can gather the errors of several calls. Each failing path
// of argumentsForProfile adds exactly one entry.
void addError(QueryAPIErrorList &errors, const QString &message)
{
    errors.append(QueryAPIError(LoggingLevels::ERROR, message));
}

} // namespace

std::shared_ptr<ProgramRunner> Program::createRunner(const QStringList &arguments) const
{
    return std::make_shared<ProgramRunner>(shared_from_this(), arguments);
}

std::shared_ptr<ProgramRunner> Program::createRunnerWithMacros(ProgramProfile profile, ILumivexEnv *environment,
                                                               const QMap<QString, QString> &extraMacros,
                                                               QueryAPIErrorList &errors,
                                                               const std::shared_ptr<const CodeGenerator> &codeGenerator) const
{
    return createRunnerWithMacros(profile, environment, nullptr, extraMacros, errors, codeGenerator);
}

std::shared_ptr<ProgramRunner> Program::createRunnerWithMacros(ProgramProfile profile, ILumivexEnv *environment,
                                                               const ProjectInfo *project,
                                                               const QMap<QString, QString> &extraMacros,
                                                               QueryAPIErrorList &errors,
                                                               const std::shared_ptr<const CodeGenerator> &codeGenerator) const
{
    // The extra macros have to be set before the call below: argumentsForProfile takes the
    // evaluator by value, so a later change would not reach the copy that expands.
    MacroEvaluator evaluator(environment, project);
    evaluator.setExtraMacros(extraMacros);
    return createRunnerWithMacros(profile, evaluator, errors, codeGenerator);
}

std::shared_ptr<ProgramRunner> Program::createRunnerWithMacros(ProgramProfile profile, const MacroEvaluator &evaluator,
                                                               QueryAPIErrorList &errors,
                                                               const std::shared_ptr<const CodeGenerator> &codeGenerator) const
{
    // Starts empty, so a profile value outside the enum, which succeeds without touching the list,
    // gives a runner with no arguments.
    QStringList arguments;
    if (!argumentsForProfile(profile, evaluator, arguments, errors, codeGenerator))
        return nullptr;
    return createRunner(arguments);
}

bool Program::argumentsForProfile(ProgramProfile profile, ILumivexEnv *environment, const ProjectInfo *project,
                                  QStringList &arguments, const QMap<QString, QString> &extraMacros,
                                  QueryAPIErrorList &errors,
                                  const std::shared_ptr<const CodeGenerator> &codeGenerator) const
{
    MacroEvaluator evaluator(environment, project);
    evaluator.setExtraMacros(extraMacros);
    return argumentsForProfile(profile, evaluator, arguments, errors, codeGenerator);
}

// The other overloads end here. `arguments` is replaced as a whole on success and keeps its old
// content on failure or for an unknown profile value.
bool Program::argumentsForProfile(ProgramProfile profile, MacroEvaluator evaluator, QStringList &arguments,
                                  QueryAPIErrorList &errors,
                                  const std::shared_ptr<const CodeGenerator> &codeGenerator) const
{
    // The quote after the name is left open; each message closes it. With the short name "gen":
    // "the program 'gen' does not support the 'New' profile".
    const QString program = QStringLiteral("the program '") + shortName;

    QString templateText;
    QString failurePrefix;
    bool translatedFailure = false;
    switch (profile) {
    case ProgramProfile::New:
        if (newFile.isEmpty()) {
            addError(errors, program + QStringLiteral("' does not support the 'New' profile"));
            return false;
        }
        templateText = newFile;
        failurePrefix = program + QStringLiteral("', profile 'new' failed macro evaluation - ");
        break;
    case ProgramProfile::Open:
        if (openFile.isEmpty()) {
            addError(errors, program + QStringLiteral("' does not support the 'Open' profile"));
            return false;
        }
        templateText = openFile;
        failurePrefix = program + QStringLiteral("', profile 'open' failed macro evaluation - ");
        break;
    case ProgramProfile::ExportMemory:
        if (exportMemory.isEmpty()) {
            addError(errors, QCoreApplication::translate("Program", "the program '%1' does not support the '%2' profile")
                                 .arg(shortName, QStringLiteral("ExportMemory")));
            return false;
        }
        templateText = exportMemory;
        // Leaves failurePrefix empty: this profile's failure text is built from a translated
        // pattern below instead.
        translatedFailure = true;
        break;
    case ProgramProfile::CodeGenerator: {
        // Compared by address, not by content: a generator with equal fields made elsewhere is
        // refused, while one taken from a copy of this program passes, as copies share the
        // pointers. A null generator is refused too, with an empty name in the message. Empty
        // `args` are not an error here, unlike an empty template of the other profiles.
        const bool own = codeGenerator
            && std::any_of(codeGenerators.cbegin(), codeGenerators.cend(),
                           [&](const std::shared_ptr<Program::CodeGenerator> &candidate) {
                               return candidate.get() == codeGenerator.get();
                           });
        if (!own) {
            addError(errors, program + QStringLiteral("' does not contain the code generator '")
                                 + (codeGenerator ? codeGenerator->name : QString()) + QLatin1Char('\''));
            return false;
        }
        templateText = codeGenerator->args;
        failurePrefix = program + QStringLiteral("', code generator '") + codeGenerator->name
            + QStringLiteral("' failed macro evaluation - ");
        break;
    }
    default:
        return true;
    }

    QStringList expanded;
    QString failure;
    // Expands into a local list, so a failure part-way cannot leave half a result with the caller.
    // The tool is held weakly: the evaluator gets a null pointer once the tool is gone.
    if (evaluator.expandArguments(tool.lock(), templateText, expanded, failure) != MacroEvaluator::SUCCESS) {
        addError(errors, translatedFailure
                             ? QCoreApplication::translate("Program",
                                                           "the program '%1', profile '%2' failed macro evaluation - %3")
                                   .arg(shortName, QStringLiteral("ExportMemory"), failure)
                             : failurePrefix + failure);
        return false;
    }
    arguments = expanded;
    return true;
}

QStringList Program::profileMacroNames(ProgramProfile profile) const
{
    QString text;
    switch (profile) {
    case ProgramProfile::New:
        text = newFile;
        break;
    case ProgramProfile::Open:
        text = openFile;
        break;
    case ProgramProfile::ExportMemory:
        text = exportMemory;
        break;
    default:
        break;
    }

    QStringList names;
    bool inside = false;
    QString macro;
    qsizetype i = 0;
    // Looks at two characters at a time. The size is signed, so an empty text gives -1 and the
    // loop is skipped. Example: "$$A:x$$ -o $$B$$" gives "A" and "B".
    while (i < text.size() - 1) {
        const QChar c = text.at(i);
        const QChar next = text.at(i + 1);
        if (c == QLatin1Char('$') && next == QLatin1Char('$')) {
            if (inside) {
                // Only the part before the first ':' is the name. "$$$$" opens and closes at once
                // and adds an empty name.
                const QStringList parts = macro.split(QLatin1Char(':'));
                if (!parts.isEmpty())
                    names << parts.first();
                inside = false;
            } else {
                macro.clear();
                inside = true;
            }
            i += 2;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('$')) {
            // An escaped dollar is stepped over as a pair, so its '$' cannot open or close a
            // macro; inside one, the backslash stays in the name.
            if (inside)
                macro += QStringView(text).mid(i, 2);
            i += 2;
        } else {
            if (inside)
                macro += c;
            ++i;
        }
    }
    // A macro still open at the end of the text is dropped, as names are added only at the closing
    // "$$".
    return names;
}

} // namespace varentek::lvx::lvxqueryapi
