/*
 * Checks how view.xml and the presentation file of a studio view are read. Most tests write a
 * view.xml of a few elements, build a new view on it and compare single members with expected
 * values; view.xml is not read until the first request, which is also where a failure is thrown.
 * The cases fix what happens to repeated, missing, empty and unknown elements, and which errors
 * keep the part already read. A DevelopmentLog has to exist before that first request to capture
 * its messages. One test calls readStudioViewFile directly, to look at the data without a view.
 */
#include "devicedb/views/studioview.h"
#include "devicedb/views/studioviewfile.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "tests/devicedb/recordfields.h"
#include "tests/support/toolkit/outsidefiles.h"
#include "toolkit/xmlparseexception.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewstudio;
using varentek::lvx::shared_toolkit::xml_utils::XmlParseException;

namespace {

const QByteArray studioNamespace = "http://www.varentek.com/xsd/zvstudioview_v2";

// The attributes are put straight after the root's name, so a caller's own string has to begin
// with a space, or be empty for a root without attributes.
QByteArray studioViewXml(const QByteArray &children, const QByteArray &root = "View",
                         const QByteArray &rootAttributes = " xmlns=\"" + studioNamespace + "\"")
{
    return "<?xml version=\"1.0\"?>\n<" + root + rootAttributes + ">\n" + children + "</" + root + ">\n";
}

using TypesMap = QMap<QString, QStringList>;
using TextMap = QMap<QString, QString>;

} // namespace

// A studio view of lib/part/studio whose base folder is lib/part.
class StudioViewFileTest : public ::testing::Test
{
protected:
    // Overwrites the same view.xml on each call and returns a new view, so a case cannot see
    // members kept from the one before. It does not read the file: a broken text shows itself at
    // the first request, not here.
    std::unique_ptr<ZvStudioView> viewWith(const QByteArray &viewXmlText)
    {
        tree.writeFile(QStringLiteral("lib/part/studio/view.xml"), viewXmlText);
        return std::make_unique<ZvStudioView>(folder(), nullptr, tree.path(QStringLiteral("lib/part")), false);
    }
    QString folder() const { return tree.path(QStringLiteral("lib/part/studio")); }
    QString inFolder(const QString &name) const { return folder() + u'/' + name; }

    struct Case
    {
        const char *name;
        QByteArray children;
        std::function<void(ZvStudioView &)> check;
    };
    void runCases(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const auto view = viewWith(studioViewXml(c.children));
            c.check(*view);
        }
    }

    lvx_test::TempTree tree;
};

