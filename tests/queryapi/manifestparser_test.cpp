#include "queryapi/manifests/manifestparser.h"

#include "queryapi/logger.h"
#include "queryapi/manifestdb/appgroup.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/outsidedocumentbudget.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdump.h"
#include "support/queryapi/manifestxml.h"
#include "support/queryapi/parsersteps.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const QString itemManifestUrl = QStringLiteral("https://example.com/manifests/manifest.xml");
const ManifestSource superManifestSource{QStringLiteral("https://example.com/super.xml"),
                                         ManifestSource::System};

QString atLine(int line)
{
    return QStringLiteral(" [url: %1, line: %2]").arg(itemManifestUrl).arg(line);
}

// What one parse of an item or dependencies manifest gives.
struct ParsedManifest
{
    bool ok = false;
    QStringList errors;
    QStringList steps;
    QList<ManifestGroupPtr> groups;
    QList<DependencyPair> dependencies;
    QSet<ItemKeyPair> skipped;
};

struct ParserInputs
{
    qint32 precedence = 1;
    ManifestSource source = superManifestSource;
    OperatingMode mode = onlineMode;
    CapabilityDefinitions definitions;
};

// Parses with a log of its own in a temporary home, so that the log lines
// of failed groups and versions can be read back.
class ItemManifestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        logPath = home.filePath(QStringLiteral("query.log"));
        home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
        logger = std::make_unique<Logger>();
    }

    ParsedManifest parse(const QByteArray &xml, const ParserInputs &inputs = {})
    {
        ManifestParser parser(*logger, QUrl(itemManifestUrl), xml, inputs.precedence,
                              inputs.definitions, inputs.source, inputs.mode, nullptr);
        lvxtest::ParserSteps steps(parser);
        ParsedManifest parsed;
        parsed.ok = parser.parse();
        parsed.errors = lvxtest::errorLines(parser.errors());
        parsed.steps = steps.lines;
        parsed.groups = parser.groups();
        parsed.dependencies = parser.dependencies();
        parsed.skipped = parser.skippedFlowVersion1Items();
        return parsed;
    }

    // The library log's lines of level ERROR, without their level prefix.
    QStringList loggedErrors() const
    {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList errors;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("ERROR")))
                errors.append(line.mid(line.indexOf(QLatin1String(" : ")) + 3));
        }
        return errors;
    }

    lvxtest::TemporaryHome home;
    QString logPath;
    std::unique_ptr<Logger> logger;
};

QStringList dumps(const QList<ManifestGroupPtr> &groups)
{
    QStringList texts;
    for (const ManifestGroupPtr &group : groups)
        texts.append(lvxtest::dumpManifestGroup(*group));
    return texts;
}

const CapabilityDefinitions sampleDefinitions{
    {QStringLiteral("Capability A"), QStringLiteral("cap_a"), QStringLiteral("Hardware"),
     QStringLiteral("The first capability"), {QStringLiteral("board")}}};

lvxtest::ItemSpec versionSpec(const QString &num, QList<qint32> flowVersions)
{
    lvxtest::ItemSpec spec = lvxtest::commitSpec(QStringLiteral("release-v") + num, std::move(flowVersions));
    spec.num = num;
    spec.toolsMin = QStringLiteral("3.1");
    spec.toolsMax = QStringLiteral("0.0");
    spec.source = superManifestSource;
    return spec;
}

