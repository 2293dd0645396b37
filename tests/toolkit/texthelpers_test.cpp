/*
 * Checks the toolkit's text helpers against expected results: truth words, identifiers, character
 * references, number and pattern tests, number formatting, marker replacement and file reading.
 * Most tests loop over a local table and name the current row with SCOPED_TRACE, so a failure
 * tells which row broke. The tests share no state, and the file test alone touches the disk, in a
 * temporary folder.
 */
#include "toolkit/texthelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varentek::lvx::shared_toolkit;

// The word may be in upper or lower case, but the text is not trimmed: " true" counts as false.
TEST(TextHelpers, TruthTexts)
{
    EXPECT_EQ(boolToText(true), "true");
    EXPECT_EQ(boolToText(false), "false");
    struct Case
    {
        const char *text;
        bool isTrue;
    } cases[] = {{"true", true}, {"TRUE", true}, {"tRuE", true}, {"1", false}, {" true", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isTrueText(c.text), c.isTrue);
    }
}

// A run of other characters becomes one "_", as in "a--b" to "a_b", and a run at the end is
// dropped. A leading digit gets "_" in front. Where nothing else is left the result is "_", not an
// empty identifier.
TEST(TextHelpers, ToIdentifier)
{
    struct Case
    {
        QString text;
        QString expected;
    } cases[] = {
        {"", "_"},
        {"9 lives", "_9_lives"},
        {"a--b", "a_b"},
        {"x!", "x"},
        {"%%", "_"},
        {"-lead", "_lead"},
        {"plain_name", "plain_name"}, // "_" is not a letter: it is a separator run of its own
        {QString::fromUtf8("é1"), QString::fromUtf8("é1")},
        {QString::fromUtf8("\xF0\x9D\x90\x80x"), QString::fromUtf8("\xF0\x9D\x90\x80x")}, // a letter outside the BMP
        {QString::fromUtf8("\xF0\x9D\x9F\x8Ex"), QString::fromUtf8("_\xF0\x9D\x9F\x8Ex")}, // a digit outside the BMP
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(toIdentifier(c.text), c.expected);
    }
}

// The asterisk is escaped although it is ASCII, while "<", ">" and "&" pass through, so markup
// already in the text survives.
TEST(TextHelpers, EscapeNonAscii)
{
    struct Case
    {
        QString text;
        QString expected;
    } cases[] = {
        {QString::fromUtf8("a*ü"), "a&#x2A;&#xFC;"},
        {QString::fromUtf8("üü<b>"), "&#xFC;&#xFC;<b>"},
        {QString::fromUtf8("\xE2\x82\xAC"), "&#x20AC;"},
        // One reference for the character, not two for its surrogate halves.
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "&#x1F600;"},
        // A surrogate half without its partner is no character: the replacement character stands for it.
        {QString(QChar(0xDE00)) + u'x' + QChar(0xD83D), "&#xFFFD;x&#xFFFD;"},
        {"plain & <ascii>", "plain & <ascii>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // The helper changes its argument in place, so the const row is copied first.
        QString text = c.text;
        escapeNonAscii(text);
        EXPECT_EQ(text, c.expected);
    }
}

// A decimal needs a digit after its point: ".5" passes, "3." does not. Hex needs its prefix and at
// least one digit after it.
TEST(TextHelpers, NumberTexts)
{
    struct Case
    {
        const char *text;
        bool integer, decimal, hex;
    } cases[] = {
        {"42", true, true, false},     {".5", false, true, false},   {"3.25", false, true, false},
        {"3.", false, false, false},   {"1e3", false, false, false}, {"0x1F", false, false, true},
        {"0XaB", false, false, true},  {"FF", false, false, false},  {"0x", false, false, false},
        {"12\n", false, false, false}, {"", false, false, false},    {"-1", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isIntegerText(c.text), c.integer);
        EXPECT_EQ(isDecimalText(c.text), c.decimal);
        EXPECT_EQ(isHexText(c.text), c.hex);
    }
}

// The pattern is searched for inside the text, ignoring case, unless it has anchors of its own.
TEST(TextHelpers, MatchesPattern)
{
    struct Case
    {
        const char *pattern;
        const char *text;
        bool matches;
    } cases[] = {
        {"", "anything", true}, {"abc", "xABCx", true}, {"^abc$", "xabc", false},
        {"a.c", "ABC", true},   {"(", "(", false}, // an invalid pattern matches nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.text);
        EXPECT_EQ(matchesPattern(c.pattern, c.text), c.matches);
        EXPECT_EQ(matchesFilter(c.pattern, c.text), c.matches);
    }
}

// The width counts digits without the prefix and is a minimum: 255 in base 16 with width 4 gives
// "0x00FF", while 255 in base 10 with width 2 stays "255".
TEST(TextHelpers, FormatUnsigned)
{
    struct Case
    {
        quint32 value;
        int base, width;
        const char *expected;
    } cases[] = {
        {255, 16, 4, "0x00FF"}, {8, 8, 0, "010"},  {5, 2, 4, "0101"},
        {255, 10, 2, "255"},    {0, 16, 0, "0x0"}, {0xDEADBEEF, 16, 2, "0xDEADBEEF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatUnsigned(c.value, c.base, c.width), c.expected);
    }
}

TEST(TextHelpers, ReplaceMarker)
{
    QString text = "a ${ZvMarkName} b ${ZvMarkName} ${ZvMarkOther} ${zvmarkname}";
    replaceMarker("Name", "X", text);
    EXPECT_EQ(text, "a X b X ${ZvMarkOther} ${zvmarkname}");
}

TEST(TextHelpers, ReadTextFile)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("t.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("gr\xC3\xBC\xC3\x9F\n");
    // Closing flushes the bytes before readTextFile opens the same path.
    file.close();
    EXPECT_EQ(readTextFile(path), QString::fromUtf8("grüß\n"));
    // A null and an empty QString compare equal, so either would pass here.
    EXPECT_EQ(readTextFile(QDir(dir.path()).filePath("missing.txt")), QString());
    EXPECT_EQ(readTextFile(dir.path()), QString()); // a folder cannot be read as text
}