// The rules differ by element and are easy to mix up: name maps such as Param and DevComp keep the
// first entry, single values and texts keep the last, ToolIDs and the pad types start a new map
// with each section, and CustomData collects.
TEST_F(StudioViewFileTest, RepeatedElementsFollowTheirMembersRules)
{
    runCases({
        {"first Param wins, across sections",
         "<Parameters><Param name=\"A\" value=\"1\"/><Param name=\"A\" value=\"2\"/></Parameters>"
         "<Parameters><Param name=\"A\" value=\"3\"/><Param name=\"a\" value=\"4\"/></Parameters>",
         [](ZvStudioView &view) {
             // A=1 stands before A=2 and, in the second section, A=3, so the first wins across
             // both. Names are compared with case, which makes a an entry of its own.
             EXPECT_EQ(view.parametersSection(), (TextMap{{"A", "1"}, {"a", "4"}}));
         }},
        {"Parameters without Param leaves the member absent; empty ToolIDs is present",
         "<Parameters><Other/></Parameters><ToolIDs/>",
         [](ZvStudioView &view) {
             // The member appears with the first Param, not with its section, whereas ToolIDs is
             // present as soon as the element is.
             EXPECT_FALSE(view.parametersSection());
             EXPECT_EQ(view.toolIds(), TypesMap());
         }},
        {"each ToolIDs replaces the map",
         "<ToolIDs><ToolID name=\"gcc\"/></ToolIDs><ToolIDs><ToolID name=\"iar\" types=\"a\"/>"
         "<ToolID name=\"iar\" types=\"b\"/></ToolIDs>",
         [](ZvStudioView &view) { EXPECT_EQ(view.toolIds(), (TypesMap{{"iar", {"a"}}})); }},
        {"first exposed key, component, capability, feature and define win",
         "<ExposedParameterKeys><ExposedParamKey id=\"k\" param_name=\"P1\"/></ExposedParameterKeys>"
         "<ExposedParameterKeys><ExposedParamKey id=\"k\" param_name=\"P2\"/></ExposedParameterKeys>"
         "<DeviceComponents><DevComp name=\"c\" types=\"x\"/><DevComp name=\"c\" types=\"y\"/></DeviceComponents>"
         "<DeviceCapabilities><DevCap name=\"c\" types=\"x\"/></DeviceCapabilities>"
         "<DeviceCapabilities><DevCap name=\"c\" types=\"y\"/></DeviceCapabilities>"
         "<DeviceFeatures><Feature name=\"f\"/><Feature name=\"f\" types=\"y\"/></DeviceFeatures>"
         "<DeviceDefines><DevDef name=\"D\" value=\"1\"/><DevDef name=\"D\" value=\"2\"/></DeviceDefines>",
         [](ZvStudioView &view) {
             EXPECT_EQ(view.exposedParameterKeys(), (TextMap{{"k", "P1"}}));
             EXPECT_EQ(view.deviceComponents(), (TypesMap{{"c", {"x"}}}));
             EXPECT_EQ(view.deviceCapabilities(), (TypesMap{{"c", {"x"}}}));
             // The first f has no types and keeps its empty list; the second does not fill it in.
             EXPECT_EQ(view.deviceFeatures(), (TypesMap{{"f", {}}}));
             EXPECT_EQ(view.deviceDefines(), (QMap<QString, ZvDeviceDefine>{{"D", {"1", {}}}}));
         }},
        {"last single value, location and text wins",
         "<PclkPerPeriGroup value=\"1\"/><PclkPerPeriGroup value=\"2\"/>"
         "<Connectivity location=\"a\"/><Connectivity location=\"b\"/>"
         "<DeviceCategory>one</DeviceCategory><DeviceCategory>two</DeviceCategory>"
         "<MigrationTargets><MigrationTarget>x</MigrationTarget></MigrationTargets>"
         "<MigrationTargets><MigrationTarget>y</MigrationTarget><MigrationTarget>y</MigrationTarget>"
         "</MigrationTargets>",
         [this](ZvStudioView &view) {
             EXPECT_EQ(view.pclkPerPeriGroup(), 2);
             EXPECT_EQ(view.connectivityPath(), inFolder("b"));
             EXPECT_EQ(view.deviceCategory(), QStringLiteral("two"));
             // The second MigrationTargets replaces x instead of adding to it, and the repeated y
             // inside it is kept.
             EXPECT_EQ(view.migrationTargets(), (QStringList{"y", "y"}));
         }},
        {"last non-empty template and prefix win",
         "<TrigMuxConnectTemplate value=\"c1\"/><TrigMuxConnectTemplate value=\"\"/>"
         "<TrigMuxSelectTemplate/><CodeGenPrefix value=\"p1\"/><CodeGenPrefix value=\"p2\"/>",
         [](ZvStudioView &view) {
             // An empty value does not count as the last one, so c1 stays. A template without a
             // value is likewise absent, not an empty text.
             EXPECT_EQ(view.trigMuxConnectTemplate(), QStringLiteral("c1"));
             EXPECT_FALSE(view.trigMuxSelectTemplate());
             EXPECT_EQ(view.codeGenPrefix(), QStringLiteral("p2"));
         }},
        {"a location without its attribute is the view folder; custom data in order with duplicates",
         "<Wounding/><MpcLocations location=\"/abs/mpc.zvdata\"/>"
         "<CustomData location=\"c.xml\"/><CustomData/><CustomData location=\"\"/>"
         "<CustomData location=\"sub/d.xml\"/><CustomData location=\"c.xml\"/>",
         [this](ZvStudioView &view) {
             EXPECT_EQ(view.woundingPath(), folder());
             EXPECT_EQ(view.mpcLocationsPath(), QStringLiteral("/abs/mpc.zvdata"));
             // Here a missing or empty location is dropped, while Wounding above takes the view
             // folder for a missing one: five elements leave three paths. The repeated c.xml is
             // kept.
             EXPECT_EQ(view.customDataFiles(),
                       (QStringList{inFolder("c.xml"), inFolder("sub/d.xml"), inFolder("c.xml")}));
         }},
        {"each PadFunctionTypes and PadTypes starts anew; the last ipBlock present wins",
         "<PadFunctionTypes ipBlock=\"ioss\"><PadFunctionType name=\"a\"/></PadFunctionTypes>"
         "<PadFunctionTypes><PadFunctionType name=\"b\"/></PadFunctionTypes>"
         "<PadTypes><PadType value=\"v1\" category=\"GPIO\"/></PadTypes>"
         "<PadTypes><PadType value=\"v2\" category=\"POWER\"/></PadTypes>",
         [](ZvStudioView &view) {
             // The second section has no ipBlock and so leaves ioss in place, although it does
             // replace the function types collected by the first.
             EXPECT_EQ(view.padFunctionTypesIpBlock(), QStringLiteral("ioss"));
             ASSERT_TRUE(view.padFunctionTypes());
             ASSERT_EQ(view.padFunctionTypes()->size(), 1u);
             EXPECT_EQ(view.padFunctionTypes()->begin()->first, QStringLiteral("b"));
             ASSERT_TRUE(view.padTypes());
             EXPECT_EQ(view.padTypes()->keys(), QStringList{"v2"});
         }},
        {"an empty ipBlock still replaces",
         "<PadFunctionTypes ipBlock=\"ioss\"/><PadFunctionTypes ipBlock=\"\"/><PadFunctionTypes/>",
         [](ZvStudioView &view) { EXPECT_EQ(view.padFunctionTypesIpBlock(), QString()); }},
        {"unknown elements are skipped with their content",
         "<Unknown><Parameters><Param name=\"X\" value=\"1\"/></Parameters></Unknown>"
         "<Parameters><Nested><Param name=\"Y\" value=\"1\"/></Nested><Param name=\"Z\" value=\"2\"/></Parameters>",
         [](ZvStudioView &view) { EXPECT_EQ(view.parametersSection(), (TextMap{{"Z", "2"}})); }},
    });
}

