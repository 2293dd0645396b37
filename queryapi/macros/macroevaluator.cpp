/*
 * Replaces sequences such as $$NAME:argument$$ in a text by their values. expand() and
 * expandArguments() walk the text, scanPseudoVariable() cuts out one sequence, and
 * evaluatePseudoVariable() splits it at the colons and finds the name in one of three tables. The
 * check functions collect messages in a list, which validation() turns into one failure text and a
 * status. The constructor fills the handler table and reads the application type, so application
 * data must be loaded before it runs for that type to be known.
 */
#include "queryapi/macros/macroevaluator.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/environment/ilumivexenv.h"

#include <QRegularExpression>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The bound keeps at(i + 1) inside the text. It holds for an empty text too: qsizetype is signed,
// so 0 < -1 is false.
bool isDelimiterAt(const QString &text, qsizetype i)
{
    return i < text.size() - 1 && text.at(i) == QLatin1Char('$') && text.at(i + 1) == QLatin1Char('$');
}

bool isEscapedDollarAt(const QString &text, qsizetype i)
{
    return i < text.size() - 1 && text.at(i) == QLatin1Char('\\') && text.at(i + 1) == QLatin1Char('$');
}

// "", "a", "a and b", "a, b and c"
QString argumentNameList(const QStringList &names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// Messages take the value as %1 and the pseudo-variable's name as %2. The comparison is
// case-sensitive: 'ALL' is refused where 'all' is allowed.
bool checkAllowed(const QString &name, const QString &value, const QStringList &allowed, const char *message,
                  QStringList &errors)
{
    if (allowed.contains(value, Qt::CaseSensitive))
        return true;
    errors << QString::fromLatin1(message).arg(value, name);
    return false;
}

} // namespace

// Drops the one newline that the expand functions put after a message; newlines inside the text
// stay.
QString expansionFailureText(const QString &errors)
{
    return errors.endsWith(QLatin1Char('\n')) ? errors.chopped(1) : errors;
}

// Maps each name to its handler; several handlers are entered under two spellings, such as TOOLDIR
// and TOOL_DIR. `environment` may be null here, and checkContext() then reports that there is no
// application.
MacroEvaluator::MacroEvaluator(ILumivexEnv *environment, const ProjectInfo *project)
    : m_environment(environment)
    , m_project(project)
{
    m_handlers.insert(QStringLiteral("FINDFILE"), &MacroEvaluator::findFile);
    m_handlers.insert(QStringLiteral("FINDDIR"), &MacroEvaluator::findDir);
    m_handlers.insert(QStringLiteral("DEVICE_SUPPORT_LIB"), &MacroEvaluator::deviceSupportLib);
    m_handlers.insert(QStringLiteral("DEVICE_SUPPORT_LIB_OPT"), &MacroEvaluator::deviceSupportLibOpt);
    m_handlers.insert(QStringLiteral("MPN_LIST_OPT"), &MacroEvaluator::mpnListOpt);
    m_handlers.insert(QStringLiteral("PROJECT_DIR"), &MacroEvaluator::projectDir);
    m_handlers.insert(QStringLiteral("PROJECTDIR"), &MacroEvaluator::projectDir);
    m_handlers.insert(QStringLiteral("DEVICE"), &MacroEvaluator::device);
    m_handlers.insert(QStringLiteral("ADDITIONAL_DEVICES"), &MacroEvaluator::additionalDevices);
    m_handlers.insert(QStringLiteral("TOOLPATH"), &MacroEvaluator::toolPath);
    m_handlers.insert(QStringLiteral("TOOL_DIR"), &MacroEvaluator::toolDir);
    m_handlers.insert(QStringLiteral("TOOLDIR"), &MacroEvaluator::toolDir);
    m_handlers.insert(QStringLiteral("APP_DIR"), &MacroEvaluator::appDir);
    m_handlers.insert(QStringLiteral("APPDIR"), &MacroEvaluator::appDir);
    m_handlers.insert(QStringLiteral("BSPDIR"), &MacroEvaluator::bspDir);
    m_handlers.insert(QStringLiteral("BSP_DIR"), &MacroEvaluator::bspDir);
    m_handlers.insert(QStringLiteral("CFGARGS"), &MacroEvaluator::cfgArgs);
    m_handlers.insert(QStringLiteral("APPINFO"), &MacroEvaluator::appInfo);
    // appInfo() is asked only once APP_INFO is loaded; otherwise m_applicationType keeps its
    // initial value, which toolPath() then uses.
    if (m_environment && m_environment->isDataLoaded(LoadFlags::APP_INFO))
        m_applicationType = m_environment->appInfo()->appType();
}

