/*
 * Feeds small JSON documents to the SDK manifest parser and compares what it builds with what it
 * reports. A case table drives one parameterized test: the row's document is parsed, the resulting
 * kits are flattened to text lines, and the findings are listed in order as "LEVEL:text". Helpers
 * assemble the repetitive parts of documents and messages, so a row shows what is special about
 * it. In these rows a finding of level ERROR makes parse() return false, while warnings leave it
 * true even when entries were discarded. Separate tests cover malformed JSON and repeated parsing.
 */
#include "queryapi/manifests/sdkmanifestparser.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/parsersteps.h"

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const QUrl sdkUrl(QStringLiteral("https://example.com/manifests/sdk-manifest.json"));
// Has to stay below sdkUrl: objects at namespace scope in one source file are initialised in the
// order they are written.
const QString sdkFile = sdkUrl.toString();

// One line per kit and one per version:
// "id|name|description" and "  version|description|repo@commit,...|precedence|source/kind".
QStringList sdkSummary(const SdkGroupList &groups)
{
    QStringList lines;
    for (const SdkGroupPtr &group : groups) {
        lines.append(QStringList{group->id(), group->name(), group->description()}.join('|'));
        // manifestItems() keeps the document's order; items() would put the newest version first,
        // and the expected lines of a kit with 1.0 and 2.0 would swap.
        for (const SdkItemPtr &item : group->manifestItems()) {
            QStringList assets;
            for (const ItemKeyPtr &asset : item->assets())
                assets.append(asset->id() + '@' + asset->commit());
            // One arg() call with all the values fills the placeholders in a single pass, so a
            // "%1" inside a description is not filled in again. toString(true) completes a lone
            // "3" to "3.0".
            lines.append(QStringLiteral("  %1|%2|%3|%4|%5/%6")
                             .arg(item->version().toString(true), item->description(),
                                  assets.join(','), QString::number(item->precedence()),
                                  item->origin().text, QString::number(item->origin().kind)));
        }
    }
    return lines;
}

// The path counts positions and leaves the inner arrays unnamed: "/sdks/0/0/1" is the second asset
// of the first version of the first kit.
QString at(const char *path)
{
    return QStringLiteral("In file '%1' at '%2'").arg(sdkFile, QLatin1String(path));
}

// A kit with one version of the given assets.
QByteArray kit(const char *id, const char *version = "1.0", const char *assets = R"({"reponame": "core", "commit": "release-v1.0.0"})")
{
    // The arguments are pasted in unescaped, so an id or version must not hold quotes or
    // backslashes. The assets are JSON text themselves, and an empty text gives an empty array.
    return QByteArray(R"({"id": ")") + id + R"(", "name": "Kit )" + id
           + R"(", "description": "About )" + id + R"(", "versions": [{"version": ")" + version
           + R"(", "description": "First", "assets": [)" + assets + "]}]}";
}

QByteArray sdks(const QList<QByteArray> &kits)
{
    QByteArray text = R"({"sdks": [)";
    // The comma goes in front of each kit but the first, so no list ends in a stray comma, which
    // JSON does not allow.
    for (qsizetype i = 0; i < kits.size(); ++i)
        text += (i ? "," : "") + kits[i];
    return text + "]}";
}

// Shows up as "system-url/0" at the end of a version's summary line.
const ManifestSource systemSource{QStringLiteral("system-url"), ManifestSource::System};

// Rows fill the members in this order. The last three have defaults, so most rows stop after the
// findings, but a row that needs another mode has to spell out usable as well.
struct SdkCase
{
    const char *name;
    QByteArray document;
    QStringList groups;
    // In the order the parser reports them: a version's finding at "/sdks/0/0" comes before the
    // one it causes for its kit at "/sdks/0".
    QStringList findings;
    // What parse() must return. It can be false although kits were built, as with a kit that lacks
    // its name.
    bool usable = true;
    OperatingMode mode = onlineMode;
    ManifestSource source = systemSource;
};

class SdkManifestCases : public testing::TestWithParam<SdkCase>
{
};

TEST_P(SdkManifestCases, ReadsKitsAndReportsFindings)
{
    const SdkCase &c = GetParam();
    // The 1 comes back as the precedence in the summary lines.
    SdkManifestParser parser(lvxtest::manifestTestLogger(), c.document, sdkUrl, 1, c.source, c.mode);
    // Has to run before the next two checks, since groups and errors are its results.
    EXPECT_EQ(parser.parse(), c.usable);
    EXPECT_EQ(sdkSummary(parser.sdkGroups()), c.groups);
    EXPECT_EQ(lvxtest::errorLines(parser.errors()), c.findings);
}