TEST_F(ItemManifestTest, GeneratedManifestsOfEachKindReadBackIntoTheBuiltGroups)
{
    ParserInputs inputs;
    inputs.definitions = sampleDefinitions;

    lvxtest::GroupSpec app = lvxtest::GroupSpec()
                                 .withId(QStringLiteral("blinky"))
                                 .withName(QStringLiteral("Blinky"))
                                 .withDescription(QStringLiteral("Blinks a LED"))
                                 .withCategory(QStringLiteral("Getting started"))
                                 .withRequiredCapabilities(QStringLiteral("cap_a"))
                                 .withRequiredCapabilitiesV2(QStringLiteral("[cap_a,cap_b]"))
                                 .withKeywords({QStringLiteral("led"), QStringLiteral("blink")})
                                 .withPrecedence(inputs.precedence)
                                 .withDefinitions(sampleDefinitions);
    lvxtest::ItemSpec app2 = versionSpec(QStringLiteral("2.0.0"), {2});
    app2.requiredPerVersion = QStringLiteral("cap_c");
    app2.requiredPerVersionV2 = QStringLiteral("cap_d");
    lvxtest::ItemSpec app1 = versionSpec(QStringLiteral("1.0.0"), {1, 2});
    app1.toolsMax = QStringLiteral("3.9");
    for (lvxtest::ItemSpec *spec : {&app2, &app1})
        spec->versionDescription = app.description; // application versions carry the group's

    lvxtest::GroupSpec board = lvxtest::GroupSpec()
                                   .withId(QStringLiteral("kit-1"))
                                   .withName(QStringLiteral("Kit One"))
                                   .withProvidedCapabilities(QStringLiteral("bsp_gen2 cap_a"))
                                   .withChips({QStringLiteral("MCU-9"), QString()})
                                   .withDefaultLocation(2)
                                   .withPrecedence(inputs.precedence)
                                   .withDefinitions(sampleDefinitions);
    lvxtest::ItemSpec board1 = versionSpec(QStringLiteral("1.1.0"), {2});
    board1.prefix = QStringLiteral("TARGET_");
    board1.versionDescription = QStringLiteral("First release");
    board1.providedPerVersion = QStringLiteral("cap_v");
    board1.notForLocking = true;
    board1.versionDefaultLocation = 1;
    lvxtest::ItemSpec board2 = versionSpec(QStringLiteral("1.2.0"), {1, 2});

    lvxtest::GroupSpec lib = lvxtest::GroupSpec()
                                 .withId(QStringLiteral("rtos"))
                                 .withName(QStringLiteral("RTOS"))
                                 .withRequiredCapabilities(QStringLiteral("cap_a"))
                                 .withRequiredCapabilitiesV2(QStringLiteral("cap_b"))
                                 .withProvidedCapabilities(QStringLiteral("rtos_kernel"))
                                 .withMutexGroup(QStringLiteral("kernels"))
                                 .withLibType(2)
                                 .withDefaultLocation(0)
                                 .withHidden(true)
                                 .withPrecedence(inputs.precedence)
                                 .withDefinitions(sampleDefinitions);
    lvxtest::ItemSpec lib1 = versionSpec(QStringLiteral("10.0.1"), {2});
    lib1.prefix = QStringLiteral("RTOS_");
    lib1.versionDescription = QStringLiteral("Kernel");
    lib1.requiredPerVersion = QStringLiteral("cap_x");
    lib1.requiredPerVersionV2 = QStringLiteral("cap_y");
    lib1.providedPerVersion = QStringLiteral("rtos_v10");
    lib1.notForLocking = true;

    struct Case
    {
        const char *kind;
        QByteArray xml;
        ManifestGroupPtr expected;
    };
    const auto appGroup = lvxtest::makeAppGroup(app);
    lvxtest::addAppItem(appGroup, app2);
    lvxtest::addAppItem(appGroup, app1);
    const auto boardGroup = lvxtest::makeBspGroup(board);
    lvxtest::addBspItem(boardGroup, board1);
    lvxtest::addBspItem(boardGroup, board2);
    const auto libGroup = lvxtest::makeLibGroup(lib);
    lvxtest::addLibItem(libGroup, lib1);
    const Case cases[] = {
        {"app", lvxtest::appManifestXml({{app, {app2, app1}}}), appGroup},
        {"board", lvxtest::boardManifestXml({{board, {board1, board2}}}), boardGroup},
        {"middleware", lvxtest::middlewareManifestXml({{lib, {lib1}}}), libGroup},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const ParsedManifest parsed = parse(c.xml, inputs);
        EXPECT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.errors, QStringList());
        EXPECT_EQ(dumps(parsed.groups), dumps({c.expected}));
    }
}

