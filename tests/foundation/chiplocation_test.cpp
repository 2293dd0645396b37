/*
 * Parses chip locations such as "port[1].pin[3]" into parallel lists of names and indices, and
 * expands lists of index ranges such as "p[0:2]". A location can come from parse, which returns an
 * error object, from the text constructor or the cached fromText, which throw, or from a name, an
 * index and a parent. The range functions work on plain strings and need no location object.
 */
#include "foundation/chiplocation.h"
#include "tests/support/foundation/printers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace norda::config_toolkit::fitter::fitlib;
using norda::config_toolkit::ZvResultOrError;

TEST(ZvFitChipLocation, ParseTable)
{
    struct Case
    {
        QString text;
        QStringList names; // when it parses
        QList<int> indices;
        QString message; // empty: parses
    };
    const QString noBracket = QStringLiteral("Failed to parse location '%1'. symbol '[' is expected but was not found.");
    const QString badIndex = QStringLiteral("Failed to parse location '%1'. Cannot parse '%2' as integer");
    // Dots separate the levels, and within a level the last '[' starts the index, so "a[1]b[2]"
    // has the name "a[1]b" and the index 2. Names may be empty and indices negative, and "a[12x"
    // shows that the closing bracket is not required. An index must fit a 32-bit int: 2147483648
    // is one past the maximum and is rejected. Empty text is a valid location with no levels.
    const Case cases[] = {
        {QString(), {}, {}, {}},
        {QStringLiteral("a[1].b[22]"), {"a", "b"}, {1, 22}, {}},
        {QStringLiteral("[3]"), {""}, {3}, {}},
        {QStringLiteral("a[-1]"), {"a"}, {-1}, {}},
        {QStringLiteral("a[12x"), {"a"}, {12}, {}},
        {QStringLiteral("a[1]b[2]"), {"a[1]b"}, {2}, {}},
        {QStringLiteral("abc"), {}, {}, noBracket.arg(QStringLiteral("abc"))},
        {QStringLiteral("a[1]."), {}, {}, noBracket.arg(QStringLiteral("a[1]."))},
        {QStringLiteral("a[1]..b[2]"), {}, {}, noBracket.arg(QStringLiteral("a[1]..b[2]"))},
        {QStringLiteral("a[x]"), {}, {}, badIndex.arg(QStringLiteral("a[x]"), QStringLiteral("x"))},
        {QStringLiteral("a[]"), {}, {}, badIndex.arg(QStringLiteral("a[]"), QString())},
        {QStringLiteral("a["), {}, {}, badIndex.arg(QStringLiteral("a["), QString())},
        {QStringLiteral("a[2147483648]"), {}, {}, badIndex.arg(QStringLiteral("a[2147483648]"), QStringLiteral("2147483648"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ZvResultOrError<ZvFitChipLocation> result = ZvFitChipLocation::parse(c.text);
        if (c.message.isEmpty()) {
            ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
            EXPECT_EQ(result.value().text(), c.text);
            EXPECT_EQ(result.value().names(), c.names);
            EXPECT_EQ(result.value().indices(), c.indices);
            EXPECT_EQ(ZvFitChipLocation(c.text).names(), c.names);
        } else {
            ASSERT_FALSE(result.hasValue());
            EXPECT_EQ(result.status().code(), -1);
            EXPECT_EQ(result.status().message(), c.message);
            // The constructor must report the same message as parse, so callers see one wording by
            // either route.
            try {
                (void)ZvFitChipLocation(c.text);
                ADD_FAILURE() << "the text constructor must throw";
            } catch (const ZvFitChipLocationParseException &error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), c.message);
            }
        }
    }
}

TEST(ZvFitChipLocation, FromTextCachesOnlySuccesses)
{
    // The second pass repeats both texts after the first has had its chance to fill the cache: the
    // bad text must throw again, and the good one must return the same names and indices.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_THROW(ZvFitChipLocation::fromText(QStringLiteral("nope")), ZvFitChipLocationParseException);
        const ZvFitChipLocation location = ZvFitChipLocation::fromText(QStringLiteral("port[1].pin[3]"));
        EXPECT_EQ(location.text(), QStringLiteral("port[1].pin[3]"));
        EXPECT_EQ(location.names(), QStringList({"port", "pin"}));
        EXPECT_EQ(location.indices(), QList<int>({1, 3}));
    }
}

