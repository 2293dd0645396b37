#include "queryapi/manifests/manifestparser.h"
#include "queryapi/manifests/sdklistmanifestparser.h"
#include "queryapi/manifests/supermanparser.h"

#include "queryapi/logger.h"
#include "queryapi/outsidexml.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/parsersteps.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const QUrl superUrl(QStringLiteral("https://example.com/super-manifest.xml"));
const QString superText = superUrl.toString();

QString superAt(int line)
{
    return QStringLiteral(" [url: %1, line: %2]").arg(superText).arg(line);
}

QStringList entryTexts(const QList<ManifestListEntry> &entries)
{
    QStringList texts;
    for (const ManifestListEntry &entry : entries) {
        texts.append(entry.uri.toString() + QLatin1Char('|') + entry.dependencyUrl.toString()
                     + QLatin1Char('|') + entry.capabilityUrl.toString());
    }
    return texts;
}

TEST(SuperManifestParser, MinimalDocumentGivesNoEntriesAndNoFindings)
{
    SuperManParser parser(lvxtest::manifestTestLogger(), QDir(),
                          QStringLiteral("<super-manifest version=\"2.0\"><app-manifest-list/>"
                                         "<board-manifest-list/><middleware-manifest-list/>"
                                         "</super-manifest>"),
                          superUrl);
    lvxtest::ParserSteps steps(parser);
    EXPECT_TRUE(parser.parse());
    EXPECT_TRUE(parser.manifestEntries().isEmpty());
    EXPECT_TRUE(parser.sdkListUrl().isEmpty());
    EXPECT_TRUE(parser.errors().isEmpty());
    EXPECT_TRUE(steps.of("verbose").isEmpty());
    EXPECT_EQ(steps.of("start"),
              (QStringList{"start 3 Starting to parse super manifest with URL '" + superText + "'",
                           "start 4 Process manifest list: 'app'",
                           "start 4 Process manifest list: 'board'",
                           "start 4 Process manifest list: 'middleware'"}));
}

TEST(SuperManifestParser, EntriesAreGatheredByKindWhateverTheDocumentOrder)
{
    SuperManParser parser(
        lvxtest::manifestTestLogger(), QDir(),
        QStringLiteral(
            "<super-manifest version=\"2.0\" sdk_list_url=\" sdk/list.xml \">\n"
            "<middleware-manifest-list>\n"
            "<middleware-manifest capability-url=\"caps.json\"><uri>mw.xml</uri></middleware-manifest>\n"
            "</middleware-manifest-list>\n"
            "<board-manifest-list>\n"
            "<board-manifest dependency-url=\" https://example.com/bdeps.xml \"><uri> boards1.xml </uri><uri>ignored.xml</uri></board-manifest>\n"
            "<board-manifest><uri>  </uri></board-manifest>\n"
            "<app-manifest><uri>wrong-list.xml</uri></app-manifest>\n"
            "</board-manifest-list>\n"
            "<app-manifest-list>\n"
            "<app-manifest><dependency-url>child.xml</dependency-url><uri>apps.xml</uri></app-manifest>\n"
            "</app-manifest-list>\n"
            "<board-manifest-list><board-manifest><uri>boards2.xml</uri></board-manifest></board-manifest-list>\n"
            "</super-manifest>\n"),
        superUrl);
    lvxtest::ParserSteps steps(parser);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(entryTexts(parser.manifestEntries()),
              (QStringList{"apps.xml||", "boards1.xml|https://example.com/bdeps.xml|",
                           "boards2.xml||", "mw.xml||caps.json"}));
    EXPECT_EQ(parser.sdkListUrl(), QUrl(QStringLiteral("sdk/list.xml")));
    EXPECT_EQ(lvxtest::errorLines(parser.errors()),
              QStringList{"WARNING:The field \"URI\" is missing" + superAt(7)});
    EXPECT_TRUE(steps.lines.contains("finish 4 Finished processing manifest list: 'board' false"));
    EXPECT_TRUE(steps.lines.contains("finish 4 Finished processing manifest list: 'app' true"));
    EXPECT_TRUE(steps.lines.contains("verbose 5 Found SDK list manifest Url: 'sdk/list.xml'"));
    EXPECT_TRUE(steps.lines.contains(
        "verbose 5 Found dependency manifest Url: 'https://example.com/bdeps.xml'"));
    EXPECT_TRUE(steps.lines.contains("verbose 5 Found capability manifest Url: 'caps.json'"));
    EXPECT_EQ(steps.lines.last(),
              "finish 3 Finished parsing super manifest with URL '" + superText + "' true");
}

