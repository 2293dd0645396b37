#pragma once

#include "codegen/codewriter.h"

#include <QString>

#include <optional>

namespace norda::config_toolkit::codegen {

// A C comment on one side; "${ZvMarkLine}" lines become rows of stars that
// end at the comment's width.
class ZvCodeWriterComment : public IZvCodeWriter
{
public:
    ZvCodeWriterComment(QString text, bool inHeader, int width = 80);

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    QString singleFileText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Comment; }

private:
    QString formatComment(int indent) const;

    QString m_text;
    bool m_inHeader;
    int m_width;
};

class ZvCodeWriterInclude : public IZvCodeWriter
{
public:
    ZvCodeWriterInclude(QString file, bool inHeader);

    const QString &file() const { return m_file; }
    bool inHeader() const { return m_inHeader; }

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    // Source-side includes have no place in a single file.
    QString singleFileText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Include; }

private:
    QString includeLine(int indent) const;

    QString m_file;
    bool m_inHeader;
};

class ZvCodeWriterDefine : public IZvCodeWriter
{
public:
    // An ifndef-guarded define leaves an earlier definition in force.
    ZvCodeWriterDefine(QString name, QString value, bool inHeader, bool ifndefGuarded);

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    QString singleFileText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Define; }

private:
    QString defineText(int indent) const;

    QString m_name;
    QString m_value;
    bool m_inHeader;
    bool m_ifndefGuarded;
};

// One line written as given.
class ZvCodeWriterInstruction : public IZvCodeWriter
{
public:
    ZvCodeWriterInstruction(QString text, bool inHeader);

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Instruction; }

private:
    QString m_text;
    bool m_inHeader;
};

class ZvCodeWriterExtFunction : public IZvCodeWriter
{
public:
    ZvCodeWriterExtFunction(QString declaration, bool inHeader);

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Function; }

private:
    QString declarationText(int indent) const;

    QString m_declaration;
    bool m_inHeader;
};

class ZvCodeWriterExtVariable : public IZvCodeWriter
{
public:
    ZvCodeWriterExtVariable(QString type, QString name, bool isConst, bool inHeader);

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Variable; }

private:
    QString declarationText(int indent) const;

    QString m_type;
    QString m_name;
    bool m_isConst;
    bool m_inHeader;
};

// A variable of a plain type. An exported one is defined without "static"
// and declared extern in the header.
class ZvCodeWriterVariableScalar : public IZvCodeWriter
{
public:
    // The attribute comes before the initial value here. A present but empty
    // initial value still writes " = ".
    ZvCodeWriterVariableScalar(QString type, QString name, std::optional<QString> attribute,
                               std::optional<QString> initialValue, bool isConst, bool exported);

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Variable; }

private:
    QString m_type;
    QString m_name;
    std::optional<QString> m_initialValue;
    std::optional<QString> m_attribute;
    bool m_isConst;
    bool m_exported;
};

// A member initialiser of a struct: ".name = value," or, in an array of
// structs, "[name] = value,".
class ZvCodeWriterMember : public IZvCodeWriter
{
public:
    ZvCodeWriterMember(QString name, QString value, bool indexed);

    QString sourceText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Member; }

private:
    QString m_name;
    QString m_value;
    bool m_indexed;
};

class ZvCodeWriterArrayElement : public IZvCodeWriter
{
public:
    explicit ZvCodeWriterArrayElement(QString value);

    QString sourceText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::ArrayElement; }

private:
    QString m_value;
};

// "static " unless exported, then "const " when constant.
QString variableQualifiers(bool exported, bool isConst);
// "extern [const ]type declarator;" as one line; the declarator carries any
// dimensions and attribute.
QString externDeclarationLine(int indent, bool isConst, const QString &type, const QString &declarator);

} // namespace norda::config_toolkit::codegen