TEST(ZvFitChipLocation, ComposedLocationsAndAccessors)
{
    // An empty parent adds no leading dot, so the result equals the form without a parent.
    const ZvFitChipLocation top(QStringLiteral("pin"), 3, ZvFitChipLocation());
    EXPECT_EQ(top.text(), QStringLiteral("pin[3]"));
    EXPECT_EQ(ZvFitChipLocation(QStringLiteral("pin"), 3).text(), QStringLiteral("pin[3]"));

    const ZvFitChipLocation nested(QStringLiteral("pin"), 3, ZvFitChipLocation(QStringLiteral("port[1]")));
    EXPECT_EQ(nested.text(), QStringLiteral("port[1].pin[3]"));
    EXPECT_EQ(nested.names(), QStringList({"port", "pin"}));
    EXPECT_EQ(nested.indices(), QList<int>({1, 3}));
    EXPECT_EQ(nested.namePath(), QStringLiteral("port.pin"));

    struct Case
    {
        int level;
        QString name;
        int index;
    };
    // Levels outside 0 and 1 give an empty name and index 0 instead of failing. A 0 from indexAt
    // therefore does not prove that the level exists.
    const Case levels[] = {{-1, {}, 0}, {0, QStringLiteral("port"), 1}, {1, QStringLiteral("pin"), 3}, {5, {}, 0}};
    for (const Case &c : levels) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(nested.nameAt(c.level), c.name);
        EXPECT_EQ(nested.indexAt(c.level), c.index);
    }

    struct ParentCase
    {
        QString text;
        QString parentText;
        QStringList parentNames;
    };
    // The parent loses the last level. A single level and the empty location both lead to the
    // empty location, so a walk upwards ends there without an exception.
    const ParentCase parents[] = {
        {QStringLiteral("a[1].b[2]"), QStringLiteral("a[1]"), {"a"}},
        {QStringLiteral("a[1]"), QString(), {}},
        {QString(), QString(), {}},
        {QStringLiteral("x[1].y[2].z[3]"), QStringLiteral("x[1].y[2]"), {"x", "y"}},
    };
    for (const ParentCase &c : parents) {
        SCOPED_TRACE(c.text.toStdString());
        const ZvFitChipLocation parent = ZvFitChipLocation(c.text).parent();
        EXPECT_EQ(parent.text(), c.parentText);
        EXPECT_EQ(parent.names(), c.parentNames);
        EXPECT_EQ(parent.indices().size(), c.parentNames.size());
    }
}

TEST(ZvFitChipLocation, Ordering)
{
    // The array must stay in strictly ascending order, because the loops derive the expected
    // result from the positions. Every pair is tried both ways, and each entry against itself,
    // where operator< must be false. Upper case sorts before lower case, and a location sorts
    // before its own children.
    const ZvFitChipLocation ascending[] = {
        ZvFitChipLocation(QStringLiteral("B[9]")), ZvFitChipLocation(QStringLiteral("a[1]")),
        ZvFitChipLocation(QStringLiteral("a[1].b[0]")), ZvFitChipLocation(QStringLiteral("a[2]")),
        ZvFitChipLocation(QStringLiteral("b[0]")),
    };
    for (size_t i = 0; i < std::size(ascending); ++i) {
        for (size_t j = 0; j < std::size(ascending); ++j) {
            SCOPED_TRACE(ascending[i].text().toStdString() + " vs " + ascending[j].text().toStdString());
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
        }
    }
}