TEST_F(StudioViewFileTest, TypesListsSplitAtCommasAndKeepEmptyPieces)
{
    struct TypesCase
    {
        const char *name;
        QByteArray attribute;
        QStringList types;
    };
    // Pieces are trimmed: " cm4 , cm0p ," gives cm4 and cm0p, and the text after the last comma a
    // third, empty piece. For the same reason a present but empty attribute gives a list with one
    // empty piece, while an absent one gives a list with none.
    const TypesCase cases[] = {
        {"two words, blanks around, trailing comma", " types=\" cm4 , cm0p ,\"", {"cm4", "cm0p", ""}},
        {"two commas", " types=\"a,,b\"", {"a", "", "b"}},
        {"present but empty", " types=\"\"", {""}},
        {"absent", "", {}},
    };
    for (const TypesCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = viewWith(studioViewXml("<DeviceComponents><DevComp name=\"n\"" + c.attribute
                                                 + "/></DeviceComponents><DeviceDefines><DevDef name=\"d\""
                                                 + c.attribute + "/></DeviceDefines>"));
        EXPECT_EQ(view->deviceComponents(), (TypesMap{{"n", c.types}}));
        EXPECT_EQ(view->deviceDefines(), (QMap<QString, ZvDeviceDefine>{{"d", {QString(), c.types}}}));
    }
}

