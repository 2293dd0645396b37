/*
 * Tests the parser alone: a text is parsed to a tree, the tree is printed in prefix form, and
 * nothing is evaluated. Tables of cases fix how operators group, how characters become tokens, and
 * the exact message of each refused text. Parse errors are turned into strings beside the printed
 * trees, so both kinds of outcome share one comparison. The last test builds very deep expressions
 * to check the limit on nesting.
 */
#include "expr/exprparse.h"
#include "expr/exprparser.hh"
#include "expr/exprtypemgr.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace norda::config_toolkit::expressions;

namespace {

// The prefix form of the parsed tree, or the parse's error message.
std::string parsed(const char* text)
{
    // Declared outside the try block, so it outlives the tree that was parsed with it.
    const ZvExprTypeMgr types;
    try {
        const ZvExprAstNodePtr tree = parseExpressionText(QString::fromUtf8(text), types);
        std::ostringstream out;
        tree->print(out);
        return out.str();
    } catch (const parser::ZvExprParser::syntax_error& error) {
        // Just the parser's own syntax errors become text; an exception of another type leaves
        // this function and fails the test.
        return std::string("error: ") + error.what();
    }
}

// The expected text is compared byte by byte with the printed tree, so a literal with accents is
// written as its UTF-8 bytes.
struct Case
{
    const char* text;
    const char* expected;
};

void expectAll(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->text);
        // The left side is a std::string, so this compares contents and not pointers.
        EXPECT_EQ(parsed(c->text), c->expected);
    }
}

// The operator that binds loosest stands outermost in the prefix form. Concatenation is looser
// than addition, so "a + b . c" joins the sum with c, and shifts are looser than addition but
// tighter than comparisons. Equal levels group to the left, as in (- (- 1 2) 3), while the
// conditional groups to the right. Unary plus leaves no node in the tree.
TEST(ExprGrammarTest, Precedence)
{
    const Case cases[] = {
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"1 - 2 - 3", "(- (- 1 2) 3)"},
        {"-a * b", "(* (- a) b)"},
        {"a - -b", "(- a (- b))"},
        {"+a", "a"},
        {"!a && b || c", "(|| (&& (! a) b) c)"},
        {"a | b ^ c & d", "(| a (^ b (& c d)))"},
        {"a << 1 + 2", "(<< a (+ 1 2))"},
        {"a < b << c", "(< a (<< b c))"},
        {"a == b < c", "(== a (< b c))"},
        {"a & b == c", "(& a (== b c))"},
        {"a + b . c", "(cat (+ a b) c)"},
        {"a ? b : c ? d : e", "(if a then b else (if c then d else e))"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"~a eq b", "(streq (~ a) b)"},
        {"a ne b || c ge d", "(|| (strne a b) (strge c d))"},
        {"a lt b", "(strlt a b)"},
        {"a gt b", "(strgt a b)"},
        {"a le b", "(strle a b)"},
        {"x >> 2 != 0 % y / 4", "(!= (>> x 2) (/ (% 0 y) 4))"},
    };
    expectAll(std::begin(cases), std::end(cases));
}

