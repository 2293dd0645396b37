/*
 * Writes small view.xml files into a temporary tree and checks what ZvModuleView makes of them.
 * The view parses when an accessor is first called, so exceptions and log entries appear there and
 * not at construction. Elements take effect in document order, which decides what a component
 * receives, what survives an error and what a second Module discards. View-wide accessors and the
 * copies held by each component are checked separately, because they treat repeated names and
 * element order differently. The last tests cover folder lookup, the schema and a view that
 * validates before reading.
 */
#include "devicedb/catalog/modulepinpackagerecords.h"
#include "devicedb/views/moduleview.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewmodule;
using norda::config_toolkit::devicedb::viewstudio::ZvHwModuleExternalPin;
using norda::config_toolkit::devicedb::viewstudio::ZvHwModulePinPackage;
using varentek::lvx::shared_toolkit::xml_utils::XmlParseException;

namespace {

// The children go in unescaped, so a case can pass broken markup on purpose. The defaults give the
// root and namespace that the reader accepts without a log entry; cases replace one of them to
// reach the error paths.
QByteArray moduleViewXml(const QByteArray &children, const QByteArray &root = "View",
                         const QByteArray &xmlns = "http://www.varentek.com/xsd/zvmoduleview_v1")
{
    return "<?xml version=\"1.0\"?>\n<" + root + " xmlns=\"" + xmlns + "\">\n" + children + "</" + root + ">\n";
}

// The smallest Module that yields a component: a layout the reader knows, numeric sizes and no
// pins. Tests that look at sections, logging or order share it.
const QByteArray simpleModule = "<Module name=\"MOD\" package=\"LGA\" layout=\"GRID\" x=\"4\" y=\"2\">"
                                "<Component name=\"MOD/cpu\" partNumber=\"P1\"/></Module>";

// A module view over lib/mod/module holding the given view.xml.
class ModuleViewFile
{
public:
    // Validation is off, so files whose element order the schema refuses still reach the reader.
    explicit ModuleViewFile(const QByteArray &viewXmlText)
    {
        // The file has to be in place first, because makeModuleView looks for a module folder
        // below the folder it is given and returns null when it finds none it accepts. view()
        // dereferences the result unchecked.
        m_tree.writeFile(QStringLiteral("mod/module/view.xml"), viewXmlText);
        m_view = makeModuleView(m_tree.path(QStringLiteral("mod")), nullptr, false);
    }
    ZvModuleView &view() { return *m_view; }
    QString viewXmlPath() const { return m_tree.path(QStringLiteral("mod/module/view.xml")); }

private:
    // Declared before the view so that it is destroyed after it; the view reads from this tree as
    // late as the first accessor call.
    lvx_test::TempTree m_tree;
    std::unique_ptr<ZvModuleView> m_view;
};

// Builds an expected external pin as one component sees it: inner holds only that component's own
// pin positions. An empty moduleConnection stands for a missing attribute and leaves
// hasModuleConnection false, so an attribute that is present but empty cannot be expressed here.
ZvHwModuleExternalPin externalPin(const char *position, const char *name, QStringList inner,
                                  const char *displayPosition = "", const char *moduleConnection = "")
{
    ZvHwModuleExternalPin pin;
    pin.pin = {QString::fromLatin1(position), QString::fromLatin1(name), {}, QString::fromLatin1(displayPosition)};
    pin.innerPositions = std::move(inner);
    pin.hasModuleConnection = *moduleConnection != '\0';
    pin.moduleConnection = QString::fromLatin1(moduleConnection);
    return pin;
}

} // namespace

