/*
 * Checks an error value that can be thrown as a std::exception, and the list that collects such
 * errors. Two errors are equal when level and message agree, and the list builds on this: append()
 * drops an equal entry unless told to keep it, and contains() and indexOf() look for one. Context,
 * number and display text travel with an error but do not make it different. The tests compare the
 * list's answers with a plain scan of its entries after many kinds of change.
 */
#include "queryapi/queryapierror.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QueryAPIError err(LoggingLevels level, const QString &message)
{
    return QueryAPIError(level, message);
}

} // namespace

TEST(QueryAPIError, KeepsMessageAsUtf8AndIsCaughtAsStdException)
{
    // Thrown by value and caught by base reference, so what() must work through std::exception and
    // return UTF-8 bytes. In the literal, the "j" and the blank end the hex escapes; a following
    // hex digit such as "a" would be read as part of the escape.
    try {
        throw err(LoggingLevels::ERROR, QString::fromUtf8("d\xc3\xa9j\xc3\xa0 vu"));
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8("d\xc3\xa9j\xc3\xa0 vu"));
    }
}

TEST(QueryAPIError, EqualityIgnoresContextNumberAndDisplayText)
{
    QueryAPIError a = err(LoggingLevels::WARNING, "same");
    QueryAPIError b = err(LoggingLevels::WARNING, "same");
    b.setContext("ctx");
    b.setNumber(42);
    b.setDisplayText("<a href='x'>shown</a>");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == err(LoggingLevels::ERROR, "same"));
    // The message is compared exactly, so a trailing blank makes another error.
    EXPECT_FALSE(a == err(LoggingLevels::WARNING, "same "));
}

TEST(QueryAPIError, DisplayTextFlagFollowsText)
{
    QueryAPIError e = err(LoggingLevels::INFO, "m");
    EXPECT_FALSE(e.hasDisplayText());
    e.setDisplayText("shown");
    EXPECT_TRUE(e.hasDisplayText());
    // Setting a null text takes the flag back, so there is no separate call to reset it.
    e.setDisplayText(QString());
    EXPECT_FALSE(e.hasDisplayText());
    EXPECT_TRUE(e.displayText().isEmpty());
}

TEST(QueryAPIError, CopyAndMoveKeepEveryField)
{
    QueryAPIError original = err(LoggingLevels::FATAL, "boom");
    original.setContext("git");
    original.setNumber(-3);
    original.setDisplayText("Boom!");
    QueryAPIError copy(original);
    // Copy and move are chained: a field lost in either step is missing in `moved`.
    QueryAPIError moved(std::move(copy));
    EXPECT_STREQ(moved.what(), "boom");
    EXPECT_EQ(moved.level(), LoggingLevels::FATAL);
    EXPECT_EQ(moved.context(), "git");
    EXPECT_EQ(moved.number(), -3);
    EXPECT_TRUE(moved.hasDisplayText());
    EXPECT_EQ(moved.displayText(), "Boom!");
}

