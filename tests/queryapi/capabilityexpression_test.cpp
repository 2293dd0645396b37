/*
 * Table-driven tests turn capability text into terms, split comma lists, count tokens ahead of a
 * parse and map the information level setting to a policy number. Rows run in a loop under a
 * scoped trace, so a failure shows the input that caused it. The text functions need nothing but
 * strings, while the policy test passes its level through a small settings stub.
 */
#include "queryapi/manifestdb/capabilityexpression.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <utility>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// QSet iterates in no fixed order, so the terms are sorted before a comparison. The order is by
// code unit: "X_2" precedes "_x1" because 'X' is 0x58 and '_' is 0x5F.
QStringList sortedTerms(const QSet<QString> &terms)
{
    QStringList list(terms.cbegin(), terms.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// Answers one information_level value; nothing else is asked.
class InformationLevelSettings : public ISettings
{
public:
    explicit InformationLevelSettings(QVariant level)
        : m_level(std::move(level))
    {
    }

    QVariant value(int id) override
    {
        return id == settingid::InformationLevel ? m_level : QVariant();
    }
    SettingDefinition definition(int) override { return {}; }
    bool hasSetting(int id) const override { return id == settingid::InformationLevel; }
    bool setValue(int, const QVariant &) override { return false; }
    void setChoices(int, const QStringList &) override {}
    QStringList choices(int) override { return {}; }
    SettingSource valueSource(int) override { return {}; }
    QList<SettingDefinition> definitions() const override { return {}; }

private:
    QVariant m_level;
};

} // namespace

TEST(CapabilityExpression, ParsesTermsAndReportsInvalidTokens)
{
    struct Case
    {
        const char *expression;
        QStringList terms; // sorted
        QStringList invalid;
        bool valid;
    };
    // Blanks separate terms; commas join alternatives into one term, inside brackets or not, so
    // "a,b c" gives "a,b" and "c". A bad token makes the result false but doesn't discard its
    // neighbours: "[good, 9bad]" still yields "good". Unbalanced brackets are accepted.
    const Case cases[] = {
        {"a [b, c] d", {"a", "b,c", "d"}, {}, true},
        {"[b,b]", {"b"}, {}, true},
        {"[b, c,b ]", {"b,c"}, {}, true},
        {"has-hyphen", {}, {"has-hyphen"}, false},
        {"[good, 9bad]", {"good"}, {"9bad"}, false},
        {"[b c]", {}, {"b c"}, false},
        {"[a x", {"a", "x"}, {}, true},
        {"", {}, {}, true},
        {"   \t ", {}, {}, true},
        {"a,b c", {"a,b", "c"}, {}, true},
        {"a,,b", {"a,b"}, {}, true},
        {"_x1 X_2", {"X_2", "_x1"}, {}, true},
        {"[[]] ]", {}, {}, true},
        {"[] [ ]", {}, {}, true},
        {"1a, b2", {"b2"}, {"1a"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        // Both containers are new for each row because the parser adds to them; leftovers would
        // leak into the next comparison.
        QSet<QString> terms;
        QStringList invalid;
        EXPECT_EQ(parseCapabilityExpression(QString::fromUtf8(c.expression), terms, invalid),
                  c.valid);
        EXPECT_EQ(sortedTerms(terms), c.terms);
        EXPECT_EQ(invalid, c.invalid);
    }
}

TEST(CapabilityExpression, AddsToWhatTheCallerHolds)
{
    QSet<QString> terms{QStringLiteral("a"), QStringLiteral("kept")};
    QStringList invalid{QStringLiteral("earlier")};
    // "a" is already in the set and changes nothing, while "1x" is appended behind "earlier" and
    // makes the call return false.
    EXPECT_FALSE(parseCapabilityExpression(QStringLiteral("a 1x"), terms, invalid));
    EXPECT_EQ(sortedTerms(terms), (QStringList{"a", "kept"}));
    EXPECT_EQ(invalid, (QStringList{"earlier", "1x"}));
}

TEST(SplitCommaList, HonoursBothFlags)
{
    struct Case
    {
        const char *text;
        bool dropEmpty;
        bool dropDuplicates;
        QStringList parts;
    };
    // With dropEmpty off, "a,,b" still loses its empty piece, but "a, ,b" keeps one: the flag
    // governs pieces that are blank and become empty by trimming. Duplicates are compared after
    // trimming, so " a " equals "a".
    const Case cases[] = {
        {"a, b ,c", false, false, {"a", "b", "c"}},
        {"a,,b", false, false, {"a", "b"}},
        {"a, ,b", false, false, {"a", "", "b"}},
        {"a, ,b", true, false, {"a", "b"}},
        {"a, b, a ,b", false, false, {"a", "b", "a", "b"}},
        {"a, b, a ,b", false, true, {"a", "b"}},
        {" , a, , a", true, true, {"a"}},
        {" , a, , a", false, true, {"", "a"}},
        // The first occurrence keeps its place.
        {"c, b, a, b ,c", false, true, {"c", "b", "a"}},
        {"", true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.dropEmpty << c.dropDuplicates);
        EXPECT_EQ(splitCommaList(QString::fromUtf8(c.text), c.dropEmpty, c.dropDuplicates),
                  c.parts);
    }
}

// What a reader charges before parsing: every token the parse may keep,
// valid or not, and nothing for separators alone.
TEST(CapabilityTokenCount, CountsTheRunsBetweenSeparators)
{
    // Repeats count each time: "[a,a,a]" is 3 although a parse would keep one "a". The count is
    // thus an upper bound, not the number of resulting terms.
    const std::pair<const char *, qsizetype> cases[] = {
        {"", 0},        {" , [ ] ,", 0}, {"a", 1},     {"cap_a [b, c] d", 4},
        {"[a,a,a]", 3}, {"9bad a-b", 2}, {"[a b]", 2}, {"[a\tb]\n,c", 3},
    };
    for (const auto &[text, count] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(capabilityTokenCount(QString::fromUtf8(text)), count);
    }
}

TEST(GitQuietPolicy, ReadsTheInformationLevel)
{
    struct Case
    {
        QVariant level;
        int policy;
    };
    // Letter case is ignored but blanks aren't trimmed, so " high" is unknown and gets the middle
    // policy 1, as do empty and unset levels.
    const Case cases[] = {
        {QStringLiteral("low"), 0},   {QStringLiteral("LOW"), 0},     {QStringLiteral("medium"), 1},
        {QStringLiteral("High"), 2},  {QStringLiteral("HIGH"), 2},    {QStringLiteral(""), 1},
        {QStringLiteral(" high"), 1}, {QStringLiteral("verbose"), 1}, {QVariant(), 1},
    };
    for (const Case &c : cases) {
        // An invalid QVariant converts to an empty string, so the "" row and the unset row show
        // the same trace.
        SCOPED_TRACE(c.level.toString().toStdString());
        const auto settings = std::make_shared<InformationLevelSettings>(c.level);
        EXPECT_EQ(gitQuietPolicyFromSettings(settings), c.policy);
    }
}
