/*
 * Checks that a JSON manifest of capabilities is read into definitions, that bad input gives the
 * exact findings expected, and that definitions can be written out and read back. The parser
 * returns the definitions it accepts and reports problems through the error list passed to it. The
 * tests flatten both into lines of text, so one comparison covers content, order and count. A
 * parameterised suite covers the rules for the document and its elements, while separate tests
 * cover syntax errors, the size limit and the round trip.
 */
#include "queryapi/manifests/capabilitiesmanifest.h"

#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/errorlines.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Serves as the manifest's name in the expected messages; the content is passed to the parser
// separately as bytes.
const QString capsFile = QStringLiteral("https://example.com/manifests/capabilities.json");

// Joins the fields with '|' and the types with ',', so empty fields remain visible: name D with
// token _ok9 and nothing else gives "D|_ok9|||". The separators are not escaped, so test values
// should not contain them.
QStringList definitionLines(const CapabilityDefinitions &definitions)
{
    QStringList lines;
    for (const CapabilityDefinition &d : definitions)
        lines.append(QStringList{d.name, d.token, d.category, d.description, d.types.join(',')}.join('|'));
    return lines;
}

// Builds the start of a message about one element, without the level. Messages about
// "/capabilities" itself have no quotes around the path, so those cases spell the text out.
QString at(const char *path)
{
    return QStringLiteral("In file '%1' at '%2'").arg(capsFile, QLatin1String(path));
}

// Takes the path of the element and adds "/token" itself. Unlike at(), it returns the whole line,
// level included.
QString badToken(const char *path)
{
    return QStringLiteral("ERROR:In file '%1' at '%2/token' token name is not a valid identifier name")
        .arg(capsFile, QLatin1String(path));
}

struct CapabilitiesCase
{
    // Also becomes the suffix of the generated test's name, so it must be unique and consist of
    // letters and digits.
    const char *name;
    QByteArray document;
    QStringList definitions;
    QStringList findings;
};

// Adds nothing to the base class, but gives TEST_P and the instantiation below a common suite
// name, which must be the same in both.
class CapabilitiesManifestCases : public testing::TestWithParam<CapabilitiesCase>
{
};

TEST_P(CapabilitiesManifestCases, ReadsDefinitionsAndReportsFindings)
{
    const CapabilitiesCase &c = GetParam();
    QueryAPIErrorList errors;
    // Parsing has to come before the findings are compared, because this call fills the error
    // list. Both checks are non-fatal, so a failing case shows wrong definitions and wrong
    // findings together.
    EXPECT_EQ(definitionLines(parseCapabilitiesManifest(c.document, capsFile, errors)), c.definitions);
    EXPECT_EQ(lvxtest::errorLines(errors), c.findings);
}

// An element is kept only if it passes every check. Field checks do not stop at the first failure:
// token 5 with types "t" gives five errors, and the 7 after it a sixth. The token's spelling is
// checked only once the fields are sound, so "1bad" beside a numeric category reports just the
// category. An empty name is refused, yet a blank name and an empty description pass, and spaces
// are kept. A repeated token keeps the first element and warns, with "t" and "T" distinct. One
// number among the types drops the whole element.
INSTANTIATE_TEST_SUITE_P(
    CapabilitiesManifest, CapabilitiesManifestCases,
    testing::Values(
        CapabilitiesCase{"EmptyArray", R"({"capabilities": []})", {}, {}},
        CapabilitiesCase{"ValuesTakenAsTheyStand",
                         R"({"capabilities": [{"name": "  ", "token": "_wifi2", "category": " Net ",
                             "description": "", "types": [" a ", "b"], "extra": 1}]})",
                         {"  |_wifi2| Net || a ,b"},
                         {}},
        CapabilitiesCase{"ArrayDocument", R"([{"name": "x"}])", {},
                         {"ERROR:" + capsFile + ": expected JSON object"}},
        CapabilitiesCase{"ObjectCapabilities", R"({"capabilities": {"name": "x"}})", {},
                         {"ERROR:In file '" + capsFile + "' at /capabilities expected JSON array"}},
        CapabilitiesCase{"NoCapabilities", R"({})", {},
                         {"ERROR:In file '" + capsFile + "' at /capabilities expected JSON array"}},
        CapabilitiesCase{"EmptyNameDropsAValidElement",
                         R"({"capabilities": [{"name": "", "token": "a", "category": "",
                             "description": "", "types": []}]})",
                         {},
                         {"ERROR:" + at("/capabilities/0") + " expected string property 'name'"}},
        CapabilitiesCase{"NumericCategorySkipsTheTokenCheck",
                         R"({"capabilities": [{"name": "N", "token": "1bad", "category": 3,
                             "description": "", "types": []}]})",
                         {},
                         {"ERROR:" + at("/capabilities/0") + " expected string property 'category'"}},
        CapabilitiesCase{"EveryFailedCheckIsReported",
                         R"({"capabilities": [{"token": 5, "types": "t"}, 7]})",
                         {},
                         {"ERROR:" + at("/capabilities/0") + " expected string property 'name'",
                          "ERROR:" + at("/capabilities/0") + " expected string property 'token'",
                          "ERROR:" + at("/capabilities/0") + " expected string property 'category'",
                          "ERROR:" + at("/capabilities/0") + " expected string property 'description'",
                          "ERROR:" + at("/capabilities/0") + " expected array 'types'",
                          "ERROR:" + at("/capabilities/1") + " expected JSON object"}},
        CapabilitiesCase{"BadTokens",
                         R"({"capabilities": [
                             {"name": "A", "token": "1st", "category": "", "description": "", "types": []},
                             {"name": "B", "token": "has-hyphen", "category": "", "description": "", "types": []},
                             {"name": "C", "token": "", "category": "", "description": "", "types": []},
                             {"name": "D", "token": "_ok9", "category": "", "description": "", "types": []}]})",
                         {"D|_ok9|||"},
                         {badToken("/capabilities/0"), badToken("/capabilities/1"),
                          badToken("/capabilities/2")}},
        CapabilitiesCase{"FirstOfATokenWinsAndCaseMatters",
                         R"({"capabilities": [
                             {"name": "First", "token": "t", "category": "", "description": "", "types": []},
                             {"name": "Upper", "token": "T", "category": "", "description": "", "types": []},
                             {"name": "Second", "token": "t", "category": "", "description": "", "types": []}]})",
                         {"First|t|||", "Upper|T|||"},
                         {"WARNING:" + at("/capabilities/2") + " discarded duplicate 'token'"}},
        CapabilitiesCase{"NumberInTypes",
                         R"({"capabilities": [{"name": "N", "token": "t", "category": "",
                             "description": "", "types": ["a", 2.5, "b"]}]})",
                         {},
                         {"ERROR:" + at("/capabilities/0")
                              + " expected string in type array but got '2.5'"}}),
    [](const testing::TestParamInfo<CapabilitiesCase> &info) { return std::string(info.param.name); });