TEST_F(StudioViewFileTest, SingleValuesConvertTheirText)
{
    runCases({
        {"integers", "<PadsPerPort value=\"eight\"/><PclkPerPeriGroup value=\"-1\"/><HsiomPerPin value=\"4294967296\"/>",
         [](ZvStudioView &view) {
             // Text that is no number reads as 0, so a bad value looks the same as a real 0.
             EXPECT_EQ(view.padsPerPort(), 0);
             EXPECT_EQ(view.pclkPerPeriGroup(), -1);
             // 4294967296 is 2 to the power of 32, one more than 32 bits can hold, and reads as 0.
             EXPECT_EQ(view.hsiomPerPin(), 0);
         }},
        {"absent value", "<PadsPerPort/><PinResourceType/><HasUserControllableMcu/>",
         [](ZvStudioView &view) {
             EXPECT_EQ(view.padsPerPort(), 0);
             EXPECT_EQ(view.pinResourceType(), QString());
             // A missing value means false. In the cases below "TRUE" gives true but "1" gives
             // false, unlike the public attribute of a profile's Include, which takes both.
             EXPECT_EQ(view.hasUserControllableMcu(), false);
         }},
        {"bool TRUE", "<HasUserControllableMcu value=\"TRUE\"/>",
         [](ZvStudioView &view) { EXPECT_EQ(view.hasUserControllableMcu(), true); }},
        {"bool 1", "<HasUserControllableMcu value=\"1\"/>",
         [](ZvStudioView &view) { EXPECT_EQ(view.hasUserControllableMcu(), false); }},
        {"resource types lose every $d",
         "<PinResourceType value=\"ioss$d.port$d\"/><PortResourceType value=\"$d$dport\"/>",
         [](ZvStudioView &view) {
             // Each $d goes, wherever it stands: ioss$d.port$d becomes ioss.port and $d$dport
             // becomes port.
             EXPECT_EQ(view.pinResourceType(), QStringLiteral("ioss.port"));
             EXPECT_EQ(view.portResourceType(), QStringLiteral("port"));
         }},
        {"text elements", "<TemplateAssetTag>tag</TemplateAssetTag><TemplateAssetId>id</TemplateAssetId>"
                          "<MigrationGroup>g</MigrationGroup><MigrationTargets/>",
         [](ZvStudioView &view) {
             EXPECT_EQ(view.templateAssetTag(), QStringLiteral("tag"));
             EXPECT_EQ(view.templateAssetId(), QStringLiteral("id"));
             EXPECT_EQ(view.migrationGroup(), QStringLiteral("g"));
             EXPECT_EQ(view.migrationTargets(), QStringList());
         }},
    });
}

TEST_F(StudioViewFileTest, FilesGiveSchematicsModulesAndTheSvdPath)
{
    runCases({
        {"Clocks then a Diagram with its key; SmartIO ignored",
         "<Files><Clocks visPath=\"c.vis\" semPath=\"/abs/c.sem\"/>"
         "<Diagram id=\"CLOCKS\" visPath=\"d.vis\"/><Analog ipPath=\"a.ip\"/><Diagram id=\"Pins\" visPath=\"p\"/>"
         "<SmartIO visPath=\"s\"/></Files>",
         [this](ZvStudioView &view) {
             // Clocks comes first and takes the key CLOCKS, so the later Diagram with that id and
             // its d.vis are dropped. Each entry holds the vis, sem and ip paths in this order;
             // one that is not given becomes the view folder, and an absolute one such as
             // /abs/c.sem stays as it is.
             const QMap<QString, ZvSchematicPaths> expected{
                 {"CLOCKS", {inFolder("c.vis"), "/abs/c.sem", folder()}},
                 {"ANALOG", {folder(), folder(), inFolder("a.ip")}},
                 {"Pins", {inFolder("p"), folder(), folder()}},
             };
             EXPECT_EQ(view.schematicFiles(), expected);
         }},
        {"first module name wins",
         "<Files><Module name=\"M\" path=\"m1.xml\"/></Files><Files><Module name=\"M\" path=\"m2.xml\"/>"
         "<Module name=\"N\" path=\"n.xml\"/></Files>",
         [this](ZvStudioView &view) {
             // m1.xml wins although the second M stands in another Files element.
             EXPECT_EQ(view.moduleFiles(), (TextMap{{"M", inFolder("m1.xml")}, {"N", inFolder("n.xml")}}));
         }},
        {"svd relative to the base folder",
         "<Files><Svd path=\"chip.svd\"/></Files>",
         [](ZvStudioView &view) { EXPECT_EQ(view.svdPath(), QStringLiteral("studio/chip.svd")); }},
        {"last svd wins, leaving the view folder",
         "<Files><Svd path=\"chip.svd\"/><Svd path=\"../../svd/chip.svd\"/></Files>",
         [](ZvStudioView &view) { EXPECT_EQ(view.svdPath(), QStringLiteral("../svd/chip.svd")); }},
    });
}

