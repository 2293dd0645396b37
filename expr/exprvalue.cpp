/*
 * Binds payloads to types and reads values as operands. The to* methods pass the value to the
 * matching type of its own manager and report failure as an error value; the as* accessors go
 * through convertedOperand() and throw instead. The kind functions choose the number format for
 * two operands, using classifyLiteralText() to tell whether a string counts as a float.
 */
#include "expr/exprvalue.h"

#include "expr/exprexception.h"
#include "expr/exprtypemgr.h"

#include <ostream>

namespace norda::config_toolkit::expressions {

namespace {

QString payloadTypeName(const QVariant& value)
{
    // An invalid QVariant has no type name and yields null, so a fixed text stands in for it in
    // the message.
    const char* name = value.typeName();
    return name ? QString::fromLatin1(name) : QStringLiteral("UnknownType");
}

} // namespace

ZvExprValue::ZvExprValue(const ZvExprType* type, QVariant value)
    : m_type(type)
    , m_value(std::move(value))
{
    // Tests the member, since the parameter has been moved from. The type is dereferenced
    // unchecked and must not be null.
    if (!m_type->isValid(m_value)) {
        throw ZvExprException(QStringLiteral("%1 does not match type %2")
                                  .arg(payloadTypeName(m_value), m_type->name()));
    }
}

ZvExprKind ZvExprValue::kind() const
{
    return m_type->kind();
}

const ZvExprTypeMgr& ZvExprValue::manager() const
{
    return m_type->manager();
}

ZvExprValue ZvExprValue::toBool() const
{
    return manager().boolType()->convert(*this);
}

ZvExprValue ZvExprValue::toFloat() const
{
    return manager().floatType()->convert(*this);
}

ZvExprValue ZvExprValue::toInt64() const
{
    return manager().int64Type()->convert(*this);
}

ZvExprValue ZvExprValue::toUint64() const
{
    return manager().uint64Type()->convert(*this);
}

ZvExprValue ZvExprValue::toString() const
{
    return manager().stringType()->convert(*this);
}

namespace {

// Steps 1 and 2 of every operand accessor: the value converted to the wanted
// type, or a ZvExprException naming the operator.
ZvExprValue convertedOperand(const ZvExprValue& value, const ZvExprType* target,
                             const char* expected, const QString& op)
{
    // An error operand keeps its own message. Without this check convert() would return it
    // unchanged and the text below would wrongly blame the operator's expected type.
    if (value.isError())
        throw ZvExprException(value.text());
    ZvExprValue converted = target->convert(value);
    if (converted.isError()) {
        throw ZvExprException(QStringLiteral("%1 expected for operator %2: %3")
                                  .arg(QLatin1String(expected), op, converted.text()));
    }
    return converted;
}

} // namespace

bool ZvExprValue::asBool(const QString& op) const
{
    // QVariant::toBool() has no success flag, so there is no second check as in the numeric
    // accessors.
    return convertedOperand(*this, manager().boolType(), "bool", op).value().toBool();
}

double ZvExprValue::asFloat(const QString& op) const
{
    bool ok = false;
    const double result = convertedOperand(*this, manager().floatType(), "float", op).value().toDouble(&ok);
    if (!ok)
        throw ZvExprException(QStringLiteral("Expected double from variant"));
    return result;
}

qint64 ZvExprValue::asInt64(const QString& op) const
{
    bool ok = false;
    const qint64 result = convertedOperand(*this, manager().int64Type(), "int", op).value().toLongLong(&ok);
    if (!ok)
        throw ZvExprException(QStringLiteral("Expected qlonglong from variant"));
    return result;
}

quint64 ZvExprValue::asUint64(const QString& op) const
{
    bool ok = false;
    const quint64 result = convertedOperand(*this, manager().uint64Type(), "uint", op).value().toULongLong(&ok);
    if (!ok)
        throw ZvExprException(QStringLiteral("Expected qulonglong from variant"));
    return result;
}

QString ZvExprValue::asString(const QString& op) const
{
    return convertedOperand(*this, manager().stringType(), "string", op).value().toString();
}

bool ZvExprValue::isFloatText() const
{
    // "1.5" qualifies, while "12" does not because the integer reading wins.
    return kind() == ZvExprKind::STRING && classifyLiteralText(text()) == FloatText;
}

ZvExprKind ZvExprValue::arithmeticKind(const ZvExprValue& other) const
{
    // Float on either side wins, so 2 and the string "1.5" combine as float. After that uint64
    // needs both sides; int64 with uint64, or two bools, combine as int64.
    if (kind() == ZvExprKind::FLOAT || other.kind() == ZvExprKind::FLOAT || isFloatText() || other.isFloatText())
        return ZvExprKind::FLOAT;
    if (kind() == ZvExprKind::UINT64 && other.kind() == ZvExprKind::UINT64)
        return ZvExprKind::UINT64;
    return ZvExprKind::INT64;
}

ZvExprKind ZvExprValue::minMaxKind(const ZvExprValue& other) const
{
    if (kind() == ZvExprKind::FLOAT || other.kind() == ZvExprKind::FLOAT || isFloatText() || other.isFloatText())
        return ZvExprKind::FLOAT;
    // The fallback differs from arithmeticKind(): a bool with a uint64 gives UINT64 here but INT64
    // there, because only an actual int64 operand forces the signed kind.
    if (kind() == ZvExprKind::INT64 || other.kind() == ZvExprKind::INT64)
        return ZvExprKind::INT64;
    return ZvExprKind::UINT64;
}

std::ostream& operator<<(std::ostream& out, const ZvExprValue& value)
{
    return out << "(" << value.type()->name().toStdString() << ") " << value.text().toStdString();
}

int classifyLiteralText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        return BooleanWordText;
    }
    bool okFloat = false;
    // Reads the text before the suffix is cut, so "1.5u" is neither float nor integer and ends as
    // OtherText.
    trimmed.toDouble(&okFloat);
    QString integerText = trimmed;
    if (integerText.endsWith(QLatin1Char('u'), Qt::CaseInsensitive))
        integerText.chop(1);
    bool okInteger = false;
    // Base 0 accepts prefixes, so "0x1F" is an integer. The unsigned retry catches values above
    // the signed range, such as 18446744073709551615.
    integerText.toLongLong(&okInteger, 0);
    if (!okInteger)
        integerText.toULongLong(&okInteger, 0);
    // Tested before the float result, since "12" passes both readings.
    if (okInteger)
        return IntegerText;
    return okFloat ? FloatText : OtherText;
}

} // namespace norda::config_toolkit::expressions
