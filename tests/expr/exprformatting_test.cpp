/*
 * Evaluates calls of the text, matching, list and wire functions through a full fixture and
 * compares each answer, written as its kind and value, with a table. Errors are answers of the
 * same form, so limits and bad arguments stand in the same tables as ordinary results. Most of the
 * worked limits concern cost: widths of padding, lengths of matched texts and steps of matching
 * are all bounded.
 */
#include "exprtesthelpers.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::expressions;
using exprtest::ExpressionFixture;

namespace {

// Both texts are UTF-8; the expected one has the form "kind:value", or "error:message" when the
// evaluation fails.
struct Case
{
    const char* text;
    const char* expected;
};

// Checks the half-open range from begin up to but not including end, all on the one fixture handed
// in.
void expectAll(ExpressionFixture& fixture, const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        // Names the expression in a failure message, since the line number is the same for all
        // cases.
        SCOPED_TRACE(c->text);
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c->text)), QString::fromUtf8(c->expected));
    }
}

// A pad width is the total length: padLeft(7, 3, 0) adds two zeros, and a text already longer is
// not cut. Of a longer fill just the first character is used, and an empty fill adds nothing.
// Upper case may lengthen a text, as "ß" becomes "SS". An invalid pattern such as "(" matches
// nothing instead of failing. getOrDefault turns the error of its first argument into the default,
// where toLower passes it on.
TEST(ExprFormattingTest, TextFunctions)
{
    ExpressionFixture fixture;
    const Case cases[] = {
        {"toLower(\"AbC\")", "string:abc"},
        {"toUpper(\"straße\")", "string:STRASSE"},
        {"toUpper(12)", "string:12"},
        {"toUpper(\"\xC3\xA9t\xC3\xA9\")", "string:\xC3\x89T\xC3\x89"},
        {"padLeft(7, 3, 0)", "string:007"},
        {"padLeft(1234, 3, 0)", "string:1234"},
        {"padRight(\"ab\", 4, \".-\")", "string:ab.."},
        {"padLeft(\"ab\", 4, \"\")", "string:ab"},
        {"escapeRegexMetaChars(\"a.b*\")", "string:a\\.b\\*"},
        {"hasMatch(\"abc\", \"b\")", "bool:true"},
        {"hasMatch(\"abc\", \"^b\")", "bool:false"},
        {"hasMatch(\"abc\", \"(\")", "bool:false"},
        {"convertToCIdentifier(\"1st pin-name!\")", "string:_1st_pin_name"},
        {"convertToCIdentifier(\"--\")", "string:_"},
        {"getOrDefault(nosuch, 5)", "int64:5"},
        {"getOrDefault(3, 5)", "int64:3"},
        {"getOrDefault(3)", "error:Expected 2 arguments for getOrDefault but got 1"},
        {"toLower(nosuch)", "error:Undefined identifier \"nosuch\""},
    };
    expectAll(fixture, std::begin(cases), std::end(cases));
}

// Widths are capped so that one call cannot take gigabytes, and checked in 64
// bits so that a huge width cannot wrap to a small one.
TEST(ExprFormattingTest, PadWidthsAreCapped)
{
    ExpressionFixture fixture;
    // 4294967299 is 2^32 + 3 and would be 3 in 32 bits. The negative -4294967293 is 3 - 2^32 and
    // would be 3 too, giving "x00" on the right; kept in 64 bits it stays negative and pads
    // nothing.
    const Case cases[] = {
        {"padLeft(\"x\", 100000000, \"0\")", "error:Illegal width '100000000' for padLeft. Expected width <= 65536."},
        {"padRight(\"x\", 65537, \"0\")", "error:Illegal width '65537' for padRight. Expected width <= 65536."},
        {"padLeft(\"x\", 4294967299, \"0\")", "error:Illegal width '4294967299' for padLeft. Expected width <= 65536."},
        {"padRight(\"x\", -4294967293, \"0\")", "string:x"},
        {"padLeft(\"x\", -1, \"0\")", "string:x"},
    };
    // Not expectAll, which would compare and print the whole answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the head: a failing width would print megabytes.
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c.text)).left(100), QString::fromUtf8(c.expected));
    }
    // One less than the limit: with the "x" the padded text has 65536 characters, which is still
    // allowed.
    const QString zeros(65535, QLatin1Char('0'));
    EXPECT_EQ(fixture.evaluate(QStringLiteral("padLeft(\"x\", 65536, \"0\")")), "string:" + zeros + 'x');
    EXPECT_EQ(fixture.evaluate(QStringLiteral("padRight(\"x\", 65536, \"0\")")), "string:x" + zeros);
}

