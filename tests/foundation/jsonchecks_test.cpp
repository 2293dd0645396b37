/*
 * Tests the helpers that read typed values out of JSON and word the errors. A failed type check
 * throws a ZvJsonException, which thrownMessage turns into text, so that passing and failing
 * checks fit into one table. The last test checks how a byte offset becomes a line and a column.
 */
#include "foundation/jsonchecks.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace norda::config_toolkit;

namespace {

// The message a check throws, or nothing when it returns.
std::optional<QString> thrownMessage(const std::function<void()> &check)
{
    // Catches only ZvJsonException. An exception of another type goes on to the test framework and
    // fails the test, instead of passing for a message.
    try {
        check();
    } catch (const ZvJsonException &exception) {
        return QString::fromUtf8(exception.what());
    }
    return std::nullopt;
}

QJsonObject jsonObject(const char *text)
{
    // Text that is not valid JSON gives an empty object and no error, so a slip in a test's text
    // shows up as missing keys.
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(JsonChecks, ChecksNameTheValueAndBothTypes)
{
    // The object is const, so operator[] only reads: a missing key gives an Undefined value and is
    // not inserted.
    const QJsonObject object = jsonObject(R"({"n": 1.5, "s": "one", "two": ["a", "b"], "mixed": ["a", 2],
                                              "b": true, "nul": null, "obj": {}})");
    struct Case
    {
        const char *name;
        std::function<QStringList()> check;
        // Empty: the check passes with the list.
        QString message;
        QStringList result;
    };
    const Case cases[] = {
        {"number for a string", [&] { return QStringList{jsonToString(object["n"], "opt.devicedb")}; },
         "opt.devicedb: expected string but found double", {}},
        {"missing key for a bool",
         [&] {
             checkJsonValueType(object["absent"], QJsonValue::Bool, "k");
             return QStringList();
         },
         "k: expected bool but found undefined", {}},
        {"matching type",
         [&] { return QStringList{QString::number(checkJsonValueType(object["b"], QJsonValue::Bool, "b"))}; }, {},
         {QString::number(QJsonValue::Bool)}},
        {"null for an array", [&] { return QStringList{QString::number(jsonToArray(object["nul"], "x").size())}; },
         "x: expected array but found null", {}},
        {"object for a string", [&] { return QStringList{jsonToString(object["obj"], "o")}; },
         "o: expected string but found object", {}},
        {"string list of one string", [&] { return jsonStringList(object, "s"); }, {}, {"one"}},
        {"string list of an array", [&] { return jsonStringList(object, "two"); }, {}, {"a", "b"}},
        {"string list with a number", [&] { return jsonStringList(object, "mixed"); },
         "mixed: expected string but found double", {}},
        {"string list of a missing key", [&] { return jsonStringList(object, "none"); },
         "none: expected array but found undefined", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList result;
        // When the check throws, the assignment is never reached and result stays empty. That is
        // why the list is compared only for cases that expect no message.
        const std::optional<QString> message = thrownMessage([&] { result = c.check(); });
        EXPECT_EQ(message.value_or(QString()).toStdString(), c.message.toStdString());
        if (c.message.isEmpty()) {
            EXPECT_EQ(result, c.result);
        }
    }
}

TEST(JsonChecks, TypeNamesCoverUnknownValues)
{
    EXPECT_EQ(jsonTypeName(QJsonValue::Undefined), QLatin1StringView("undefined"));
    // No enumerator of QJsonValue::Type has the value 7, so this reaches the fallback name.
    EXPECT_EQ(jsonTypeName(static_cast<QJsonValue::Type>(7)), QLatin1StringView("unknown"));
}

TEST(JsonChecks, FindOrInsertKeepsPresentValues)
{
    QJsonObject object = jsonObject(R"({"a": 1})");
    // The present 1 wins over the offered 5; the missing "b" is added with 5 and returned. The
    // whole object is compared afterwards to show that it was changed in place.
    EXPECT_EQ(jsonFindOrInsert(object, "a", 5).value(), QJsonValue(1));
    EXPECT_EQ(jsonFindOrInsert(object, "b", 5).value(), QJsonValue(5));
    EXPECT_EQ(object, jsonObject(R"({"a": 1, "b": 5})"));
    EXPECT_EQ(jsonArrayFromDoubles({1.5, -2}), QJsonArray({1.5, -2}));
}

TEST(JsonChecks, ParseErrorMessagesCountLinesAndColumns)
{
    struct Case
    {
        const char *name;
        QString prefix;
        QByteArray data;
        int offset;
        QString expected;
    };
    const Case cases[] = {
        {"second line", "props.json", "{\"a\":\n  1, x}", 12, "props.json:2:7: "},
        {"empty prefix at the start", "", "x", 0, "1:1: "},
        {"offset on a line feed", "p", "ab\ncd", 2, "p:2:1: "},
        {"first line", "p", "abcdef", 4, "p:1:5: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The text after the position comes from Qt through errorString(), so the expected message
        // is built with it and does not depend on Qt's wording.
        QJsonParseError error{c.offset, QJsonParseError::IllegalValue};
        EXPECT_EQ(jsonParseErrorMessage(c.prefix, c.data, error).toStdString(),
                  (c.expected + error.errorString()).toStdString());
    }
}
