#pragma once

#include "expr/exprkind.h"

#include <QString>
#include <QVariant>

#include <iosfwd>

namespace norda::config_toolkit::expressions {

class ZvExprType;
class ZvExprTypeMgr;

// A typed value: a type owned by a type manager and a QVariant payload that the
// type accepts. Error values carry their message as payload.
class ZvExprValue
{
public:
    // Throws ZvExprException when the type rejects the payload.
    ZvExprValue(const ZvExprType* type, QVariant value);

    const ZvExprType* type() const { return m_type; }
    const QVariant& value() const { return m_value; }
    ZvExprKind kind() const;
    bool isError() const { return kind() == ZvExprKind::ERROR; }
    // The payload as QVariant text (an error value's message).
    QString text() const { return m_value.toString(); }
    const ZvExprTypeMgr& manager() const;

    // Conversions by the bool, float, int64, uint64 and string types of the
    // value's own type manager. An error value stays the same error value.
    ZvExprValue toBool() const;
    ZvExprValue toFloat() const;
    ZvExprValue toInt64() const;
    ZvExprValue toUint64() const;
    ZvExprValue toString() const;

    // Operand accessors for the operator (or function) named op: throw
    // ZvExprException for an error value or a value that does not convert.
    bool asBool(const QString& op) const;
    double asFloat(const QString& op) const;
    qint64 asInt64(const QString& op) const;
    quint64 asUint64(const QString& op) const;
    QString asString(const QString& op) const;

    // The kind in which this value and other are combined by arithmetic,
    // comparison and bit operators, and by min and max.
    ZvExprKind arithmeticKind(const ZvExprValue& other) const;
    ZvExprKind minMaxKind(const ZvExprValue& other) const;
    // A string whose text reads as a float (and not as an integer).
    bool isFloatText() const;

private:
    const ZvExprType* m_type;
    QVariant m_value;
};

// Writes "(", the type name, ") " and the payload text.
std::ostream& operator<<(std::ostream& out, const ZvExprValue& value);

// Classes of literal text that conversions from strings rely on.
enum ZvLiteralClass {
    BooleanWordText = 0,
    FloatText = 1,
    IntegerText = 2,
    OtherText = 3,
};
int classifyLiteralText(const QString& text);

} // namespace norda::config_toolkit::expressions