// The engine reads a text from every start and again at each step it
// backtracks: a match is held to a text of at most 1024 characters and a
// bounded count of steps, a pattern that needs more finding nothing.
TEST(ExprFormattingTest, MatchesAreCapped)
{
    ExpressionFixture fixture;
    // padLeft("b", 1024, "a") is 1023 times "a" and one "b", the longest text accepted. One
    // character more is an error even for the plain pattern "b", so the length is judged whatever
    // the pattern would cost. A pattern that sets LIMIT_MATCH finds nothing, even where its rest,
    // "a", occurs in the text; the leading options NO_JIT and UTF do not keep a pattern from
    // matching.
    const Case cases[] = {
        {"hasMatch(padLeft(\"b\", 1024, \"a\"), \"^a+b$\")", "bool:true"},
        {"hasMatch(padLeft(\"b\", 1025, \"a\"), \"b\")",
         "error:Illegal text length 1025 for hasMatch. Expected length <= 1024."},
        // 55 bytes that took ten seconds.
        {"hasMatch(padLeft(\"\",4096,\"a\"),\"(?:.{300}|.{299})*[xy]\")",
         "error:Illegal text length 4096 for hasMatch. Expected length <= 1024."},
        // A minute of backtracking without the step limit, which a pattern cannot set.
        {"hasMatch(padLeft(\"\",1024,\"a\"),\"(?:.{48}|.{47})*[xy]\")", "bool:false"},
        {"hasMatch(padLeft(\"\",1024,\"a\"),\"(*LIMIT_MATCH=10000000)(?:.{48}|.{47})*[xy]\")", "bool:false"},
        {"hasMatch(\"ab\", \"(*LIMIT_MATCH=10)a\")", "bool:false"},
        {"hasMatch(\"ab\", \"(*NO_JIT)(*UTF)a(?=b)\")", "bool:true"},
    };
    expectAll(fixture, std::begin(cases), std::end(cases));
}

// Indexes count from 0 over the parts that are not empty: "a;;b" has "a" at 0 and "b" at 1, so
// setting part 1 gives "a;x" with the double separator gone. splitFind answers the first of equal
// parts, or -1. The separator is an optional last argument, ";" by default. For an empty list
// there is no legal index, and the message says <empty> in place of a range.
TEST(ExprFormattingTest, SeparatedLists)
{
    ExpressionFixture fixture;
    const Case cases[] = {
        {"splitSeparator()", "string:;"},
        {"splitCount(\"a;;b\")", "int64:2"},
        {"splitCount(\"\")", "int64:0"},
        {"splitSetAt(\"a;;b\", 1, \"x\")", "string:a;x"},
        {"splitRemoveAt(\"a;b;c\", 0)", "string:b;c"},
        {"splitFind(\"a;b\", \"c\")", "int64:-1"},
        {"splitFind(\"a;b;b\", \"b\")", "int64:1"},
        {"splitAt(\"a;b;c\", 2)", "string:c"},
        {"splitJoin(\"a;b;c\", \", \")", "string:a, b, c"},
        {"splitJoin(\"a|b\", \"+\", \"|\")", "string:a+b"},
        {"splitCount(\"a|b\", \"|\")", "int64:2"},
        {"splitAt(\"\", 0)",
         "error:Index out of range. splitAt called with an index (0) not within the legal range (<empty>). Note: the "
         "split process skips empty parts. Value: '' SplitSeparator: ';'"},
        {"splitSetAt(\"a|b\", -1, \"x\", \"|\")",
         "error:Index out of range. splitSetAt called with an index (-1) not within the legal range (0-1). Note: the "
         "split process skips empty parts. Value: 'a|b' SplitSeparator: '|'"},
        {"splitRemoveAt(\"a;b\", 2)",
         "error:Index out of range. splitRemoveAt called with an index (2) not within the legal range (0-1). Note: "
         "the split process skips empty parts. Value: 'a;b' SplitSeparator: ';'"},
    };
    expectAll(fixture, std::begin(cases), std::end(cases));
}

// The first argument picks a segment, counted from 0, and the widths before it add up to its
// offset. With widths 2,3 segment 1 skips d[0] and d[1] and takes d[2] to d[4]. With 2,9 it would
// need wires 2 to 2 + 9 - 1 = 10, beyond the eight given. The bounds of a bus may come in either
// order; d[3:2] still gives d[2] first.
TEST(ExprFormattingTest, WireLists)
{
    ExpressionFixture fixture;
    const Case cases[] = {
        {"createWireList(1, \"2,3\", \"d[0:7]\")", "string:d[2],d[3],d[4]"},
        {"createWireList(0, \"2\", \"a, b,c\")", "string:a,b"},
        {"createWireList(0, \"2\", \"d[3:2]\")", "string:d[2],d[3]"},
        // A segment of width 0 picks nothing, wherever its offset lies.
        {"createWireList(1, \"20,0\", \"d[0:7]\")", "string:"},
        {"createWireList(1, \"2,x\", \"d[0:7]\")",
         "error:Invalid actualSegmentWidths value: 2,x. Comma separated list of integers expected."},
        {"createWireList(2, \"2,3\", \"d[0:7]\")",
         "error:createWireList: segment 2 is beyond the 2 segment widths given"},
        {"createWireList(1, \"2,9\", \"d[0:7]\")", "error:createWireList: wires 2 to 10 are beyond the 8 wires given"},
    };
    expectAll(fixture, std::begin(cases), std::end(cases));
}

} // namespace