TEST_F(StudioViewFileTest, PadFunctionTypesAreKeyedInNaturalOrder)
{
    // The keys compare without case and with digits as numbers, so GPIO02 equals gpio2 and Gpio10
    // equals gpio10, and the later of each pair is dropped. Plain text order would put gpio10
    // before gpio2.
    const auto view = viewWith(studioViewXml(
        "<PadFunctionTypes>"
        "<PadFunctionType name=\"gpio10\" connectionsPerPin=\"2\" port=\"p\" inputPort=\"i\" outputPort=\"o\"/>"
        "<PadFunctionType name=\"gpio2\" connectionsPerPin=\"-1\" definePostfix=\"\"/>"
        "<PadFunctionType name=\"GPIO02\" connectionsPerPin=\"9\"/>"
        "<PadFunctionType name=\"Gpio10\"/>"
        "<PadFunctionType name=\"amux\" connectionsPerPin=\"4294967296\" definePostfix=\"AMUX\"/>"
        "</PadFunctionTypes>"));
    ASSERT_TRUE(view->padFunctionTypes());
    std::vector<ZvPadFunctionType> types;
    for (const auto &[key, type] : *view->padFunctionTypes())
        types.push_back(type);
    // The -1 and the 4294967296 both end up as 0 connections. An empty or missing definePostfix is
    // replaced by the name, as for gpio2 and gpio10; AMUX is kept as written.
    const std::vector<ZvPadFunctionType> expected{
        {"amux", 0, "", "", "", "AMUX"},
        {"gpio2", 0, "", "", "", "gpio2"},
        {"gpio10", 2, "p", "i", "o", "gpio10"},
    };
    EXPECT_EQ(types, expected);
}

TEST_F(StudioViewFileTest, PadTypesCountDuplicatesAndABadCategoryEndsTheFile)
{
    using Category = ZvPadType::PadDisplayCategory;
    devicedbtest::DevelopmentLog log;
    const auto view = viewWith(studioViewXml(
        "<PadTypes><PadType value=\"VDD\" category=\"POWER\"/><PadType value=\"VDD\" category=\"GPIO\"/>"
        "<Other/><PadType value=\"P0\" category=\"MODULE\"/><PadType value=\"P1\" category=\"gpio\"/>"
        "<PadType value=\"P2\" category=\"GPIO\"/></PadTypes>\n"
        "<CodeGenPrefix value=\"late\"/>\n"));
    // The last number counts PadType elements, not entries: the second VDD is dropped but still
    // takes 1, and the Other element takes none, so P0 gets 2 and P1 gets 3. P1 is stored with
    // category -1 even though its category ends the reading.
    const QMap<QString, ZvPadType> expected{
        {"VDD", {"VDD", Category::POWER, 0}},
        {"P0", {"P0", Category::MODULE, 2}},
        {"P1", {"P1", static_cast<Category>(-1), 3}},
    };
    ASSERT_TRUE(view->padTypes());
    EXPECT_EQ(devicedbtest::fieldsOf(*view->padTypes()), devicedbtest::fieldsOf(expected));
    // Categories are compared with case, so "gpio" ends the file: neither P2 nor the prefix after
    // the section is read.
    EXPECT_FALSE(view->codeGenPrefix());
    const QStringList texts = log.texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().startsWith(inFolder("view.xml") + u'('));
    EXPECT_TRUE(texts.first().endsWith(QStringLiteral("): Unrecognized pad type category gpio")));
}

