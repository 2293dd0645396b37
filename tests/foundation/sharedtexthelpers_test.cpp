// The foundation's text and number names share the toolkit's helpers: the
// same input must give the same result through either name.

#include "foundation/numberutils.h"
#include "foundation/textutils.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"
#include "toolkit/texthelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace foundation = norda::config_toolkit;
namespace toolkit = varentek::lvx::shared_toolkit;

// Only agreement is tested here, not which answer is right. Each text therefore goes through every
// helper, including those for which it is malformed input, such as "0x" or "3.".
TEST(SharedTextHelpers, TextsGiveTheToolkitResults)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("true"),
        QStringLiteral("tRuE"),
        QStringLiteral(" true"),
        QStringLiteral("false"),
        QStringLiteral("42"),
        QStringLiteral(".5"),
        QStringLiteral("3.25"),
        QStringLiteral("3."),
        QStringLiteral("1e3"),
        QStringLiteral("-1"),
        QStringLiteral("12\n"),
        QStringLiteral("0x1F"),
        QStringLiteral("0XaB"),
        QStringLiteral("FF"),
        QStringLiteral("0x"),
        QString::fromUtf8("a*\xc3\xbc<b>&"),
        QString::fromUtf8("\xe2\x82\xac\xe2\x82\xac"),
        QString::fromUtf8("\xf0\x9f\x98\x80 \xf0\x9d\x90\x80"),
        QString(QChar(0xD800)) + QLatin1Char('x'), // a lone surrogate half
        QStringLiteral("${ZvMarkName}-${ZvMarkName} ${zvmarkname} ${ZvMarkNam}"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(foundation::stringToBool(text), toolkit::isTrueText(text));
        EXPECT_EQ(foundation::isDecimalInteger(text), toolkit::isIntegerText(text));
        EXPECT_EQ(foundation::isDecimalNumber(text), toolkit::isDecimalText(text));
        EXPECT_EQ(foundation::isHexNumber(text), toolkit::isHexText(text));

        // Both escape functions change the string in place, so each gets its own copy of the
        // input.
        QString throughFoundation = text;
        QString throughToolkit = text;
        foundation::escapeToCharacterReferences(throughFoundation);
        toolkit::escapeNonAscii(throughToolkit);
        EXPECT_EQ(throughFoundation, throughToolkit);

        // The value carries the marker again: it must be inserted, not filled again.
        throughFoundation = text;
        // Both copies start again from the original text, because the escaping above has already
        // rewritten them.
        throughToolkit = text;
        // The last text of the table holds the marker twice, plus one spelling in other case and
        // one cut short, so a difference in matching between the two functions would show there.
        foundation::replaceMarker(QLatin1StringView("Name"), QStringLiteral("<${ZvMarkName}>"), throughFoundation);
        toolkit::replaceMarker("Name", QStringLiteral("<${ZvMarkName}>"), throughToolkit);
        EXPECT_EQ(throughFoundation, throughToolkit);
    }
    // The addresses are compared, so both names must return a reference to the very same string
    // object. An equal copy held by the foundation would fail.
    for (const bool value : {true, false})
        EXPECT_EQ(&foundation::boolToString(value), &toolkit::boolToText(value));
}

TEST(SharedTextHelpers, NumbersGiveTheToolkitResults)
{
    // Base 2 stays out: the foundation's name gives it a "0b" prefix, the
    // toolkit's none.
    struct Case
    {
        quint32 value;
        int base;
        int width;
    };
    // The widths lie on both sides of the digit count: 255 in base 16 has two digits for a width
    // of 4, while 0xDEADBEEF has eight for a width of 2. Bases 0 and 1 are not usable number
    // bases, and for them too the two functions must agree.
    const Case cases[] = {
        {255, 16, 4}, {0, 16, 0},  {0xDEADBEEF, 16, 2}, {std::numeric_limits<quint32>::max(), 16, 10},
        {8, 8, 0},    {8, 8, 5},   {255, 10, 2},        {42, 10, 0},
        {35, 36, 3},  {12, 1, 0},  {12, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " base " << c.base << " width " << c.width);
        EXPECT_EQ(foundation::formatNumber(c.value, c.base, c.width), toolkit::formatUnsigned(c.value, c.base, c.width));
    }
}

TEST(SharedTextHelpers, FilesReadTheSameThroughEitherName)
{
    lvx_test::TempTree tree;
    // The UTF-16 bytes need their length of 6 spelled out, since a QByteArray made from a plain C
    // string would end at the first zero byte, after "h". The last two paths are a file that was
    // not written and the tree's own path, so reads without a file behind them are compared as
    // well.
    const QString paths[] = {
        tree.writeFile(QStringLiteral("utf8"), QByteArray("gr\xc3\xbc\xc3\x9f\r\n")),
        tree.writeFile(QStringLiteral("bom"), QByteArray("\xef\xbb\xbfx")),
        tree.writeFile(QStringLiteral("utf16"), QByteArray("\xff\xfe" "h\0i\0", 6)),
        tree.path(QStringLiteral("missing")),
        tree.path(),
    };
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(foundation::readTextFile(path), toolkit::readTextFile(path));
    }
}