TEST(SuperManifestParser, UnreadableDocumentsAndWrongRootsGiveNothing)
{
    struct Case
    {
        const char *xml;
        QString error; // a prefix of the one finding
        bool startStep;
    };
    const Case cases[] = {
        {"<super-manifest>\n<app-manifest-list>\n</super-manifest>",
         "ERROR:XML error parsing '" + superText + "'. Location 3,", false},
        {"<Super-Manifest sdk_list_url=\"x\">\n<app-manifest-list><app-manifest><uri>a</uri>"
         "</app-manifest></app-manifest-list></Super-Manifest>",
         "ERROR:Expected <super-manifest> but found <Super-Manifest>" + superAt(1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        SuperManParser parser(lvxtest::manifestTestLogger(), QDir(), QLatin1String(c.xml), superUrl);
        lvxtest::ParserSteps steps(parser);
        EXPECT_FALSE(parser.parse());
        EXPECT_TRUE(parser.manifestEntries().isEmpty());
        EXPECT_TRUE(parser.sdkListUrl().isEmpty());
        const QStringList errors = lvxtest::errorLines(parser.errors());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(c.error)) << errors[0].toStdString();
        EXPECT_EQ(steps.lines, QStringList{"finish 3 Finished parsing super manifest with URL '"
                                           + superText + "' false"});
    }
}

TEST(SuperManifestParser, BlankSdkListAttributeIsNoUrl)
{
    SuperManParser parser(lvxtest::manifestTestLogger(), QDir(),
                          QStringLiteral("<super-manifest sdk_list_url=\"   \"/>"), superUrl);
    lvxtest::ParserSteps steps(parser);
    EXPECT_TRUE(parser.parse());
    EXPECT_TRUE(parser.sdkListUrl().isEmpty());
    EXPECT_TRUE(steps.of("verbose").isEmpty());
}

TEST(SuperManifestParser, UserInfoOfUrlsIsNeverShown)
{
    const QUrl secretSuper(QStringLiteral("https://reader:s3cret@example.com/super.xml"));
    SuperManParser parser(
        lvxtest::manifestTestLogger(), QDir(),
        QStringLiteral("<super-manifest sdk_list_url=\"https://u:s3cret@example.com/sdk.xml\">"
                       "<app-manifest-list><app-manifest dependency-url=\"https://u:s3cret@h/d.xml\" "
                       "capability-url=\"https://u:s3cret@h/c.json\"><uri>https://u:s3cret@h/a.xml</uri>"
                       "</app-manifest><app-manifest/></app-manifest-list></super-manifest>"),
        secretSuper);
    lvxtest::ParserSteps steps(parser);
    EXPECT_TRUE(parser.parse());
    const QString texts = lvxtest::errorLines(parser.errors()).join('\n') + steps.lines.join('\n');
    EXPECT_FALSE(texts.contains(QLatin1String("s3cret"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QLatin1String("'https://h/a.xml'")));
    // The URLs themselves stay whole for the download.
    ASSERT_EQ(parser.manifestEntries().size(), 1);
    EXPECT_EQ(parser.manifestEntries()[0].uri.password(), QStringLiteral("s3cret"));
}

// SDK list manifests.

const QUrl sdkListUrl(QStringLiteral("https://example.com/sdk/list.xml"));

TEST(SdkListManifestParser, ListsEveryEntryWithAUriInDocumentOrder)
{
    SdkListManifestParser parser(lvxtest::manifestTestLogger(),
                                 QStringLiteral("<sdk-manifest-list version=\"1\">\n"
                                                "<sdk-manifest><uri> sdk/one.json </uri><uri>two.json</uri></sdk-manifest>\n"
                                                "<sdk-manifest><uri>  </uri></sdk-manifest>\n"
                                                "<sdk-manifest><other/></sdk-manifest>\n"
                                                "<sdk-manifest><uri>sdk/one.json</uri></sdk-manifest>\n"
                                                "<sdk-manifest><uri>https://example.com/abs.json</uri></sdk-manifest>\n"
                                                "</sdk-manifest-list>\n"),
                                 sdkListUrl);
    lvxtest::ParserSteps steps(parser);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(parser.manifestUrls(),
              (QList<QUrl>{QUrl(QStringLiteral("sdk/one.json")), QUrl(QStringLiteral("sdk/one.json")),
                           QUrl(QStringLiteral("https://example.com/abs.json"))}));
    EXPECT_TRUE(parser.manifestUrls()[0].isRelative());
    const QString missing = QStringLiteral("WARNING:The field \"URI\" is missing [url: %1, line: %2]");
    EXPECT_EQ(lvxtest::errorLines(parser.errors()),
              (QStringList{missing.arg(sdkListUrl.toString()).arg(3),
                           missing.arg(sdkListUrl.toString()).arg(4)}));
    EXPECT_EQ(steps.of("verbose").first(), QStringLiteral("verbose 4 Found manifest URL: 'sdk/one.json'"));
    EXPECT_EQ(steps.lines.last(), "finish 3 Finished parsing SDK list manifest with URL '"
                                      + sdkListUrl.toString() + "' true");
}

TEST(SdkListManifestParser, EmptyWrongAndUnreadableLists)
{
    struct Case
    {
        const char *xml;
        bool ok;
        QString error; // prefix of the one finding, empty for none
    };
    const Case cases[] = {
        {"<sdk-manifest-list/>", true, {}},
        {"<sdk-manifests>\n<sdk-manifest><uri>a.json</uri></sdk-manifest></sdk-manifests>", false,
         "ERROR:Expected <sdk-manifest-list> but found <sdk-manifests> [url: "
             + sdkListUrl.toString() + ", line: 1]"},
        {"<sdk-manifest-list>\n<sdk-manifest>", false,
         "ERROR:XML error parsing '" + sdkListUrl.toString() + "'. Location "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        SdkListManifestParser parser(lvxtest::manifestTestLogger(), QLatin1String(c.xml), sdkListUrl);
        lvxtest::ParserSteps steps(parser);
        EXPECT_EQ(parser.parse(), c.ok);
        EXPECT_TRUE(parser.manifestUrls().isEmpty());
        const QStringList errors = lvxtest::errorLines(parser.errors());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty());
        } else {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(c.error)) << errors[0].toStdString();
            EXPECT_FALSE(errors[0].contains(QLatin1String("line: 2]")));
        }
        const QString ok = c.ok ? QStringLiteral("true") : QStringLiteral("false");
        EXPECT_EQ(steps.lines,
                  (QStringList{"start 3 Starting to parse SDK list manifest with URL '"
                                   + sdkListUrl.toString() + "'",
                               "finish 3 Finished parsing SDK list manifest with URL '"
                                   + sdkListUrl.toString() + "' " + ok}));
    }
}