TEST(ModuleView, ComponentsCarryTheirOwnViewOfTheModulePackage)
{
    // A1 is declared twice and the first declaration, P0, is kept. For the cpu, pins 1 and 2 go to
    // A1; pin 2 also names net0, but external takes precedence, so net0 stays empty. Pin 3 goes to
    // net1. Pin 4 has no target, and pins 5 and 6 name undeclared ones, so all three are dropped
    // without an error.
    ModuleViewFile file(moduleViewXml(
        "<Module name=\"MOD\" package=\"LGA24\" layout=\"GRID\" x=\"6\" y=\"nine\">\n"
        "  <ExternalPin position=\"A1\" name=\"P0\" displayPosition=\"1\"/>\n"
        "  <ExternalPin position=\"A2\" name=\"GND\" moduleConnection=\"MODULE\"/>\n"
        "  <ExternalPin position=\"A1\" name=\"Second\"/>\n"
        "  <ExternalPin position=\"A3\" name=\"NC\"/>\n"
        "  <InternalPin name=\"net1\"/><InternalPin name=\"net0\"/><InternalPin name=\"net1\"/>\n"
        "  <Component name=\"MOD/cpu\" partNumber=\"CPU1\">\n"
        "    <InnerPin position=\"1\" external=\"A1\"/><InnerPin position=\"2\" external=\"A1\" internal=\"net0\"/>\n"
        "    <InnerPin position=\"3\" internal=\"net1\"/><InnerPin position=\"4\"/>\n"
        "    <InnerPin position=\"5\" external=\"Z9\"/><InnerPin position=\"6\" internal=\"undeclared\"/>\n"
        "  </Component>\n"
        "  <Other><Component name=\"hidden\" partNumber=\"X\"/></Other>\n"
        "  <Component name=\"MOD/radio\" partNumber=\"RF1\"><InnerPin position=\"9\" external=\"A2\"/>"
        "<InnerPin position=\"8\" internal=\"net0\"/></Component>\n"
        "</Module>\n"));
    const QList<ZvModuleComponent> &components = file.view().components();
    // Two and not three: a Component inside an unknown element such as Other is skipped with its
    // parent. The check must be fatal, because the loop below uses the same index for the expected
    // array.
    ASSERT_EQ(components.size(), 2);
    EXPECT_EQ(file.view().moduleName(), QStringLiteral("MOD"));

    struct Expected
    {
        const char *name;
        const char *partNumber;
        // Holds a key for each declared name even when none of this component's pins uses it, so
        // net0 maps to an empty list for the cpu and to 8 for the radio.
        QHash<QString, QStringList> internalPins;
        QHash<QString, ZvHwModuleExternalPin> externalPins;
    };
    const Expected expected[] = {
        {"MOD/cpu", "CPU1", {{"net0", {}}, {"net1", {"3"}}},
         {{"A1", externalPin("A1", "P0", {"1", "2"}, "1")},
          {"A2", externalPin("A2", "GND", {}, "", "MODULE")},
          {"A3", externalPin("A3", "NC", {})}}},
        {"MOD/radio", "RF1", {{"net0", {"8"}}, {"net1", {}}},
         {{"A1", externalPin("A1", "P0", {}, "1")},
          {"A2", externalPin("A2", "GND", {"9"}, "", "MODULE")},
          {"A3", externalPin("A3", "NC", {})}}},
    };
    for (qsizetype index = 0; index < components.size(); ++index) {
        const ZvModuleComponent &component = components.at(index);
        const Expected &want = expected[index];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(component.name, QString::fromLatin1(want.name));
        EXPECT_EQ(component.partNumber, QString::fromLatin1(want.partNumber));
        EXPECT_EQ(component.moduleName, QStringLiteral("MOD"));
        // Fatal, since the pointer is dereferenced on the next line.
        ASSERT_NE(component.modulePackage, nullptr);
        const ZvHwModulePinPackage &package = *component.modulePackage;
        EXPECT_EQ(package.name, QStringLiteral("LGA24"));
        EXPECT_EQ(package.layout, norda::config_toolkit::devicedb::viewhobto::ZvHwPinPackage::LayoutType::GRID);
        EXPECT_EQ(package.x, 6);
        // The file says y="nine"; text that is no number reads as 0 and raises no error.
        EXPECT_EQ(package.y, 0);
        EXPECT_TRUE(package.innerPackage.isEmpty());
        EXPECT_EQ(package.internalPins, want.internalPins);
        EXPECT_EQ(package.externalPins, want.externalPins);
    }
    // Compares pointers, not contents. Each component needs a package object of its own, because
    // the inner positions differ: A2 lists pin 9 for the radio and nothing for the cpu.
    EXPECT_NE(components.at(0).modulePackage, components.at(1).modulePackage);
}