TEST_F(ItemManifestTest, RootVersionAndNameDecideWhetherTheManifestIsRead)
{
    struct Case
    {
        const char *xml;
        bool ok;
        QStringList errors;
    };
    const QString badVersion = QStringLiteral("ERROR:Invalid manifest file version '%1' for ")
                               + itemManifestUrl + atLine(0);
    const Case cases[] = {
        {"<apps version=\"2.0\"/>", true, {}},
        {"<apps/>", true, {}},
        {"<apps version=\"1\"/>", true, {}},
        {"<boards version=\"2.0.0\"/>", true, {}},
        {"<middleware version=\"1.0\"/>", true, {}},
        {"<apps version=\"3\"/>", false, {badVersion.arg("3.0")}},
        {"<middleware version=\"1.1\"/>", false, {badVersion.arg("1.1")}},
        {"<dependencies version=\"2.1\"/>", false, {badVersion.arg("2.1")}},
        // An unreadable version counts as 1.0 after its finding, which does not fail the parse.
        {"<apps version=\"two\"/>", true, {"ERROR:Invalid flow version specified \"two\"." + atLine(0)}},
        {"<Apps version=\"2.0\"/>", false,
         {"ERROR:Invalid manifest file (" + itemManifestUrl
          + "). The root element is not one of: apps, boards, middleware." + atLine(0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        const ParsedManifest parsed = parse(c.xml);
        EXPECT_EQ(parsed.ok, c.ok);
        EXPECT_EQ(parsed.errors, c.errors);
        EXPECT_TRUE(parsed.groups.isEmpty());
    }
    const ParsedManifest empty = parse("<apps version=\"2.0\"/>");
    EXPECT_EQ(empty.steps,
              (QStringList{"start 4 Starting to parse manifest with URL '" + itemManifestUrl + "'",
                           "start 5 Processing Application manifest: " + itemManifestUrl,
                           "finish 5 Finished processing Application manifest true",
                           "finish 4 Finished parsing manifest with URL '" + itemManifestUrl
                               + "' true"}));
}

TEST_F(ItemManifestTest, MalformedDocumentIsAWarningWithItsLineAndBothSteps)
{
    const ParsedManifest parsed = parse("<apps version=\"2.0\">\n<app>\n</apps>\n");
    EXPECT_FALSE(parsed.ok);
    ASSERT_EQ(parsed.errors.size(), 1);
    EXPECT_TRUE(parsed.errors[0].startsWith("WARNING:XML error parsing '" + itemManifestUrl
                                            + "'. Location 3,"))
        << parsed.errors[0].toStdString();
    EXPECT_TRUE(parsed.errors[0].endsWith(atLine(3)));
    EXPECT_EQ(parsed.steps,
              (QStringList{"start 4 Starting to parse manifest with URL '" + itemManifestUrl + "'",
                           "finish 4 Finished parsing manifest with URL '" + itemManifestUrl
                               + "' false"}));
    ASSERT_EQ(loggedErrors().size(), 1);
    EXPECT_TRUE(loggedErrors()[0].startsWith("XML error parsing '"));
}

TEST_F(ItemManifestTest, AGroupWithoutARequiredFieldIsLostAndTheNextIsRead)
{
    const ParsedManifest parsed = parse("<apps version=\"2.0\">\n"
                                        "<app>\n"
                                        "<id>first</id><uri>u</uri><versions><version><num>1</num>"
                                        "<commit>c</commit></version></versions>\n"
                                        "</app>\n"
                                        "<app>\n"
                                        "<name>Second</name><id>second</id><uri>u</uri>"
                                        "<versions><version flow_version=\"2\"><num>1</num>"
                                        "<commit>c</commit></version></versions>\n"
                                        "</app>\n"
                                        "</apps>\n");
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.errors, QStringList{"ERROR:The required field \"name\" is missing." + atLine(2)});
    ASSERT_EQ(parsed.groups.size(), 1);
    EXPECT_EQ(parsed.groups[0]->id(), QStringLiteral("second"));
    EXPECT_EQ(loggedErrors(), QStringList{"ManifestParser: Failed to parse APP group ''. Error: "
                                          "The required field 'name' is empty or missing"});
}

TEST_F(ItemManifestTest, AGroupWhoseVersionsAllLackACommitIsDiscarded)
{
    const ParsedManifest parsed = parse("<middleware version=\"2.0\">\n"
                                        "<middleware><name>L</name><id>lib</id><uri>u</uri>\n"
                                        "<versions>\n"
                                        "<version flow_version=\"2.0\"><num>1.0</num></version>\n"
                                        "<version flow_version=\"2.0\"><num>2.0</num><commit/></version>\n"
                                        "</versions></middleware>\n"
                                        "</middleware>\n");
    EXPECT_FALSE(parsed.ok);
    EXPECT_TRUE(parsed.groups.isEmpty());
    const QString empty = QStringLiteral("ERROR:The version labeled with \"%1\" has an empty "
                                         "commit. The version element will be ignored.");
    EXPECT_EQ(parsed.errors,
              (QStringList{empty.arg("1.0") + atLine(4), empty.arg("2.0") + atLine(5),
                           "WARNING:The 'Middleware' manifest group with ID \"lib\" contains no "
                           "Items and will be discarded."}));
    const QString failure = QStringLiteral("ManifestParser: Failed to parse Lib item lib ver '%1'. "
                                           "Error: The required field 'commit' is empty or missing");
    EXPECT_EQ(loggedErrors(), (QStringList{failure.arg("1.0"), failure.arg("2.0")}));
}

TEST_F(ItemManifestTest, VersionsListingOnlyFlowVersionOneAreSkippedAndRecorded)
{
    struct Case
    {
        const char *flowVersion; // nullptr: absent
        bool kept;
    };
    const Case cases[] = {{nullptr, false}, {"1.0", false},     {"1", false},
                          {"2.0", true},    {"1.0,2.0", true}, {"1.0,1.0", true}};
    const QString fv1 = QStringLiteral(
        "verbose 4 All items in the 'Board' manifest group with ID \"kit\" are skipped due to "
        "unsupported flow version \"FV1\". This manifest group will be discarded.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flowVersion ? c.flowVersion : "absent");
        const QByteArray attribute
            = c.flowVersion ? QByteArray(" flow_version=\"") + c.flowVersion + "\"" : QByteArray();
        const ParsedManifest parsed = parse(
            "<boards version=\"2.0\"><board><id>kit</id><board_uri>u</board_uri><name>Kit</name>"
            "<chips><mcu>M</mcu></chips><versions><version" + attribute
            + "><num>1</num><commit>c1</commit></version></versions></board></boards>");
        EXPECT_TRUE(parsed.ok);
        EXPECT_TRUE(parsed.errors.isEmpty());
        EXPECT_EQ(parsed.groups.size(), c.kept ? 1 : 0);
        EXPECT_EQ(parsed.skipped.contains({QStringLiteral("kit"), QStringLiteral("c1")}), !c.kept);
        EXPECT_EQ(parsed.steps.contains(fv1), !c.kept);
    }
}

TEST_F(ItemManifestTest, TheFirstVersionOfACommitWins)
{
    const ParsedManifest parsed = parse(
        "<apps version=\"2.0\"><app><name>A</name><id>a</id><uri>u</uri><versions>"
        "<version flow_version=\"2\"><num>first</num><commit>c</commit></version>"
        "<version flow_version=\"1\"><num>fv1</num><commit>old</commit></version>"
        "<version flow_version=\"2\"><num>second</num><commit>c</commit></version>"
        "</versions></app></apps>");
    EXPECT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.groups.size(), 1);
    ASSERT_EQ(parsed.groups[0]->items().size(), 1);
    EXPECT_EQ(parsed.groups[0]->items()[0]->versionNum(), QStringLiteral("first"));
    EXPECT_TRUE(parsed.steps.contains(
        "verbose 4 Skipping to add the already existing Manifest Item ID: \"a\" Commit: \"c\""));
    // A group that keeps a version is not discarded for its skipped ones.
    EXPECT_TRUE(parsed.skipped.contains({QStringLiteral("a"), QStringLiteral("old")}));
    EXPECT_TRUE(parsed.errors.isEmpty());
}

TEST_F(ItemManifestTest, TwoGroupsOfOneIdStayTwoGroups)
{
    lvxtest::GroupSpec first = lvxtest::GroupSpec().withKeywords({QStringLiteral("k")});
    lvxtest::GroupSpec second = first;
    second.name = QStringLiteral("Other name");
    const ParsedManifest parsed
        = parse(lvxtest::appManifestXml({{first, {versionSpec(QStringLiteral("1.0.0"), {2})}},
                                         {second, {versionSpec(QStringLiteral("2.0.0"), {2})}}}));
    EXPECT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.groups.size(), 2);
    EXPECT_EQ(parsed.groups[0]->name(), first.name);
    EXPECT_EQ(parsed.groups[1]->name(), second.name);
    EXPECT_EQ(parsed.groups[1]->items()[0]->commit(), QStringLiteral("release-v2.0.0"));
}

