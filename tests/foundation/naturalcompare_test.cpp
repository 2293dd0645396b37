/*
 * Natural order of names is tested in three forms: naturalCompare, which separates names of equal
 * numeric value by how the digits are written; naturalCompareByValue, which takes those as equal;
 * and naturalSortLess, which also settles names that differ in case alone. Tables fix single
 * results. An exhaustive pass over pairs and triples then shows that both comparisons can be used
 * for sorting, and repeated sorts of reordered lists show that the input order has no effect
 * beyond the ties allowed.
 */
#include "foundation/naturalcompare.h"
#include "tests/support/foundation/printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace norda::config_toolkit;

namespace {

// Reduces a result to -1, 0 or 1, so that the table holds the direction and leaves the size open:
// 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TEST(NaturalCompare, Table)
{
    struct Case
    {
        QString a;
        QString b;
        int order; // sign of the result
    };
    // Text and numeric value come first, the writing of digits last. In "a7b" and "a07c" the
    // numbers are equal, so b against c decides before the zero is looked at. In "a07b" and "a7B"
    // the letters are equal but for case, so the zero decides. The writing goes as plain text:
    // "007" is before "7", but "0" is before "000". The 20 and 21 digit numbers are both too large
    // for 64 bits, so runs cannot be compared by converting them to an integer.
    const Case cases[] = {
        {QStringLiteral("item2"), QStringLiteral("item10"), -1},
        {QStringLiteral("Item2"), QStringLiteral("item2"), 0},
        // Equal in value: the writing decides, last.
        {QStringLiteral("a007"), QStringLiteral("a7"), -1},
        {QStringLiteral("a7b"), QStringLiteral("a07c"), -1},
        {QStringLiteral("abc"), QStringLiteral("abcd"), -1},
        {QString(), QStringLiteral("a"), -1},
        {QString(), QString(), 0},
        {QStringLiteral("1a"), QStringLiteral("a1"), -1},
        {QStringLiteral("x10y2"), QStringLiteral("x10y10"), -1},
        {QStringLiteral("x000"), QStringLiteral("x0"), 1},
        {QStringLiteral("a07b"), QStringLiteral("a7B"), -1},
        {QStringLiteral("v123456789012345678901"), QStringLiteral("v99999999999999999999"), 1},
        {QStringLiteral("a12b"), QStringLiteral("a13"), -1},
        {QStringLiteral("a1"), QStringLiteral("a1b"), -1},
        // Other scripts' digits are digits too.
        {QString::fromUtf8("n\xd9\xa2"), QStringLiteral("n10"), -1},
        {QString::fromUtf16(u"n\u0662"), QStringLiteral("n2"), 1},
        // A digit run meets text where ASCII digits would, in any script.
        {QString::fromUtf16(u"\u0663x"), QStringLiteral("ax"), -1},
        {QString::fromUtf16(u"\uff13"), QStringLiteral(":"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.toStdString() + " vs " + c.b.toStdString());
        EXPECT_EQ(sign(naturalCompare(c.a, c.b)), c.order);
        // Swapping the arguments must turn the sign, which catches a rule applied to one side
        // alone.
        EXPECT_EQ(sign(naturalCompare(c.b, c.a)), -c.order);
    }
    const QString same = QStringLiteral("abc12");
    EXPECT_EQ(naturalCompare(same, same), 0);
}

TEST(NaturalCompare, ByValueTakesEqualValuesAsEqual)
{
    EXPECT_EQ(naturalCompareByValue(QStringLiteral("a007"), QStringLiteral("a7")), 0);
    // Case, script and a leading zero all differ here, and none of them counts.
    EXPECT_EQ(naturalCompareByValue(QString::fromUtf16(u"GPIO\u0660\u0662"), QStringLiteral("gpio2")), 0);
    EXPECT_EQ(naturalCompareByValue(QStringLiteral("a7b"), QStringLiteral("a07c")), -1);
    EXPECT_EQ(naturalCompareByValue(QStringLiteral("a2"), QStringLiteral("a10")), -1);
}

// Compared without sign(), as callers may rely on the exact values when numbers decide. In "a19"
// and "a21" the last digits point the other way, so the first differing digit has to win.
TEST(NaturalCompare, NumericResultsAreExactlyPlusOrMinusOne)
{
    EXPECT_EQ(naturalCompare(QStringLiteral("a2"), QStringLiteral("a10")), -1);
    EXPECT_EQ(naturalCompare(QStringLiteral("a10"), QStringLiteral("a2")), 1);
    EXPECT_EQ(naturalCompare(QStringLiteral("a19"), QStringLiteral("a21")), -1);
}

// Sorting and ordered keys need a strict weak order; std::sort on anything
// less is undefined. Digits of other scripts and leading zeros give runs that
// are equal in value but written differently, which is where it can break.
TEST(NaturalCompare, IsAStrictWeakOrderOverMixedDigits)
{
    // The values 3 and 10 appear in ASCII, Arabic-Indic and fullwidth digits, some with leading
    // zeros or with two scripts in one run, alone and next to letters. The punctuation shows where
    // digit runs fall among other characters. The triple loop below grows with the cube of this
    // list: 40 names give 64,000 triples for each function.
    const std::vector<QString> names = [] {
        std::vector<QString> names;
        for (const char16_t *text :
             {u"", u"3", u"\u0663", u"\uff13", u"03", u"\u0660\u0663", u"\uff10\uff13", u"10", u"1\u0660",
              u"\u0661\u0660", u"\uff11\uff10", u"9z", u"z9", u"a", u"A", u"a3", u"A3", u"a\u0663", u"a\uff13",
              u"a03", u"a3b", u"A\u06633B", u"a\u0663b", u"a03B", u"a10", u"a2", u"a\u0662", u"ab", u"aB3",
              u"ab\uff10\uff13", u"x", u"X", u":", u"_", u"~", u"\u00e9", u"3x", u"\u0663x", u"\uff13X", u"ax"})
            names.push_back(QString::fromUtf16(text));
        return names;
    }();
    for (int (*compare)(const QString &, const QString &) : {naturalCompare, naturalCompareByValue}) {
        SCOPED_TRACE(compare == naturalCompare ? "naturalCompare" : "naturalCompareByValue");
        const auto less = [&](const QString &a, const QString &b) { return compare(a, b) < 0; };
        // Equivalence as std::sort sees it: neither name is less than the other.
        const auto equivalent = [&](const QString &a, const QString &b) { return !less(a, b) && !less(b, a); };
        for (const QString &a : names) {
            SCOPED_TRACE(a.toStdString());
            EXPECT_FALSE(less(a, a));
            for (const QString &b : names) {
                SCOPED_TRACE(b.toStdString());
                const int ab = compare(a, b);
                const int ba = compare(b, a);
                // The right side is subtracted the other way round, so this asks for opposite
                // signs: ab = -1 and ba = 1 give -1 on both sides.
                EXPECT_EQ((ab > 0) - (ab < 0), (ba < 0) - (ba > 0));
                for (const QString &c : names) {
                    if (less(a, b) && less(b, c)) {
                        EXPECT_TRUE(less(a, c)) << c.toStdString();
                    }
                    // Equivalence has to carry over as well. If "3" tied with two names that are
                    // themselves ordered, the order would not be a weak one, even with less being
                    // transitive.
                    if (equivalent(a, b) && equivalent(b, c)) {
                        EXPECT_TRUE(equivalent(a, c)) << c.toStdString();
                    }
                }
            }
        }
    }

    const auto less = [](const QString &a, const QString &b) { return naturalCompare(a, b) < 0; };
    const auto equivalent = [&](const QString &a, const QString &b) { return !less(a, b) && !less(b, a); };
    // Every input order sorts to the same list; only names that compare
    // equal (they differ in case alone) may trade places.
    std::vector<QString> expected = names;
    std::sort(expected.begin(), expected.end(), less);
    ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end(), less));
    // A fixed seed, so that a failing round can be run again with the same shuffles.
    std::mt19937 shuffler(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<QString> shuffled = names;
        std::shuffle(shuffled.begin(), shuffled.end(), shuffler);
        std::sort(shuffled.begin(), shuffled.end(), less);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(equivalent(shuffled[i], expected[i]))
                << shuffled[i].toStdString() << " vs " << expected[i].toStdString();
            // Needed beside the check above: if "3" and "03" wrongly compared as equal, they would
            // be equivalent there, but they differ here in more than case.
            EXPECT_EQ(shuffled[i].compare(expected[i], Qt::CaseInsensitive), 0);
        }
    }
}

// Value comes first, then the leading zero, then the capitals: "part010" stands before the three
// spellings of "part10", and those go from "PART10" to "part10".
TEST(NaturalCompare, SortLessGivesOneOrderForNamesEqualButForCase)
{
    const QStringList expected{QStringLiteral("part2"), QStringLiteral("part010"), QStringLiteral("PART10"),
                               QStringLiteral("Part10"), QStringLiteral("part10")};
    QStringList names = expected;
    // std::next_permutation visits the full set of orders only from the sorted one. Five different
    // names give 120.
    std::sort(names.begin(), names.end());
    do {
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), naturalSortLess);
        ASSERT_EQ(sorted, expected) << names.join(' ').toStdString();
    } while (std::next_permutation(names.begin(), names.end()));
}
