/*
 * Converts between size texts and byte counts. Parsing matches the text against a decimal form and
 * then a hexadecimal one, reads the whole digits, and scales them by a power of 1024 in integer
 * arithmetic, so large sizes lose no precision. Overflow in any step travels up as an empty
 * optional, which only parseSizeWithUnits turns into an error text. Formatting goes the other way
 * and rounds, so its text need not parse back to the same count.
 */
#include "foundation/numberutils.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace norda::config_toolkit {

namespace {

// The position of a letter is its exponent of 1024: B is 0, K is 1, M is 2, up to Y at 8. The unit
// names below keep the same order.
const QString &sizeUnitLetters()
{
    static const QString letters = QStringLiteral("BKMGTPEZY");
    return letters;
}

const std::array<QString, 9> &byteSizeUnitNames()
{
    static const std::array<QString, 9> names = {
        QStringLiteral("Bytes"), QStringLiteral("KB"), QStringLiteral("MB"),
        QStringLiteral("GB"),    QStringLiteral("TB"), QStringLiteral("PB"),
        QStringLiteral("EB"),    QStringLiteral("ZB"), QStringLiteral("YB"),
    };
    return names;
}

// The builtin returns true when the exact product does not fit, so a wrapped value never leaves
// this function.
std::optional<quint64> checkedMultiply(quint64 a, quint64 b)
{
    quint64 product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return std::nullopt;
    return product;
}

std::optional<quint64> checkedAdd(quint64 a, quint64 b)
{
    quint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::nullopt;
    return sum;
}

// floor((whole + 0.fraction) * 1024^exponent), computed exactly: the decimal
// fraction is multiplied by 1024 digit by digit and its carry moves into the
// whole part. Empty when the result does not fit in 64 bits.
std::optional<quint64> scaleBy1024(quint64 whole, const QString &fractionDigits, int exponent)
{
    // One element per decimal digit, most significant first; it stays empty for a text without a
    // fraction.
    std::vector<int> fraction;
    fraction.reserve(fractionDigits.size());
    for (const QChar digit : fractionDigits)
        fraction.push_back(digit.digitValue());

    // An overflow ends the loop early. Later steps could only make the size larger, so the result
    // would not fit either.
    std::optional<quint64> scaled = whole;
    for (int step = 0; step < exponent && scaled; ++step) {
        int carry = 0;
        // Works from the last digit so that each carry reaches the digit to its left. For "0.25 K"
        // the 5 gives 5120, which leaves 0 and carries 512; the 2 gives 2048 + 512 = 2560, which
        // leaves 0 and carries 256, the final size.
        for (auto digit = fraction.rbegin(); digit != fraction.rend(); ++digit) {
            const int product = *digit * 1024 + carry;
            *digit = product % 10;
            carry = product / 10;
        }
        scaled = checkedMultiply(*scaled, 1024);
        if (scaled)
            scaled = checkedAdd(*scaled, quint64(carry));
    }
    // What remains in the fraction is less than one byte and is dropped: "1.9" without a unit
    // gives 1.
    return scaled;
}

// Empty when the digits do not fit in 64 bits.
std::optional<quint64> readUnsigned(const QString &digits, int base)
{
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, base);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// Only the first letter counts, so "k", "KB" and "kb" all give 1 and "bytes" gives 0. The patterns
// in parseSizeWithUnits admit no other first letters, for which indexOf would give -1.
int unitExponent(const QString &unit)
{
    return unit.isEmpty() ? 0 : int(sizeUnitLetters().indexOf(unit.at(0).toUpper()));
}

} // namespace

ZvResultOrError<quint64> parseSizeWithUnits(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral(
        "^([0-9]+(\\.[0-9]+)?)\\s*([bB]|[bB][yY][tT][eE][sS]?|[kKmMgGtTpPeEzZyY][bB]?)?$"));
    static const QRegularExpression hexadecimal(QStringLiteral(
        "^(0[xX][0-9a-fA-F]+)\\s*([bB]|[bB][yY][tT][eE][sS]?|[kKmMgGtTpPeEzZyY][bB]?)?$"));

    std::optional<quint64> size;
    if (const QRegularExpressionMatch match = decimal.match(text); match.hasMatch()) {
        // Without a point the list has one element and value(1) gives an empty fraction. The unit
        // is group 3 here because group 2 holds the fraction with its point; the hexadecimal
        // pattern has it in group 2.
        const QStringList wholeAndFraction = match.captured(1).split(QLatin1Char('.'));
        if (const std::optional<quint64> whole = readUnsigned(wholeAndFraction.at(0), 10))
            size = scaleBy1024(*whole, wholeAndFraction.value(1), unitExponent(match.captured(3)));
    } else if (const QRegularExpressionMatch match = hexadecimal.match(text); match.hasMatch()) {
        // The prefix is cut off before reading. B is also a hexadecimal digit and the digits match
        // greedily, so "0x1B" is 27 bytes while "0x1 B" is one byte.
        if (const std::optional<quint64> whole = readUnsigned(match.captured(1).mid(2), 16))
            size = scaleBy1024(*whole, QString(), unitExponent(match.captured(2)));
    } else {
        return failureStatus(
            QCoreApplication::translate(
                "norda::config_toolkit",
                "Cannot parse '%1'. Invalid format. Data must be entered in one of the following "
                "formats:\n* A whole number in decimal with or without units (ex. 1, 10 kb, 12 MB, "
                "etc.).\n* A hexadecimal number with or without units (ex. 0x00, 0X00, 0x00 GB, etc.)."),
            text);
    }
    // Reached both when the digits alone are too large and when scaling overflows, as for "16 EB",
    // which is exactly 2^64.
    if (!size) {
        return failureStatus(QCoreApplication::translate(
                                 "norda::config_toolkit",
                                 "Cannot parse '%1'. The size is larger than 18446744073709551615 bytes."),
                             text);
    }
    return *size;
}

QString formatByteSize(quint64 byteCount)
{
    if (byteCount == 0)
        return QStringLiteral("0 %1").arg(byteSizeUnitNames()[0]);
    // The largest power of 1024 not above the count, found exactly: the
    // logarithm in floating point misses exact powers such as 1048576.
    int exponent = 0;
    quint64 unit = 1;
    // Dividing the count instead of multiplying the unit avoids overflow. A 64-bit count stops at
    // EB at the latest, since at most 15 of them fit.
    while (exponent < 8 && byteCount / unit >= 1024) {
        unit *= 1024;
        ++exponent;
    }
    const double scaled = double(byteCount) / double(unit);
    // Rounding to two decimals and reading the number back lets the 'g' format drop trailing
    // zeros: 1536 bytes become 1.5, "1.50", then "1.5 KB". Six significant digits leave room for
    // four before the point and two after it.
    const double rounded = QString::number(scaled, 'f', 2).toDouble();
    return QStringLiteral("%1 %2").arg(QString::number(rounded, 'g', 6), byteSizeUnitNames()[exponent]);
}

QString formatNumber(quint64 value, int base, int width)
{
    QString prefix;
    if (base == 2)
        prefix = QStringLiteral("0b");
    else if (base == 8)
        prefix = QStringLiteral("0");
    else if (base == 16)
        prefix = QStringLiteral("0x");
    return prefix + varentek::lvx::shared_toolkit::zeroFilledDigits(value, base, width);
}

} // namespace norda::config_toolkit
