/*
 * Checks how the view.xml of a hobto folder becomes part file paths, cores, module packages and
 * loaded part files. Tests write a small view.xml into a temporary tree, build a ZvHobtoView over
 * its folder and compare what the getters return. The view reads view.xml at the first getter
 * call, not in its constructor, and keeps the outcome, so files and log have to be in place before
 * that call. The later tests go on to the slots that load the named files and tell three states
 * apart: not listed, listed but failing, and loaded.
 */
#include "devicedb/catalog/modulepinpackage.h"
#include "devicedb/catalog/pinpackage.h"
#include "devicedb/readers/clocklayoutreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/memories.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "tests/support/toolkit/outsidefiles.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewhobto;
using varentek::lvx::shared_toolkit::xml_utils::XmlParseException;

namespace {

// Shared with the case of an unrecognized root below, so that there the root's name is the only
// thing wrong.
const char viewNamespace[] = "http://www.varentek.com/xsd/zvhobtoview_v1";

QByteArray viewXml(const QByteArray &root, const QByteArray &rootAttributes, const QByteArray &children)
{
    return "<?xml version=\"1.0\"?>\n<" + root + rootAttributes + ">\n" + children + "</" + root + ">\n";
}

QByteArray viewRootXml(const QByteArray &children)
{
    return viewXml("View", " xmlns=\"" + QByteArray(viewNamespace) + "\"", children);
}

} // namespace

// A hobto view over a folder holding the given view.xml.
class HobtoViewTest : public ::testing::Test
{
protected:
    // Each call writes the same view.xml again. Because a view reads it only when first asked, use
    // one view before making the next, or the first will see the second's text.
    std::unique_ptr<ZvHobtoView> viewWith(const QByteArray &viewXmlText, bool validate = false)
    {
        tree.writeFile(QStringLiteral("part/hobto/view.xml"), viewXmlText);
        return std::make_unique<ZvHobtoView>(folder(), nullptr, validate);
    }
    // The view gets this same absolute path, so the paths it builds can be compared as plain
    // strings with those from inFolder.
    QString folder() const { return QDir(tree.path(QStringLiteral("part/hobto"))).absolutePath(); }
    QString inFolder(const QString &name) const { return folder() + u'/' + name; }

    // Has to outlive the views, which read from it late. A view local to a test body is gone
    // before the fixture is, and each test gets a fixture, and so a tree, of its own.
    lvx_test::TempTree tree;
};

// Part files get the folder in front and .zvdata behind, while a Module's file keeps its own
// suffix. Repeats are settled differently: the later Pins wins, but the first Module of a name
// stays.
TEST_F(HobtoViewTest, FilesRootNamesPartFilesAndModules)
{
    const auto view = viewWith(viewXml(
        "Files", " xmlns=\"http://www.varentek.com/xsd/zvhobtoviewdie_v2\" xml_version=\"2\"",
        "  <Clocks file=\"clk\"/>\n"
        "  <Pins file=\"pins_a\"/>\n"
        "  <Unknown file=\"x\"><Pins file=\"nested\"/></Unknown>\n"
        "  <Pins file=\"sub/pins_b\"/>\n"
        "  <Module name=\"M1\" file=\"m1.xml\"/>\n"
        "  <Module name=\"M1\" file=\"other.xml\"/>\n"
        "  <Module name=\"M2\" file=\"/abs/m2.xml\"/>\n"
        "  <Triggers/>\n"));
    EXPECT_EQ(view->clocksFile(), inFolder(QStringLiteral("clk.zvdata")));
    // The later element wins; an element nested in an unknown one is skipped.
    EXPECT_EQ(view->pinsFile(), inFolder(QStringLiteral("sub/pins_b.zvdata")));
    // An element without a file attribute still counts as present with an empty name, which leaves
    // just the suffix after the folder.
    EXPECT_EQ(view->triggersFile(), inFolder(QStringLiteral(".zvdata")));
    ASSERT_TRUE(view->moduleFiles());
    // M1 keeps m1.xml although other.xml follows under the same name, and the absolute path of M2
    // is not put under the folder.
    EXPECT_EQ(*view->moduleFiles(), (QMap<QString, QString>{{QStringLiteral("M1"), inFolder(QStringLiteral("m1.xml"))},
                                                            {QStringLiteral("M2"), QStringLiteral("/abs/m2.xml")}}));
    // Taking the addresses works because these getters return references to optionals held by the
    // view; a getter returning by value would not compile here.
    for (const std::optional<QString> *absent : {&view->dsisFile(), &view->interruptsFile(), &view->ipsFile(),
                                                  &view->memoriesFile(), &view->mpcFile(), &view->amuxBusFile(),
                                                  &view->featuresFile()})
        EXPECT_FALSE(*absent);
    // Absent, not empty: without a Cores or CustomData element the optional itself holds nothing.
    EXPECT_FALSE(view->cores());
    EXPECT_FALSE(view->customDataFiles());
}

