/*
 * Renders a function as header and source text according to its kind and to whether it has body
 * lines. Both outputs test the same body list, so a prototype in the header goes with a definition
 * in the source. A forward declaration holds no text and asks its function when rendered, so
 * instructions added after it still count.
 */
#include "codegen/codewriterfunction.h"

#include "codegen/codewriterguard.h"
#include "codegen/codewriters.h"

#include <utility>

namespace norda::config_toolkit::codegen {

ZvCodeWriterFunction::ZvCodeWriterFunction(QString name, std::optional<QString> attribute, QString signature,
                                           int functionKind, bool omitIfEmpty, QString headerSignature)
    : m_name(std::move(name))
    , m_attribute(std::move(attribute))
    , m_signature(std::move(signature))
    , m_functionKind(functionKind)
    , m_omitIfEmpty(omitIfEmpty)
    , m_headerSignature(std::move(headerSignature))
{}

void ZvCodeWriterFunction::addInstruction(QString text, QString guard)
{
    // Any added instruction makes hasBody() true, whatever its text, which switches a public
    // function from stub to prototype.
    appendGuarded(m_body, guard, std::make_unique<ZvCodeWriterInstruction>(std::move(text), false));
}

QString ZvCodeWriterFunction::prototypeText(int indent) const
{
    return indentLine(indent, QStringLiteral("%1%2;").arg(m_signature, attributeSuffix(m_attribute)));
}

QString ZvCodeWriterFunction::headerText(int &indent) const
{
    switch (m_functionKind) {
    case ZvCodeFunctionKind::Public:
        if (hasBody()) {
            return indentLine(indent,
                              QStringLiteral("%1%2;").arg(effectiveHeaderSignature(), attributeSuffix(m_attribute)));
        }
        // With no body the source gets no definition, so the header supplies an empty one and
        // callers still compile: "void f(void)" becomes "static inline void f(void) {}".
        if (m_omitIfEmpty)
            return {};
        return indentLine(indent, QStringLiteral("static inline %1 {}%2")
                                      .arg(effectiveHeaderSignature(), attributeSuffix(m_attribute)));
    case ZvCodeFunctionKind::Inline:
        if (m_omitIfEmpty && !hasBody())
            return {};
        return definitionText(indent, effectiveHeaderSignature());
    default:
        return {};
    }
}

QString ZvCodeWriterFunction::sourceText(int &indent) const
{
    // Leaves out exactly what the header defines or stubs.
    if (m_functionKind == ZvCodeFunctionKind::Inline || !hasBody())
        return {};
    return definitionText(indent, m_signature);
}

QString ZvCodeWriterFunction::singleFileText(int &indent) const
{
    // An inline function has no source text, so its definition has to come from the header text.
    return m_functionKind == ZvCodeFunctionKind::Inline ? headerText(indent) : sourceText(indent);
}

QString ZvCodeWriterFunction::definitionText(int indent, const QString &signature) const
{
    QString text = indentLine(indent, signature) + indentLine(indent, QStringLiteral("{"));
    int bodyIndent = indent + 1;
    for (const std::unique_ptr<IZvCodeWriter> &writer : m_body)
        text += writer->sourceText(bodyIndent);
    // The attribute follows the closing brace here, while prototypes carry it before the
    // semicolon.
    return text + indentLine(indent, QLatin1Char('}') + attributeSuffix(m_attribute));
}

const QString &ZvCodeWriterFunction::effectiveHeaderSignature() const
{
    return m_headerSignature.isEmpty() ? m_signature : m_headerSignature;
}

ZvCodeWriterFunctionDeclaration::ZvCodeWriterFunctionDeclaration(const ZvCodeWriterFunction *function)
    : m_function(function)
{}

QString ZvCodeWriterFunctionDeclaration::sourceText(int &indent) const
{
    // The same body test as in the function's sourceText(), so no declaration appears without its
    // definition.
    if (m_function->functionKind() != ZvCodeFunctionKind::Local || !m_function->hasBody())
        return {};
    return m_function->prototypeText(indent);
}

QString ZvCodeWriterFunctionDeclaration::singleFileText(int &) const
{
    // Overridden because the default would return the source text and so repeat the declaration
    // here.
    return {};
}

} // namespace norda::config_toolkit::codegen