// What the whole family shares.

TEST(ManifestParserBase, FindingsWithALineAreSuffixedAndKeptOnce)
{
    SdkListManifestParser parser(lvxtest::manifestTestLogger(), QString(), sdkListUrl);
    parser.addErrorAt(QStringLiteral("UNEXPECTED ERROR"), 0, LoggingLevels::ERROR);
    parser.addErrorAt(QStringLiteral("UNEXPECTED ERROR"), 0, LoggingLevels::ERROR);
    parser.addErrorAt(QStringLiteral("UNEXPECTED ERROR"), 0, LoggingLevels::WARNING);
    parser.addErrorAt(QStringLiteral("UNEXPECTED ERROR"), 1, LoggingLevels::ERROR);
    parser.addError(QueryAPIError(LoggingLevels::INFO, QStringLiteral("plain")));
    parser.addError(QueryAPIError(LoggingLevels::INFO, QStringLiteral("plain")));
    const QString suffix = QStringLiteral(" [url: %1, line: %2]").arg(sdkListUrl.toString());
    EXPECT_EQ(lvxtest::errorLines(parser.errors()),
              (QStringList{"ERROR:UNEXPECTED ERROR" + suffix.arg(0),
                           "WARNING:UNEXPECTED ERROR" + suffix.arg(0),
                           "ERROR:UNEXPECTED ERROR" + suffix.arg(1), "INFO:plain"}));
    parser.clearErrors();
    EXPECT_TRUE(parser.errors().isEmpty());
}