// The types, provides and requires elements fill one shared object, which is absent until one of
// them occurs; an empty requires is enough to create it.
TEST_F(StudioViewFileTest, CategoriesCollectKeysAndOneOfGroups)
{
    runCases({
        {"an empty requires makes them present",
         "<requires/>",
         [](ZvStudioView &view) { EXPECT_EQ(view.categories(), ZvDcCategories()); }},
        {"sets grow over repeated elements; empty keys and groups are dropped",
         "<types><type name=\"mcu\"/><type name=\"\"/><other name=\"x\"/></types><types><type name=\"ble\"/></types>"
         "<provides><provide key=\"p\"/><provide/></provides>"
         "<requires><require key=\"r\"/><one-of><require key=\"b\"/><require key=\"a\"/><require/></one-of>"
         "<one-of><require/></one-of></requires><requires><require key=\"s\"/><one-of><require key=\"c\"/>"
         "</one-of></requires>",
         [](ZvStudioView &view) {
             // Both types elements and both requires elements add to the same sets. The nameless
             // type and the keyless provide and require are dropped, and the second one-of, left
             // without keys, disappears: three groups in the file, two here.
             ZvDcCategories expected;
             expected.types = {"ble", "mcu"};
             expected.provides = {"p"};
             expected.requiredKeys = {"r", "s"};
             expected.oneOfGroups = {{"a", "b"}, {"c"}};
             EXPECT_EQ(view.categories(), expected);
         }},
        {"no category element", "<DeviceCategory>x</DeviceCategory>",
         [](ZvStudioView &view) { EXPECT_FALSE(view.categories()); }},
    });
}

TEST_F(StudioViewFileTest, RootsAndNamespaces)
{
    // %1 takes the namespace found and %2 the path of the file. The message reports the version
    // and does not stop the reading.
    const QString unsupported = QStringLiteral("Unsupported studio view.xml schema version (xmlns) '%1'. %2");
    struct RootCase
    {
        const char *name;
        QByteArray file;
        std::function<void(ZvStudioView &)> check;
        // Messages other than the stream error's position.
        QStringList messages;
        // The stream error that ends the reading, empty for none.
        QString streamError;
    };
    const QString path = inFolder("view.xml");
    const RootCase cases[] = {
        {"View in the version 1 namespace",
         studioViewXml("<CodeGenPrefix value=\"p\"/>", "View", " xmlns=\"http://www.varentek.com/xsd/zvstudioview_v1\""),
         [](ZvStudioView &view) { EXPECT_EQ(view.codeGenPrefix(), QStringLiteral("p")); }, {}, {}},
        {"Parameters root, the woundings form",
         studioViewXml("<Param name=\"A\" value=\"1\"/><Param name=\"A\" value=\"2\"/><CodeGenPrefix value=\"p\"/>",
                       "Parameters", " xmlns=\"http://www.varentek.com/xsd/zvdatawounding_v1\" xml_version=\"1\""),
         [](ZvStudioView &view) {
             // With Parameters as the root, its Param children are read directly and the first A
             // still wins; a CodeGenPrefix is not taken at this level.
             EXPECT_EQ(view.parametersSection(), (TextMap{{"A", "1"}}));
             EXPECT_FALSE(view.codeGenPrefix());
         },
         {}, {}},
        {"Device root",
         studioViewXml("<Parameters><Param name=\"A\" value=\"1\"/></Parameters>", "Device",
                       " xmlns=\"" + studioNamespace + "\""),
         [](ZvStudioView &view) { EXPECT_FALSE(view.parametersSection()); }, {}, "Unrecognized element Device"},
        {"no namespace, read in full",
         studioViewXml("<CodeGenPrefix value=\"p\"/><Wounding location=\"w\"/>", "View", ""),
         [](ZvStudioView &view) {
             EXPECT_EQ(view.codeGenPrefix(), QStringLiteral("p"));
             EXPECT_TRUE(view.woundingPath());
         },
         {unsupported.arg(QString(), path)}, {}},
        {"a namespace outside the set, read in full",
         studioViewXml("<CodeGenPrefix value=\"p\"/>", "View", " xmlns=\"urn:other\""),
         [](ZvStudioView &view) { EXPECT_EQ(view.codeGenPrefix(), QStringLiteral("p")); },
         {unsupported.arg(QStringLiteral("urn:other"), path)}, {}},
        {"malformed after a section keeps what came before",
         studioViewXml("<CodeGenPrefix value=\"p\"/><Broken></Parameters>"),
         [](ZvStudioView &view) { EXPECT_EQ(view.codeGenPrefix(), QStringLiteral("p")); }, {}, "*"},
        {"a child inside a text element ends the file",
         studioViewXml("<DeviceCategory>a<b/></DeviceCategory><CodeGenPrefix value=\"p\"/>"),
         [](ZvStudioView &view) {
             // The text "a" before the child is not stored, and reading stops there, so the prefix
             // that follows is absent as well.
             EXPECT_FALSE(view.deviceCategory());
             EXPECT_FALSE(view.codeGenPrefix());
         },
         {}, "*"},
    };
    for (const RootCase &c : cases) {
        SCOPED_TRACE(c.name);
        devicedbtest::DevelopmentLog log;
        const auto view = viewWith(c.file);
        c.check(*view);
        QStringList texts = log.texts();
        if (!c.streamError.isEmpty()) {
            ASSERT_FALSE(texts.isEmpty());
            // The stream error ends the reading, so it is the last message. It is taken off the
            // list, and what remains must be exactly the case's messages.
            const QString last = texts.takeLast();
            EXPECT_TRUE(last.startsWith(path + u'('));
            // A * stands for a stream error whose wording is not compared; its place at the end
            // and the path in front are still checked.
            if (c.streamError != u"*") {
                EXPECT_TRUE(last.endsWith(QStringLiteral("): ") + c.streamError)) << last.toStdString();
            }
        }
        EXPECT_EQ(texts, c.messages);
    }
}

