/*
 * Turns small pieces of C code, such as comments, includes, defines, declarations and
 * initialisers, into text. A writer takes its values at construction and is not changed
 * afterwards; asked for the header or the source text, it formats them at the given indentation.
 * Where a writer has a side flag, the other side gets an empty string, so the same writers can be
 * run over both sides and the results joined. The indentation comes in by reference, but the
 * writers here only read it.
 */
#include "codegen/codewriters.h"

#include "toolkit/texthelpers.h"

#include <QStringList>

#include <utility>

namespace norda::config_toolkit::codegen {

namespace {

// The text on the writer's own side only.
QString onSide(bool inHeader, bool headerSide, const QString &text)
{
    // The callers have built the text by now, so on the other side it is simply dropped; the empty
    // string adds nothing when pieces are joined.
    return inHeader == headerSide ? text : QString();
}

} // namespace

QString variableQualifiers(bool exported, bool isConst)
{
    // Each word brings its own trailing space, so the type can follow directly: a constant that is
    // not exported gets "static const ", an exported variable that is not constant gets an empty
    // string.
    QString qualifiers;
    if (!exported)
        qualifiers += QStringLiteral("static ");
    if (isConst)
        qualifiers += QStringLiteral("const ");
    return qualifiers;
}

QString externDeclarationLine(int indent, bool isConst, const QString &type, const QString &declarator)
{
    // Both values go in with one arg call, so a "%2" inside the type is not taken for the
    // declarator's place. A constant with "int" and "a[4]" gives "extern const int a[4];".
    return indentLine(indent, isConst ? QStringLiteral("extern const %1 %2;").arg(type, declarator)
                                      : QStringLiteral("extern %1 %2;").arg(type, declarator));
}

ZvCodeWriterComment::ZvCodeWriterComment(QString text, bool inHeader, int width)
    : m_text(std::move(text))
    , m_inHeader(inHeader)
    , m_width(width)
{}

QString ZvCodeWriterComment::headerText(int &indent) const
{
    return m_inHeader ? formatComment(indent) : QString();
}

QString ZvCodeWriterComment::sourceText(int &indent) const
{
    return m_inHeader ? QString() : formatComment(indent);
}

QString ZvCodeWriterComment::singleFileText(int &indent) const
{
    // Both sides share one file here, so the side flag is not consulted.
    return formatComment(indent);
}

QString ZvCodeWriterComment::formatComment(int indent) const
{
    // The prefix is measured together with its indentation, so the star row shrinks as the
    // indentation grows. With a width of 80 and a prefix of 2 characters the row has 78 stars, and
    // the two characters put around it below bring the line back to 80. The lower bound keeps the
    // length from going negative when the indentation is wider than the comment.
    const qsizetype prefixLength = indentLine(indent, QStringLiteral("* "), false).size();
    const QString mark(qMax<qsizetype>(0, m_width - prefixLength), QLatin1Char('*'));

    QString text = m_text;
    // Done before the split, so that a marker on a line of its own becomes a line equal to mark,
    // which the loop recognises by comparison.
    varentek::lvx::shared_toolkit::replaceMarker("Line", mark, text);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Text without a line feed, empty text included, opens and closes on one line. Past this point
    // the first and the last line are different lines, which the loop relies on.
    if (lines.size() == 1)
        return indentLine(indent, QStringLiteral("/* %1 */").arg(lines.front()));

    QString result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const bool isMark = line == mark;
        QString formatted;
        if (i == 0)
            formatted = (isMark ? QStringLiteral("/*") : QStringLiteral("/* ")) + line;
        else if (i == lines.size() - 1)
            formatted = isMark ? QLatin1Char(' ') + line + QLatin1Char('/')
                               : line.isEmpty() ? QStringLiteral(" */")
                                                : QStringLiteral(" * %1*/").arg(line);
        else
            formatted = QLatin1Char(' ') + ((isMark ? QStringLiteral("*") : QStringLiteral("* ")) + line).trimmed();
        result += indentLine(indent, formatted);
    }
    return result;
}

ZvCodeWriterInclude::ZvCodeWriterInclude(QString file, bool inHeader)
    : m_file(std::move(file))
    , m_inHeader(inHeader)
{}

QString ZvCodeWriterInclude::headerText(int &indent) const
{
    return onSide(m_inHeader, true, includeLine(indent));
}

QString ZvCodeWriterInclude::sourceText(int &indent) const
{
    return onSide(m_inHeader, false, includeLine(indent));
}

QString ZvCodeWriterInclude::includeLine(int indent) const
{
    static const QString format = QStringLiteral("#include \"%1\"");
    return indentLine(indent, format.arg(m_file));
}

QString ZvCodeWriterInclude::singleFileText(int &indent) const
{
    // The header path already gives an empty string for a source-side include, which is all the
    // filtering needed.
    return headerText(indent);
}

ZvCodeWriterDefine::ZvCodeWriterDefine(QString name, QString value, bool inHeader, bool ifndefGuarded)
    : m_name(std::move(name))
    , m_value(std::move(value))
    , m_inHeader(inHeader)
    , m_ifndefGuarded(ifndefGuarded)
{}

QString ZvCodeWriterDefine::headerText(int &indent) const
{
    return m_inHeader ? defineText(indent) : QString();
}

QString ZvCodeWriterDefine::sourceText(int &indent) const
{
    return m_inHeader ? QString() : defineText(indent);
}