MacroEvaluator::~MacroEvaluator() = default;

// Works from left to right in one pass: values are appended to `output` and not scanned again, so
// a '$$' inside a value stays as text. On failure `output` keeps what was expanded before the
// failing sequence, and `errors` gains one message.
MacroEvaluator::EvalStatus MacroEvaluator::expand(const std::shared_ptr<const Tool> &tool, const QString &text,
                                                  QString &output, QString &errors)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (isDelimiterAt(text, i)) {
            QString content;
            QString failure;
            qsizetype end = 0;
            if (!scanPseudoVariable(text, i, content, end, failure)) {
                errors += failure + QLatin1Char('\n');
                return FAILED;
            }
            Value value;
            const EvalStatus status = evaluatePseudoVariable(tool, content, value, failure);
            if (status != SUCCESS) {
                errors += failure + QLatin1Char('\n');
                return status;
            }
            output += value.text;
            i = end;
        } else if (isEscapedDollarAt(text, i)) {
            output += QLatin1Char('$');
            i += 2;
        } else {
            output += text.at(i);
            ++i;
        }
    }
    return SUCCESS;
}

// Turns a text into separate arguments in two passes: the first splits the raw text at blanks, the
// second expands each piece. `arguments` is extended only when every piece has succeeded, so a
// failure leaves it as it was.
MacroEvaluator::EvalStatus MacroEvaluator::expandArguments(const std::shared_ptr<const Tool> &tool,
                                                           const QString &text, QStringList &arguments,
                                                           QString &errors)
{
    // Split first, so that no value is ever cut at its blanks.
    QStringList pieces;
    QString piece;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (isDelimiterAt(text, i)) {
            QString content;
            QString failure;
            qsizetype end = 0;
            if (!scanPseudoVariable(text, i, content, end, failure)) {
                errors += failure + QLatin1Char('\n');
                return FAILED;
            }
            // The sequence is copied unexpanded, so blanks inside it do not split the piece, and
            // the second pass can scan it again.
            piece += text.mid(i, end - i);
            i = end;
        } else if (isEscapedDollarAt(text, i)) {
            // Both characters are kept, because expand() removes the backslash later; a bare '$'
            // here could join the next one to form a delimiter.
            piece += text.mid(i, 2);
            i += 2;
        } else if (text.at(i) == QLatin1Char(' ')) {
            if (!piece.isEmpty())
                pieces << piece;
            piece.clear();
            ++i;
        } else {
            piece += text.at(i);
            ++i;
        }
    }
    if (!piece.isEmpty())
        pieces << piece;

    QStringList expanded;
    for (const QString &current : std::as_const(pieces)) {
        QString content;
        QString failure;
        qsizetype end = 0;
        // A piece gives several arguments only if it is one list-valued sequence and nothing else,
        // hence the test of `end` against the size. With any text around the sequence, the piece
        // goes through expand() and becomes a single argument.
        if (isDelimiterAt(current, 0) && scanPseudoVariable(current, 0, content, end, failure)
            && end == current.size() && isListValued(content.split(QLatin1Char(':')))) {
            Value value;
            const EvalStatus status = evaluatePseudoVariable(tool, content, value, failure);
            if (status != SUCCESS) {
                errors += failure + QLatin1Char('\n');
                return status;
            }
            // A replacement with an empty text has one empty item; skipping it adds no argument at
            // all.
            for (const QString &item : std::as_const(value.items)) {
                if (!item.isEmpty())
                    expanded << item;
            }
            continue;
        }
        QString argument;
        const EvalStatus status = expand(tool, current, argument, errors);
        if (status != SUCCESS)
            return status;
        if (!argument.isEmpty())
            expanded << argument;
    }
    arguments << expanded;
    return SUCCESS;
}