TEST_F(ItemManifestTest, InvalidCapabilityTokensAreReportedOncePerGroupAtItsLine)
{
    const ParsedManifest parsed = parse(
        "<apps version=\"2.0\">\n"
        "<app><name>A</name><id>a</id><uri>u</uri><versions>\n"
        "<version flow_version=\"2\" req_capabilities_per_version=\"9bad\"><num>1</num><commit>c1</commit></version>\n"
        "<version flow_version=\"2\" req_capabilities_per_version=\"9bad\"><num>2</num><commit>c2</commit></version>\n"
        "</versions></app>\n"
        "</apps>\n");
    EXPECT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.groups.size(), 1);
    EXPECT_EQ(parsed.groups[0]->items().size(), 2);
    EXPECT_EQ(parsed.errors,
              QStringList{"WARNING:Invalid capability token \"9bad\" found in manifest." + atLine(2)});
}

// A board manifest whose one group provides `groupTokens` and lists
// `versions` versions, each providing `versionTokens`.
QByteArray boardManifest(const QString &groupTokens, int versions, const QString &versionTokens = {})
{
    QByteArray xml = "<boards version=\"2.0\"><board><id>kit</id><board_uri>u</board_uri><name>K</name>"
                     "<chips><mcu>M</mcu></chips><prov_capabilities>"
                     + groupTokens.toUtf8() + "</prov_capabilities><versions>";
    for (int i = 0; i < versions; ++i) {
        xml += "<version flow_version=\"2\" prov_capabilities_per_version=\"" + versionTokens.toUtf8() + "\"><num>"
               + QByteArray::number(i) + "</num><commit>c" + QByteArray::number(i) + "</commit></version>";
    }
    return xml + "</versions></board></boards>";
}