QString ZvCodeWriterDefine::singleFileText(int &indent) const
{
    return defineText(indent);
}

QString ZvCodeWriterDefine::defineText(int indent) const
{
    static const QString defineFormat = QStringLiteral("#define %1 %2");
    // One pass, so that a "%2" inside the name is written as it is.
    const QString define = defineFormat.arg(m_name, m_value);
    if (!m_ifndefGuarded)
        return indentLine(indent, define);
    // The define sits one level deeper than its condition: A and 1 give "#ifndef A", "#define A 1"
    // and "#endif".
    return indentLine(indent, QStringLiteral("#ifndef %1").arg(m_name)) + indentLine(indent + 1, define)
           + indentLine(indent, QStringLiteral("#endif"));
}

ZvCodeWriterInstruction::ZvCodeWriterInstruction(QString text, bool inHeader)
    : m_text(std::move(text))
    , m_inHeader(inHeader)
{}

QString ZvCodeWriterInstruction::headerText(int &indent) const
{
    return onSide(m_inHeader, true, indentLine(indent, m_text));
}

QString ZvCodeWriterInstruction::sourceText(int &indent) const
{
    return onSide(m_inHeader, false, indentLine(indent, m_text));
}

ZvCodeWriterExtFunction::ZvCodeWriterExtFunction(QString declaration, bool inHeader)
    : m_declaration(std::move(declaration))
    , m_inHeader(inHeader)
{}

QString ZvCodeWriterExtFunction::headerText(int &indent) const
{
    return onSide(m_inHeader, true, declarationText(indent));
}

QString ZvCodeWriterExtFunction::sourceText(int &indent) const
{
    return onSide(m_inHeader, false, declarationText(indent));
}

QString ZvCodeWriterExtFunction::declarationText(int indent) const
{
    // The declaration has to come without "extern" and without a semicolon: "void f(void)" gives
    // "extern void f(void);".
    return indentLine(indent, QStringLiteral("extern %1;").arg(m_declaration));
}

ZvCodeWriterExtVariable::ZvCodeWriterExtVariable(QString type, QString name, bool isConst, bool inHeader)
    : m_type(std::move(type))
    , m_name(std::move(name))
    , m_isConst(isConst)
    , m_inHeader(inHeader)
{}

QString ZvCodeWriterExtVariable::headerText(int &indent) const
{
    return onSide(m_inHeader, true, declarationText(indent));
}

QString ZvCodeWriterExtVariable::sourceText(int &indent) const
{
    return onSide(m_inHeader, false, declarationText(indent));
}

QString ZvCodeWriterExtVariable::declarationText(int indent) const
{
    // The name serves as the whole declarator, so array dimensions have to be part of it.
    return externDeclarationLine(indent, m_isConst, m_type, m_name);
}

// The two optional parameters have the same type, so a call that swaps them still compiles.
// Members are initialised in the order of their declaration, value before attribute, which does no
// harm because each moves from its own parameter.
ZvCodeWriterVariableScalar::ZvCodeWriterVariableScalar(QString type, QString name, std::optional<QString> attribute,
                                                       std::optional<QString> initialValue, bool isConst,
                                                       bool exported)
    : m_type(std::move(type))
    , m_name(std::move(name))
    , m_initialValue(std::move(initialValue))
    , m_attribute(std::move(attribute))
    , m_isConst(isConst)
    , m_exported(exported)
{}

QString ZvCodeWriterVariableScalar::headerText(int &indent) const
{
    // Such a variable is static in the source, so an extern declaration would name a symbol that
    // other files cannot link to.
    if (!m_exported)
        return {};
    // The initial value is left out, since extern with an initialiser would be a definition.
    return externDeclarationLine(indent, m_isConst, m_type, m_name + attributeSuffix(m_attribute));
}

QString ZvCodeWriterVariableScalar::sourceText(int &indent) const
{
    const QString initialiser = m_initialValue ? QStringLiteral(" = ") + *m_initialValue : QString();
    // There is no space between the first two places because the qualifiers end in one. A constant
    // "x" of type "int" with the value "5", not exported and with an empty attribute suffix, gives
    // "static const int x = 5;".
    return indentLine(indent, QStringLiteral("%1%2 %3%4%5;")
                                  .arg(variableQualifiers(m_exported, m_isConst), m_type, m_name,
                                       attributeSuffix(m_attribute), initialiser));
}

ZvCodeWriterMember::ZvCodeWriterMember(QString name, QString value, bool indexed)
    : m_name(std::move(name))
    , m_value(std::move(value))
    , m_indexed(indexed)
{}

QString ZvCodeWriterMember::sourceText(int &indent) const
{
    // Both forms are C designated initialisers. C allows a comma after the last entry, so a writer
    // need not know whether it is the last.
    const QString format = m_indexed ? QStringLiteral("[%1] = %2,") : QStringLiteral(".%1 = %2,");
    return indentLine(indent, format.arg(m_name, m_value));
}

ZvCodeWriterArrayElement::ZvCodeWriterArrayElement(QString value)
    : m_value(std::move(value))
{}

QString ZvCodeWriterArrayElement::sourceText(int &indent) const
{
    // Without a designator the position counts, so elements must be written in array order.
    return indentLine(indent, QStringLiteral("%1, ").arg(m_value));
}

} // namespace norda::config_toolkit::codegen
