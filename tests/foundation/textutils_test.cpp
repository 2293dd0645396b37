/*
 * Pins the text helpers to literal results, mostly as tables of an input and the text or list it
 * must give. Most helpers return a new value, but the marker and escape functions rewrite the
 * string they are given, so those tests work on a string of their own. Bad input is reported in
 * different ways: splitNameAndVersion returns a failed result with a message, while readTextFile
 * gives an empty text. The rows also fix the edge cases, such as empty input, suffixes too large
 * for an int and characters outside the basic plane.
 */
#include "foundation/textutils.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"

#include <gtest/gtest.h>

#include <limits>

using namespace norda::config_toolkit;

// Only the word "true" counts as true, in any case. The text is not trimmed, so " true" is false,
// and so are "1" and "yes".
TEST(BooleanWords, Table)
{
    EXPECT_EQ(boolToString(true), QStringLiteral("true"));
    EXPECT_EQ(boolToString(false), QStringLiteral("false"));
    // Repeated calls must return a reference to the same string object.
    EXPECT_EQ(&boolToString(true), &boolToString(true));

    struct Case
    {
        QString text;
        bool value;
    };
    const Case cases[] = {
        {QStringLiteral("true"), true},   {QStringLiteral("True"), true}, {QStringLiteral("TRUE"), true},
        {QStringLiteral("1"), false},     {QStringLiteral("yes"), false}, {QStringLiteral(" true"), false},
        {QStringLiteral("false"), false}, {QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(stringToBool(c.text), c.value);
    }
}

// Parts are cut at commas and trimmed, line breaks included, so " a\nb ,\nc\n" gives "a\nb" and
// "c". Empty parts are kept, and an empty text gives one empty part, whereas
// splitWithEscapedSeparator gives none.
TEST(SplitTextList, Table)
{
    struct Case
    {
        QString text;
        QStringList parts;
    };
    const Case cases[] = {
        {QStringLiteral("a, b,,c"), {"a", "b", "", "c"}},
        {QString(), {""}},
        {QStringLiteral("x,,y"), {"x", "", "y"}},
        {QStringLiteral(" a\nb ,\nc\n"), {"a\nb", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitTextList(c.text), c.parts);
    }
}

TEST(NameAndVersion, JoinAndSplit)
{
    EXPECT_EQ(joinWithDash(QStringLiteral("adc"), QStringLiteral("1.0")), QStringLiteral("adc-1.0"));
    // A marker inside the name is not filled with the version.
    EXPECT_EQ(joinWithDash(QStringLiteral("a%1"), QStringLiteral("2.0")), QStringLiteral("a%1-2.0"));

    struct Case
    {
        QString text;
        bool ok;
        QString name;
        ZvVersion version;
        QString message;
    };
    // The cut is at the last dash, so a name may contain dashes itself. "name-" passes the dash
    // check and fails later, in reading the version, which is why its message differs from the one
    // for "adc". Parts missing from a version are -1.
    const Case cases[] = {
        {QStringLiteral("adc-1.0"), true, QStringLiteral("adc"), {1, 0, -1, -1}, {}},
        {QStringLiteral("my-block-2.1"), true, QStringLiteral("my-block"), {2, 1, -1, -1}, {}},
        {QStringLiteral("adc"), false, {}, {}, QStringLiteral("At least 1 dash must be in the string.")},
        {QStringLiteral("name-"), false, {}, {}, QStringLiteral("String version is empty")},
        {QStringLiteral("name-x"), false, {}, {}, QStringLiteral("Invalid version number: x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ZvResultOrError<ZvNameAndVersion> result = splitNameAndVersion(c.text);
        // This must be fatal: with a wrong outcome, value() below could be called on a failure and
        // throw.
        ASSERT_EQ(result.hasValue(), c.ok);
        if (c.ok) {
            EXPECT_EQ(result.value().name, c.name);
            EXPECT_EQ(result.value().version, c.version);
        } else {
            EXPECT_EQ(result.status().code(), -1);
            EXPECT_EQ(result.status().message(), c.message);
        }
    }
}

// A free name comes back unchanged. For a taken one, the number after the last underscore is
// counted up until the name is free: "a" tries "a_1" and "a_2" and ends at "a_3". Leading zeros
// are lost, so "pin_007" becomes "pin_8". The comparison respects case, so "Pin" does not block
// "pin".
TEST(MakeUniqueName, Table)
{
    // Built from the limit of int, so that counting up by one would overflow.
    const QString maxSuffix = QStringLiteral("pin_%1").arg(std::numeric_limits<int>::max());
    struct Case
    {
        std::set<QString> used;
        QString proposed;
        QString unique;
    };
    const Case cases[] = {
        {{"a", "a_1", "a_2"}, QStringLiteral("a"), QStringLiteral("a_3")},
        {{"b_9"}, QStringLiteral("b_9"), QStringLiteral("b_10")},
        {{"pin_007"}, QStringLiteral("pin_007"), QStringLiteral("pin_8")},
        {{"a_1_2"}, QStringLiteral("a_1_2"), QStringLiteral("a_1_3")},
        {{"pin"}, QStringLiteral("pin"), QStringLiteral("pin_1")},
        {{"Pin"}, QStringLiteral("pin"), QStringLiteral("pin")},
        {{}, QStringLiteral("free"), QStringLiteral("free")},
        // Too long for 32 bits: counts as 0, so the next try is suffix 1.
        {{"p_99999999999"}, QStringLiteral("p_99999999999"), QStringLiteral("p_1")},
        // The largest suffix has no successor: a new suffix starts.
        {{maxSuffix}, maxSuffix, maxSuffix + QStringLiteral("_1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.proposed.toStdString());
        EXPECT_EQ(makeUniqueName(c.used, c.proposed), c.unique);
    }
}

// A comment line has '#' as its first character after optional blanks; in "x # y" the sign comes
// later and the line stays. A line goes together with its line break, "\r\n" included. When the
// last line is removed, the break before it goes too, so "a drop\ndrop" becomes "a drop".
TEST(RemoveMatchingLines, Table)
{
    struct Case
    {
        QString text;
        QString pattern; // empty: the comment lines
        QString result;
    };
    // The pattern may match anywhere in a line unless it is anchored: "drop" removes "drop me",
    // but "^drop" keeps "a drop". Empty lines that do not match remain.
    const Case cases[] = {
        {QStringLiteral("a\n  # c\nb"), {}, QStringLiteral("a\nb")},
        {QStringLiteral("x # y\n#z\n"), {}, QStringLiteral("x # y\n")},
        {QStringLiteral("#a\r\nb\r\n"), {}, QStringLiteral("b\r\n")},
        {QStringLiteral("keep\ndrop me\n\nkeep"), QStringLiteral("drop"), QStringLiteral("keep\n\nkeep")},
        {QStringLiteral("a drop\ndrop"), QStringLiteral("^drop"), QStringLiteral("a drop")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.pattern.isEmpty() ? removeCommentLines(c.text) : removeMatchingLines(c.text, c.pattern),
                  c.result);
    }
}

// Every occurrence of a marker is filled, and its name is matched with case, so ${zvmarka} stays
// untouched.
TEST(ReplaceMarkers, InListOrder)
{
    QString text = QStringLiteral("${ZvMarkA} ${ZvMarkB} ${zvmarka} ${ZvMarkA}");
    replaceMarker(QLatin1StringView("A"), QStringLiteral("1"), text);
    EXPECT_EQ(text, QStringLiteral("1 ${ZvMarkB} ${zvmarka} 1"));

    // A value may carry a marker that a later pair fills, not an earlier one.
    text = QStringLiteral("${ZvMarkLine}|${ZvMarkName}");
    // The first pair gives "<${ZvMarkName}>|${ZvMarkName}", and the second fills both names to
    // give "<n>|n". The third pair then finds no Line marker left and has no effect.
    replaceMarkers({{QLatin1StringView("Line"), QStringLiteral("<${ZvMarkName}>")},
                    {QLatin1StringView("Name"), QStringLiteral("n")},
                    {QLatin1StringView("Line"), QStringLiteral("unused")}},
                   text);
    EXPECT_EQ(text, QStringLiteral("<n>|n"));
}

// Characters above 0x7F become hexadecimal references, and so does '*', although it is ASCII.
// Markup characters such as '<' and '&' are left as they are, so this is not a general XML escape.
// The four-byte character is two QChars in memory, which have to be combined into the one code
// 1F600.
TEST(EscapeToCharacterReferences, Table)
{
    struct Case
    {
        QString text;
        QString escaped;
    };
    const Case cases[] = {
        {QString::fromUtf8("a*\xc3\xa9"), QStringLiteral("a&#x2A;&#xE9;")},
        {QString::fromUtf8("\xe2\x82\xac \xe2\x82\xac"), QStringLiteral("&#x20AC; &#x20AC;")},
        // One reference for the character: XML forbids references to surrogate halves.
        {QString::fromUtf8("\xf0\x9f\x98\x80"), QStringLiteral("&#x1F600;")},
        {QString::fromUtf8("x\xf0\x9f\x98\x80*\xf0\x9f\x98\x80"), QStringLiteral("x&#x1F600;&#x2A;&#x1F600;")},
        {QStringLiteral("plain <ascii>&"), QStringLiteral("plain <ascii>&")},
        {QString(QChar(0x7F)), QString(QChar(0x7F))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.escaped.toStdString());
        QString text = c.text;
        escapeToCharacterReferences(text);
        EXPECT_EQ(text, c.escaped);
    }
}

// The encoding is taken from the byte order mark, with UTF-8 as the choice when there is none. The
// mark is not part of the text, and "\r\n" is read as "\n", so the text can be shorter than the
// file.
TEST(ReadTextFile, DecodesAndTurnsMissingIntoEmpty)
{
    lvx_test::TempTree tree;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"utf8", QByteArray("gr\xc3\xbc\xc3\x9f\n"), QString::fromUtf8("gr\xc3\xbc\xc3\x9f\n")},
        {"bom", QByteArray("\xef\xbb\xbfx"), QStringLiteral("x")},
        {"crlf", QByteArray("a\r\nb"), QStringLiteral("a\nb")},
        {"utf16", QByteArray("\xff\xfe" "h\0i\0", 6), QStringLiteral("hi")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readTextFile(tree.writeFile(QString::fromLatin1(c.name), c.bytes)), c.text);
    }
    // The caller gets the same empty text for a missing file as for an empty one, and must check
    // separately if the difference matters.
    EXPECT_EQ(readTextFile(tree.path(QStringLiteral("missing"))), QString());
    EXPECT_EQ(readTextFile(tree.path()), QString());
}

// A doubled separator stands for one literal separator, and pairs are taken from the left: in
// "a,,,b" the first two commas give "a,", and the third one splits. A separator at either end
// leaves an empty piece there, but an empty text gives no pieces at all.
TEST(SplitWithEscapedSeparator, Table)
{
    struct Case
    {
        QString text;
        QStringList pieces;
    };
    const Case cases[] = {
        {QStringLiteral("a,b"), {"a", "b"}},   {QStringLiteral("a,,b"), {"a,b"}},
        {QStringLiteral("a,,,b"), {"a,", "b"}}, {QStringLiteral("a,"), {"a", ""}},
        {QStringLiteral("a,,"), {"a,"}},        {QStringLiteral(",a"), {"", "a"}},
        {QString(), {}},                        {QStringLiteral(","), {"", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitWithEscapedSeparator(c.text, QLatin1Char(',')), c.pieces);
    }
}

// The tab stays because only the upper bound counts for it. '~' has code 126 and is the last one
// kept; 0x7F and the accented letter are dropped.
TEST(StripNonPrintable, KeepsOnlyCodesBelow127)
{
    EXPECT_EQ(stripNonPrintable(QString::fromUtf8("caf\xc3\xa9\tname\x7f~")), QStringLiteral("caf\tname~"));
    EXPECT_EQ(stripNonPrintable(QString()), QString());
}

// Characters that could start or overwrite a line are replaced by a visible escape, so text taken
// from outside cannot pose as a line of its own. Of the sequence "\x1b[1G", which moves the cursor
// to the first column, only the escape character is replaced; the rest is then plain text. Tabs
// and ordinary accented letters stay.
TEST(WithLineBreaksShown, ShowsEveryControlThatMovesATerminalsLine)
{
    const struct
    {
        const char16_t *text;
        const char *shown;
    } cases[] = {
        {u"a\r\nERROR: b", "a\\r\\nERROR: b"},
        {u"a\vb\fc", "a\\x0Bb\\x0Cc"},
        {u"a\x1b[1GERROR: b", "a\\x1B[1GERROR: b"},
        {u"a\u0085b\u009bc\x7f", "a\\x85b\\x9Bc\\x7F"},
        {u"a\u2028b\u2029c", "a\\u2028b\\u2029c"},
        {u"tab\tstays, caf\u00e9 too", "tab\tstays, caf\xc3\xa9 too"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withLineBreaksShown(QString::fromUtf16(c.text)), QString::fromUtf8(c.shown)) << c.shown;
}