// Covers the part files that the test above expects to be absent, this time under the View root
// and its namespace.
TEST_F(HobtoViewTest, ViewRootNamesEveryPartFileAndCustomData)
{
    const auto view = viewWith(viewRootXml("  <Features file=\"feat\"/>\n"
                                           "  <CustomData location=\"a.xml\"/>\n"
                                           "  <CustomData location=\"\"/>\n"
                                           "  <CustomData/>\n"
                                           "  <CustomData location=\"sub/b.xml\"/>\n"
                                           "  <ProtectionRegions file=\"prot\"/>\n"
                                           "  <DSIs file=\"dsi\"/><Interrupts file=\"irq\"/><IPs file=\"ips\"/>\n"
                                           "  <Memories file=\"mem\"/><Mpc file=\"mpc\"/><AmuxBus file=\"amux\"/>\n"));
    EXPECT_EQ(view->featuresFile(), inFolder(QStringLiteral("feat.zvdata")));
    EXPECT_EQ(view->dsisFile(), inFolder(QStringLiteral("dsi.zvdata")));
    EXPECT_EQ(view->interruptsFile(), inFolder(QStringLiteral("irq.zvdata")));
    EXPECT_EQ(view->ipsFile(), inFolder(QStringLiteral("ips.zvdata")));
    EXPECT_EQ(view->memoriesFile(), inFolder(QStringLiteral("mem.zvdata")));
    EXPECT_EQ(view->mpcFile(), inFolder(QStringLiteral("mpc.zvdata")));
    EXPECT_EQ(view->amuxBusFile(), inFolder(QStringLiteral("amux.zvdata")));
    // Four CustomData elements give two entries: an empty location and a missing one are both
    // dropped. The others keep document order and get the folder but no .zvdata suffix.
    EXPECT_EQ(view->customDataFiles(),
              (QStringList{inFolder(QStringLiteral("a.xml")), inFolder(QStringLiteral("sub/b.xml"))}));
    EXPECT_FALSE(view->moduleFiles());
}