TEST_F(StudioViewFileTest, AFileWithoutAStartElementThrowsOnceAndLeavesTheViewEmpty)
{
    const char *const files[] = {"", "not xml at all"};
    for (const char *file : files) {
        SCOPED_TRACE(file);
        const auto view = viewWith(file);
        // The first request reads the file and throws. The attempt counts as made, so the same
        // call then returns an absent value, and the parameters are absent too. Code that catches
        // the exception cannot learn by asking again that the file was bad.
        EXPECT_THROW(view->codeGenPrefix(), XmlParseException);
        EXPECT_FALSE(view->codeGenPrefix());
        EXPECT_FALSE(view->parametersSection());
    }
}

TEST_F(StudioViewFileTest, AViewXmlThatDoesNotOpenIsLoggedAndThrows)
{
    // A directory with the file's name exists but cannot be opened for reading as a file.
    tree.makeDir(QStringLiteral("lib/part/studio/view.xml"));
    devicedbtest::DevelopmentLog log;
    ZvStudioView view(folder(), nullptr, tree.path(QStringLiteral("lib/part")), false);
    EXPECT_THROW(view.load(), XmlParseException);
    // The second load does not try again, which is also why the log below holds one message and
    // not two.
    EXPECT_NO_THROW(view.load());
    ASSERT_EQ(log.texts().size(), 1);
    EXPECT_TRUE(log.texts().first().startsWith(inFolder("view.xml") + QStringLiteral(": ")));
}