TEST(ExpandIndexRanges, Table)
{
    EXPECT_EQ(makeIndexedName(QStringLiteral("p"), 7), QStringLiteral("p[7]"));

    // A range ending here is a boundary case for counting: an int stepped once more after the last
    // index would overflow.
    const QString maxIndex = QString::number(std::numeric_limits<int>::max());
    struct Case
    {
        QString text;
        std::vector<QString> expanded;
    };
    // Pieces are split at commas, stripped of outer blanks and dropped when empty. Reversed bounds
    // still expand upwards, so "r[5:3]" gives 3, 4, 5, and leading zeros are lost: "01:002" gives
    // 1 and 2. A piece that does not match the range form is passed through unchanged.
    const Case cases[] = {
        {QStringLiteral("p[0:2], q ,r[5:3]"), {"p[0]", "p[1]", "p[2]", "q", "r[3]", "r[4]", "r[5]"}},
        {QStringLiteral("x[2:2]"), {"x[2]"}},
        {QStringLiteral(",,y,"), {"y"}},
        {QStringLiteral("x[1:3]y"), {"x[1:3]y"}},
        {QStringLiteral("a-b[0:1]"), {"a-b[0:1]"}},
        // Only a whole "name[first:second]" with ASCII names and digits is a range.
        {QStringLiteral("p[0:1:2], p[:1], p[0:], [0:1], p[a:1], p[0:1]], p[[0:1], p[-1:2], p [0:1]"),
         {"p[0:1:2]", "p[:1]", "p[0:]", "[0:1]", "p[a:1]", "p[0:1]]", "p[[0:1]", "p[-1:2]", "p [0:1]"}},
        {QString::fromUtf8("\u00FC[0:1], p[\uFF10:1], p[0:1\u0661]"),
         {QString::fromUtf8("\u00FC[0:1]"), QString::fromUtf8("p[\uFF10:1]"), QString::fromUtf8("p[0:1\u0661]")}},
        {QStringLiteral(" _x9[01:002]\n"), {"_x9[1]", "_x9[2]"}},
        {QString(), {}},
        // The top of the 32-bit range still ends.
        {QStringLiteral("m[%1:%2]").arg(std::numeric_limits<int>::max() - 1).arg(maxIndex),
         {QStringLiteral("m[%1]").arg(std::numeric_limits<int>::max() - 1), QStringLiteral("m[%1]").arg(maxIndex)}},
        // Ranges too large to write out, or bounds beyond 32 bits, stay as written.
        {QStringLiteral("big[0:%1]").arg(maxIndex), {QStringLiteral("big[0:%1]").arg(maxIndex)}},
        {QStringLiteral("cap[1:65537]"), {"cap[1:65537]"}},
        {QStringLiteral("wide[0:99999999999]"), {"wide[0:99999999999]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(expandIndexRanges(c.text), c.expanded);
    }
    // The cap itself is still written out.
    const std::vector<QString> atCap = expandIndexRanges(QStringLiteral("cap[1:65536]"));
    // Both bounds are included, so 1:65536 makes exactly 65536 names; 1:65537 in the table above
    // is one too many and stays whole.
    ASSERT_EQ(atCap.size(), size_t(kMaxExpandedRangeSize));
    EXPECT_EQ(atCap.back(), QStringLiteral("cap[65536]"));

    // The cap holds for the whole call: repeating a range cannot multiply it.
    const std::vector<QString> repeated =
        expandIndexRanges(QStringLiteral("a[1:40000], b[1:40000], c[0:1], d[0:30000]"));
    // Range a uses 40000 of the 65536 names, leaving 25536. Range b needs 40000 and stays as one
    // entry, but c needs just 2 and still expands, so a refused range does not stop later ones.
    // Range d needs 30001, which would fit a fresh cap but not the remainder. Entry 40000 is
    // therefore b, followed by c[0], c[1] and d.
    ASSERT_EQ(repeated.size(), size_t(40000 + 1 + 2 + 1));
    EXPECT_EQ(repeated[40000], QStringLiteral("b[1:40000]"));
    EXPECT_EQ(repeated[40002], QStringLiteral("c[1]"));
    EXPECT_EQ(repeated.back(), QStringLiteral("d[0:30000]"));
}
