/*
 * Conversions between numbers and text are tested in both directions, together with the patterns
 * that recognise number text. Sizes with units are parsed to an exact 64-bit byte count or to an
 * error status with code -1; byte counts and plain numbers are formatted for display. The tables
 * concentrate on the edges: the largest 64-bit value, the first value beyond it, rounding, and
 * text that is almost a number.
 */
#include "foundation/numberutils.h"
#include "tests/support/foundation/printers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace norda::config_toolkit;

namespace {

// The complete message for text in no accepted form, with the text quoted as it was entered.
QString invalidFormatMessage(const QString &text)
{
    return QStringLiteral(
               "Cannot parse '%1'. Invalid format. Data must be entered in one of the following formats:\n"
               "* A whole number in decimal with or without units (ex. 1, 10 kb, 12 MB, etc.).\n"
               "* A hexadecimal number with or without units (ex. 0x00, 0X00, 0x00 GB, etc.).")
        .arg(text);
}

} // namespace

TEST(ParseSizeWithUnits, Table)
{
    // 2^64 - 1, the largest count that a successful result can hold.
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    struct Case
    {
        QString text;
        bool ok;
        // Compared for successful rows alone; failing rows leave it at 0.
        quint64 bytes;
    };
    // Units are powers of 1024, and a fraction of a byte is cut off, not rounded: 0.999 K is
    // 1022.976 and gives 1022. The row just under 16 EB needs exact arithmetic, as a double would
    // round it up to 16 EB, which is 2^64 and fails. The YB rows sit around the same limit: with 1
    // YB = 2^80, the first is 2^-17 of it and gives 2^63, the other is 2^-16 of it and gives 2^64,
    // one too many. Hexadecimal digits take units too, so 0x10 KB is 16 * 1024.
    const Case cases[] = {
        {QStringLiteral("10 kb"), true, 10240},
        {QStringLiteral("12MB"), true, 12582912},
        {QStringLiteral("1.5 K"), true, 1536},
        {QStringLiteral("0x10 KB"), true, 16384},
        {QStringLiteral("0X1f"), true, 31},
        {QStringLiteral("7 bytes"), true, 7},
        {QStringLiteral("1 byte"), true, 1},
        {QStringLiteral("1 BYTES"), true, 1},
        {QStringLiteral("1 "), true, 1},
        {QStringLiteral("2 kB"), true, 2048},
        {QStringLiteral("2 Kb"), true, 2048},
        {QStringLiteral("2 KB"), true, 2048},
        {QStringLiteral("1.1 K"), true, 1126},
        {QStringLiteral("0.999 K"), true, 1022},
        // The full 64-bit count, not the low 32 bits.
        {QStringLiteral("4 GB"), true, quint64(4) << 30},
        {QStringLiteral("4294967295"), true, 4294967295u},
        {QStringLiteral("0x100000000"), true, quint64(1) << 32},
        {QStringLiteral("15.99999999999999999999 EB"), true, kMax},
        {QStringLiteral("18446744073709551615"), true, kMax},
        {QStringLiteral("0xFFFFFFFFFFFFFFFF"), true, kMax},
        {QStringLiteral("0.00000762939453125 YB"), true, quint64(1) << 63},
        // Sizes that do not fit in 64 bits fail.
        {QStringLiteral("16 EB"), false, 0},
        {QStringLiteral("1 YB"), false, 0},
        {QStringLiteral("0.0000152587890625 YB"), false, 0},
        {QStringLiteral("18446744073709551616"), false, 0},
        {QStringLiteral("0x10000000000000000"), false, 0},
        {QStringLiteral("0x4000000000000000 K"), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ZvResultOrError<quint64> result = parseSizeWithUnits(c.text);
        // Fatal, because the branches below read either the value or the error. The status message
        // is printed to show why a row failed to parse.
        ASSERT_EQ(result.hasValue(), c.ok) << result.status().message().toStdString();
        if (c.ok) {
            EXPECT_EQ(result.value(), c.bytes);
        } else {
            EXPECT_EQ(result.status().code(), -1);
            // Only the start is held here, as these texts are well formed and fail for their size.
            // The format message is compared in full in the next test.
            EXPECT_TRUE(result.status().message().startsWith(QStringLiteral("Cannot parse '%1'.").arg(c.text)));
        }
    }
}

// Near misses of accepted forms. A blank in front is refused although one at the end is accepted
// in the table above, and a decimal point needs digits on both sides.
TEST(ParseSizeWithUnits, InvalidFormats)
{
    const QString texts[] = {
        QStringLiteral("1 KiB"), QStringLiteral(" 1"), QStringLiteral("1,5 KB"), QStringLiteral("1."),
        QStringLiteral(".5"),    QStringLiteral("0x"), QStringLiteral("-1"),     QString(),
        QStringLiteral("1 kbytes"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const ZvResultOrError<quint64> result = parseSizeWithUnits(text);
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.status().code(), -1);
        EXPECT_EQ(result.status().message(), invalidFormatMessage(text));
    }
}

TEST(FormatByteSize, Table)
{
    struct Case
    {
        quint64 bytes;
        QString text;
    };
    // The unit is chosen before rounding to two decimals, so 1048575, one byte short of 1 MB, is
    // still written in KB and rounds up to "1024 KB". Likewise the largest value becomes "16 EB",
    // a text that parseSizeWithUnits refuses, so formatted sizes do not always parse back.
    // Trailing zeros are dropped, as in "1.5 KB", and a count of one keeps the plural.
    const Case cases[] = {
        {0, QStringLiteral("0 Bytes")},
        {1, QStringLiteral("1 Bytes")},
        {1023, QStringLiteral("1023 Bytes")},
        {1024, QStringLiteral("1 KB")},
        {1536, QStringLiteral("1.5 KB")},
        {999999, QStringLiteral("976.56 KB")},
        {1048575, QStringLiteral("1024 KB")},
        {1048576, QStringLiteral("1 MB")},
        {quint64(1) << 50, QStringLiteral("1 PB")},
        {std::numeric_limits<quint64>::max(), QStringLiteral("16 EB")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatByteSize(c.bytes), c.text);
    }
}

TEST(FormatNumber, Table)
{
    struct Case
    {
        quint64 value;
        int base;
        // The least number of digits, without the prefix. Longer numbers are not cut: 0xABCDEF12
        // keeps its eight digits at width 4.
        int width;
        QString text;
    };
    // Bases 16, 2 and 8 have the prefixes "0x", "0b" and "0"; 10 and 36 have none. For 8 in octal
    // at width 3 the digits are "010" and the prefix makes it "0010". Digits above 9 are capitals.
    const Case cases[] = {
        {255, 16, 4, QStringLiteral("0x00FF")},
        {5, 2, 8, QStringLiteral("0b00000101")},
        {42, 10, 0, QStringLiteral("42")},
        {0, 16, 0, QStringLiteral("0x0")},
        {8, 8, 3, QStringLiteral("0010")},
        {0xABCDEF12, 16, 4, QStringLiteral("0xABCDEF12")},
        {35, 36, 2, QStringLiteral("0Z")},
        {std::numeric_limits<quint64>::max(), 16, 8, QStringLiteral("0xFFFFFFFFFFFFFFFF")},
        // No digits exist in base 0 or 1: written in decimal.
        {12, 1, 0, QStringLiteral("12")},
        {12, 0, 3, QStringLiteral("012")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(formatNumber(c.value, c.base, c.width), c.text);
    }
}

TEST(NumberPatterns, Table)
{
    struct Case
    {
        QString text;
        bool integer;
        bool number;
        bool hex;
    };
    // Decimal integers count as decimal numbers too, but no hexadecimal row does. ".5" is a number
    // here although parseSizeWithUnits refuses it. The last row needs a pattern that ends at the
    // true end of the text, as a plain "$" would also match before a final newline.
    const Case cases[] = {
        {QStringLiteral("10"), true, true, false},      {QStringLiteral("1.5"), false, true, false},
        {QStringLiteral(".5"), false, true, false},     {QStringLiteral("1."), false, false, false},
        {QStringLiteral("-1"), false, false, false},    {QStringLiteral("1e3"), false, false, false},
        {QStringLiteral("0x1F"), false, false, true},   {QStringLiteral("0XaB"), false, false, true},
        {QStringLiteral("0x"), false, false, false},    {QStringLiteral(" 1"), false, false, false},
        {QString(), false, false, false},               {QStringLiteral("0x1g"), false, false, false},
        {QStringLiteral("1\n"), false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(isDecimalInteger(c.text), c.integer);
        EXPECT_EQ(isDecimalNumber(c.text), c.number);
        EXPECT_EQ(isHexNumber(c.text), c.hex);
    }
}
