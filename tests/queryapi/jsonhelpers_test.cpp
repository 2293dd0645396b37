/*
 * Exercises error logging, JSON property readers, whole-file reading and the removal of line
 * comments against small fixed inputs. A shared fixture points the logger at a file in a temporary
 * home, so one call can be judged twice: by the entry it adds to the error list and by the line it
 * adds to the log. The two can differ, since a report carries one level for the list and another
 * for the log. Table rows share one error list and therefore clear it before the call under test.
 * The comment stripping tests need no fixture and compare bytes directly.
 */
#include "queryapi/jsonhelpers.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

#include <sys/stat.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// A logger that writes to a file inside a temporary home, and reads it back.
class LoggedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on without
        // a usable home.
        ASSERT_TRUE(home.isValid());
        logPath = home.filePath("query.log");
        // The variable has to be set before the logger is built: the logger gets no path as an
        // argument, and loggedLines() reads back from exactly this one.
        home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
        logger = std::make_unique<Logger>();
    }

    // Log lines written after the header.
    QStringList loggedLines() const
    {
        QFile file(logPath);
        // An unreadable log gives an empty list, which then fails the comparison with the expected
        // lines.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Empty parts are dropped before the two header lines are cut off, so blank lines do not
        // count towards those two.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.mid(2);
    }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        // A failed ASSERT leaves this helper but not the calling test, which would go on without
        // the file. The bytes are flushed when the QFile is destroyed at the end of the scope.
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Members are destroyed in reverse order, so the home outlives the logger that writes inside
    // it.
    lvxtest::TemporaryHome home;
    QString logPath;
    std::unique_ptr<Logger> logger;
    QueryAPIErrorList errors;
};

// Offers a right and a wrong type to both readers: "list" is an array, "name" a string and "count"
// a number. The key "absent" must stay out of it, because the missing-property rows rely on that.
const QJsonObject sample = QJsonDocument::fromJson(R"({"list": [1, 2], "name": "tool", "count": 3})").object();

} // namespace

using AddLoggedError = LoggedTest;

TEST_F(AddLoggedError, AppendsAndLogsOnceEach)
{
    // An empty message leaves no trace: four calls end in two list entries and three log lines.
    // The first level goes to the list, the second to the log.
    errors.addLoggedError(*logger, QString(), LoggingLevels::ERROR, LoggingLevels::ERROR);
    errors.addLoggedError(*logger, "plain", LoggingLevels::WARNING, LoggingLevels::ERROR);
    errors.addLoggedError(*logger, "with detail", "Scanner", LoggingLevels::ERROR, LoggingLevels::INFO);
    errors.addLoggedError(*logger, "plain", LoggingLevels::WARNING, LoggingLevels::ERROR); // duplicate

    // The size is asserted because the indexing below would run past a shorter list.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].level(), LoggingLevels::WARNING);
    EXPECT_STREQ(errors[0].what(), "plain");
    EXPECT_STREQ(errors[1].what(), "with detail");
    // The list suppresses the duplicate; the log still records every report.
    const QStringList expected{"ERROR   : plain", "INFO    : Scanner: with detail", "ERROR   : plain"};
    EXPECT_EQ(loggedLines(), expected);
}

using ReadRequiredJson = LoggedTest;

TEST_F(ReadRequiredJson, Array)
{
    struct Case
    {
        const char *key;
        // Optional forgives a missing property but not one of the wrong type: "absent" then
        // succeeds, while "name" still fails.
        bool optional;
        bool result;
        qsizetype outSize; // -1: untouched
        const char *message;
    };
    const Case cases[] = {
        {"list", false, true, 2, nullptr},
        {"list", true, true, 2, nullptr},
        {"absent", true, true, -1, nullptr},
        {"absent", false, false, -1, "error parsing file 'p.json' - missing required property 'absent'"},
        {"name", false, false, -1, "error parsing file 'p.json' - required property 'name' is not a JSON array"},
        {"name", true, false, -1, "error parsing file 'p.json' - required property 'name' is not a JSON array"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.optional ? " optional" : " required"));
        // Without this the entry of the previous failing row would remain and the size check of 1
        // would fail.
        errors.clear();
        QFile::remove(logPath);
        // Starts non-empty so that an array left untouched differs from one that was cleared.
        QJsonArray out{QStringLiteral("sentinel")};
        EXPECT_EQ(readRequiredJsonArray("p.json", sample, QLatin1String(c.key), out, c.optional, errors,
                                        *logger, "Detail"),
                  c.result);
        if (c.outSize >= 0)
            EXPECT_EQ(out.size(), c.outSize);
        else
            EXPECT_EQ(out, QJsonArray{QStringLiteral("sentinel")});
        if (c.message) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors[0].level(), LoggingLevels::WARNING);
            EXPECT_STREQ(errors[0].what(), c.message);
        } else {
            EXPECT_TRUE(errors.isEmpty());
        }
    }
}

// The same failure stands in the list as a warning but in the log as an error, with the detail
// text in front.
TEST_F(ReadRequiredJson, ArrayReportIsLoggedAtErrorWithDetail)
{
    QJsonArray out;
    readRequiredJsonArray("p.json", sample, QLatin1String("absent"), out, false, errors, *logger, "Tools");
    EXPECT_EQ(loggedLines(),
              QStringList{"ERROR   : Tools: error parsing file 'p.json' - missing required property 'absent'"});
}