// `count` tokens made by `token`, joined by ",".
QString tokenList(int count, const std::function<QString(int)> &token)
{
    QStringList tokens;
    for (int i = 0; i < count; ++i)
        tokens.append(token(i));
    return tokens.join(QLatin1Char(','));
}

TEST_F(ItemManifestTest, RepeatedCapabilityTokensAreKeptOnceInTheOrderFirstMet)
{
    const ParsedManifest parsed = parse(boardManifest("[b, a, b, c, a] 9y,9x,9y", 1, "9x,9z"));
    EXPECT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.groups.size(), 1);
    const ManifestItemPtr item = parsed.groups[0]->items().value(0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->providedCapabilities().provided(), (QSet<QString>{"b,a,c"}));
    EXPECT_EQ(item->tokens(), (QStringList{"9y", "9x", "9z"}));
}

// Every item reads its group's capability texts again: the tokens read count
// against the manifest's one budget, over all its groups and versions.
TEST_F(ItemManifestTest, CapabilityTokensReadPastTheBudgetRefuseTheWholeManifest)
{
    const qint64 limit = OutsideDocumentLimits::standard()[OutsideCost::CapabilityTokens];
    const QString refusal = itemManifestUrl + " is refused: It holds more capability tokens than the "
                            + QString::number(limit) + " allowed.";
    const auto valid = [](int i) { return QStringLiteral("c%1").arg(i); };
    const auto invalid = [](int i) { return QStringLiteral("%1c").arg(i); };
    struct Case
    {
        const char *name;
        QByteArray xml;
        bool refused;
    };
    const int perVersion = 1024;
    const int versionsAtLimit = int(limit / perVersion);
    const Case cases[] = {
        {"bracketed valid tokens", boardManifest("[" + tokenList(30000, valid) + "]", 1), false},
        {"invalid tokens", boardManifest(tokenList(10000, invalid), 1), false},
        {"bracketed valid tokens past the limit", boardManifest("[" + tokenList(100000, valid) + "]", 1), true},
        {"the group's tokens read by every version up to the limit",
         boardManifest(tokenList(perVersion, valid), versionsAtLimit), false},
        {"one version more", boardManifest(tokenList(perVersion, valid), versionsAtLimit + 1), true},
        {"versions' own tokens past the limit", boardManifest({}, versionsAtLimit + 1, tokenList(perVersion, invalid)),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedManifest parsed = parse(c.xml);
        EXPECT_EQ(parsed.ok, !c.refused);
        if (c.refused) {
            EXPECT_TRUE(parsed.groups.isEmpty());
            EXPECT_EQ(parsed.errors, QStringList{"ERROR:" + refusal});
            EXPECT_EQ(loggedErrors().value(loggedErrors().size() - 1), refusal);
        } else {
            ASSERT_EQ(parsed.groups.size(), 1);
            EXPECT_FALSE(parsed.groups[0]->items().isEmpty());
        }
    }
}

TEST_F(ItemManifestTest, MissingOrEmptyVersionsLoseTheGroup)
{
    struct Case
    {
        const char *versions;
        QString error;
    };
    const Case cases[] = {
        {"", "ERROR:The required element \"versions\" is missing for the 'a' ID." + atLine(2)},
        {"<versions/>", "ERROR:The required element \"versions\" is empty" + atLine(2)},
        {"<versions><other/></versions>", "ERROR:The required element \"versions\" is empty" + atLine(2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.versions);
        const ParsedManifest parsed = parse(QByteArray("<apps version=\"2.0\">\n<app><name>A</name>"
                                                       "<id>a</id><uri>u</uri>")
                                            + c.versions + "</app></apps>");
        EXPECT_FALSE(parsed.ok);
        EXPECT_TRUE(parsed.groups.isEmpty());
        QStringList expected{c.error};
        if (QByteArray(c.versions).contains("other"))
            expected.append("WARNING:One or more elements/attributes was ignored from manifest [url: "
                            + itemManifestUrl + "]");
        expected.append("WARNING:The 'Application' manifest group with ID \"a\" contains no Items "
                        "and will be discarded.");
        std::sort(expected.begin(), expected.end());
        QStringList errors = parsed.errors;
        std::sort(errors.begin(), errors.end());
        EXPECT_EQ(errors, expected);
    }
}

TEST_F(ItemManifestTest, ABoardWithoutChipsOrMcuIsLost)
{
    for (const char *chips : {"", "<chips><radio>R</radio></chips>"}) {
        SCOPED_TRACE(chips);
        const ParsedManifest parsed = parse(QByteArray("<boards version=\"2.0\"><board><id>kit</id>"
                                                       "<board_uri>u</board_uri><name>K</name>")
                                            + chips
                                            + "<versions><version flow_version=\"2\"><num>1</num>"
                                              "<commit>c</commit></version></versions></board></boards>");
        EXPECT_FALSE(parsed.ok);
        EXPECT_TRUE(parsed.groups.isEmpty());
        EXPECT_EQ(parsed.errors.size(), 1);
        ASSERT_FALSE(loggedErrors().isEmpty());
        EXPECT_TRUE(loggedErrors().last().startsWith("ManifestParser: Failed to parse BSP group 'kit'."));
    }
}

TEST_F(ItemManifestTest, ErrorsOfReadersThatDoNotThrowLeaveTheResultTrue)
{
    const ParsedManifest parsed = parse(
        "<apps version=\"2.0\"><app extra=\"1\"><name>A</name><id>a</id><uri>u</uri><versions>"
        "<version flow_version=\"2\" tools_min_version=\"abc\"><num>1</num><commit>c</commit></version>"
        "</versions></app></apps>");
    EXPECT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.groups.size(), 1);
    EXPECT_EQ(parsed.groups[0]->items()[0]->toolsMinVersion().toString(true), QStringLiteral("1.0"));
    EXPECT_EQ(parsed.errors,
              (QStringList{"WARNING:One or more elements/attributes was ignored from manifest [url: "
                               + itemManifestUrl + "]",
                           "ERROR:Invalid flow version specified \"abc\"." + atLine(0)}));
}

TEST_F(ItemManifestTest, MalformedCommitTagsKeepTheirVersionAsUnversioned)
{
    const QStringList commits{QStringLiteral("release-v1..2"), QStringLiteral("release-v1.2.3.4.5"),
                              QStringLiteral("release-v99999999999999999999.0.0")};
    QByteArray xml = "<middleware version=\"2.0\"><middleware><name>L</name><id>lib</id><uri>u</uri><versions>";
    for (const QString &commit : commits)
        xml += "<version flow_version=\"2\"><num>n</num><commit>" + commit.toUtf8() + "</commit></version>";
    xml += "</versions></middleware></middleware>";
    const ParsedManifest parsed = parse(xml);
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.errors.isEmpty());
    ASSERT_EQ(parsed.groups.size(), 1);
    const ManifestItemList items = parsed.groups[0]->items();
    ASSERT_EQ(items.size(), commits.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(commits[i].toStdString());
        EXPECT_EQ(items[i]->commit(), commits[i]);
        EXPECT_TRUE(items[i]->commitVersion().isUnversioned());
        EXPECT_TRUE(items[i]->commitVersion().isMalformed());
    }
}

