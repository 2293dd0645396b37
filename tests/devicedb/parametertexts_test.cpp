/*
 * Checks how the text of a parameter is classified and how number lists are parsed. The kinds
 * overlap, so each text is tested against all five predicates.
 */
#include "devicedb/views/parametertexts.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::devicedb;

// Words match in any case. Integers also count as bool, and are true only above zero: 42 is true,
// 0 and -3 are not. 2147483648 exceeds a signed 32-bit integer, so it is neither integer nor bool,
// yet still a number list. Lists allow no signs, blanks or empty items.
TEST(ParameterTexts, Kinds)
{
    struct Case
    {
        const char *text;
        bool isTrue;
        bool isBool;
        bool isNotApplicable;
        bool isInteger;
        bool isNumberList;
    } cases[] = {
        {"Y", true, true, false, false, false},
        {"yes", true, true, false, false, false},
        {"True", true, true, false, false, false},
        {"N", false, true, false, false, false},
        {"no", false, true, false, false, false},
        {"FALSE", false, true, false, false, false},
        {"1", true, true, false, true, true},
        {"42", true, true, false, true, true},
        {"0", false, true, false, true, true},
        {"-3", false, true, false, true, false},
        {"+2", true, true, false, true, false},
        {"2147483648", false, false, false, false, true},
        {"0x10", false, false, false, false, true},
        {"0X1f;7;0xA", false, false, false, false, true},
        {"na", false, false, true, false, false},
        {"NA", false, false, true, false, false},
        {"NAN", false, false, false, false, false},
        {"maybe", false, false, false, false, false},
        {"", false, false, false, false, false},
        {";1", false, false, false, false, false},
        {"1;", false, false, false, false, false},
        {"1;;2", false, false, false, false, false},
        {"1; 2", false, false, false, false, false},
        {"-1;2", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(isTrueText(text), c.isTrue);
        EXPECT_EQ(isBoolText(text), c.isBool);
        EXPECT_EQ(isNotApplicableText(text), c.isNotApplicable);
        EXPECT_EQ(isIntegerText(text), c.isInteger);
        EXPECT_EQ(isNumberListText(text), c.isNumberList);
    }
}

// Order is kept. Without 0x a number is decimal, so 010 gives 10. A number above 2147483647
// becomes 0 but keeps its place, whereas one malformed item empties the whole list.
TEST(ParameterTexts, ParseNumberList)
{
    struct Case
    {
        const char *text;
        QList<quint32> numbers;
    } cases[] = {
        {"3;1;2", {3, 1, 2}},
        {"0x10;0XfF;010", {16, 255, 10}},
        {"2147483647;2147483648;0x80000000", {2147483647u, 0, 0}},
        {"1;;2", {}},
        {"", {}},
        {"x", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseNumberList(QString::fromLatin1(c.text)), c.numbers);
    }
}