// Filled by one arg() call with file, path and value, so a version text such as "%2.%1" lands in
// the message untouched.
const QString versionFormat = QStringLiteral(
    "WARNING:In file '%1' at '%2' parsing 'version' with value '%3' failed with error: 'Invalid "
    "version'. Expected format: up to four decimal numbers separated with a dot, like '1.2.3.4' or "
    "'1.2.3' or '1.2' or just '1'. Discarding the 'version' entry.");

// Ids or asset names differing in case alone count as duplicates: all copies go, and one warning
// quotes the second spelling met, 'kit' for Kit, kit, KIT and 'A' for a, b, A. Losses move
// upwards: a kit whose versions were all discarded goes too, while one good version keeps it.
// Paths count positions in the document, discarded entries included. A version's own source fields
// are used for the system manifest in local content mode; online, or in a pack, the manifest's
// source stands.
INSTANTIATE_TEST_SUITE_P(
    SdkManifest, SdkManifestCases,
    testing::Values(
        SdkCase{"EmptyList", R"({"sdks": []})", {}, {}},
        SdkCase{"TrimsEveryText",
                R"({"sdks": [{"id": " kit ", "name": " Kit ", "description": " About ",
                    "versions": [{"version": " 1.2.3 ", "description": " First ",
                    "assets": [{"reponame": " core ", "commit": " release-v1.0.0 "}]}]}]})",
                {"kit|Kit|About", "  1.2.3|First|core@release-v1.0.0|1|system-url/0"},
                {}},
        SdkCase{"IdsDifferingInCaseDropEveryCopyWithOneWarning",
                sdks({kit("Kit"), kit("other"), kit("kit"), kit("KIT")}),
                {"other|Kit other|About other", "  1.0|First|core@release-v1.0.0|1|system-url/0"},
                {"WARNING:Duplicate SDK definitions with ID 'kit' detected in file '" + sdkFile
                 + "'. Discarding all of them."}},
        SdkCase{"FiveComponentsDropTheVersionAndTheKit",
                sdks({kit("kit", "1.2.3.4.5")}),
                {},
                {versionFormat.arg(sdkFile, "/sdks/0/0", "1.2.3.4.5"),
                 "WARNING:" + at("/sdks/0")
                     + " expected non-empty valid array 'versions'. Discarding the '/sdks/0' entry."}},
        SdkCase{"VersionTextWithPlaceholdersIsQuotedAsWritten",
                sdks({kit("kit", "%2.%1"), kit("next", "v1")}),
                {},
                {versionFormat.arg(sdkFile, "/sdks/0/0", "%2.%1"),
                 "WARNING:" + at("/sdks/0")
                     + " expected non-empty valid array 'versions'. Discarding the '/sdks/0' entry.",
                 versionFormat.arg(sdkFile, "/sdks/1/0", "v1"),
                 "WARNING:" + at("/sdks/1")
                     + " expected non-empty valid array 'versions'. Discarding the '/sdks/1' entry."}},
        SdkCase{"OneComponentIsAVersion", sdks({kit("kit", "3", "")}),
                {"kit|Kit kit|About kit", "  3.0|First||1|system-url/0"}, {}},
        SdkCase{"ThreeAssetsABigALeaveB",
                sdks({kit("kit", "1.0",
                          R"({"reponame": "a", "commit": "1"}, {"reponame": "b", "commit": "2"},
                             {"reponame": "A", "commit": "3"})")}),
                {"kit|Kit kit|About kit", "  1.0|First|b@2|1|system-url/0"},
                {"WARNING:Duplicate asset definitions with reponame 'A' detected in file '"
                 + sdkFile + "' at '/sdks/0/0'. Discarding all of them."}},
        SdkCase{"MissingNameFailsParseThoughTheKitIsBuilt",
                R"({"sdks": [{"id": "kit", "description": "About",
                    "versions": [{"version": "1.0", "description": "First", "assets": []}]}]})",
                {"kit||About", "  1.0|First||1|system-url/0"},
                {"ERROR:" + at("/sdks/0") + " expected string property 'name'"},
                false},
        SdkCase{"PathOfTheSecondAssetOfTheFirstVersion",
                sdks({kit("kit", "1.0", R"({"reponame": "a", "commit": "1"}, {"reponame": "b"})")}),
                {"kit|Kit kit|About kit", "  1.0|First|a@1|1|system-url/0"},
                {"ERROR:" + at("/sdks/0/0/1") + " expected string property 'commit'"},
                false},
        SdkCase{"BadElementsCostOnlyThemselves",
                R"({"sdks": [7, {"id": "kit", "name": "Kit", "description": "About",
                    "versions": ["v", {"version": "2.0", "description": "", "assets": []},
                                 {"version": "1.0", "description": "First", "assets": [null]}]},
                    {"id": "bare", "name": "Bare", "description": "No versions"}]})",
                {"kit|Kit|About", "  1.0|First||1|system-url/0"},
                {"ERROR:" + at("/sdks/0") + " expected JSON object",
                 "ERROR:" + at("/sdks/1/0") + " expected JSON object",
                 "ERROR:" + at("/sdks/1/1") + " expected string property 'description'",
                 "ERROR:" + at("/sdks/1/2/0") + " expected JSON object",
                 "ERROR:" + at("/sdks/2") + " expected array 'versions'"},
                false},
        SdkCase{"VersionWithoutAssetsArray",
                R"({"sdks": [{"id": "kit", "name": "Kit", "description": "About",
                    "versions": [{"version": "1.0", "description": "First"}]}]})",
                {},
                {"ERROR:" + at("/sdks/0/0") + " expected array 'assets'",
                 "WARNING:" + at("/sdks/0")
                     + " expected non-empty valid array 'versions'. Discarding the '/sdks/0' entry."},
                false},
        SdkCase{"DocumentWithoutSdks", R"({"kits": []})", {},
                {"ERROR:" + at("/sdks") + " expected array 'sdks'"}, false},
        SdkCase{"DocumentThatIsNoObject", "[]", {}, {"ERROR:" + sdkFile + ": expected JSON object"},
                false},
        SdkCase{"OnlineModeIgnoresSourceFields",
                R"({"sdks": [{"id": "kit", "name": "Kit", "description": "About",
                    "versions": [{"version": "1.0", "description": "First", "assets": [],
                                  "sourceId": "guid", "sourceType": "pack"},
                                 {"version": "2.0", "description": "Second", "assets": []}]}]})",
                {"kit|Kit|About", "  1.0|First||1|system-url/0", "  2.0|Second||1|system-url/0"},
                {}},
        SdkCase{"LocalContentFromTheSystemManifestReadsSources",
                R"({"sdks": [{"id": "kit", "name": "Kit", "description": "About",
                    "versions": [{"version": "1.0", "description": "First", "assets": [],
                                  "sourceId": " guid ", "sourceType": " Pack "},
                                 {"version": "2.0", "description": "Second", "assets": [],
                                  "sourceId": "me", "sourceType": "USER"},
                                 {"version": "3.0", "description": "Third", "assets": []}]}]})",
                {"kit|Kit|About", "  1.0|First||1|guid/1", "  2.0|Second||1|me/3",
                 "  3.0|Third||1|/5"},
                {"INFO:" + at("/sdks/0/2") + " expected string property 'sourceId'",
                 "INFO:" + at("/sdks/0/2") + " expected string property 'sourceType'"},
                true, localContentMode},
        SdkCase{"LocalContentFromAPackKeepsThePacksSource",
                R"({"sdks": [{"id": "kit", "name": "Kit", "description": "About",
                    "versions": [{"version": "1.0", "description": "First", "assets": [],
                                  "sourceId": "guid", "sourceType": "system"}]}]})",
                {"kit|Kit|About", "  1.0|First||1|pack-guid/1"},
                {},
                true, localContentMode, ManifestSource{QStringLiteral("pack-guid"), ManifestSource::Pack}}),
    [](const testing::TestParamInfo<SdkCase> &info) { return std::string(info.param.name); });

