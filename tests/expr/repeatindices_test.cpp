/*
 * Replaces $idx markers in a text with the current values of nested repeat levels. The fixture
 * pushes row = 2 and then col = 5, so col is the innermost level and a plain $idx gives 5. It also
 * redirects Qt's log output into a list, which lets a test check the message for an illegal key.
 * The last test covers the forms that take a list or a single number instead of the level stack.
 */
#include "expr/repeatindices.h"

#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

using namespace norda::config_toolkit::expressions;

namespace {

// Qt's message handler is a plain function pointer and cannot carry a fixture, so the messages go
// into a global that the constructor clears for each test.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    capturedMessages.append(QString::fromLatin1(context.category) + QLatin1Char(' ') + message);
}

class RepeatIndicesTest : public ::testing::Test
{
protected:
    RepeatIndicesTest()
    {
        levels.push(2, QStringLiteral("row"));
        levels.push(5, QStringLiteral("col"));
        capturedMessages.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
        previousHandler = qInstallMessageHandler(captureMessage);
    }
    ~RepeatIndicesTest() override
    {
        // The handler and the filter rules are process-wide; left in place, they would affect
        // later tests in the same program.
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules(QString());
    }

    ZvRepeatIndices levels;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(RepeatIndicesTest, SubstitutesPlainAndKeyedIndices)
{
    // Numeric keys count outward from the innermost level, so {1} is row. Unknown keys leave the
    // marker as written. Without a closing brace the marker is read as a plain $idx, giving
    // "5{row".
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"no marker", "no marker"},
        {"$idx", "5"},
        {"pin$idx", "pin5"},
        {"$idxfoo", "5foo"},
        {"$idx{0}", "5"},
        {"$idx{1}", "2"},
        {"$idx{row}_$idx{col}", "2_5"},
        {"$idx{2}", "$idx{2}"},
        {"$idx{other}", "$idx{other}"},
        {"$idx{-1}", "$idx{-1}"},
        {"$idx{row", "5{row"},
        {"a $idx b $idx", "a 5 b 5"},
        {"$IDX", "$IDX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(substituteRepeatIndices(QString::fromUtf8(c.text), levels), QString::fromUtf8(c.expected));
    }
}

TEST_F(RepeatIndicesTest, LogsBadKeys)
{
    substituteRepeatIndices(QStringLiteral("x$idx{other}"), levels);
    ASSERT_EQ(capturedMessages.size(), 1);
    EXPECT_EQ(capturedMessages.front(),
              QStringLiteral("development Illegal $idx{key} key. Text: \"x$idx{other}\" Key: \"other\""));
}

TEST_F(RepeatIndicesTest, LevelStackRules)
{
    EXPECT_EQ(levels.currentValue(), 5U);
    EXPECT_EQ(levels.lookup(QStringLiteral("row")), 2U);
    try {
        levels.push(1, QStringLiteral("row"));
        FAIL() << "duplicate accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Duplicate repeatId specified in nested repeat levels: row");
    }
    EXPECT_EQ(levels.currentValue(), 5U); // nothing was added
    // Levels without an identifier are exempt from the duplicate rule. The three pops below then
    // remove 8, 7 and col, leaving row alone.
    levels.push(7, QString());
    levels.push(8, QString());
    levels.pop();
    levels.pop();
    levels.pop(); // col
    EXPECT_FALSE(levels.lookup(QStringLiteral("col")));
    levels.push(9, QStringLiteral("col"));
    EXPECT_EQ(levels.lookup(QStringLiteral("col")), 9U);

    // dropLast keeps the identifier registered, but it names no level any more.
    levels.dropLast();
    EXPECT_FALSE(levels.lookup(QStringLiteral("col")));
    // Removes row, the last level left, so the next pop must throw.
    levels.pop();
    try {
        levels.pop();
        FAIL() << "pop of an empty stack";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Attempting to remove a repeat value for an empty ZvRepeatIndices.");
    }
    try {
        levels.currentValue();
        FAIL() << "value of an empty stack";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Attempting to access a repeat value for an empty ZvRepeatIndices.");
    }
    // Substitution tolerates an empty stack and keeps the marker, although currentValue throws.
    EXPECT_EQ(substituteRepeatIndices(QStringLiteral("$idx"), levels), QStringLiteral("$idx"));
}

TEST(RepeatIndexListTest, ListAndSingleIndexForms)
{
    // The first list entry plays the innermost level: $idx is 4 and $idx{1} is 6. In the
    // single-number form, -1 stands for no index at all.
    const std::vector<quint32> list{4, 6};
    EXPECT_EQ(substituteRepeatIndices(QStringLiteral("$idx/$idx{1}/$idx{2}"), list), QStringLiteral("4/6/$idx{2}"));
    EXPECT_EQ(substituteRepeatIndices(QStringLiteral("$idx"), std::vector<quint32>{}), QStringLiteral("$idx"));
    EXPECT_EQ(substituteRepeatIndices(QStringLiteral("$idx"), -1), QStringLiteral("$idx"));
    EXPECT_EQ(substituteRepeatIndices(QStringLiteral("$idx $idx{0} $idx{1}"), 3), QStringLiteral("3 3 $idx{1}"));
}

} // namespace