TEST(CapabilitiesManifest, SyntaxErrorNamesTheOffset)
{
    QueryAPIErrorList errors;
    EXPECT_TRUE(parseCapabilitiesManifest(R"({"capabilities": [})", capsFile, errors).isEmpty());
    // Fatal on purpose, since first() below needs a non-empty list.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().level(), LoggingLevels::ERROR);
    // The closing brace is the 19th character of the input and comes where the array is still
    // open. Only the file name and position are pinned, not the wording that follows.
    EXPECT_TRUE(QString::fromUtf8(errors.first().what()).startsWith(capsFile + "(19): "))
        << errors.first().what();
}

// A manifest past its cap is refused whole, before it is parsed, naming the
// file and the limit; one of exactly the cap is read.
TEST(CapabilitiesManifest, RefusesAManifestPastItsCap)
{
    const QByteArray manifest = R"({"capabilities": [{"name": "N", "token": "t", "category": "", "description": "",
                                   "types": []}]})";
    // Trailing spaces are insignificant in JSON, so padding changes the size and not the content.
    // The requested size must not be below that of the manifest, or the count of spaces would be
    // negative.
    const auto paddedTo = [&](qint64 bytes) { return manifest + QByteArray(bytes - manifest.size(), ' '); };

    QueryAPIErrorList errors;
    EXPECT_EQ(definitionLines(parseCapabilitiesManifest(paddedTo(readcaps::capabilitiesManifest), capsFile, errors)),
              QStringList{"N|t|||"});
    // The list is reused for the oversized manifest below, so it has to be empty here for the
    // later comparison to see one finding.
    EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();

    // One byte more than the size just accepted, which fixes the limit as inclusive.
    EXPECT_TRUE(
        parseCapabilitiesManifest(paddedTo(readcaps::capabilitiesManifest + 1), capsFile, errors).isEmpty());
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{QStringLiteral("ERROR:Cannot read '%1': larger than the limit of %2 bytes")
                              .arg(capsFile, QString::number(readcaps::capabilitiesManifest))});
}

TEST(CapabilitiesManifest, WritesSortedByTokenStableAndReadsBack)
{
    // Given out of order, with token "a" twice, to show both the sorting and the treatment of
    // equal tokens.
    const CapabilityDefinitions definitions{
        {"Lower b", "b", "Cat", "Desc", {"x", "y"}},
        {"Upper A", "A", "", "", {}},
        {"Lower a", "a", "", "", {"z"}},
        {"Second a", "a", "", "", {}},
    };
    const QByteArray bytes = capabilitiesManifestToJson(definitions);
    const QJsonArray array = QJsonDocument::fromJson(bytes).object().value("capabilities").toArray();
    // Names are collected instead of tokens, because only they tell the two "a" entries apart.
    // "Lower a" must stay ahead of "Second a", as in the input, and upper case "A" comes first.
    QStringList order;
    for (const QJsonValue &value : array)
        order.append(value.toObject().value("name").toString());
    EXPECT_EQ(order, (QStringList{"Upper A", "Lower a", "Second a", "Lower b"}));
    // Pins the indented layout, with the key four spaces deep on its own line.
    EXPECT_TRUE(bytes.contains("\n    \"capabilities\": [\n")) << bytes.constData();

    QueryAPIErrorList errors;
    // The writer keeps both "a" entries, but the reader drops the later one, at index 2, so four
    // definitions come back as three plus a warning. The stable order decides which of the two
    // survives.
    EXPECT_EQ(definitionLines(parseCapabilitiesManifest(bytes, capsFile, errors)),
              (QStringList{"Upper A|A|||", "Lower a|a|||z", "Lower b|b|Cat|Desc|x,y"}));
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"WARNING:" + at("/capabilities/2") + " discarded duplicate 'token'"});
}

} // namespace