TEST_F(ItemManifestTest, LocalContentItemsReadTheirOwnSourceByKindAndManifestSource)
{
    struct Case
    {
        const char *kind;
        int manifestKind;
        OperatingMode mode;
        bool ownSource;
    };
    const Case cases[] = {
        {"app", ManifestSource::User, localContentMode, true},
        {"app", ManifestSource::System, localContentMode, true},
        {"app", ManifestSource::Pack, localContentMode, false},
        {"app", ManifestSource::EarlyAccessPack, localContentMode, false},
        {"app", ManifestSource::User, onlineMode, false},
        {"board", ManifestSource::User, localContentMode, true},
        {"board", ManifestSource::Pack, localContentMode, false},
        {"board", ManifestSource::User, offlineMode, false},
        {"middleware", ManifestSource::User, localContentMode, false},
        {"middleware", ManifestSource::Pack, localContentMode, false},
        {"middleware", ManifestSource::System, localContentMode, true},
        {"middleware", ManifestSource::System, onlineMode, false},
    };
    lvxtest::GroupSpec group = lvxtest::GroupSpec().withKeywords({QStringLiteral("k")});
    lvxtest::ItemSpec version = versionSpec(QStringLiteral("1.0.0"), {2});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.manifestKind) + " "
                     + std::to_string(c.mode));
        const QString kind = QLatin1String(c.kind);
        QByteArray xml = kind == QLatin1String("app")     ? lvxtest::appManifestXml({{group, {version}}})
                         : kind == QLatin1String("board") ? lvxtest::boardManifestXml({{group, {version}}})
                                                          : lvxtest::middlewareManifestXml({{group, {version}}});
        xml.replace("</commit>", "</commit><source type=\"User\"> own-place </source>");
        ParserInputs inputs;
        inputs.source = {QStringLiteral("manifest-place"), c.manifestKind};
        inputs.mode = c.mode;
        const ParsedManifest parsed = parse(xml, inputs);
        ASSERT_EQ(parsed.groups.size(), 1);
        const ManifestSource expected = c.ownSource
                                            ? ManifestSource{QStringLiteral("own-place"), ManifestSource::User}
                                            : inputs.source;
        EXPECT_EQ(parsed.groups[0]->items()[0]->source(), expected);
    }
    // Without a source element, a version reads an empty place of unknown kind.
    ParserInputs local;
    local.source = {QStringLiteral("manifest-place"), ManifestSource::User};
    local.mode = localContentMode;
    const ParsedManifest parsed = parse(lvxtest::appManifestXml({{group, {version}}}), local);
    ASSERT_EQ(parsed.groups.size(), 1);
    EXPECT_EQ(parsed.groups[0]->items()[0]->source(), (ManifestSource{QString(), ManifestSource::Other}));
}

