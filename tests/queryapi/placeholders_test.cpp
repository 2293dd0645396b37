/*
 * Checks fillPlaceholdersOnce against tables of patterns, values and expected texts. Plain values
 * are also run through filledValueByValue, and both ways must give the same text. Values that hold
 * placeholders go through the one-pass function alone, because repeated filling would fill them
 * again.
 */
#include "queryapi/placeholders.h"

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// The several-pass filling that fillPlaceholdersOnce replaces: the same text
// as long as no value holds a placeholder.
QString filledValueByValue(QString text, const QStringList &values)
{
    for (const QString &value : values)
        text = text.arg(value); // argchains: allow
    return text;
}

} // namespace

TEST(FillPlaceholdersOnce, FillsTheLowestNumbersInOnePass)
{
    struct Case
    {
        const char *pattern;
        QStringList values;
        const char *filled;
    };
    // Values without placeholders: the text of .arg(a).arg(b)...
    const Case normal[] = {
        {"%1 and %2", {"a", "b"}, "a and b"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1 then %3", {"a", "b"}, "a then b"},
        {"%1%1 %2", {"x", "y"}, "xx y"},
        {"%L1 %2", {"a", "b"}, "a b"},
        {"%10 %9", {"a", "b"}, "b a"},
        {"%123", {"a"}, "a3"},
        {"100% of %1", {"x"}, "100% of x"},
        {"%%1 %", {"x"}, "%x %"},
        {"%L %1", {"x"}, "%L x"},
        {"%1 %2 %3", {"a"}, "a %2 %3"},
        {"no placeholder", {}, "no placeholder"},
    };
    // Numbers are filled in rising order and need not start at 1: in "%10 %9" the 9 takes "a" and
    // the 10 takes "b". A number has at most two digits, so "%123" is %12 and a literal 3.
    for (const Case &c : normal) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(fillPlaceholdersOnce(c.pattern, c.values), c.filled);
        EXPECT_EQ(filledValueByValue(c.pattern, c.values), c.filled);
    }
    // Values that hold placeholders are copied as written.
    const Case marked[] = {
        {"%1 %2", {"%2", "%1"}, "%2 %1"},
        {"%1/%2", {"a%1", "%L2"}, "a%1/%L2"},
        {"'%1' (%2)", {"dir%2", "12"}, "'dir%2' (12)"},
        {"%2: %1", {"%1%1", "x"}, "x: %1%1"},
        {"%1 %3", {"%3", "%9"}, "%3 %9"},
    };
    // Value by value, "%1 %2" with {"%2", "%1"} would turn into "%2 %2" and then "%1 %1", so there
    // is no second check here.
    for (const Case &c : marked) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(fillPlaceholdersOnce(c.pattern, c.values), c.filled);
    }
}

TEST(FillPlaceholdersOnce, ExtraValuesAreLeftOver)
{
    EXPECT_EQ(fillPlaceholdersOnce(QStringLiteral("%1"), {"a", "b"}), "a");
    EXPECT_EQ(fillPlaceholdersOnce(QString(), {"a"}), QString());
}