// A view.xml from outside is opened only as a regular file and checked
// before it is read: a file that is no document is logged, and it and a
// refused document throw with nothing read; the view next to them reads.
TEST_F(StudioViewFileTest, OutsideViewXmlThatIsNoDocumentOrGrowsWithoutBoundIsRefused)
{
    using lvxtest::OutsideFile;
    struct Case
    {
        const char *name;
        std::optional<OutsideFile> kind; // nothing: a valid view.xml
        // Logged for a file that is no document, thrown for a refused one.
        QString logged;
        // Left empty for the two cases that are no regular file: they throw as well, but their
        // reason is checked in the log.
        QString thrown;
    } cases[] = {
        // The device first: read as a file, it ends in a failure, where the
        // pipe would block.
        {"a link to a device", OutsideFile::LinkToDevZero, "not a regular file", {}},
        {"a named pipe", OutsideFile::NamedPipe, "not a regular file", {}},
        {"declared entities", OutsideFile::DeclaredEntity, {}, "A document type with declarations of its own is not allowed."},
        {"deep nesting", OutsideFile::DeepNesting, {}, "Elements are nested deeper than 256 levels."},
        {"declared attributes", OutsideFile::DeclaredAttributes, {}, "A document type with declarations of its own is not allowed."},
        {"many attributes", OutsideFile::ManyAttributes, {}, "An element has more than 64 attributes."},
        {"valid", std::nullopt, {}, {}},
    };
    const QByteArray valid = studioViewXml("<Parameters><Param name=\"A\" value=\"1\"/></Parameters>");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also its folder's name, so names have to differ and be usable in a
        // path.
        const QString viewFolder = tree.makeDir(QString::fromLatin1(c.name) + QStringLiteral("/studio"));
        const QString viewXml = viewFolder + QStringLiteral("/view.xml");
        if (c.kind)
            lvxtest::placeOutsideFile(viewXml, *c.kind, valid);
        else
            tree.writeFile(QString::fromLatin1(c.name) + QStringLiteral("/studio/view.xml"), valid);
        devicedbtest::DevelopmentLog log;
        ZvStudioViewData data;
        std::optional<QString> thrown;
        try {
            // Called without a view, since a view remembers a failed load; here data shows
            // directly what was filled in before the throw.
            readStudioViewFile(viewFolder, tree.path(QString::fromLatin1(c.name)), data);
        } catch (const XmlParseException &exception) {
            thrown = exception.message();
        }
        const QStringList texts = log.texts();
        if (!c.kind) {
            // The text after << is evaluated just when the check fails, which is when thrown holds
            // a value.
            EXPECT_FALSE(thrown) << thrown->toStdString();
            EXPECT_TRUE(texts.isEmpty()) << texts.join(u'\n').toStdString();
            EXPECT_EQ(data.parametersSection, (TextMap{{"A", "1"}}));
            continue;
        }
        ASSERT_TRUE(thrown);
        // A refusal must leave this member absent, not half filled.
        EXPECT_FALSE(data.parametersSection);
        if (!c.thrown.isEmpty()) {
            EXPECT_TRUE(devicedbtest::isRefusal(*thrown, viewXml, c.thrown));
        }
        // A file that is no document is logged once; a refused one adds nothing to the log, as its
        // reason travels in the exception. A failed ASSERT ends the test, so this line also guards
        // the access to the first text below.
        ASSERT_EQ(texts.size(), c.logged.isEmpty() ? 0 : 1) << texts.join(u'\n').toStdString();
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(devicedbtest::isRefusal(texts.first(), viewXml, c.logged));
        }
    }
}

TEST_F(StudioViewFileTest, PresentationLinesAreReadOnceOnTheirOwn)
{
    struct PresentationCase
    {
        const char *name;
        // Nothing here means that no file is written, which is not the same as an empty file: the
        // first gives absent lines, the second an empty list.
        std::optional<QByteArray> file;
        std::optional<QStringList> lines;
    };
    // Lines end at a line feed, with or without a carriage return before it. The blank second line
    // is kept, and "last" counts although no line end follows it, which makes four lines.
    const PresentationCase cases[] = {
        {"no final line end", QByteArray("first\n\nthird\r\nlast"), QStringList{"first", "", "third", "last"}},
        {"empty", QByteArray(), QStringList()},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const PresentationCase &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree presentationTree;
        const QString viewFolder = presentationTree.makeDir(QStringLiteral("studio"));
        if (c.file)
            presentationTree.writeFile(QStringLiteral("studio/presentation"), *c.file);
        // No view.xml: the presentation file does not read it.
        ZvStudioView view(viewFolder, nullptr, presentationTree.path(), false);
        EXPECT_EQ(view.presentationLines(), c.lines);
        presentationTree.writeFile(QStringLiteral("studio/presentation"), "changed\n");
        // The first answer is kept, also where it was absent: a file that appears later is not
        // noticed.
        EXPECT_EQ(view.presentationLines(), c.lines);
    }
}
