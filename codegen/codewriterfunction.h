#pragma once

#include "codegen/codewriter.h"

#include <QString>

#include <optional>

namespace norda::config_toolkit::codegen {

// Where a function's text goes.
namespace ZvCodeFunctionKind {
enum Kind : int {
    // Prototype in the header, definition in the source.
    Public = 0,
    // Forward declaration and definition in the source only.
    Local = 1,
    // Definition in the header only.
    Inline = 2,
};
} // namespace ZvCodeFunctionKind

// A function with its body lines. The signature is written verbatim (any
// "static" or "inline" is the caller's); the header signature, when given,
// stands in the header instead. The name is kept, never written.
class ZvCodeWriterFunction : public IZvCodeWriter
{
public:
    // omitIfEmpty drops the header stub or inline definition of an empty body.
    ZvCodeWriterFunction(QString name, std::optional<QString> attribute, QString signature, int functionKind,
                         bool omitIfEmpty, QString headerSignature);

    void addInstruction(QString text, QString guard);

    int functionKind() const { return m_functionKind; }
    bool hasBody() const { return !m_body.empty(); }
    // The signature and attribute as a prototype line.
    QString prototypeText(int indent) const;

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    QString singleFileText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Function; }

private:
    QString definitionText(int indent, const QString &signature) const;
    const QString &effectiveHeaderSignature() const;

    QString m_name;
    std::optional<QString> m_attribute;
    QString m_signature;
    int m_functionKind;
    bool m_omitIfEmpty;
    ZvCodeWriterList m_body;
    QString m_headerSignature;
};

// The forward declaration of a local function; it points to the function,
// which its code file owns.
class ZvCodeWriterFunctionDeclaration : public IZvCodeWriter
{
public:
    explicit ZvCodeWriterFunctionDeclaration(const ZvCodeWriterFunction *function);

    QString sourceText(int &indent) const override;
    QString singleFileText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::FunctionDeclaration; }

private:
    const ZvCodeWriterFunction *m_function;
};

} // namespace norda::config_toolkit::codegen