TEST_F(ItemManifestTest, TextsShowTheManifestUrlWithoutUserInfo)
{
    const QUrl secretUrl(QStringLiteral("https://reader:s3cret@example.com/manifests/m.xml"));
    for (const QByteArray &xml : {QByteArray("<apps version=\"2.0\"><app><id>x</id></app><bad/></apps>"),
                                  QByteArray("<apps version=\"7\"/>"), QByteArray("<apps"),
                                  QByteArray("<nothing/>")}) {
        SCOPED_TRACE(xml.toStdString());
        ManifestParser parser(*logger, secretUrl, xml, 0, {}, {}, onlineMode, nullptr);
        lvxtest::ParserSteps steps(parser);
        parser.parse();
        const QString texts = lvxtest::errorLines(parser.errors()).join('\n') + steps.lines.join('\n');
        EXPECT_FALSE(texts.contains(QLatin1String("s3cret"))) << texts.toStdString();
        EXPECT_TRUE(texts.contains(QLatin1String("https://example.com/manifests/m.xml")));
    }
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("s3cret"));
}

// Dependencies manifests.

TEST_F(ItemManifestTest, DependencyPairsComeInDocumentOrderWithASharedDependerKey)
{
    using Pair = lvxtest::DependencyPair;
    const QList<Pair> pairs{
        Pair{{"app", "c1"}, {"lib-a", "v1"}}, Pair{{"app", "c1"}, {"lib-b", "v2"}},
        Pair{{"app", "c2"}, {"lib-a", "v3"}}, Pair{{"app", "c2"}, {"lib-c", "v4"}},
    };
    const ParsedManifest parsed = parse(lvxtest::dependenciesManifestXml(pairs));
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.errors.isEmpty());
    ASSERT_EQ(parsed.dependencies.size(), 4);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(parsed.dependencies[i].depender->pair(), pairs[i].first);
        EXPECT_EQ(parsed.dependencies[i].dependee->pair(), pairs[i].second);
    }
    EXPECT_EQ(parsed.dependencies[0].depender, parsed.dependencies[1].depender);
    EXPECT_NE(parsed.dependencies[1].depender, parsed.dependencies[2].depender);
    EXPECT_EQ(parsed.steps.filter("verbose"),
              (QStringList{"verbose 6 Depender with ID: 'app' and commit: 'c1' depends on\n"
                           "\tdependee with ID: 'lib-a' and commit: 'v1'\n"
                           "\tdependee with ID: 'lib-b' and commit: 'v2'",
                           "verbose 6 Depender with ID: 'app' and commit: 'c2' depends on\n"
                           "\tdependee with ID: 'lib-a' and commit: 'v3'\n"
                           "\tdependee with ID: 'lib-c' and commit: 'v4'"}));
}

