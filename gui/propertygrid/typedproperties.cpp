/*
 * Converts property values between their stored type and the forms used elsewhere: a QVariant, an
 * unsigned raw number and a string for generated code. Input arrives through setFromVariant, which
 * checks and converts it, hands it to setValue and returns false on refusal. In the numeric and
 * bool classes setRawValue bypasses all that and assigns m_value directly, with no range check.
 * The number and list classes return their current value as text, while the number classes return
 * their default as a plain number.
 */
#include "gui/propertygrid/typedproperties.h"

#include <cmath>
#include <limits>

namespace norda::config_toolkit {

namespace {
constexpr double kRangeTolerance = 0.00001;
constexpr unsigned long long kLargestUnsigned = std::numeric_limits<unsigned>::max();
} // namespace

// ZvPropertyBool

ZvPropertyBool::ZvPropertyBool(const QString& id, const QString& name, bool initial, QObject* parent)
    : ZvPropertyImpl<bool>(id, name, initial, parent)
{}

// canConvert looks at the type, not the content, so any string passes. By Qt's rule an empty
// string, "0" and "false" give false and other text gives true.
bool ZvPropertyBool::setFromVariant(const QVariant& value)
{
    if (!value.canConvert<bool>())
        return false;
    setValue(value.toBool());
    return true;
}

QVariant ZvPropertyBool::variantValue() const
{
    return m_value;
}

QVariant ZvPropertyBool::variantDefaultValue() const
{
    return m_defaultValue;
}

void ZvPropertyBool::setRawValue(unsigned raw)
{
    m_value = raw != 0;
}

unsigned ZvPropertyBool::rawValue() const
{
    return m_value ? 1 : 0;
}

QString ZvPropertyBool::codeString() const
{
    return QStringLiteral("%1%2").arg(m_codePrefix,
                                      m_value ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE"));
}

// The reference cast throws std::bad_cast when other is of a different property type; the same
// holds for the other copyValueFrom overrides here.
void ZvPropertyBool::copyValueFrom(const ZvProperty& other)
{
    ZvPropertyImpl<bool>::copyValueFrom(dynamic_cast<const ZvPropertyBool&>(other));
}

// ZvPropertyDouble

ZvPropertyDouble::ZvPropertyDouble(const QString& id, const QString& name, double initial, double scale,
                                   QObject* parent)
    : ZvPropertyImpl<double>(id, name, initial, parent)
    , m_scale(scale)
{}

void ZvPropertyDouble::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

bool ZvPropertyDouble::setFromVariant(const QVariant& value)
{
    if (!value.canConvert<double>())
        return false;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // The comparisons also refuse NaN.
    if (!ok || !(number >= m_minimum - kRangeTolerance && number <= m_maximum + kRangeTolerance))
        return false;
    setValue(number);
    return true;
}

// Gives text with six significant digits, so 0.12345678 reads as "0.123457" while m_value keeps
// its full precision.
QVariant ZvPropertyDouble::variantValue() const
{
    return QString::number(m_value, 'g', 6);
}

QVariant ZvPropertyDouble::variantDefaultValue() const
{
    return m_defaultValue;
}

void ZvPropertyDouble::setRawValue(unsigned raw)
{
    // The inverse of rawValue: with a scale of 1000, raw 1500 becomes 1.5, and rawValue turns 1.5
    // back into 1500.
    m_value = raw / m_scale;
}

unsigned ZvPropertyDouble::rawValue() const
{
    // Converting a double outside the unsigned range is undefined: saturate.
    const double scaled = std::round(m_scale * m_value);
    // Written as a negation so that NaN, which fails every ordered comparison, leaves here
    // together with zero and negative values.
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= static_cast<double>(kLargestUnsigned))
        return static_cast<unsigned>(kLargestUnsigned);
    return static_cast<unsigned>(scaled);
}

QString ZvPropertyDouble::codeString() const
{
    return QStringLiteral("%1u").arg(rawValue());
}

void ZvPropertyDouble::copyValueFrom(const ZvProperty& other)
{
    const auto& same = dynamic_cast<const ZvPropertyDouble&>(other);
    ZvPropertyImpl<double>::copyValueFrom(same);
    m_minimum = same.m_minimum;
    m_maximum = same.m_maximum;
    m_singleStep = same.m_singleStep;
    m_stepType = same.m_stepType;
    m_specialValueText = same.m_specialValueText;
    m_suffix = same.m_suffix;
    m_prefix = same.m_prefix;
    m_scale = same.m_scale;
}

// ZvPropertyString

ZvPropertyString::ZvPropertyString(const QString& id, const QString& name, const QString& initial,
                                   QObject* parent)
    : ZvPropertyImpl<QString>(id, name, initial, parent)
{}

bool ZvPropertyString::setFromVariant(const QVariant& value)
{
    if (value.canConvert<QString>()) {
        setValue(value.toString());
        return true;
    }
    // An invalid QVariant cannot convert to QString but counts as null, so it clears the text
    // instead of being refused.
    if (value.isNull()) {
        setValue(QString());
        return true;
    }
    return false;
}

QVariant ZvPropertyString::variantValue() const
{
    return m_value;
}

QVariant ZvPropertyString::variantDefaultValue() const
{
    return m_defaultValue;
}

// Text has no raw form: writing one changes nothing, and rawValue reports 0.
void ZvPropertyString::setRawValue(unsigned) {}

unsigned ZvPropertyString::rawValue() const
{
    return 0;
}

QString ZvPropertyString::codeString() const
{
    return m_value;
}

// ZvPropertyStringList

ZvPropertyStringList::ZvPropertyStringList(const QString& id, const QString& name, const QString& element,
                                           QObject* parent)
    : ZvPropertyImpl<QList<QString>>(id, name, QList<QString>(), parent)
    , m_fillValue(element)
{
    // The base was given empty lists, so the appends below leave value and default with exactly
    // one entry each, while m_count stays at -1.
    setCheckedValues({element});
    m_value.append(element);
    m_defaultValue.append(element);
}

void ZvPropertyStringList::setCount(int n)
{
    if (n == m_count)
        return;
    QList<QString> newValue;
    QList<QString> newDefault;
    // Entries keep their position, and empty or missing ones take the fill value; the default is
    // rebuilt from the fill value alone. With fill "x" and n = 3, the value {"a", ""} becomes
    // {"a", "x", "x"} and the default {"x", "x", "x"}.
    for (int i = 0; i < n; ++i) {
        const QString old = i < m_value.size() ? m_value.at(i) : QString();
        newValue.append(old.isEmpty() ? m_fillValue : old);
        newDefault.append(m_fillValue);
    }
    m_count = n;
    m_value = newValue;
    m_defaultValue = newDefault;
}

bool ZvPropertyStringList::setFromVariant(const QVariant& value)
{
    if (!value.canConvert<QString>())
        return false;
    const QString text = value.toString();
    QList<QString> list{m_fillValue};
    // Empty parts are kept so that later elements hold their positions: "a,,b" gives three
    // entries, the middle one empty.
    if (!text.isEmpty())
        list = text.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // With a fixed count, a single entry is repeated and a longer list is topped up with the fill
    // value. For a count of 4, "a" becomes a,a,a,a and "a,b" becomes a,b followed by two fill
    // values. Entries beyond the count are not cut off.
    if (m_count >= 0) {
        if (list.size() == 1) {
            while (list.size() < m_count)
                list.append(list.first());
        }
        while (list.size() < m_count)
            list.append(m_fillValue);
    }
    setCheckedValues(list);
    setValue(list);
    return true;
}

QString ZvPropertyStringList::joined(const QList<QString>& list) const
{
    return list.isEmpty() ? m_fillValue : list.join(QLatin1Char(','));
}

QVariant ZvPropertyStringList::variantValue() const
{
    return joined(m_value);
}

QVariant ZvPropertyStringList::variantDefaultValue() const
{
    return joined(m_defaultValue);
}

void ZvPropertyStringList::setRawValue(unsigned) {}

unsigned ZvPropertyStringList::rawValue() const
{
    return 0;
}

QString ZvPropertyStringList::codeString() const
{
    return {};
}

void ZvPropertyStringList::copyValueFrom(const ZvProperty& other)
{
    const auto& same = dynamic_cast<const ZvPropertyStringList&>(other);
    ZvPropertyImpl<QList<QString>>::copyValueFrom(same);
    m_fillValue = same.m_fillValue;
    m_count = same.m_count;
}

// ZvRangePropOptions

void ZvRangePropOptions::setHexadecimal()
{
    // The prefix set here is separate from the "0x" that formatValue writes itself, and the even
    // padding applies only while hexDigits is 0.
    displayIntegerBase = 16;
    prefix = QStringLiteral("0x");
    padToEvenDigits = true;
}

// ZvPropertyUInt

ZvPropertyUInt::ZvPropertyUInt(const QString& id, const QString& name, unsigned initial, QObject* parent)
    : ZvPropertyImpl<unsigned>(id, name, initial, parent)
{}

void ZvPropertyUInt::setNamedValue(unsigned value, const QString& text)
{
    m_namedValue = value;
    m_namedValueText = text;
}

int ZvPropertyUInt::base() const
{
    // A displayIntegerBase of 16 wins, then a non-zero m_displayBase, then the base of the last
    // input. So with neither display base set, entering "0x1F" makes the value show in hexadecimal
    // from then on.
    int chosen = 10;
    if (displayIntegerBase == 16)
        chosen = 16;
    else if (m_displayBase != 0)
        chosen = m_displayBase;
    else if (m_inputBase != 0)
        chosen = m_inputBase;
    // QString::number divides by a base of 0 and never ends with a base of 1.
    return chosen >= 2 && chosen <= 36 ? chosen : 10;
}

QString ZvPropertyUInt::formatValue(unsigned value) const
{
    const int textBase = base();
    if (textBase != 16)
        return QString::number(value, textBase);
    QString digits;
    // A fixed width takes precedence over even padding: 255 with hexDigits 4 gives "0x00FF", and
    // 0xABC with even padding alone gives "0x0ABC". Longer values are not shortened.
    if (hexDigits != 0) {
        digits = QStringLiteral("%1").arg(value, hexDigits, 16, QLatin1Char('0'));
    } else {
        digits = QString::number(value, 16);
        if (padToEvenDigits && digits.size() % 2 != 0)
            digits.prepend(QLatin1Char('0'));
    }
    // The prefix is joined after toUpper so that its x stays in lower case.
    return QStringLiteral("0x") + digits.toUpper();
}

bool ZvPropertyUInt::setFromVariant(const QVariant& value)
{
    if (!value.isValid() || !value.canConvert<unsigned int>())
        return false;
    bool ok = false;
    unsigned long long number = value.toULongLong(&ok);
    // The base is settled before setValue, so text formed from the new value already uses it.
    // Decimal text and numbers convert directly and fall back to the display base; "0x1F" fails
    // that conversion and is parsed again below in base 16, giving 31.
    m_inputBase = m_displayBase;
    if (!ok) {
        const QString text = value.toString();
        m_inputBase = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? 16 : 10;
        number = text.toULongLong(&ok, m_inputBase);
    }
    // The 64-bit intermediate makes overflow visible: 4294967296 is refused here rather than
    // wrapping to 0, and a negative integer, which converts to a huge number, is refused too.
    if (ok && number <= kLargestUnsigned) {
        setValue(static_cast<unsigned>(number));
        return true;
    }
    // A refused input still emits the signal, with three empty strings and m_value unchanged, so
    // listeners hear of the refusal.
    emit valueChanged(QString(), QString(), QString());
    return false;
}

QVariant ZvPropertyUInt::variantValue() const
{
    return formatValue(m_value);
}

QVariant ZvPropertyUInt::variantDefaultValue() const
{
    return m_defaultValue;
}

void ZvPropertyUInt::setRawValue(unsigned raw)
{
    m_value = raw;
}

unsigned ZvPropertyUInt::rawValue() const
{
    return m_value;
}

QString ZvPropertyUInt::codeString() const
{
    return QString::number(m_value, base());
}

QString ZvPropertyUInt::defaultValueString() const
{
    // The text check matters because m_namedValue starts at 0: without it, a default of 0 would
    // show as empty quotes when no name was set.
    if (m_defaultValue == m_namedValue && !m_namedValueText.isEmpty())
        return QStringLiteral("'%1'").arg(m_namedValueText);
    return ZvPropertyImpl<unsigned>::defaultValueString();
}

void ZvPropertyUInt::copyValueFrom(const ZvProperty& other)
{
    const auto& same = dynamic_cast<const ZvPropertyUInt&>(other);
    ZvPropertyImpl<unsigned>::copyValueFrom(same);
    // Assigns the whole ZvRangePropOptions part at once, so a field added to that struct is copied
    // without a change here.
    options() = same.options();
    m_namedValue = same.m_namedValue;
    m_namedValueText = same.m_namedValueText;
    m_inputBase = same.m_inputBase;
    m_displayBase = same.m_displayBase;
}

} // namespace norda::config_toolkit
