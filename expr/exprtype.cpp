/*
 * Converts expression values between bool, error, float, int64, uint64, string and enumeration
 * types. The target type drives a conversion: convert looks at the kind of the source value and
 * hands it to the matching from method of the target. Text is trimmed and classified first, then
 * parsed directly or sent through the bool, float or int64 type, whose result comes back into
 * convert. A conversion that fails gives an error value built by the type manager instead of
 * throwing, and convert returns such a value unchanged, so chained conversions keep the first
 * message. Types reach one another through the manager they were constructed with.
 */
#include "expr/exprtype.h"

#include "expr/detail/fixedtext.h"
#include "expr/detail/safearithmetic.h"
#include "expr/exprtypemgr.h"

#include <cmath>

namespace norda::config_toolkit::expressions {

using detail::truncateToInt64;
using detail::truncateToUint64;

namespace {

// This is a check on types, not on contents: canConvert accepts a QString for a number even when
// the text is "abc". That is why the numeric conversions below still test the ok flag when they
// read a payload.
template<typename T>
bool payloadConverts(const QVariant& payload)
{
    // Every value is built through this check; a payload of the type itself
    // is the common case and needs no look-up of the conversion.
    const QMetaType target = QMetaType::fromType<T>();
    return payload.metaType() == target || payload.canConvert(target);
}

// Works on a copy, so the source keeps its spaces and an error message built from source.value()
// quotes the text as it was given.
QString trimmedText(const ZvExprValue& source)
{
    return source.text().trimmed();
}

// Removes one u or U, so "42u" becomes "42" and "42" stays as it is. The parameter is taken by
// value, which leaves the caller's string alone.
QString withoutUnsignedSuffix(QString text)
{
    if (text.endsWith(QLatin1Char('u'), Qt::CaseInsensitive))
        text.chop(1);
    return text;
}

// "%.12f" without trailing zeros and without a trailing point.
QString floatText(double value)
{
    // For example, 0.5 prints as "0.500000000000" and becomes "0.5", while 2.0 becomes "2".
    // Magnitudes under half of the twelfth decimal, such as 1e-13, lose all their digits.
    return detail::withoutTrailingFractionZeros(QString::asprintf("%.12f", value));
}

} // namespace

// The manager pointer is stored as given and conversionError dereferences it without a check, so
// it must not be null and must stay valid while the type is used for conversions.
ZvExprType::ZvExprType(const ZvExprTypeMgr* manager, QString name, ZvExprKind kind)
    : m_manager(manager)
    , m_name(std::move(name))
    , m_kind(kind)
{
}

ZvExprValue ZvExprType::convert(const ZvExprValue& source) const
{
    switch (source.kind()) {
    case ZvExprKind::BOOL: return fromBool(source);
    case ZvExprKind::ENUM: return fromEnum(source);
    case ZvExprKind::FLOAT: return fromFloat(source);
    case ZvExprKind::INT64: return fromInt64(source);
    case ZvExprKind::UINT64: return fromUint64(source);
    case ZvExprKind::STRING: return fromString(source);
    // Passing the error on untouched lets via and nested convert calls go without checks of their
    // own between steps.
    case ZvExprKind::ERROR: return source;
    }
    // Reached when the kind matches none of the cases above.
    return conversionError(source.value());
}

// Both strings go into one arg call, so a "%2" inside the payload text is not taken for a place
// marker. The text "abc" converted to int64 reads: Unable to convert "abc" to int64.
ZvExprValue ZvExprType::conversionError(const QVariant& payload) const
{
    return m_manager->makeError(QStringLiteral("Unable to convert \"%1\" to %2.").arg(payload.toString(), m_name));
}

// Converts in two steps and dispatches again on the kind that the intermediate type returned. If
// the first step fails, its error value is the result, and the message names the intermediate
// type, not this one.
ZvExprValue ZvExprType::via(const ZvExprType& intermediate, const ZvExprValue& source) const
{
    return convert(intermediate.convert(source));
}

// --- bool ---

ZvExprTypeBool::ZvExprTypeBool(const ZvExprTypeMgr* manager)
    : ZvExprType(manager, QStringLiteral("bool"), ZvExprKind::BOOL)
{
}

bool ZvExprTypeBool::isValid(const QVariant& payload) const { return payloadConverts<bool>(payload); }

ZvExprValue ZvExprTypeBool::fromBool(const ZvExprValue& source) const { return source; }

ZvExprValue ZvExprTypeBool::fromEnum(const ZvExprValue& source) const
{
    bool ok = false;
    const int value = source.value().toInt(&ok);
    return ok ? make(value != 0) : conversionError(source.value());
}

// Values within 1e-8 of zero count as false, so rounding residue such as 5e-9 is false while 2e-8
// and -0.5 are true. NaN fails the comparison and is false too.
ZvExprValue ZvExprTypeBool::fromFloat(const ZvExprValue& source) const
{
    bool ok = false;
    const double value = source.value().toDouble(&ok);
    return ok ? make(std::abs(value) > 1e-8) : conversionError(source.value());
}

ZvExprValue ZvExprTypeBool::fromInt64(const ZvExprValue& source) const
{
    bool ok = false;
    const qlonglong value = source.value().toLongLong(&ok);
    return ok ? make(value != 0) : conversionError(source.value());
}

ZvExprValue ZvExprTypeBool::fromUint64(const ZvExprValue& source) const
{
    bool ok = false;
    const qulonglong value = source.value().toULongLong(&ok);
    return ok ? make(value != 0) : conversionError(source.value());
}

// Numeric text is judged by its number, so "0" and "0.0" are false although they are not empty.
// Other text is true when it has any characters.
ZvExprValue ZvExprTypeBool::fromString(const ZvExprValue& source) const
{
    const QString text = trimmedText(source);
    switch (classifyLiteralText(text)) {
    case BooleanWordText: return make(text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    case FloatText: return via(*manager().floatType(), source);
    case IntegerText: return via(*manager().int64Type(), source);
    // Tests the untrimmed text, so a string of spaces that reaches this branch counts as true.
    default: return make(!source.text().isEmpty());
    }
}

// --- error ---

ZvExprTypeError::ZvExprTypeError(const ZvExprTypeMgr* manager)
    : ZvExprType(manager, QStringLiteral("error"), ZvExprKind::ERROR)
{
}

bool ZvExprTypeError::isValid(const QVariant& payload) const { return payloadConverts<QString>(payload); }
// The non-string kinds are turned into text by the string type first, so an enumeration value
// shows its name and a float its shortened decimal form.
ZvExprValue ZvExprTypeError::fromBool(const ZvExprValue& source) const { return via(*manager().stringType(), source); }
ZvExprValue ZvExprTypeError::fromEnum(const ZvExprValue& source) const { return via(*manager().stringType(), source); }
ZvExprValue ZvExprTypeError::fromFloat(const ZvExprValue& source) const { return via(*manager().stringType(), source); }
ZvExprValue ZvExprTypeError::fromInt64(const ZvExprValue& source) const { return via(*manager().stringType(), source); }
ZvExprValue ZvExprTypeError::fromUint64(const ZvExprValue& source) const { return via(*manager().stringType(), source); }
ZvExprValue ZvExprTypeError::fromString(const ZvExprValue& source) const { return make(source.text()); }

// --- float ---

ZvExprTypeFloat::ZvExprTypeFloat(const ZvExprTypeMgr* manager)
    : ZvExprType(manager, QStringLiteral("float"), ZvExprKind::FLOAT)
{
}

bool ZvExprTypeFloat::isValid(const QVariant& payload) const { return payloadConverts<double>(payload); }

// QVariant's toBool reports no failure, so there is no ok flag to test here, unlike in the numeric
// conversions.
ZvExprValue ZvExprTypeFloat::fromBool(const ZvExprValue& source) const
{
    return make(source.value().toBool() ? 1.0 : 0.0);
}

ZvExprValue ZvExprTypeFloat::fromEnum(const ZvExprValue& source) const
{
    bool ok = false;
    const int value = source.value().toInt(&ok);
    return ok ? make(double(value)) : conversionError(source.value());
}

ZvExprValue ZvExprTypeFloat::fromFloat(const ZvExprValue& source) const { return source; }

// A double holds integers exactly up to 2^53. Beyond that the result is rounded: 9007199254740993
// becomes 9007199254740992.
ZvExprValue ZvExprTypeFloat::fromInt64(const ZvExprValue& source) const
{
    bool ok = false;
    const qlonglong value = source.value().toLongLong(&ok);
    return ok ? make(double(value)) : conversionError(source.value());
}

ZvExprValue ZvExprTypeFloat::fromUint64(const ZvExprValue& source) const
{
    bool ok = false;
    const qulonglong value = source.value().toULongLong(&ok);
    return ok ? make(double(value)) : conversionError(source.value());
}

// Integer text takes the route through int64 to share its handling of base prefixes and the u
// suffix; text with a float form is parsed here.
ZvExprValue ZvExprTypeFloat::fromString(const ZvExprValue& source) const
{
    const QString text = trimmedText(source);
    switch (classifyLiteralText(text)) {
    case BooleanWordText: return via(*manager().boolType(), source);
    case FloatText: {
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok ? make(value) : conversionError(source.value());
    }
    case IntegerText: return via(*manager().int64Type(), source);
    default: return conversionError(source.value());
    }
}

// --- int64 ---

ZvExprTypeInt64::ZvExprTypeInt64(const ZvExprTypeMgr* manager)
    : ZvExprType(manager, QStringLiteral("int64"), ZvExprKind::INT64)
{
}

bool ZvExprTypeInt64::isValid(const QVariant& payload) const { return payloadConverts<qlonglong>(payload); }

ZvExprValue ZvExprTypeInt64::fromBool(const ZvExprValue& source) const
{
    return make(qlonglong(source.value().toBool() ? 1 : 0));
}

ZvExprValue ZvExprTypeInt64::fromEnum(const ZvExprValue& source) const
{
    bool ok = false;
    const int value = source.value().toInt(&ok);
    return ok ? make(qlonglong(value)) : conversionError(source.value());
}

// A bare cast from double to an integer is undefined in C++ when the value is NaN or out of range,
// so keep this conversion inside truncateToInt64.
ZvExprValue ZvExprTypeInt64::fromFloat(const ZvExprValue& source) const
{
    bool ok = false;
    const double value = source.value().toDouble(&ok);
    return ok ? make(qlonglong(truncateToInt64(value))) : conversionError(source.value());
}

ZvExprValue ZvExprTypeInt64::fromInt64(const ZvExprValue& source) const { return source; }

// Values above the int64 maximum wrap modulo 2^64 and do not fail: 18446744073709551615 becomes
// -1.
ZvExprValue ZvExprTypeInt64::fromUint64(const ZvExprValue& source) const
{
    bool ok = false;
    const qulonglong value = source.value().toULongLong(&ok);
    return ok ? make(qlonglong(value)) : conversionError(source.value());
}

ZvExprValue ZvExprTypeInt64::fromString(const ZvExprValue& source) const
{
    const QString text = trimmedText(source);
    switch (classifyLiteralText(text)) {
    case BooleanWordText: return via(*manager().boolType(), source);
    case FloatText: return via(*manager().floatType(), source);
    case IntegerText: {
        bool ok = false;
        // Base 0 lets the prefix choose the base: "0x1F" gives 31 and "010" gives 8.
        const qlonglong value = text.toLongLong(&ok, 0);
        if (ok)
            return make(value);
        // Second try for text the signed parse refused, either for its suffix, as in "42u", or for
        // its size. "9223372036854775808" parses as unsigned and wraps to -9223372036854775808; a
        // number above 2^64 - 1 fails here as well and becomes an error.
        const qulonglong unsignedValue = withoutUnsignedSuffix(text).toULongLong(&ok, 0);
        return ok ? make(qlonglong(unsignedValue)) : conversionError(source.value());
    }
    default: return conversionError(source.value());
    }
}

// --- uint64 ---

ZvExprTypeUint64::ZvExprTypeUint64(const ZvExprTypeMgr* manager)
    : ZvExprType(manager, QStringLiteral("uint64"), ZvExprKind::UINT64)
{
}

bool ZvExprTypeUint64::isValid(const QVariant& payload) const { return payloadConverts<qulonglong>(payload); }

ZvExprValue ZvExprTypeUint64::fromBool(const ZvExprValue& source) const
{
    return make(qulonglong(source.value().toBool() ? 1 : 0));
}

// A negative enumerator wraps, so -1 becomes 18446744073709551615.
ZvExprValue ZvExprTypeUint64::fromEnum(const ZvExprValue& source) const
{
    bool ok = false;
    const int value = source.value().toInt(&ok);
    return ok ? make(qulonglong(qlonglong(value))) : conversionError(source.value());
}

ZvExprValue ZvExprTypeUint64::fromFloat(const ZvExprValue& source) const
{
    bool ok = false;
    const double value = source.value().toDouble(&ok);
    return ok ? make(qulonglong(truncateToUint64(value))) : conversionError(source.value());
}

// The inverse of the wrap in ZvExprTypeInt64::fromUint64, so a 64-bit pattern survives a trip
// through either type: -1 becomes 18446744073709551615 and converts back to -1.
ZvExprValue ZvExprTypeUint64::fromInt64(const ZvExprValue& source) const
{
    bool ok = false;
    const qlonglong value = source.value().toLongLong(&ok);
    return ok ? make(qulonglong(value)) : conversionError(source.value());
}

ZvExprValue ZvExprTypeUint64::fromUint64(const ZvExprValue& source) const { return source; }

ZvExprValue ZvExprTypeUint64::fromString(const ZvExprValue& source) const
{
    const QString text = trimmedText(source);
    switch (classifyLiteralText(text)) {
    case BooleanWordText: return via(*manager().boolType(), source);
    case FloatText: return via(*manager().floatType(), source);
    case IntegerText: {
        const QString digits = withoutUnsignedSuffix(text);
        bool ok = false;
        const qulonglong value = digits.toULongLong(&ok, 0);
        if (ok)
            return make(value);
        // The unsigned parse refuses a minus sign, so negative text is read as signed and then
        // wrapped: "-5" gives 18446744073709551611.
        const qlonglong signedValue = digits.toLongLong(&ok, 0);
        return ok ? make(qulonglong(signedValue)) : conversionError(source.value());
    }
    default: return conversionError(source.value());
    }
}

// --- string ---

ZvExprTypeString::ZvExprTypeString(const ZvExprTypeMgr* manager)
    : ZvExprType(manager, QStringLiteral("string"), ZvExprKind::STRING)
{
}

bool ZvExprTypeString::isValid(const QVariant& payload) const { return payloadConverts<QString>(payload); }

ZvExprValue ZvExprTypeString::fromBool(const ZvExprValue& source) const
{
    return make(source.value().toBool() ? QStringLiteral("true") : QStringLiteral("false"));
}

// The cast gives null when the source's type is not a ZvExprTypeEnum, and the plain text of the
// payload is used instead.
ZvExprValue ZvExprTypeString::fromEnum(const ZvExprValue& source) const
{
    if (const auto* enumeration = dynamic_cast<const ZvExprTypeEnum*>(source.type()))
        return make(enumeration->valueText(source));
    return make(source.text());
}

// A payload that cannot be read as a double falls back to its plain text instead of a conversion
// error.
ZvExprValue ZvExprTypeString::fromFloat(const ZvExprValue& source) const
{
    bool ok = false;
    const double value = source.value().toDouble(&ok);
    return make(ok ? floatText(value) : source.text());
}

ZvExprValue ZvExprTypeString::fromInt64(const ZvExprValue& source) const { return make(source.text()); }
ZvExprValue ZvExprTypeString::fromUint64(const ZvExprValue& source) const { return make(source.text()); }
ZvExprValue ZvExprTypeString::fromString(const ZvExprValue& source) const { return source; }

// --- enumerations ---

ZvExprTypeEnum::ZvExprTypeEnum(const ZvExprTypeMgr* manager, QString name, QMap<QString, int> enumerators)
    : ZvExprType(manager, std::move(name), ZvExprKind::ENUM)
    , m_valuesByName(std::move(enumerators))
{
    // QMap walks names in ascending order, so the last name of a shared value wins.
    for (auto it = m_valuesByName.cbegin(); it != m_valuesByName.cend(); ++it)
        m_namesByValue.insert(it.value(), it.key());
}

bool ZvExprTypeEnum::isValid(const QVariant& payload) const { return payloadConverts<int>(payload); }

ZvExprValue ZvExprTypeEnum::fromBool(const ZvExprValue& source) const { return via(*manager().int64Type(), source); }

// Enumerations are told apart by the address of the type object, not by name. A value of another
// enumeration is carried over by its number, whatever that number is called there.
ZvExprValue ZvExprTypeEnum::fromEnum(const ZvExprValue& source) const
{
    if (source.type() == this)
        return source;
    return via(*manager().int64Type(), source);
}

ZvExprValue ZvExprTypeEnum::fromFloat(const ZvExprValue& source) const { return via(*manager().int64Type(), source); }

// The number is not looked up among the enumerators, so one without a name is accepted here;
// valueText later shows it as plain text.
ZvExprValue ZvExprTypeEnum::fromInt64(const ZvExprValue& source) const
{
    bool ok = false;
    const int value = source.value().toInt(&ok);
    return ok ? make(value) : conversionError(source.value());
}

ZvExprValue ZvExprTypeEnum::fromUint64(const ZvExprValue& source) const { return via(*manager().int64Type(), source); }

ZvExprValue ZvExprTypeEnum::fromString(const ZvExprValue& source) const
{
    const QString text = trimmedText(source);
    // Names are tried before the text is classified, so an enumerator called "true" wins over the
    // boolean word. The match is case-sensitive.
    const auto named = m_valuesByName.constFind(text);
    if (named != m_valuesByName.constEnd())
        return make(named.value());
    switch (classifyLiteralText(text)) {
    // Goes from bool to int64 to this type, so "true" without an enumerator of that name stands
    // for the number 1.
    case BooleanWordText: return convert(manager().int64Type()->convert(manager().boolType()->convert(source)));
    case FloatText: return fromFloatValue(manager().floatType()->convert(source));
    case IntegerText: return via(*manager().int64Type(), source);
    default: return conversionError(source.value());
    }
}

// Hands back a failed float parse as it is; a good value continues through fromFloat, which goes
// by int64 to the enumerator number.
ZvExprValue ZvExprTypeEnum::fromFloatValue(const ZvExprValue& value) const
{
    return value.isError() ? value : fromFloat(value);
}

QString ZvExprTypeEnum::valueText(const ZvExprValue& value) const
{
    // Numbers of another type are not looked up, since the same number may have a different name
    // there.
    if (value.type() == this) {
        bool ok = false;
        const int number = value.value().toInt(&ok);
        if (ok) {
            // With On = 1 and Yes = 1 the stored name is "Yes", so the text "On" converted to this
            // type and back to a string reads "Yes".
            const auto name = m_namesByValue.constFind(number);
            if (name != m_namesByValue.constEnd())
                return name.value();
        }
    }
    return value.text();
}

} // namespace norda::config_toolkit::expressions