TEST_F(ItemManifestTest, AFailedDependeeDropsTheRestOfItsVersionOnly)
{
    const ParsedManifest parsed = parse("<dependencies version=\"2.0\">\n"
                                        "<depender><id>app</id><versions>\n"
                                        "<version><commit>c1</commit><dependees>\n"
                                        "<dependee><id>a</id><commit>1</commit></dependee>\n"
                                        "<dependee><id>b</id></dependee>\n"
                                        "<dependee><id>c</id><commit>3</commit></dependee>\n"
                                        "</dependees></version>\n"
                                        "<version><commit>c2</commit><dependees>\n"
                                        "<dependee><id>d</id><commit>4</commit></dependee>\n"
                                        "</dependees></version>\n"
                                        "<version><commit>c3</commit></version>\n"
                                        "<version><commit>c4</commit></version>\n"
                                        "<version><commit>c5</commit><dependees/></version>\n"
                                        "</versions></depender>\n"
                                        "<depender><id>lost</id></depender>\n"
                                        "</dependencies>\n");
    EXPECT_FALSE(parsed.ok);
    QStringList pairs;
    for (const DependencyPair &pair : parsed.dependencies)
        pairs.append(pair.depender->id() + '/' + pair.depender->commit() + " -> "
                     + pair.dependee->id() + '/' + pair.dependee->commit());
    EXPECT_EQ(pairs, (QStringList{"app/c1 -> a/1", "app/c2 -> d/4"}));
    EXPECT_EQ(parsed.errors,
              (QStringList{"ERROR:The required field \"commit\" is missing." + atLine(5),
                           "ERROR:Missing the \"dependees\" element for the 'app' depender." + atLine(0),
                           "ERROR:The required element \"versions\" is missing for the 'lost' ID."
                               + atLine(15)}));
    EXPECT_EQ(loggedErrors(), QStringList{"ManifestParser: Failed to parse Deps item app. Error: "
                                          "The required field 'commit' is empty or missing"});
    EXPECT_TRUE(parsed.steps.contains(
        "verbose 6 Depender with ID: 'app' and commit: 'c5' depends on"));
}

TEST_F(ItemManifestTest, ADependerWithoutIdStillGivesItsPairs)
{
    const ParsedManifest parsed = parse(
        "<dependencies version=\"1.0\"><depender><note>ignored</note><versions><version>"
        "<commit>c</commit><dependees><dependee><id>a</id><commit>1</commit></dependee>"
        "</dependees></version></versions></depender>"
        "<depender><id>empty</id><versions/></depender></dependencies>");
    EXPECT_FALSE(parsed.ok);
    ASSERT_EQ(parsed.dependencies.size(), 1);
    EXPECT_EQ(parsed.dependencies[0].depender->pair(), ItemKeyPair(QString(), QStringLiteral("c")));
    EXPECT_EQ(parsed.errors, QStringList{"ERROR:The required field \"id\" is missing." + atLine(1)});
    EXPECT_EQ(loggedErrors(), QStringList{"The required field 'id' is empty or missing"});
}

} // namespace