// Blanks decide what a dot means: "a.b" is one identifier, "a . b" a concatenation, "1.2" a float
// and "1 . 2" again a concatenation. A leading zero makes a number octal if its digits allow it:
// "010" is 8, and "08" is read as decimal 8. A call may have a comma before its first argument,
// which adds no argument.
TEST(ExprGrammarTest, TokensAndLiterals)
{
    const Case cases[] = {
        {"a.b", "a.b"},
        {"a.", "a."},
        {"$idx", "$idx"},
        {"a . b", "(cat a b)"},
        {"1 . 2", "(cat 1 2)"},
        {"1.2", "1.2"},
        {"1.", "1"},
        {".5e1", "5"},
        {"0x1F", "31"},
        {"0x1Fu", "31"},
        {"010", "8"},
        {"08", "8"},
        {"12u", "12"},
        {"true", "true"},
        {"TRUE", "TRUE"},
        {"\"a\\\"b\"", "a\"b"},
        {"\"a\\\\b\"", "a\\b"},
        {"\"two\nlines\"", "two\nlines"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
        {"f()", "(f)"},
        {"f(, x)", "(f x)"},
        {"f(a, b)", "(f a b)"},
        {"cast(int64, x)", "(cast x to int64)"},
        {" \t\r\n x \n", "x"},
    };
    expectAll(std::begin(cases), std::end(cases));
}

// Comparisons of one level do not chain: "a == b == c" is refused, though "a == b < c" parses, its
// operators being of different levels. An unterminated string leaves no token and so counts as an
// empty expression. A bad token at the start is reported by its own text, up to the character that
// spoiled it, as "12a" for "12abc"; after a complete operand, as in "12_", it is merely an
// unexpected ERROR.
TEST(ExprGrammarTest, Errors)
{
    const Case cases[] = {
        {"", "error: Empty expression"},
        {"  \n\n ", "error: Empty expression"},
        {"\"unterminated", "error: Empty expression"},
        {"x++", "error: auto increment operator '++' is illegal."},
        {"++x", "error: auto increment operator '++' is illegal."},
        {"x--", "error: auto decrement operator '--' is illegal."},
        {"--x", "error: auto decrement operator '--' is illegal."},
        {"1 2", "error: syntax error, unexpected INTEGER, expecting end of input"},
        {"1..2", "error: syntax error, unexpected FLOAT, expecting end of input"},
        {"12u3", "error: syntax error, unexpected INTEGER, expecting end of input"},
        {"cast x", "error: syntax error, unexpected IDENT, expecting ("},
        {"cast(int64 x)", "error: syntax error, unexpected IDENT, expecting \",\""},
        {"f(1", "error: syntax error, unexpected end of input, expecting ) or \",\""},
        {"f(x,)", "error: syntax error, unexpected )"},
        {"f(,,x)", "error: syntax error, unexpected \",\""},
        {"a +", "error: syntax error, unexpected end of input"},
        {"a == b == c", "error: syntax error, unexpected =="},
        {"a < b < c", "error: syntax error, unexpected <"},
        {"a eq b == c", "error: syntax error, unexpected =="},
        {"lt", "error: syntax error, unexpected lt"},
        {"1 $x", "error: syntax error, unexpected EXT_IDENT, expecting end of input"},
        // ERROR tokens carry their own message.
        {"12abc", "error: 12a"},
        {"0b101", "error: 0b"},
        {"0x", "error: 0x"},
        {"0xg", "error: 0xg"},
        {"07u8", "error: 07u8"},
        {"1e", "error: 1e"},
        {"1.5e", "error: 1.5e"},
        {"1.e", "error: 1.e"},
        {"12uv", "error: 12uv"},
        {"_", "error: _"},
        {"$1", "error: $"},
        {"#", "error: #"},
        {"12_", "error: syntax error, unexpected ERROR, expecting end of input"},
        {"a = b", "error: syntax error, unexpected ERROR, expecting end of input"},
        {"\"a\\nb\"", "error: Unexpected character, '\\', in string literal: a\\"},
        // Outside Latin-1 reads as "?", so this starts a conditional.
        {"a \xE2\x89\xA5 b", "error: syntax error, unexpected end of input"},
        {"\xC3\xA9", "error: \xC3\xA9"},
    };
    expectAll(std::begin(cases), std::end(cases));
}

// open n times, the innermost operand 1, close n times, then tail.
std::string nestedText(const char* open, const char* close, int levels, const char* tail = "")
{
    std::string text;
    // Two levels of "f(" and ")" give "f(f(1))". With an empty open and " + 1" as close they give
    // "1 + 1 + 1", a tree that deepens to the left without any brackets.
    for (int i = 0; i < levels; ++i)
        text += open;
    text += "1";
    for (int i = 0; i < levels; ++i)
        text += close;
    return text + tail;
}

// Five times the limit, most of the text still unread when the limit is met;
// the text must be refused whether or not it goes on to a syntax error.
TEST(ExprGrammarTest, RefusesDeepNesting)
{
    // Each kind deepens the tree by another rule of the grammar, some by nesting on the right or
    // in arguments, two by chains that lean to the left. A limit kept for brackets alone would let
    // the others through.
    const struct
    {
        const char* kind;
        const char* open;
        const char* close;
    } cases[] = {
        {"parentheses", "(", ")"},
        {"negation", "- ", ""},
        {"logical not", "!", ""},
        {"complement", "~", ""},
        {"unary plus", "+ ", ""},
        {"call arguments", "f(", ")"},
        {"later call arguments", "f(1, ", ")"},
        {"casts", "cast(int64, ", ")"},
        {"conditionals", "1 ? 1 : ", ""},
        {"left-leaning sum", "", " + 1"},
        {"left-leaning concatenation", "", " . x"},
        {"right operands", "1 - (", ")"},
    };
    const std::string refused = "error: Expression nested deeper than 1000 levels";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The temporary string lives until the whole expression is done, so the pointer stays
        // valid while the text is parsed.
        EXPECT_EQ(parsed(nestedText(c.open, c.close, 5000).c_str()), refused);
        // The stray bracket at the end would be a syntax error if the parser got that far; the
        // same message as before shows that the limit is met first.
        EXPECT_EQ(parsed(nestedText(c.open, c.close, 5000, " )").c_str()), refused);
    }
    // The limit counts every level, parentheses included.
    EXPECT_EQ(parsed(nestedText("(", ")", 999).c_str()), "1");
    // The operand counts as a level too: 999 brackets around the 1 make 1000 levels and pass, 1000
    // make 1001 and do not.
    EXPECT_EQ(parsed(nestedText("(", ")", 1000).c_str()), refused);
    // Just the head is compared, as the accepted tree prints 999 nested sums. The chain follows
    // the same count as the brackets: 999 additions pass, one more is refused.
    EXPECT_EQ(parsed(nestedText("", "+1", 999).c_str()).substr(0, 5), "(+ (+");
    EXPECT_EQ(parsed(nestedText("", "+1", 1000).c_str()), refused);
}

} // namespace