TEST(QueryAPIError, MessageLines)
{
    struct Case
    {
        const char *name;
        // An int, so that a case can use a level such as 7 that has no name; it is printed as
        // INVALID.
        int level;
        QString context;
        int number;
        QString message;
        QStringList expected;
    };
    // Each line that is not blank gets the full prefix, so "first\n\n  third" gives two entries.
    // The split is at "\n" alone, which leaves the "\r" of "one\r\ntwo" at the end of the first
    // line. A number of 0 and an empty context are left out of the prefix, and a blank message
    // gives no line at all, not a bare prefix.
    const Case cases[] = {
        {"single line", 4, {}, 0, "failed", {"ERROR:failed"}},
        {"blank lines dropped, indentation kept", 4, {}, 0, "first\n\n  third",
         {"ERROR:first", "ERROR:  third"}},
        {"whitespace-only lines dropped", 2, {}, 0, "a\n \t \nb\n", {"INFO:a", "INFO:b"}},
        {"carriage return stays in its line", 3, {}, 0, "one\r\ntwo", {"WARNING:one\r", "WARNING:two"}},
        {"context and number", 3, "scan", 7, "x", {"WARNING:scan:7:x"}},
        {"number without context", 1, {}, -2, "x", {"DEBUG:-2:x"}},
        {"level outside the scale", 7, {}, 0, "a\nb", {"INVALID:a", "INVALID:b"}},
        {"empty message", 4, {}, 0, "", {}},
        {"blank message", 4, {}, 0, "  \n ", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIError e(static_cast<LoggingLevels>(c.level), c.message);
        e.setContext(c.context);
        e.setNumber(c.number);
        EXPECT_EQ(e.messageLines(), c.expected);
    }
}

TEST(QueryAPIErrorList, AppendSuppressesDuplicatesUnlessAllowed)
{
    QueryAPIErrorList list;
    list.append(err(LoggingLevels::ERROR, "a"));
    // Equal to the first entry in spite of its context and number, so the call with false drops it
    // and the entry already listed stays.
    QueryAPIError sameButDecorated = err(LoggingLevels::ERROR, "a");
    sameButDecorated.setContext("other");
    sameButDecorated.setNumber(9);
    list.append(sameButDecorated, false);
    EXPECT_EQ(list.size(), 1);

    list.append(sameButDecorated, true);
    EXPECT_EQ(list.size(), 2);

    // Same text at another level is another finding.
    list.append(err(LoggingLevels::WARNING, "a"));
    EXPECT_EQ(list.size(), 3);
}

// Equal entries are found through counts kept beside the list. Whatever
// changed the list, an append then drops exactly what a scan of the entries
// finds, and keeps everything else.
TEST(QueryAPIErrorList, FindsDuplicatesAfterEveryKindOfChange)
{
    const QueryAPIError a = err(LoggingLevels::ERROR, "a");
    const QueryAPIError b = err(LoggingLevels::ERROR, "b");
    const QueryAPIError aWarning = err(LoggingLevels::WARNING, "a");
    struct Case
    {
        const char *name;
        std::function<void(QueryAPIErrorList &)> change;
    };
    // Each change tests the counts in its own way. With two copies of a, removing one must lower
    // its count to 1, not to 0; after the last copy goes, a must be accepted again. The braced
    // list holds duplicates without any append() call. Appending the list to itself gives a, b, a,
    // b, and three removals leave just b.
    const Case cases[] = {
        {"appended", [&](QueryAPIErrorList &l) { l.append(a); }},
        {"a kept duplicate removed",
         [&](QueryAPIErrorList &l) {
             l.append(a);
             l.append(a, true);
             l.removeAt(0);
         }},
        {"the only copy removed",
         [&](QueryAPIErrorList &l) {
             l.append(a);
             l.append(b);
             l.removeAt(0);
         }},
        {"cleared",
         [&](QueryAPIErrorList &l) {
             l.append(a);
             l.clear();
             l.append(b);
         }},
        {"written out with duplicates, one removed",
         [&](QueryAPIErrorList &l) {
             l = QueryAPIErrorList{a, b, a};
             l.removeAt(2);
         }},
        {"assigned another list",
         [&](QueryAPIErrorList &l) {
             l.append(a);
             QueryAPIErrorList other;
             other.append(b);
             l = other;
         }},
        {"a copy changed after it was taken",
         [&](QueryAPIErrorList &l) {
             l.append(a);
             QueryAPIErrorList copy = l;
             copy.removeAt(0);
             l = std::move(copy);
         }},
        {"appended to itself, then the first half removed",
         [&](QueryAPIErrorList &l) {
             l.append(a);
             l.append(b);
             l.append(l, true);
             l.removeAt(0);
             l.removeAt(0);
             l.removeAt(0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList list;
        c.change(list);
        // No case lists aWarning, which shares its text with a. It would be dropped wrongly if the
        // level were not part of the lookup.
        for (const QueryAPIError &candidate : {a, b, aWarning}) {
            SCOPED_TRACE(candidate.what());
            // The reference answer, found with == alone and without the list's own lookup.
            const bool listed = std::any_of(list.begin(), list.end(),
                                            [&](const QueryAPIError &e) { return e == candidate; });
            EXPECT_EQ(list.contains(candidate), listed);
            // A copy, so that each candidate meets the list as the change left it.
            QueryAPIErrorList appended = list;
            appended.append(candidate);
            EXPECT_EQ(appended.size(), list.size() + (listed ? 0 : 1));
        }
    }
}

TEST(QueryAPIErrorList, AppendListKeepsOrderAndDeduplicatesWithinTheCall)
{
    QueryAPIErrorList list;
    list.append(err(LoggingLevels::INFO, "x"));

    QueryAPIErrorList other;
    other.append(err(LoggingLevels::ERROR, "b"));
    other.append(err(LoggingLevels::INFO, "x"));
    other.append(err(LoggingLevels::ERROR, "a"));
    // Needs true, or `other` would not hold the second b that the next append has to drop.
    other.append(err(LoggingLevels::ERROR, "b"), true);

    // x is already listed, and the second b equals the one added a moment before in the same call,
    // so x, b, a remain.
    list.append(other);
    ASSERT_EQ(list.size(), 3);
    EXPECT_STREQ(list[0].what(), "x");
    EXPECT_STREQ(list[1].what(), "b");
    EXPECT_STREQ(list[2].what(), "a");

    QueryAPIErrorList all;
    all.append(other, true);
    EXPECT_EQ(all.size(), 4);

    // Source and target are the same object here. Without duplicates nothing is added; with them
    // the three entries are doubled once, although the list grows while it is being read.
    list.append(list);
    EXPECT_EQ(list.size(), 3);
    list.append(list, true);
    EXPECT_EQ(list.size(), 6);
}

TEST(QueryAPIErrorList, IndexOfHonoursStartPosition)
{
    QueryAPIErrorList list;
    list.append(err(LoggingLevels::ERROR, "a"));
    list.append(err(LoggingLevels::ERROR, "b"));
    list.append(err(LoggingLevels::ERROR, "a"), true);

    const QueryAPIError a = err(LoggingLevels::ERROR, "a");
    struct Case
    {
        qsizetype from;
        qsizetype expected;
    };
    // A negative start counts from the end of the three entries: -2 is index 1, which holds b, so
    // the search goes on to 2. -100 lies before the beginning and starts at 0, while 3 is past the
    // end and finds nothing.
    const Case cases[] = {{0, 0}, {1, 2}, {3, -1}, {-1, 2}, {-2, 2}, {-3, 0}, {-100, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(list.indexOf(a, c.from), c.expected);
    }
    EXPECT_EQ(list.indexOf(err(LoggingLevels::WARNING, "a")), -1);
}

TEST(QueryAPIErrorList, CountsByLevel)
{
    QueryAPIErrorList list;
    list.append(err(LoggingLevels::WARNING, "w"));
    list.append(err(LoggingLevels::ERROR, "e1"));
    list.append(err(LoggingLevels::ERROR, "e2"));
    list.append(err(LoggingLevels::FATAL, "f"));
    // FATAL counts as an error too: two ERROR entries and one FATAL make 3.
    EXPECT_EQ(list.errorCount(), 3);
    EXPECT_EQ(list.count(LoggingLevels::WARNING), 1);
    EXPECT_EQ(list.count(LoggingLevels::INFO), 0);
    EXPECT_EQ(list.count(), 4);
    EXPECT_TRUE(list[3].isError());
    EXPECT_FALSE(list[0].isError());
}

TEST(QueryAPIErrorList, TravelsThroughQVariantByRegisteredName)
{
    // Looked up before the test stores a value of this type, so the name has to be registered
    // already. An unknown name gives an invalid QMetaType.
    const QMetaType listType = QMetaType::fromName("varentek::lvx::lvxqueryapi::QueryAPIErrorList");
    ASSERT_TRUE(listType.isValid());
    EXPECT_TRUE(QMetaType::fromName("varentek::lvx::lvxqueryapi::QueryAPIError").isValid());

    QueryAPIErrorList list;
    list.append(err(LoggingLevels::ERROR, "carried"));
    const QVariant v = QVariant::fromValue(list);
    EXPECT_EQ(v.metaType(), listType);
    const QueryAPIErrorList back = v.value<QueryAPIErrorList>();
    // value() returns a default-constructed list when the types do not match, and an empty list
    // must not reach back[0].
    ASSERT_EQ(back.size(), 1);
    EXPECT_STREQ(back[0].what(), "carried");
}