// Tells whether a sequence may turn into several arguments through Value::items.
// ADDITIONAL_DEVICES counts only with '%space'; with a comma as separator its joined text stays
// one argument.
bool MacroEvaluator::isListValued(const QStringList &parts)
{
    static const QStringList lists = {QStringLiteral("CFGARGS"), QStringLiteral("DEVICE_SUPPORT_LIB_OPT"),
                                      QStringLiteral("MPN_LIST_OPT")};
    if (lists.contains(parts.first()))
        return true;
    return parts.size() == 2 && parts.first() == QLatin1String("ADDITIONAL_DEVICES")
        && parts.at(1) == QLatin1String("%space");
}

// Reads one sequence whose opening '$$' the caller has found at `start`. On success `content`
// holds the text between the delimiters with '\$' unescaped, and `end` is the index just behind
// the closing '$$': for '$$DEVICE$$' at 0 that is 10.
bool MacroEvaluator::scanPseudoVariable(const QString &text, qsizetype start, QString &content, qsizetype &end,
                                        QString &failure)
{
    const qsizetype n = text.size();
    qsizetype p = start + 2;
    content.clear();
    while (p < n - 1) {
        if (isDelimiterAt(text, p)) {
            p += 2;
            // Two delimiters with nothing between them span 4 characters, so this is the empty
            // sequence.
            if (p - start == 4) {
                failure = QStringLiteral("empty pseudo variable sequence '$$$$' is not allowed: %1").arg(text);
                return false;
            }
            end = p;
            return true;
        }
        if (isEscapedDollarAt(text, p)) {
            content += QLatin1Char('$');
            p += 2;
        } else {
            content += text.at(p);
            ++p;
        }
    }
    failure = QStringLiteral("missing trailing '$$' characters: %1").arg(text);
    return false;
}

// Searches three tables, and the first that has the name wins: a replacement overrides a handler,
// and a handler hides an extra macro of the same name. A replacement ignores its arguments, so
// their number is not checked.
MacroEvaluator::EvalStatus MacroEvaluator::evaluatePseudoVariable(const std::shared_ptr<const Tool> &tool,
                                                                  const QString &content, Value &value,
                                                                  QString &failure)
{
    // split() returns at least one part, even for an empty text, so first() is valid. The name is
    // at index 0, so arguments start at 1 and none of them can contain a colon.
    const QStringList parts = content.split(QLatin1Char(':'));
    const QString &name = parts.first();
    if (const auto replacement = m_replacementMacros.constFind(name); replacement != m_replacementMacros.constEnd()) {
        failure.clear();
        value = replacement.value();
        // A plain value stands as one item where a list is expected.
        if (value.items.isEmpty())
            value.items = QStringList{value.text};
        return SUCCESS;
    }
    if (const auto handler = m_handlers.constFind(name); handler != m_handlers.constEnd())
        return (this->*handler.value())(tool, parts, value, failure);

    if (const auto extra = m_extraMacros.constFind(name); extra != m_extraMacros.constEnd()) {
        QStringList errors;
        checkArgumentCount(name, parts.size() - 1, {}, errors);
        const EvalStatus status = validation(errors, failure);
        if (status == SUCCESS)
            value.text = extra.value();
        return status;
    }

    failure = QStringLiteral("pseudo variable '") + name + QStringLiteral("' is not a valid value");
    return FAILED;
}

