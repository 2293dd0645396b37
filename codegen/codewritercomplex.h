#pragma once

#include "codegen/codewriter.h"

#include <QString>

#include <optional>

namespace norda::config_toolkit::codegen {

class ZvCodeWriterArray;
class ZvCodeWriterStruct;

// The initialiser children of an array or struct. Each takes a guard
// condition (empty: none); what does not fit the writer (a member of an
// array, an element of a struct) is ignored.
class IZvCodeWriterVariableComplex
{
public:
    virtual ZvCodeWriterStruct *addStruct(QString name, QString guard) = 0;
    virtual void addMember(QString name, QString value, QString guard) = 0;
    virtual ZvCodeWriterArray *addArray(QString name, QString size, QString guard) = 0;
    virtual void addElement(QString value, QString guard) = 0;

protected:
    ~IZvCodeWriterVariableComplex() = default;
};

// An initialised array: a variable of its own, or (nested) an initialiser
// inside a parent array or struct.
class ZvCodeWriterArray : public IZvCodeWriterVariableComplex, public IZvCodeWriter
{
public:
    // An empty size declares "[]".
    ZvCodeWriterArray(QString type, QString name, std::optional<QString> attribute, bool isConst, bool exported,
                      bool nested, bool inArray, QString size);

    ZvCodeWriterStruct *addStruct(QString name, QString guard) override;
    void addMember(QString name, QString value, QString guard) override;
    ZvCodeWriterArray *addArray(QString name, QString size, QString guard) override;
    void addElement(QString value, QString guard) override;

    // "[size]" and the children's common sub-dimension; a size that does not
    // match the number of children, or children of different sizes, are
    // logged on "LOCAL" each time.
    QString dimensions() const;

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Variable; }

private:
    QString m_type;
    QString m_name;
    std::optional<QString> m_attribute;
    bool m_isConst;
    bool m_exported;
    bool m_nested;
    bool m_inArray;
    QString m_size;
    ZvCodeWriterList m_children;
};

// An initialised struct, or with isArray an array of structs whose members
// are indexed initialisers.
class ZvCodeWriterStruct : public IZvCodeWriterVariableComplex, public IZvCodeWriter
{
public:
    ZvCodeWriterStruct(QString type, QString name, std::optional<QString> attribute, bool isConst, bool exported,
                       bool nested, bool isArray, bool inArray);

    ZvCodeWriterStruct *addStruct(QString name, QString guard) override;
    void addMember(QString name, QString value, QString guard) override;
    ZvCodeWriterArray *addArray(QString name, QString size, QString guard) override;
    void addElement(QString value, QString guard) override;

    QString headerText(int &indent) const override;
    QString sourceText(int &indent) const override;
    int kind() const override { return ZvCodeWriterKind::Variable; }

private:
    QString m_type;
    QString m_name;
    std::optional<QString> m_attribute;
    bool m_isConst;
    bool m_exported;
    bool m_nested;
    bool m_isArray;
    bool m_inArray;
    ZvCodeWriterList m_children;
};

} // namespace norda::config_toolkit::codegen