// Shows which value stands in for a missing or unreadable attribute. The display name falls back
// to the type and the define to the one derived from the type, but a define given as empty stays
// empty. A count that is no number, or too large like 99999999999, reads as 0, while +4 reads as
// 4. A default-index of "one" gives 0, whereas a missing one stays absent.
TEST_F(HobtoViewTest, CoreAttributes)
{
    struct Case
    {
        const char *core;
        // Filled by position: type, count, display name, define, default index.
        ZvHobtoCore expected;
    } cases[] = {
        {"<Core type=\"CortexM0plus\" count=\"2\"/>", {"CortexM0plus", 2, "CortexM0plus", "CM0P", std::nullopt}},
        {"<Core type=\"cortexm4\" count=\"1\" displayName=\"App\"/>", {"cortexm4", 1, "App", "CM4", std::nullopt}},
        {"<Core type=\"Risc\" count=\"x\" define=\"\" default-index=\"3\"/>", {"Risc", 0, "Risc", "", 3}},
        {"<Core type=\"CortexM33\" count=\"+4\" define=\"CM33_S\" default-index=\"one\"/>",
         {"CortexM33", 4, "CortexM33", "CM33_S", 0}},
        {"<Core count=\"99999999999\"/>", {"", 0, "", "", std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.core);
        // The Other element in front shows that an unknown child of Cores is passed over and does
        // not become a core.
        const auto view = viewWith(viewRootXml("  <Cores><Other/>" + QByteArray(c.core) + "</Cores>\n"));
        ASSERT_TRUE(view->cores());
        EXPECT_EQ(*view->cores(), QList<ZvHobtoCore>{c.expected});
    }

    // A later Cores replaces the earlier one.
    const auto view = viewWith(viewRootXml("  <Cores><Core type=\"a\" count=\"1\"/></Cores>\n"
                                           "  <Cores><Core type=\"b\" count=\"1\"/><Core type=\"c\" count=\"1\"/>"
                                           "</Cores>\n"));
    ASSERT_TRUE(view->cores());
    // Two cores, not three: the lists are not joined. The size is asserted first because at()
    // needs valid indexes.
    ASSERT_EQ(view->cores()->size(), 2);
    EXPECT_EQ(view->cores()->at(0).type, QStringLiteral("b"));
    EXPECT_EQ(view->cores()->at(1).type, QStringLiteral("c"));
}

// The type is matched by how it begins, ignoring case: CortexM4F gives CM4 and CortexM35 gives
// CM3. Longer names therefore have to be told apart before shorter ones, or CortexM33 would end as
// CM3 and CortexM0p as CM0. A type that matches nothing comes back unchanged, the empty one
// included.
TEST(HobtoCores, DefaultCoreDefine)
{
    struct Case
    {
        const char *type;
        const char *define;
    } cases[] = {
        {"CortexM0p", "CM0P"},  {"cortexm0plus", "CM0P"}, {"CortexM0", "CM0"},   {"CortexM23", "CM23"},
        {"CORTEXM33", "CM33"},  {"CortexM3", "CM3"},      {"CortexM35", "CM3"},  {"CortexM55", "CM55"},
        {"CortexM4F", "CM4"},   {"CortexM7", "CM7"},      {"Cortex", "Cortex"}, {"M4", "M4"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(defaultCoreDefine(QLatin1String(c.type)), QLatin1String(c.define));
    }
}

TEST_F(HobtoViewTest, ProblemsAreLoggedAndLeaveMembersAbsent)
{
    struct Case
    {
        const char *name;
        QByteArray viewXml;
        bool validate;
        // Whether the Clocks element is taken.
        bool read;
        // The logged lines, "%1" standing for the view.xml path.
        QStringList logged;
    } cases[] = {
        {"another root", viewXml("Device", " xmlns=\"" + QByteArray(viewNamespace) + "\"", "  <Clocks file=\"c\"/>\n"),
         false, false, {"%1(2,59): Unrecognized element Device"}},
        {"no namespace", viewXml("View", "", "  <Clocks file=\"c\"/>\n"), false, true,
         {"Unsupported hobto view.xml schema version (xmlns) ''. %1"}},
        {"other namespace", viewXml("Files", " xmlns=\"urn:other\" xml_version=\"1\"", "  <Clocks file=\"c\"/>\n"),
         false, true, {"Unsupported hobto view.xml schema version (xmlns) 'urn:other'. %1"}},
        {"valid when validating", viewRootXml("  <Clocks file=\"c\"/>\n"), true, true, {}},
        {"invalid when validating", viewRootXml("  <Clocks/>\n"), true, false, {"%1: *"}},
        {"parse error keeps what came before", viewRootXml("  <Clocks file=\"c\"/>\n  <Other>\n"), false, true,
         {"%1(5,*"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the view is asked for anything, so that it catches the lines logged during
        // the read.
        devicedbtest::DevelopmentLog log;
        const auto view = viewWith(c.viewXml, c.validate);
        // This first getter call is what reads view.xml; the log is empty until then and is looked
        // at only afterwards.
        EXPECT_EQ(view->clocksFile().has_value(), c.read);
        EXPECT_FALSE(view->pinsFile());
        const QStringList texts = log.texts();
        // Fatal, because the loop below indexes both lists with the same counter.
        ASSERT_EQ(texts.size(), c.logged.size()) << texts.join(u'\n').toStdString();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QString expected = c.logged[i];
            expected.replace(QLatin1String("%1"), inFolder(QStringLiteral("view.xml")));
            // A trailing star means that only the beginning is compared, since the rest is the
            // parser's or validator's own wording.
            if (expected.endsWith(u'*'))
                EXPECT_TRUE(texts[i].startsWith(expected.chopped(1))) << texts[i].toStdString();
            else
                EXPECT_EQ(texts[i], expected);
        }
    }
}

// A missing file is logged and does not throw, unlike a file without a start element. Three
// getters are asked but a single line is logged, so the failed read is not tried again.
TEST_F(HobtoViewTest, MissingViewXmlLeavesEverySlotUnlisted)
{
    devicedbtest::DevelopmentLog log;
    tree.makeDir(QStringLiteral("part/hobto"));
    // Built directly, because viewWith would write the file that has to be missing.
    ZvHobtoView view(folder(), nullptr, false);
    EXPECT_FALSE(view.pins().listed);
    EXPECT_FALSE(view.memories().listed);
    EXPECT_FALSE(view.pinPackages(false, QStringLiteral("QFN40")).listed);
    ASSERT_EQ(log.texts().size(), 1);
    EXPECT_TRUE(log.texts()[0].startsWith(inFolder(QStringLiteral("view.xml")) + QStringLiteral(": ")));
}

// A view.xml from outside is opened only as a regular file and checked
// before it is read: a refused one is logged and lists nothing, and the view
// next to it still reads.
TEST_F(HobtoViewTest, OutsideViewXmlThatIsNoDocumentOrGrowsWithoutBoundIsRefused)
{
    using lvxtest::OutsideFile;
    struct Case
    {
        const char *name;
        std::optional<OutsideFile> kind; // nothing: a valid view.xml
        QString refusal;
    } cases[] = {
        // The device first: read as a file, it ends in a failure, where the
        // pipe would block.
        {"a link to a device", OutsideFile::LinkToDevZero, "not a regular file"},
        {"a named pipe", OutsideFile::NamedPipe, "not a regular file"},
        {"declared entities", OutsideFile::DeclaredEntity, "A document type with declarations of its own is not allowed."},
        {"deep nesting", OutsideFile::DeepNesting, "Elements are nested deeper than 256 levels."},
        {"declared attributes", OutsideFile::DeclaredAttributes, "A document type with declarations of its own is not allowed."},
        {"many attributes", OutsideFile::ManyAttributes, "An element has more than 64 attributes."},
        {"valid", std::nullopt, {}},
    };
    // The same text serves the last case, which shows that the refusals come from the kind of file
    // and not from the way this test sets things up.
    const QByteArray valid = viewRootXml("  <Clocks file=\"c\"/>\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case has a folder of its own, so no case writes over the link or pipe that an
        // earlier one left behind.
        const QString viewFolder = tree.path(QString::fromLatin1(c.name) + QStringLiteral("/hobto"));
        const QString viewXml = viewFolder + QStringLiteral("/view.xml");
        if (c.kind)
            lvxtest::placeOutsideFile(viewXml, *c.kind, valid);
        else
            tree.writeFile(QString::fromLatin1(c.name) + QStringLiteral("/hobto/view.xml"), valid);
        devicedbtest::DevelopmentLog log;
        ZvHobtoView view(viewFolder, nullptr, false);
        // The first getter call, which opens and checks the file. A refused file gives no path at
        // all, while the valid one gives c.zvdata in its own folder.
        EXPECT_EQ(view.clocksFile(), c.kind ? std::nullopt : std::optional(viewFolder + QStringLiteral("/c.zvdata")));
        const QStringList texts = log.texts();
        if (!c.kind) {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(texts.size(), 1) << texts.join(u'\n').toStdString();
        EXPECT_TRUE(devicedbtest::isRefusal(texts.first(), viewXml, c.refusal));
    }
}

// Content without a root element is reported by an exception rather than a log line, and it comes
// from the first getter, after the view was built without trouble.
TEST_F(HobtoViewTest, ViewXmlWithoutStartElementThrowsOnce)
{
    for (const QByteArray &content : {QByteArray(), QByteArray("not xml at all")}) {
        SCOPED_TRACE(content.constData());
        const auto view = viewWith(content);
        EXPECT_THROW(view->clocks(), XmlParseException);
        // Read once: nothing is read or thrown again.
        EXPECT_FALSE(view->clocksFile());
        // The call that threw before now returns normally with a slot that is not listed, so a
        // caller that caught the exception can go on using the view.
        const ZvPartFileState<ZvHwClocks> clocks = view->clocks();
        EXPECT_FALSE(clocks.listed);
        EXPECT_FALSE(view->cores());
    }
}

// The view.xml on disk names a Clocks file and the given contents do not. That clocksFile stays
// absent proves that the given contents replace the file and are not merged with it.
TEST_F(HobtoViewTest, GivenContentsAreNeverRead)
{
    tree.writeFile(QStringLiteral("part/hobto/view.xml"), viewRootXml("  <Clocks file=\"c\"/>\n"));
    ZvHobtoViewFiles files;
    files.pinsFile = QStringLiteral("/given/pins.zvdata");
    ZvHobtoView view(folder(), nullptr, false, files);
    EXPECT_EQ(view.pinsFile(), QStringLiteral("/given/pins.zvdata"));
    EXPECT_FALSE(view.clocksFile());
}

// Shows the three outcomes of a slot side by side: clocks and memories load, triggers is listed
// but its file does not exist, and amuxBus and features are not named in view.xml.
TEST_F(HobtoViewTest, SlotsLoadTheNamedFiles)
{
    tree.writeFile(QStringLiteral("part/hobto/clocks.zvdata"), devicedbtest::clockLayoutDocument(2));
    tree.writeFile(QStringLiteral("part/hobto/mem.zvdata"), devicedbtest::memoriesDocument());
    const auto view = viewWith(viewRootXml("  <Clocks file=\"clocks\"/><Memories file=\"mem\"/>"
                                           "<Triggers file=\"missing\"/>\n"));
    const ZvPartFileState<ZvHwClocks> clocks = view->clocks();
    EXPECT_TRUE(clocks.listed);
    EXPECT_NE(clocks.value, nullptr) << clocks.status.message().toStdString();
    const ZvPartFileState<memory::ZvHwMemories> memories = view->memories();
    ASSERT_NE(memories.value, nullptr) << memories.status.message().toStdString();
    EXPECT_EQ(memories.value->description(), QStringLiteral("Two memories"));
    const ZvPartFileState<ZvHwTriggers> triggers = view->triggers();
    // Listed depends on view.xml alone. The failure to open the file shows in the status, whose
    // message begins with the file's path.
    EXPECT_TRUE(triggers.listed);
    EXPECT_EQ(triggers.status.code(), -1);
    EXPECT_TRUE(triggers.status.message().startsWith(inFolder(QStringLiteral("missing.zvdata: "))));
    EXPECT_FALSE(view->amuxBus().listed);
    EXPECT_FALSE(view->features().listed);
}

// Passing false looks the package up by name among those of the Pins file.
TEST_F(HobtoViewTest, PlainPinPackages)
{
    tree.writeFile(QStringLiteral("part/hobto/pins.zvdata"), devicedbtest::pinsDocument(2));
    const auto view = viewWith(viewRootXml("  <Pins file=\"pins\"/>\n"));
    const ZvPartFileState<ZvPinPackage> first = view->pinPackages(false, QStringLiteral("QFN40"));
    ASSERT_TRUE(first.listed);
    EXPECT_TRUE(first.status.isSuccess());
    ASSERT_NE(first.value, nullptr);
    EXPECT_EQ(first.value->name(), QStringLiteral("QFN40"));
    EXPECT_EQ(first.value->pins().size(), 2);
    // The same pointer comes back, so a repeated request is answered with the package already
    // built and not with a new one.
    EXPECT_EQ(view->pinPackages(false, QStringLiteral("QFN40")).value, first.value);

    // Package names are case-sensitive, and an unknown one is not an error, just not listed.
    const ZvPartFileState<ZvPinPackage> unknown = view->pinPackages(false, QStringLiteral("qfn40"));
    EXPECT_FALSE(unknown.listed);
    EXPECT_EQ(unknown.value, nullptr);

    // A Pins file that fails: not listed, so the chain goes on.
    const auto failing = viewWith(viewRootXml("  <Pins file=\"missing\"/>\n"));
    // Asked twice because the second call is answered after the load has already failed, and it
    // must give the same result. The failure itself does not show in the status here.
    for (int call = 0; call < 2; ++call) {
        const ZvPartFileState<ZvPinPackage> state = failing->pinPackages(false, QStringLiteral("QFN40"));
        EXPECT_FALSE(state.listed);
        EXPECT_TRUE(state.status.isSuccess());
        EXPECT_EQ(state.value, nullptr);
    }
}

// Passing true looks the name up among the Module elements. A module package is built around an
// inner package taken from the Pins file, which is why pins.zvdata is needed here too.
TEST_F(HobtoViewTest, ModulePinPackages)
{
    tree.writeFile(QStringLiteral("part/hobto/pins.zvdata"), devicedbtest::pinsDocument(2));
    tree.writeFile(QStringLiteral("part/hobto/mod48.xml"), devicedbtest::modulePackageDocument(2));
    tree.writeFile(QStringLiteral("part/hobto/broken.xml"), "<ModulePackage");
    // The inner package is renamed to one that the Pins file lacks, so the module file itself
    // reads but its package cannot be completed.
    tree.writeFile(QStringLiteral("part/hobto/orphan.xml"),
                   QByteArray(devicedbtest::modulePackageDocument(2)).replace("innerPackage=\"QFN40\"",
                                                                                "innerPackage=\"BGA\""));
    const auto view = viewWith(viewRootXml("  <Pins file=\"pins\"/>\n"
                                           "  <Module name=\"MOD48\" file=\"mod48.xml\"/>\n"
                                           "  <Module name=\"BROKEN\" file=\"broken.xml\"/>\n"
                                           "  <Module name=\"ORPHAN\" file=\"orphan.xml\"/>\n"));

    const ZvPartFileState<ZvPinPackage> module = view->pinPackages(true, QStringLiteral("MOD48"));
    ASSERT_TRUE(module.listed);
    ASSERT_NE(module.value, nullptr) << module.status.message().toStdString();
    // The slot hands out the base type; the cast shows that a module package is behind it and not
    // the inner plain one.
    EXPECT_NE(dynamic_cast<const ZvModulePinPackage *>(module.value), nullptr);
    EXPECT_EQ(module.value->name(), QStringLiteral("MOD48"));
    EXPECT_EQ(view->pinPackages(true, QStringLiteral("MOD48")).value, module.value);
    // The plain branch knows no module packages.
    EXPECT_FALSE(view->pinPackages(false, QStringLiteral("MOD48")).listed);

    // A module file that cannot be parsed is listed with an error, unlike a failing Pins file,
    // which counts as not listed. The second round checks that the error is kept.
    for (int call = 0; call < 2; ++call) {
        const ZvPartFileState<ZvPinPackage> broken = view->pinPackages(true, QStringLiteral("BROKEN"));
        EXPECT_TRUE(broken.listed);
        EXPECT_EQ(broken.status.code(), -1);
        EXPECT_TRUE(broken.status.message().startsWith(inFolder(QStringLiteral("broken.xml")))) << call;
        EXPECT_EQ(broken.value, nullptr);
    }

    // A module whose inner package is unknown ends like a name that view.xml does not mention: not
    // listed and no error.
    for (const char *name : {"ORPHAN", "NOT_NAMED"}) {
        SCOPED_TRACE(name);
        const ZvPartFileState<ZvPinPackage> state = view->pinPackages(true, QLatin1String(name));
        EXPECT_FALSE(state.listed);
        EXPECT_TRUE(state.status.isSuccess());
        EXPECT_EQ(state.value, nullptr);
    }
}

TEST(HobtoViewSchemas, TheSetHoldsTheDieAndViewSchemas)
{
    auto &set = hobtoViewSchemaSet();
    // Each name is turned into its namespace first, since that is the key the set is asked by.
    for (const char *name : {"zvhobtoviewdie_v1", "zvhobtoviewdie_v2", "zvhobtoviewdie_v3", "zvhobtoview_v1"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(set.hasSchema(QString::fromLatin1(devicedbtest::schemaNamespace(name))));
    }
    // Paths starting with :/ are Qt resources, built into the program. The die schema path takes a
    // version because there are several of them; the view schema has one.
    EXPECT_EQ(hobtoViewDieSchemaPath(3), QStringLiteral(":/dtd/zvhobtoviewdie_v3.xsd"));
    EXPECT_EQ(hobtoViewSchemaPath(), QStringLiteral(":/dtd/zvhobtoview_v1.xsd"));
}