// The document ends with a '}' while its array is still open. That brace is the eleventh
// character, and 11 is the offset expected in the message.
TEST(SdkManifestParser, SyntaxErrorNamesTheOffsetAndReportsItsSteps)
{
    SdkManifestParser parser(lvxtest::manifestTestLogger(), R"({"sdks": [})", sdkUrl, 0,
                             systemSource, onlineMode);
    // Attached before parse(), so that the start step is recorded too.
    lvxtest::ParserSteps steps(parser);
    EXPECT_FALSE(parser.parse());
    ASSERT_EQ(parser.errors().size(), 1);
    EXPECT_TRUE(QString::fromUtf8(parser.errors().first().what()).startsWith(sdkFile + "(11): "))
        << parser.errors().first().what();
    // The finish step is reported after a failure as well and ends with the result of parse(),
    // here false.
    EXPECT_EQ(steps.lines,
              (QStringList{"start 3 Starting to parse SDK manifest with URL '" + sdkFile + "'",
                           "finish 3 Finished parsing SDK manifest with URL '" + sdkFile + "' false"}));
}

TEST(SdkManifestParser, EachParseStartsAfresh)
{
    SdkManifestParser parser(lvxtest::manifestTestLogger(), sdks({kit("kit"), kit("Kit")}), sdkUrl,
                             0, systemSource, onlineMode);
    EXPECT_TRUE(parser.parse());
    // Nothing may carry over from the first run: each run gives one warning for the pair kit and
    // Kit, so errors that were kept would make two.
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(parser.errors().size(), 1);
    // Both spellings were discarded, so no kit is left although parse() returned true.
    EXPECT_TRUE(parser.sdkGroups().isEmpty());
}

} // namespace