TEST_F(ReadRequiredJson, Property)
{
    struct Case
    {
        const char *key;
        // Switches the message only. The result stays false and the output untouched, whether or
        // not the problem is reported.
        bool report;
        bool result;
        const char *out;
        const char *message;
    };
    const Case cases[] = {
        {"name", true, true, "tool", nullptr},
        {"absent", false, false, "sentinel", nullptr},
        {"count", false, false, "sentinel", nullptr},
        {"absent", true, false, "sentinel", "error parsing file 'p.json' - missing required property 'absent'"},
        {"count", true, false, "sentinel", "error parsing file 'p.json' - required property 'count' is not a string"},
        {"list", true, false, "sentinel", "error parsing file 'p.json' - required property 'list' is not a string"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.report ? " reported" : " quiet"));
        errors.clear();
        QString out = "sentinel";
        EXPECT_EQ(readRequiredJsonProperty("p.json", sample, QLatin1String(c.key), out, c.report, errors,
                                           logger.get(), QString()),
                  c.result);
        EXPECT_EQ(out, QString::fromLatin1(c.out));
        if (c.message) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors[0].level(), LoggingLevels::WARNING);
            EXPECT_STREQ(errors[0].what(), c.message);
        } else {
            EXPECT_TRUE(errors.isEmpty());
        }
    }
}

// With an empty detail this reader still writes the separator, giving "ERROR   : : error", whereas
// addLoggedError() called without a detail gives "ERROR   : plain".
TEST_F(ReadRequiredJson, PropertyLogsSeparatorEvenWithoutDetailAndAcceptsNullLogger)
{
    QString out;
    readRequiredJsonProperty("p.json", sample, QLatin1String("count"), out, true, errors, logger.get(), QString());
    EXPECT_EQ(loggedLines(),
              QStringList{"ERROR   : : error parsing file 'p.json' - required property 'count' is not a string"});

    errors.clear();
    // The log is optional, the list is not: with a null logger the error is still appended.
    EXPECT_FALSE(readRequiredJsonProperty("p.json", sample, QLatin1String("absent"), out, true, errors,
                                          nullptr, "Detail"));
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(LoggedTest, ReadJsonFile)
{
    writeFile("good.json", R"({"a": 1})");
    // Cut off after the colon, so parsing fails and the result is a null document, the same answer
    // as for a missing file.
    writeFile("bad.json", R"({"a": )");
    EXPECT_EQ(readJsonFile(home.filePath("good.json")).object().value("a").toInt(), 1);
    EXPECT_TRUE(readJsonFile(home.filePath("bad.json")).isNull());
    EXPECT_TRUE(readJsonFile(home.filePath("missing.json")).isNull());
    // Files from outside: a pipe would block the read, a device would never end it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.filePath("pipe.json")).constData(), 0600), 0);
    EXPECT_TRUE(readJsonFile(home.filePath("pipe.json")).isNull());
    ASSERT_TRUE(QFile::link("/dev/zero", home.filePath("zero.json")));
    EXPECT_TRUE(readJsonFile(home.filePath("zero.json")).isNull());
    EXPECT_TRUE(errors.isEmpty());
}

// A comment ends with its line break, which is removed too, while blanks before it stay. So the
// lines {"a": 1} // note and } become {"a": 1} } on one line. In "dir\\" the two backslashes form
// one escape, so the next quote closes the string and the slashes after it do start a comment.
TEST(StripLineComments, RemovesCommentsOutsideStrings)
{
    struct Case
    {
        const char *name;
        QByteArray input;
        QByteArray expected;
    };
    const Case cases[] = {
        {"no comment", R"({"a": 1})", R"({"a": 1})"},
        {"whole-line comment with its line break", "// head\n{\"a\": 1}\n", "{\"a\": 1}\n"},
        {"trailing comment keeps what precedes it", "{\"a\": 1} // note\n}", "{\"a\": 1} }"},
        {"last line comment without line break", "{\"a\": 1}// end", "{\"a\": 1}"},
        {"only a comment", "// nothing else", ""},
        {"comment right after another", "//a\n//b\nx", "x"},
        {"url in a string stays", R"({"url": "https://host/path"} // c)" "\n",
         R"({"url": "https://host/path"} )"},
        {"escaped quote keeps the string open", R"({"s": "say \"//\" here"})", R"({"s": "say \"//\" here"})"},
        {"escaped backslash ends before the quote", R"({"s": "dir\\"} // c)", R"({"s": "dir\\"} )"},
        {"single slash is not a comment", R"({"a": "x/y", "b": 1 / 2})", R"({"a": "x/y", "b": 1 / 2})"},
        {"utf-8 kept", "{\"n\": \"gr\xc3\xbc\xc3\x9f\"} // \xc3\xa9\n", "{\"n\": \"gr\xc3\xbc\xc3\x9f\"} "},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripLineComments(c.input), c.expected);
    }
}

TEST(StripLineComments, ResultParsesAsJson)
{
    // Joining lines does no harm here, since JSON ignores whitespace between tokens. The slashes
    // inside the URL must survive, or the string would lose its end.
    const QByteArray props = "{\n  // the tool's home page\n  \"url\": \"http://example.org/x\", // where\n"
                             "  \"id\": \"t\"\n}\n";
    const QJsonDocument doc = QJsonDocument::fromJson(stripLineComments(props));
    ASSERT_TRUE(doc.isObject());
    EXPECT_EQ(doc.object().value("url").toString(), "http://example.org/x");
    EXPECT_EQ(doc.object().value("id").toString(), "t");
}