TEST(ManifestParserBase, ReportsGoToTheLogByVerbosityAndAlwaysToTheSignal)
{
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString logPath = home.filePath(QStringLiteral("query.log"));
    home.environment().set("LVX_QUERY_API_LOG_FILE", logPath);
    home.environment().set("LVX_QUERY_API_LOG_LEVEL", QStringLiteral("4"));
    Logger logger;
    SdkListManifestParser parser(logger, QString(), sdkListUrl);
    lvxtest::ParserSteps steps(parser);
    parser.reportStartStep(3, QStringLiteral("start written"));
    parser.reportVerboseOutput(5, QStringLiteral("verbose filtered"));
    parser.reportFinishStep(4, QStringLiteral("finish written"), false);
    EXPECT_EQ(steps.lines, (QStringList{"start 3 start written", "verbose 5 verbose filtered",
                                        "finish 4 finish written false"}));
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains(QLatin1String("DEBUG   : start written")));
    EXPECT_TRUE(log.contains(QLatin1String("DEBUG   : finish written")));
    EXPECT_FALSE(log.contains(QLatin1String("verbose filtered")));
}

// Outside XML: the three XML readers of the family, each given the same
// hostile bytes with one root of its own.

struct XmlReaderRun
{
    const char *root;
    // Parses and returns whether the document was usable and every text the
    // parse produced (results, findings, steps).
    std::function<bool(const QByteArray &, QString &)> parse;
};

QString stepText(const lvxtest::ParserSteps &steps, const ManifestParserBase &parser)
{
    return steps.lines.join('\n') + lvxtest::errorLines(parser.errors()).join('\n');
}

QList<XmlReaderRun> xmlReaderRuns()
{
    const QUrl url(QStringLiteral("https://example.com/hostile.xml"));
    return {
        {"super-manifest",
         [url](const QByteArray &xml, QString &texts) {
             SuperManParser parser(lvxtest::manifestTestLogger(), QDir(), QString::fromUtf8(xml), url);
             lvxtest::ParserSteps steps(parser);
             const bool ok = parser.parse();
             texts = stepText(steps, parser) + entryTexts(parser.manifestEntries()).join('\n');
             return ok;
         }},
        {"sdk-manifest-list",
         [url](const QByteArray &xml, QString &texts) {
             SdkListManifestParser parser(lvxtest::manifestTestLogger(), QString::fromUtf8(xml), url);
             lvxtest::ParserSteps steps(parser);
             const bool ok = parser.parse();
             texts = stepText(steps, parser);
             for (const QUrl &listed : parser.manifestUrls())
                 texts += listed.toString();
             return ok;
         }},
        {"apps",
         [url](const QByteArray &xml, QString &texts) {
             ManifestParser parser(lvxtest::manifestTestLogger(), url, xml, 0, {}, {}, onlineMode,
                                   nullptr);
             lvxtest::ParserSteps steps(parser);
             const bool ok = parser.parse();
             texts = stepText(steps, parser);
             for (const ManifestGroupPtr &group : parser.groups())
                 texts += group->name() + group->description();
             return ok;
         }},
    };
}

