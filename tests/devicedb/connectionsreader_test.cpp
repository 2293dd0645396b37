/*
 * These tests write small connections files into a temporary folder, read them back with
 * readConnectionsFile and check either the instances made or the message of a refused read. Bodies
 * that read well are compared as nested vectors, an outer entry per connection instance and an
 * inner one per target. Bodies that ask for too much go through refusalOf, which checks the common
 * part of the failure and hands the message back for its ending to be matched. The last test calls
 * replaceIndexToken directly, without a file.
 */
#include "devicedb/readers/connectionsreader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using norda::config_toolkit::devicedb::viewhobto::ZvHwSignal;

namespace {

using Instances = std::vector<std::vector<ZvHwSignal>>;

QByteArray connectionsFile(const QByteArray &body)
{
    return "<Connections xmlns=\"http://www.varentek.com/xsd/zvdataconnections_v1\">" + body + "</Connections>";
}

} // namespace

TEST(ConnectionsReader, ExpandsRepeatedConnections)
{
    // A connection without repeatCount gives one instance with index 0. A count of zero, a
    // negative one or one that is no number gives no instances, and the read still succeeds.
    struct Case
    {
        const char *name;
        // Elements count by their place: a Connection inside Note and a Target inside Extra are
        // both skipped, so that case yields z alone.
        QByteArray body;
        // Signal values stand in the order block, inst, signal, wire, connectionIndex. A missing
        // connectionIndex gives -1, while a missing or non-decimal inst or wire gives 0, as with
        // "0x1" and "1.5".
        Instances expected;
    } cases[] = {
        {"no repeat count, index token",
         "<Connection><Target block=\"a\" inst=\"$idx\" signal=\"s\" wire=\"2\"/>"
         "<Target block=\"b\" inst=\"1\" signal=\"t\" wire=\"0\" connectionIndex=\"3\"/></Connection>",
         {{{"a", 0, "s", 2, -1}, {"b", 1, "t", 0, 3}}}},
        {"three repetitions in index order",
         "<Connection repeatCount=\"3\"><Target block=\"a\" inst=\"$idx\" signal=\"s$idx\" wire=\"1\"/>"
         "<Target block=\"b\" inst=\"0\" signal=\"t\" wire=\"$idx\" connectionIndex=\"$idx\"/></Connection>",
         {{{"a", 0, "s0", 1, -1}, {"b", 0, "t", 0, 0}},
          {{"a", 1, "s1", 1, -1}, {"b", 0, "t", 1, 1}},
          {{"a", 2, "s2", 1, -1}, {"b", 0, "t", 2, 2}}}},
        {"every occurrence, case-sensitive",
         "<Connection repeatCount=\"2\"><Target block=\"p$idx_$idx$IDX\" inst=\"1\" signal=\"s\" wire=\"1\"/>"
         "</Connection>",
         {{{"p0_0$IDX", 1, "s", 1, -1}}, {{"p1_1$IDX", 1, "s", 1, -1}}}},
        {"zero", "<Connection repeatCount=\"0\"><Target block=\"a\" inst=\"0\" signal=\"s\" wire=\"0\"/></Connection>",
         {}},
        {"negative",
         "<Connection repeatCount=\"-2\"><Target block=\"a\" inst=\"0\" signal=\"s\" wire=\"0\"/></Connection>", {}},
        {"not a number",
         "<Connection repeatCount=\"two\"><Target block=\"a\" inst=\"0\" signal=\"s\" wire=\"0\"/></Connection>", {}},
        {"numbers that are not decimal integers, missing attributes",
         "<Connection><Target block=\"a\" inst=\"0x1\" signal=\"s\" wire=\"1.5\"/><Target/></Connection>",
         {{{"a", 0, "s", 0, -1}, {"", 0, "", 0, -1}}}},
        {"other elements skipped",
         "<Note><Connection><Target block=\"x\" inst=\"0\" signal=\"s\" wire=\"0\"/></Connection></Note>"
         "<Connection><Extra><Target block=\"y\" inst=\"0\" signal=\"s\" wire=\"0\"/></Extra>"
         "<Target block=\"z\" inst=\"0\" signal=\"s\" wire=\"0\"/></Connection>",
         {{{"z", 0, "s", 0, -1}}}},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("connections.zvdata"), connectionsFile(c.body));
        const auto result = readConnectionsFile(path, false);
        // ASSERT, because the next check dereferences the value, which a failed read does not
        // have. A failure here also ends the loop, so later cases do not run.
        ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
        EXPECT_EQ(result.value()->connections, c.expected);
    }
}

