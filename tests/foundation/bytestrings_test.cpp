/*
 * Table tests for splitting byte strings at a delimiter and for trimming a chosen set of bytes
 * from one or both ends.
 */
#include "foundation/bytestrings.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

TEST(SplitString, Table)
{
    using Pieces = std::vector<std::string>;
    struct Case
    {
        std::string text;
        std::string delimiter;
        bool trim;
        Pieces pieces;
    };
    // Empty pieces are dropped before trimming, not after. In "a,,b, ," the gap between the first
    // two commas vanishes, but the single blank survives as a piece and becomes "" when trim is
    // set.
    const Case cases[] = {
        {"a,,b, ,", ",", true, {"a", "b", ""}},
        {"a,,b, ,", ",", false, {"a", "b", " "}},
        {" a :: b ", "::", true, {"a", "b"}},
        {"", ",", true, {}},
        {",,,", ",", false, {}},
        {"one", ",", false, {"one"}},
        // An empty delimiter leaves the text whole instead of looping.
        {"a,b", "", false, {"a,b"}},
        {"", "", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " / " + c.delimiter);
        EXPECT_EQ(splitString(c.text, c.delimiter, c.trim), c.pieces);
    }
}

TEST(TrimBytes, Table)
{
    struct Case
    {
        std::string text;
        const char *set;
        std::string left;
        std::string right;
        std::string both;
    };
    // Trimming stops at the first byte outside the set, so the x inside "xxaxbxx" stays. An empty
    // set removes nothing.
    const Case cases[] = {
        {" \t\na b\r\f\v ", kByteWhitespace, "a b\r\f\v ", " \t\na b", "a b"},
        {"  ", kByteWhitespace, "", "", ""},
        {"", kByteWhitespace, "", "", ""},
        {"xxaxbxx", "x", "axbxx", "xxaxb", "axb"},
        {"abc", "", "abc", "abc", "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimLeft(c.text, c.set), c.left);
        EXPECT_EQ(trimRight(c.text, c.set), c.right);
        EXPECT_EQ(trim(c.text, c.set), c.both);
    }
}