TEST(ManifestXmlSafety, ExternalEntitiesAndDtdsAreNeverFetched)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName()).toString().toUtf8();
    };
    const QByteArray secret = write(QStringLiteral("secret.txt"), "FILE-MARKER");
    const QByteArray dtd = write(QStringLiteral("outside.dtd"), "<!ENTITY fromdtd \"DTD-MARKER\">");
    for (const XmlReaderRun &run : xmlReaderRuns()) {
        SCOPED_TRACE(run.root);
        const QByteArray root(run.root);
        // Every place a text could land: an entry's URI, a group's name and description.
        const QByteArray body = "<app-manifest-list><app-manifest><uri>a&ext;&fromdtd;</uri></app-manifest>"
                                "</app-manifest-list><sdk-manifest><uri>s&ext;&fromdtd;</uri></sdk-manifest>"
                                "<app><name>n&ext;&fromdtd;</name><id>i</id><uri>u</uri>"
                                "<description>&ext;&fromdtd;</description><versions><version flow_version=\"2\">"
                                "<num>1</num><commit>c</commit></version></versions></app>";
        const QByteArray prolog = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " SYSTEM \"" + dtd + "\"";
        const QByteArray document = "<" + root + " version=\"2.0\">" + body + "</" + root + ">\n";
        QString texts;
        // An outside DTD alone declares nothing here: read, with the
        // unresolved references left empty.
        EXPECT_TRUE(run.parse(prolog + ">\n" + document, texts)) << texts.toStdString();
        EXPECT_FALSE(texts.contains(QLatin1String("DTD-MARKER"))) << texts.toStdString();
        // A declared entity refuses the document before anything is read.
        texts.clear();
        EXPECT_FALSE(run.parse(prolog + " [\n<!ENTITY ext SYSTEM \"" + secret + "\">\n]>\n" + document, texts));
        EXPECT_TRUE(texts.contains(QLatin1String("A document type with declarations of its own is not allowed.")))
            << texts.toStdString();
        EXPECT_FALSE(texts.contains(QLatin1String("FILE-MARKER"))) << texts.toStdString();
    }
}

// The document model reads without namespace processing, so an undeclared
// prefix is no error to it: nesting below one must be refused all the same,
// before the model is built (it takes quadratic time over depth).
TEST(ManifestXmlSafety, DeepNestingBelowAnUndeclaredPrefixIsRefused)
{
    const int depth = 4 * outsideXmlDepthLimit;
    const QByteArray nesting = QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
    for (const XmlReaderRun &run : xmlReaderRuns()) {
        SCOPED_TRACE(run.root);
        const QByteArray root(run.root);
        QString texts;
        EXPECT_FALSE(run.parse("<" + root + " version=\"2.0\"><q:x>" + nesting + "</q:x></" + root + ">", texts));
        EXPECT_TRUE(texts.contains(QStringLiteral("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit)))
            << texts.toStdString();
    }
}

TEST(ManifestXmlSafety, ExponentialEntitiesEndInAReadError)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lollollollollol\">\n";
    for (int level = 1; level <= 12; ++level) {
        xml += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            xml += "&lol" + QByteArray::number(level - 1) + ";";
        xml += "\">\n";
    }
    xml += "]>\n";
    for (const XmlReaderRun &run : xmlReaderRuns()) {
        SCOPED_TRACE(run.root);
        const QByteArray root(run.root);
        QString texts;
        EXPECT_FALSE(run.parse(xml + "<" + root + " version=\"2.0\"><app><name>&lol12;</name></app>"
                                        "<x>&lol12;</x></" + root + ">",
                               texts));
        EXPECT_TRUE(texts.contains(QLatin1String("XML error parsing"))) << texts.toStdString();
        EXPECT_LT(texts.size(), 10000);
    }
}

} // namespace