TEST(ConnectionsReader, FixtureValidatesAndReads)
{
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("connections.zvdata"), devicedbtest::connectionsDocument());
    // The second argument is true here, unlike for the hand-written bodies of the other tests.
    const auto result = readConnectionsFile(path, true);
    ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
    // These values mirror connectionsDocument(), so a change to that fixture must be repeated
    // here, including the order of connections and targets.
    const Instances expected = {
        {{"tcpwm", 0, "tr_out", 1, -1}, {"dma", 1, "tr_in", 0, -1}},
        {{"scb", 0, "tx", 0, -1}, {"pin_0", 0, "io", 0, -1}},
        {{"scb", 1, "tx", 0, -1}, {"pin_1", 0, "io", 1, -1}},
    };
    EXPECT_EQ(result.value()->connections, expected);
}

namespace {

// What reading a connections file of `body` refuses it with: its status
// message, "<path>(<line>,<column>): <reason>".
QString refusalOf(const QByteArray &body)
{
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("connections.zvdata"), connectionsFile(body));
    const auto result = readConnectionsFile(path, false);
    // EXPECT, since the ASSERT macros return without a value and do not compile in a function
    // returning QString.
    EXPECT_FALSE(result.hasValue());
    EXPECT_EQ(result.status().code(), -1);
    // The column is left open, as it depends on the body. Callers match the end of the message for
    // the same reason.
    EXPECT_TRUE(result.status().message().startsWith(path + QStringLiteral("(1,")))
        << result.status().message().toStdString();
    return result.status().message();
}

} // namespace