// Parameters, components, defines and capabilities reach the component wherever they stand
// relative to Module. DeviceFeatures reach only components already read, so the same element
// placed before Module shows in the view but not in the component.
TEST(ModuleView, SectionsCopyIntoTheComponentsReadSoFar)
{
    // The view keeps the first value of an exact name, so A stays 1 and not 2, and it treats a as
    // a separate parameter with value 3. The component folds a into A and ends with two entries.
    const QByteArray parameters = "<Parameters><Param name=\"A\" value=\"1\"/><Param name=\"A\" value=\"2\"/>"
                                  "<Param name=\"a\" value=\"3\"/><Param name=\"B\" value=\"4\"/></Parameters>";
    // Here the last entry of a name wins, unlike for parameters. It replaces the earlier one
    // whole: the second D has types but no value, so the value 1 is gone and not merged in. The
    // list "y, z" is split at the comma and trimmed.
    const QByteArray sections =
        "<DeviceComponents><DevComp name=\"c\" types=\"x\"/></DeviceComponents>"
        "<DeviceDefines><DevDef name=\"D\" value=\"1\"/><DevDef name=\"D\" types=\"t\"/></DeviceDefines>"
        "<DeviceCapabilities><DevCap name=\"cap\" types=\"x\"/><DevCap name=\"cap\" types=\"y, z\"/></DeviceCapabilities>";
    const QByteArray features = "<DeviceFeatures><Feature name=\"f\" types=\"t\"/></DeviceFeatures>";
    const QMap<QString, QString> viewParameters{{"A", "1"}, {"B", "4"}, {"a", "3"}};
    const ZvTypesMap components{{"c", {"x"}}};
    const ZvDefinesMap defines{{"D", {"", {"t"}}}};
    const ZvTypesMap capabilities{{"cap", {"y", "z"}}};
    const ZvTypesMap viewFeatures{{"f", {"t"}}};

    struct Case
    {
        const char *name;
        QByteArray children;
        bool componentHasSections;
        bool componentHasFeatures;
    };
    // The four orders put features and the other sections on either side of Module independently,
    // which shows that only the position of features changes the result.
    const Case cases[] = {
        {"sections after Module", simpleModule + parameters + sections + features, true, true},
        {"sections before Module", parameters + sections + features + simpleModule, true, false},
        {"features before Module, the rest after", features + simpleModule + parameters + sections, true, false},
        {"features only after", parameters + sections + simpleModule + features, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModuleViewFile file(moduleViewXml(c.children));
        ZvModuleView &view = file.view();
        EXPECT_EQ(view.parameters(), viewParameters);
        EXPECT_EQ(view.deviceComponents(), components);
        EXPECT_EQ(view.deviceDefines(), defines);
        EXPECT_EQ(view.deviceCapabilities(), capabilities);
        EXPECT_EQ(view.deviceFeatures(), viewFeatures);
        // Has to stop the test on failure, because first() on an empty list is not allowed.
        ASSERT_EQ(view.components().size(), 1);
        const ZvModuleComponent &component = view.components().first();
        // Names differing only in case are one parameter, the first kept.
        ZvDcParameters expectedParameters;
        expectedParameters.values = {{"A", "1"}, {"B", "4"}};
        EXPECT_EQ(component.parameters, expectedParameters);
        // The view-wide values checked above are the same in all cases; only the component's copy
        // depends on the flags.
        EXPECT_EQ(component.deviceComponents, c.componentHasSections ? components : ZvTypesMap());
        EXPECT_EQ(component.deviceDefines, c.componentHasSections ? defines : ZvDefinesMap());
        EXPECT_EQ(component.deviceCapabilities, c.componentHasSections ? capabilities : ZvTypesMap());
        EXPECT_EQ(component.deviceFeatures, c.componentHasFeatures ? viewFeatures : ZvTypesMap());
    }
}

// A second Module starts afresh: MOD/cpu is read, then dropped when MOD2 begins, which leaves
// MOD2/b alone and MOD2 as the module name.
TEST(ModuleView, AnotherModuleElementDropsTheComponentsReadBefore)
{
    ModuleViewFile file(moduleViewXml(simpleModule
                                      + "<Module name=\"MOD2\" package=\"P\" layout=\"COORDINATE\" x=\"1\" y=\"1\">"
                                        "<Component name=\"MOD2/b\" partNumber=\"P2\"/></Module>"));
    ASSERT_EQ(file.view().components().size(), 1);
    EXPECT_EQ(file.view().components().first().name, QStringLiteral("MOD2/b"));
    EXPECT_EQ(file.view().moduleName(), QStringLiteral("MOD2"));
}

TEST(ModuleView, ALayoutThatIsNoKeyThrowsFromTheFirstAccessorOnly)
{
    // Layout keys are case-sensitive, so grid does not match GRID. The empty string leaves the
    // attribute out, which is refused in the same way with an empty name in the message.
    const char *const layouts[] = {" layout=\"grid\"", ""};
    for (const char *layout : layouts) {
        SCOPED_TRACE(layout);
        ModuleViewFile file(moduleViewXml("<Parameters><Param name=\"A\" value=\"1\"/></Parameters>"
                                          "<Module name=\"MOD\" package=\"P\""
                                          + QByteArray(layout) + "><Component name=\"c\" partNumber=\"p\"/></Module>"
                                          "<DeviceFeatures><Feature name=\"f\"/></DeviceFeatures>"));
        // Caught by hand instead of with EXPECT_THROW because the text is checked too. Only its
        // end is compared, which leaves open what the reader puts in front.
        try {
            file.view().components();
            ADD_FAILURE() << "no exception";
        } catch (const XmlParseException &exception) {
            const QString expected = QStringLiteral("Unrecognized layout type %1")
                                         .arg(*layout ? QStringLiteral("grid") : QString());
            EXPECT_TRUE(QString::fromUtf8(exception.what()).endsWith(expected)) << exception.what();
        }
        // After the throw the view counts as read: later accessors neither throw nor parse again.
        // What came before the bad Module stays, here parameter A, while the DeviceFeatures behind
        // it were not reached.
        EXPECT_TRUE(file.view().components().isEmpty());
        EXPECT_EQ(file.view().parameters(), (QMap<QString, QString>{{"A", "1"}}));
        EXPECT_TRUE(file.view().deviceFeatures().isEmpty());
    }
}

TEST(ModuleView, FileProblemsAreLoggedAndReadingStops)
{
    // Both places are filled by one arg call with two strings, so a percent sign in the path could
    // not be taken for a place marker.
    const QString unsupported = QStringLiteral("Unsupported module view.xml schema version (xmlns) '%1'. %2");
    struct Case
    {
        const char *name;
        QByteArray file;
        qsizetype components;
        // Messages before the stream error, if any.
        std::function<QStringList(const QString &path)> messages;
        // Empty when no stream error is expected. A star means that one is expected but its
        // wording is not compared, since that text belongs to the XML parser.
        QString streamError;
    };
    // A wrong root yields nothing. A foreign namespace is only logged and the component is still
    // read. Broken markup ends the reading, but the component completed before it is kept.
    const Case cases[] = {
        {"Module root", moduleViewXml("<Component name=\"c\" partNumber=\"p\"/>", "Module"), 0,
         [](const QString &) { return QStringList(); }, "Unrecognized element Module"},
        {"another namespace, read in full", moduleViewXml(simpleModule, "View", "urn:other"), 1,
         [&](const QString &path) { return QStringList{unsupported.arg(QStringLiteral("urn:other"), path)}; }, {}},
        {"malformed after a component", moduleViewXml(simpleModule + "<Parameters></Module>"), 1,
         [](const QString &) { return QStringList(); }, "*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before the first accessor call, which is when the messages are written.
        devicedbtest::DevelopmentLog log;
        ModuleViewFile file(c.file);
        EXPECT_EQ(file.view().components().size(), c.components);
        QStringList texts = log.texts();
        if (!c.streamError.isEmpty()) {
            // Guards takeLast, which must not be called on an empty list.
            ASSERT_FALSE(texts.isEmpty());
            // The stream error comes last. Taking it off leaves just the earlier messages for the
            // comparison at the end of the loop.
            const QString last = texts.takeLast();
            EXPECT_TRUE(last.startsWith(file.viewXmlPath() + u'('));
            if (c.streamError != u"*") {
                EXPECT_TRUE(last.endsWith(QStringLiteral("): ") + c.streamError)) << last.toStdString();
            }
        }
        EXPECT_EQ(texts, c.messages(file.viewXmlPath()));
    }
}

TEST(ModuleView, AnEmptyFileThrowsOnceAndAnUnreadableOneIsLogged)
{
    // A file without content throws from the first accessor, and the next one returns an empty
    // list, just as after a bad layout.
    ModuleViewFile empty("");
    EXPECT_THROW(empty.view().moduleName(), XmlParseException);
    EXPECT_TRUE(empty.view().components().isEmpty());

    lvx_test::TempTree tree;
    // A directory with the name of the file: the path exists but cannot be read as a file. That is
    // logged and not thrown.
    tree.makeDir(QStringLiteral("module/view.xml"));
    devicedbtest::DevelopmentLog log;
    ZvModuleView unreadable(tree.path(QStringLiteral("module")), nullptr, false);
    EXPECT_TRUE(unreadable.components().isEmpty());
    ASSERT_EQ(log.texts().size(), 1);
    EXPECT_TRUE(log.texts().first().startsWith(tree.path(QStringLiteral("module/view.xml")) + QStringLiteral(": ")));
}

TEST(ModuleView, FoldersAndTheSchema)
{
    lvx_test::TempTree tree;
    tree.writeFile(QStringLiteral("a/module_1.3/view.xml"), "<View/>");
    tree.writeFile(QStringLiteral("b/module_2.0/view.xml"), "<View/>");
    // The folder may carry a version suffix: module_1.3 is found and reported by viewFolder(),
    // while module_2.0 gives null, so callers have to check the result.
    const auto view = makeModuleView(tree.path(QStringLiteral("a")), nullptr, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewFolder(), tree.path(QStringLiteral("a/module_1.3")));
    EXPECT_EQ(makeModuleView(tree.path(QStringLiteral("b")), nullptr, false), nullptr);
    EXPECT_EQ(moduleViewSchemaPath(), QStringLiteral(":/dtd/zvmoduleview_v1.xsd"));

    // The schema takes the order it declares and refuses another.
    const QByteArray valid = moduleViewXml(
        "<Module name=\"M\" package=\"P\" layout=\"GRID\" x=\"1\" y=\"1\"><ExternalPin position=\"A1\" name=\"n\""
        " moduleConnection=\"MODULE\"/><InternalPin name=\"i\"/><Component name=\"M/c\" partNumber=\"p\">"
        "<InnerPin position=\"1\" external=\"A1\"/></Component></Module>"
        "<Parameters><Param name=\"A\" value=\"1\"/></Parameters>"
        "<DeviceComponents><DevComp name=\"c\" types=\"a\"/></DeviceComponents>"
        "<DeviceDefines><DevDef name=\"D\"/></DeviceDefines><DeviceCapabilities><DevCap name=\"c\"/>"
        "</DeviceCapabilities>");
    // Parameters stand before Module here. A view that does not validate accepts that order, as
    // the section test shows.
    const QByteArray invalid = moduleViewXml(
        "<Parameters/><Module name=\"M\" package=\"P\" layout=\"GRID\" x=\"1\" y=\"1\"/>");
    const QString schemaNamespace = QStringLiteral("http://www.varentek.com/xsd/zvmoduleview_v1");
    EXPECT_TRUE(moduleViewSchemaSet().validateBuffer(valid, QStringLiteral("v.xml"), schemaNamespace).isSuccess());
    EXPECT_TRUE(moduleViewSchemaSet().validateBuffer(invalid, QStringLiteral("i.xml"), schemaNamespace).isError());
}

TEST(ModuleView, AValidatingViewReadsNothingOfAFileTheSchemaRefuses)
{
    struct Case
    {
        const char *name;
        QByteArray file;
        qsizetype components;
        bool logged;
    };
    // The same Module is used in both cases, so the Parameters element in front of it is the only
    // reason for the refusal.
    const QByteArray module = "<Module name=\"M\" package=\"P\" layout=\"GRID\" x=\"1\" y=\"1\">"
                              "<Component name=\"M/c\" partNumber=\"p\"/></Module>";
    const Case cases[] = {
        {"valid", moduleViewXml(module), 1, false},
        {"parameters first", moduleViewXml("<Parameters/>" + module), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        tree.writeFile(QStringLiteral("module/view.xml"), c.file);
        devicedbtest::DevelopmentLog log;
        // With true the schema is checked before any element is used, so the refused file gives no
        // components at all, not just those up to the error. The refusal is logged once and
        // nothing is thrown.
        ZvModuleView view(tree.path(QStringLiteral("module")), nullptr, true);
        EXPECT_EQ(view.components().size(), c.components);
        ASSERT_EQ(log.texts().size(), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(log.texts().first().startsWith(tree.path(QStringLiteral("module/view.xml")) + u':'));
        }
    }
}