// An empty list is SUCCESS and also clears `failure`; otherwise the messages are joined by commas
// and the status is FAILED.
MacroEvaluator::EvalStatus MacroEvaluator::validation(const QStringList &errors, QString &failure)
{
    failure = errors.join(QLatin1Char(','));
    return errors.isEmpty() ? SUCCESS : FAILED;
}

// Two arguments given to TOOLDIR produce 'expected 1 (return-path-type), got 2'. Handlers rely on
// this check before they read `parts` by index.
bool MacroEvaluator::checkArgumentCount(const QString &name, qsizetype given, const QStringList &argumentNames,
                                        QStringList &errors) const
{
    if (given == argumentNames.size())
        return true;
    errors << QStringLiteral("invalid number of arguments for '%1' pseudo variable, expected %2 (%3), got %4")
                  .arg(name, QString::number(argumentNames.size()), argumentNameList(argumentNames),
                       QString::number(given));
    return false;
}

// Adds a message when the context is missing. The tool comes with each call, whereas the project
// and the environment belong to the evaluator.
bool MacroEvaluator::checkContext(const QString &name, ContextKind kind, const std::shared_ptr<const Tool> &tool,
                                  QStringList &errors) const
{
    bool present = false;
    QString what;
    switch (kind) {
    case ContextKind::Project:
        present = m_project != nullptr;
        what = QStringLiteral("a project");
        break;
    case ContextKind::Application:
        present = m_environment && m_environment->isDataLoaded(LoadFlags::APP_INFO);
        what = QStringLiteral("an application");
        break;
    case ContextKind::Tool:
        present = tool != nullptr;
        what = QStringLiteral("a tool");
        break;
    }
    if (!present)
        errors << QStringLiteral("'%1' must be used in the context of %2.").arg(name, what);
    return present;
}

// Compiles the pattern without options, as searchProjectFiles() does, so a pattern accepted here
// also compiles there.
bool MacroEvaluator::checkRegexp(const QString &name, const QString &value, QStringList &errors)
{
    if (QRegularExpression(value).isValid())
        return true;
    errors << QStringLiteral("invalid argument '%1' for '%2'. It was not a valid regular expression.").arg(value, name);
    return false;
}

bool MacroEvaluator::checkSearchScope(const QString &name, const QString &value, QStringList &errors)
{
    return checkAllowed(name, value, {"bsp", "project", "all", "bsp_project"},
                        "invalid argument '%1' for '%2'. Must be 'bsp', 'project', 'all', or 'bsp_project'.",
                        errors);
}

bool MacroEvaluator::checkReturnType(const QString &name, const QString &value, QStringList &errors)
{
    return checkAllowed(name, value, {"absolute", "relative", "full"},
                        "invalid argument '%1' for '%2'. Must be 'relative', 'absolute', or 'full'", errors);
}

bool MacroEvaluator::checkReturnPathType(const QString &name, const QString &value, QStringList &errors)
{
    return checkAllowed(name, value, {"absolute", "relative", "lvx3x_lvx2x"},
                        "invalid argument '%1' for '%2'. Must be 'relative', 'absolute', or 'lvx3x_lvx2x'", errors);
}

bool MacroEvaluator::checkFailType(const QString &name, const QString &value, QStringList &errors)
{
    return checkAllowed(name, value, {"project", "error", "ignore"},
                        "invalid argument '%1' for '%2'. Must be 'project', 'error', or 'ignore'.", errors);
}

// The shared opening of handlers that need a fixed argument count and at most one context. Both
// checks run whatever the first one finds, so one failure text can hold both errors.
MacroEvaluator::EvalStatus MacroEvaluator::checkCountAndContext(const QString &name, const QStringList &parts,
                                                                const QStringList &argumentNames,
                                                                const ContextKind *context,
                                                                const std::shared_ptr<const Tool> &tool,
                                                                QString &failure) const
{
    QStringList errors;
    checkArgumentCount(name, parts.size() - 1, argumentNames, errors);
    if (context)
        checkContext(name, *context, tool, errors);
    return validation(errors, failure);
}

} // namespace varentek::lvx::lvxqueryapi