// A repeat count is library input: one file may not make the reader build
// more than the limit of instances, in one connection or in all.
TEST(ConnectionsReader, InstancesAreCapped)
{
    const QByteArray target = "<Target block=\"a\" inst=\"$idx\" signal=\"s\" wire=\"0\"/>";
    const QByteArray limit = QByteArray::number(connectionInstanceLimit);
    const QByteArray overLimit = QByteArray::number(connectionInstanceLimit + 1);
    struct Case
    {
        const char *name;
        // In the second case the first connection has no targets, yet its repetitions use up the
        // whole limit, so the single instance after it is one too many. The third count is the
        // largest signed 32-bit integer, where adding to a running total of that width would
        // overflow.
        QByteArray body;
    } cases[] = {
        {"one connection", "<Connection repeatCount=\"" + overLimit + "\">" + target + "</Connection>"},
        {"in all", "<Connection repeatCount=\"" + limit + "\"/><Connection>" + target + "</Connection>"},
        {"largest count", "<Connection repeatCount=\"2147483647\">" + target + "</Connection>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = refusalOf(c.body);
        EXPECT_TRUE(message.endsWith(
            QStringLiteral("): Too many connections: a file may give at most %1 connection instances.")
                .arg(connectionInstanceLimit)))
            << message.toStdString();
    }
}

// Each instance copies every target of its connection: the signals made,
// not only the instances, stay within a limit, checked before the copies.
TEST(ConnectionsReader, SignalsAreCapped)
{
    const QByteArray target = "<Target block=\"a\" inst=\"$idx\" signal=\"s\" wire=\"0\"/>";
    const QByteArray fourTargets = target + target + target + target;
    // Within the instance limit, but four targets each.
    const QByteArray quarter = QByteArray::number(connectionSignalLimit / 4);
    struct Case
    {
        const char *name;
        // One million repetitions of four targets ask for 4,000,000 signals. In the second case
        // the empty connection makes none, the next makes quarter * 4, which is exactly the limit
        // if that divides by four, and the last target goes one past it.
        QByteArray body;
        // The message describes the connection that crosses the limit, not the file's totals,
        // hence 1 and 1 for the second case.
        qsizetype targets;
        qsizetype repeatCount;
    } cases[] = {
        {"one connection", "<Connection repeatCount=\"1000000\">" + fourTargets + "</Connection>", 4, 1000000},
        {"in all",
         "<Connection repeatCount=\"" + quarter + "\"/><Connection repeatCount=\"" + quarter + "\">" + fourTargets
             + "</Connection><Connection>" + target + "</Connection>",
         1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = refusalOf(c.body);
        EXPECT_TRUE(message.endsWith(
            QStringLiteral("): Too many connection signals: a file may make at most %1 signals, and a connection of %2 "
                           "targets repeated %3 times goes past that.")
                .arg(QString::number(connectionSignalLimit), QString::number(c.targets),
                     QString::number(c.repeatCount))))
            << message.toStdString();
    }
}

// Each copy rewrites its targets' texts too: a long target, repeated
// within the signal limit, is held to a limit on the text made.
TEST(ConnectionsReader, TargetTextIsCapped)
{
    // Four characters besides the block and its index token.
    const QByteArray block(connectionTextLimit / 1000, 'b');
    const QByteArray target =
        "<Target block=\"" + block + "$idx\" inst=\"0\" signal=\"s\" wire=\"0\" connectionIndex=\"0\"/>";
    // The first 4 is the token "$idx" as written, not the digits replacing it; the second is the
    // one-character inst, signal, wire and connectionIndex.
    const qsizetype targetText = block.size() + 4 + 4;
    struct Case
    {
        const char *name;
        QByteArray body;
        // The block alone takes a thousandth of the limit, so 1000 copies pass it through the
        // eight further characters each. Split as 900 and 100, the second connection crosses it
        // and its count is reported.
        qsizetype repeatCount;
    } cases[] = {
        {"one connection", "<Connection repeatCount=\"1000\">" + target + "</Connection>", 1000},
        {"in all",
         "<Connection repeatCount=\"900\">" + target + "</Connection><Connection repeatCount=\"100\">" + target
             + "</Connection>",
         100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = refusalOf(c.body);
        EXPECT_TRUE(message.endsWith(
            QStringLiteral("): Too much connection text: a file may make at most %1 characters of signal text, and a "
                           "connection with %2 characters of targets repeated %3 times goes past that.")
                .arg(QString::number(connectionTextLimit), QString::number(targetText),
                     QString::number(c.repeatCount))))
            << message.toStdString();
    }
}

TEST(ConnectionsReader, ReplaceIndexToken)
{
    // Matching is case-sensitive and replaces every occurrence: "$idx$idx" with 12 becomes "1212".
    // A negative index keeps its sign.
    struct Case
    {
        const char *text;
        int index;
        // An empty token must leave the text alone. A bare QString::replace would insert the index
        // around every character, turning "abc" into "1a1b1c1".
        const char *token;
        const char *expected;
    } cases[] = {
        {"a$idx", 4, "$idx", "a4"},
        {"$idx$idx", 12, "$idx", "1212"},
        {"$Idx", 1, "$idx", "$Idx"},
        {"plain", 1, "$idx", "plain"},
        {"n", -3, "n", "-3"},
        {"abc", 1, "", "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(replaceIndexToken(QString::fromLatin1(c.text), c.index, QString::fromLatin1(c.token)),
                  QLatin1String(c.expected));
    }
}
