/*
 * Runs the device catalog and the parts it hands out against small libraries that the tests write
 * to disk. In the CatalogTest cases folders become index entries, a lookup by name turns an entry
 * into a device, module or memory, and the views found for its folder supply its parameters. Those
 * cases go through one catalog built on first use, so the library files have to be in place before
 * the first lookup. The DcDevice and DcModule cases leave the catalog out and wire views and parts
 * by hand, which makes parent chains and null views explicit. Much of the checking is by pointer
 * or address, because sharing and reading once are part of what is tested.
 */
#include "catalogtestlibrary.h"
#include "devicedbfixtures.h"

#include "devicedb/catalog/dccatalog.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/dcmodule.h"
#include "devicedb/views/dcmemory.h"
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/moduleview.h"
#include "devicedb/views/studioview.h"
#include "toolkit/xmlparseexception.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::devicedb;
using devicedbtest::CatalogTestLibrary;

namespace {

// Enough to make a part visible once it has both views: the Visibility test gets a visible device
// from this one pair, and an obsolete one from no pairs at all.
const CatalogTestLibrary::Pairs kProduction{{QStringLiteral("PartAvailability"), QStringLiteral("Production")}};

// A library with a devices and a modules folder.
class CatalogTest : public ::testing::Test
{
protected:
    // Builds the catalog on the first call and returns the same object afterwards, so pointers
    // from separate lookups in one test can be compared. The sup folder is passed only if it
    // exists at that moment; a test that needs it must write it before its first call.
    ZvDcCatalog &catalog()
    {
        if (!m_catalog) {
            QList<QDir> supplemental;
            if (QDir(library.path(QStringLiteral("sup"))).exists())
                supplemental.append(QDir(library.path(QStringLiteral("sup"))));
            // All folder lists have the same type, so swapping two of them would still compile.
            // The order is the one that deviceCatalog in the index tests spells out: udd, devices,
            // supplemental, modules.
            m_catalog = std::make_unique<ZvDcCatalog>(QList<QDir>{}, QList<QDir>{QDir(library.path(QStringLiteral("lib/devices")))},
                                                      supplemental, QList<QDir>{QDir(library.path(QStringLiteral("lib/modules")))});
        }
        return *m_catalog;
    }

    // Creates both folders up front, so a test that writes only devices still gives the catalog a
    // modules folder that exists.
    void SetUp() override
    {
        library.tree().makeDir(QStringLiteral("lib/devices"));
        library.tree().makeDir(QStringLiteral("lib/modules"));
    }

    CatalogTestLibrary library;

private:
    // Declared after library and therefore destroyed before it, so the catalog does not outlive
    // the library object that its paths came from.
    std::unique_ptr<ZvDcCatalog> m_catalog;
};

} // namespace

TEST_F(CatalogTest, DevicesOfOneFamilyShareItsView)
{
    library.family(QStringLiteral("lib/devices/FAM"));
    library.studio(QStringLiteral("lib/devices/FAM"), {{QStringLiteral("Family"), QStringLiteral("F")}});
    library.hobto(QStringLiteral("lib/devices/FAM"));
    library.device(QStringLiteral("lib/devices/FAM/D1"));
    library.device(QStringLiteral("lib/devices/FAM/D2"));

    ZvDcDevice *d1 = catalog().findDevice(QStringLiteral("D1"));
    ZvDcDevice *d2 = catalog().findDevice(QStringLiteral("D2"));
    ASSERT_TRUE(d1 && d2);
    // Each device has a studio view of its own; what they share sits one level up.
    ASSERT_NE(d1->studioView(), d2->studioView());
    // Needed before the comparison, since two null parents would also be equal.
    ASSERT_NE(d1->studioView()->parentView(), nullptr);
    EXPECT_EQ(d1->studioView()->parentView(), d2->studioView()->parentView());
    EXPECT_EQ(d1->hobtoView()->parentView(), d2->hobtoView()->parentView());
    // The base folder is the library root above devices, not the devices folder that was given to
    // the catalog.
    EXPECT_EQ(d1->studioView()->baseFolder(), library.path(QStringLiteral("lib")));
    // Read once: the second device sees what the first one read.
    EXPECT_EQ(d1->parameters().values.at(QStringLiteral("Family")), QStringLiteral("F"));
    library.studio(QStringLiteral("lib/devices/FAM"), {{QStringLiteral("Family"), QStringLiteral("changed")}});
    // This is the first time d2 is asked for its parameters, so the old value cannot come from
    // something d2 kept itself. It has to come through the parent view that d1 caused to be read.
    EXPECT_EQ(d2->parameters().values.at(QStringLiteral("Family")), QStringLiteral("F"));
    EXPECT_TRUE(d1->isVisible());
}

// The same part folder exists under lib and under sup. The sup view becomes the device's own view
// and the library's view its parent, so sup values would win over library values of the same name.
TEST_F(CatalogTest, SupplementalViewComesBeforeTheFolder)
{
    library.device(QStringLiteral("lib/devices/D"));
    library.partInfo(QStringLiteral("sup/D"));
    library.studio(QStringLiteral("sup/D"), {{QStringLiteral("Extra"), QStringLiteral("1")}});

    ZvDcDevice *device = catalog().findDevice(QStringLiteral("D"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(QDir(device->studioView()->viewFolder()).absolutePath(), library.path(QStringLiteral("sup/D/studio")));
    ASSERT_NE(device->studioView()->parentView(), nullptr);
    EXPECT_EQ(QDir(device->studioView()->parentView()->viewFolder()).absolutePath(),
              library.path(QStringLiteral("lib/devices/D/studio")));
    // One value is Extra from sup, so the other must come from the library's view: the chain is
    // merged, not replaced.
    EXPECT_EQ(device->parameters().values.size(), 2u);
}

TEST_F(CatalogTest, ModulesAndTheirComponents)
{
    library.device(QStringLiteral("lib/devices/P1"));
    library.device(QStringLiteral("lib/devices/P2"));
    library.partInfo(QStringLiteral("lib/modules/ONE"));
    // Each pair is the component's full name, with the module as prefix, and the part number it
    // stands for.
    library.module(QStringLiteral("lib/modules/ONE"), QStringLiteral("ONE"), {{QStringLiteral("ONE/cpu"), QStringLiteral("P1")}},
                   kProduction);
    library.partInfo(QStringLiteral("lib/modules/TWO"));
    library.module(QStringLiteral("lib/modules/TWO"), QStringLiteral("TWO"),
                   {{QStringLiteral("TWO/cpu"), QStringLiteral("P1")}, {QStringLiteral("TWO/radio"), QStringLiteral("P2")}},
                   kProduction);

    // "X/Y" loads the module X first.
    ZvDcDevice *radio = catalog().findDevice(QStringLiteral("TWO/radio"));
    ASSERT_NE(radio, nullptr);
    ASSERT_NE(radio->moduleComponent(), nullptr);
    EXPECT_EQ(radio->moduleComponent()->partNumber, QStringLiteral("P2"));
    // Compared by pointer: the component uses the very view object of part P2 and does not read a
    // second copy.
    EXPECT_EQ(radio->studioView(), catalog().findDevice(QStringLiteral("P2"))->studioView());
    // A component can be found by its full name, yet it is not offered as a device in its own
    // right.
    EXPECT_FALSE(radio->isVisible());

    ZvDcModule *two = catalog().findVisibleModule(QStringLiteral("TWO"));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->referencedDevices().size(), 2);
    // A module name answers a device lookup only where the choice is clear. TWO has two components
    // and gives null, while ONE below has a single one and gives ONE/cpu.
    EXPECT_EQ(catalog().findDevice(QStringLiteral("TWO")), nullptr);

    ZvDcDevice *one = catalog().findDevice(QStringLiteral("ONE"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->name(), QStringLiteral("ONE/cpu"));
    // The shortcut from module to component does not make the component visible, so the visible
    // lookup still finds nothing.
    EXPECT_EQ(catalog().findVisibleDevice(QStringLiteral("ONE")), nullptr);
}

TEST_F(CatalogTest, UnsupportedModulesAreNotOffered)
{
    struct Case
    {
        const char *name;
        const char *module;
        // The part number the debug message names.
        const char *missing;
    };
    library.device(QStringLiteral("lib/devices/P1"));
    // Has an info.xml, a studio view and a good availability, so the absent hobto view is all that
    // can get a module using it refused.
    library.partInfo(QStringLiteral("lib/devices/NOHOBTO"));
    library.studio(QStringLiteral("lib/devices/NOHOBTO"), kProduction);
    // Writes a complete module with production availability, so that a refusal can only come from
    // its components.
    const auto module = [&](const QString &name, const CatalogTestLibrary::Pairs &components) {
        library.partInfo(QStringLiteral("lib/modules/") + name);
        library.module(QStringLiteral("lib/modules/") + name, name, components, kProduction);
    };
    // P1 comes first on purpose: it resolves before NOWHERE fails, which lets the checks at the
    // end see what a half-examined module leaves behind.
    module(QStringLiteral("MISSING"), {{QStringLiteral("MISSING/a"), QStringLiteral("P1")},
                                       {QStringLiteral("MISSING/b"), QStringLiteral("NOWHERE")}});
    module(QStringLiteral("PARTIAL"), {{QStringLiteral("PARTIAL/a"), QStringLiteral("NOHOBTO")}});
    module(QStringLiteral("SELF"), {{QStringLiteral("SELF/a"), QStringLiteral("SELF")}});
    // Looking up LOOPA needs LOOPB, which needs LOOPA again. The lookup has to notice this and end
    // with null instead of recursing without limit.
    module(QStringLiteral("LOOPA"), {{QStringLiteral("LOOPA/b"), QStringLiteral("LOOPB")}});
    module(QStringLiteral("LOOPB"), {{QStringLiteral("LOOPB/a"), QStringLiteral("LOOPA")}});
    const Case cases[] = {
        {"component not in the libraries", "MISSING", "NOWHERE"},
        {"component without hobto view", "PARTIAL", "NOHOBTO"},
        {"module names itself", "SELF", "SELF"},
        {"modules name each other", "LOOPA", "LOOPB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devicedbtest::DevelopmentLog log;
        EXPECT_EQ(catalog().findModule(QString::fromLatin1(c.module)), nullptr);
        // Must stop the test here, since last() may not be called on an empty list.
        ASSERT_FALSE(log.texts().isEmpty());
        // Only the last message is compared, because a nested lookup, such as the one for LOOPB
        // inside LOOPA, may log its own refusal first.
        EXPECT_EQ(log.texts().last(), QStringLiteral("Module not supported. Not all referenced devices are supported. "
                                                     "Module: %1 Not supported device: %2")
                                          .arg(QString::fromLatin1(c.module), QString::fromLatin1(c.missing)));
    }
    // Components examined before the missing one were loaded as parts.
    EXPECT_NE(catalog().findDevice(QStringLiteral("P1")), nullptr);
    // MISSING/a did resolve to P1, but a component must not be reachable when its module was
    // refused.
    EXPECT_EQ(catalog().findPart(QStringLiteral("MISSING/a")), nullptr);
}

TEST_F(CatalogTest, ViewExceptionLeavesTheEntryForTheNextLookup)
{
    library.partInfo(QStringLiteral("lib/modules/BAD"));
    // The markup is well formed, so the exception comes from what the view says and not from
    // broken XML.
    library.tree().writeFile(QStringLiteral("lib/modules/BAD/module/view.xml"),
                             "<View xmlns=\"http://www.varentek.com/xsd/zvmoduleview_v1\">"
                             "<Module name=\"BAD\" package=\"P\" layout=\"ROUND\" x=\"1\" y=\"1\"/></View>");
    EXPECT_THROW(catalog().findModule(QStringLiteral("BAD")),
                 varentek::lvx::shared_toolkit::xml_utils::XmlParseException);
    // An entry leaves the index only once its part is loaded. The failed load keeps the count at
    // 1, and the successful one below brings it to 0.
    EXPECT_EQ(catalog().ensureIndex().count(QStringLiteral("BAD")), 1u);
    // The view stays read, so the second load goes through with it.
    ZvDcModule *module = nullptr;
    EXPECT_NO_THROW(module = catalog().findModule(QStringLiteral("BAD")));
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->referencedDevices().isEmpty());
    EXPECT_EQ(catalog().ensureIndex().count(QStringLiteral("BAD")), 0u);
}

TEST_F(CatalogTest, MemoryByNameAndAltnameIsOneObject)
{
    // Both entries have an altname, so the different results below come from the kind of part and
    // not from the index.
    library.tree().writeFile(QStringLiteral("lib/props.json"),
                             R"({"devicedb": true, "opt": {"devicedb-index": [
                                 {"path": "devices/MEM", "part": true, "name": "MEM", "altname": "MEM-ALT"},
                                 {"path": "devices/D", "part": true, "name": "D", "altname": "D-ALT"}]}})");
    library.qspi(QStringLiteral("lib/devices/MEM"));
    library.device(QStringLiteral("lib/devices/D"));

    ZvDcMemory *memory = catalog().findMemory(QStringLiteral("MEM-ALT"));
    ASSERT_NE(memory, nullptr);
    // The altname lookup came first and did the loading. Getting the same pointer for MEM shows
    // that it registered the memory under both names.
    EXPECT_EQ(memory, catalog().findMemory(QStringLiteral("MEM")));
    EXPECT_EQ(memory, catalog().findVisibleMemory(QStringLiteral("MEM")));
    // Only memories answer to their altname.
    EXPECT_EQ(catalog().findPart(QStringLiteral("D-ALT")), nullptr);
    // Rules out that D-ALT gave null merely because D cannot be loaded.
    EXPECT_NE(catalog().findPart(QStringLiteral("D")), nullptr);
}

// An entry with part false is no part itself, but its folder still joins the view chain of the
// parts below it.
TEST_F(CatalogTest, IndexedFamilyContributesItsViews)
{
    library.tree().writeFile(QStringLiteral("lib/props.json"),
                             R"({"devicedb": true, "opt": {"devicedb-index": [
                                 {"path": "devices/FAM", "part": false},
                                 {"path": "devices/FAM/D", "part": true, "name": "D"}]}})");
    library.studio(QStringLiteral("lib/devices/FAM"), kProduction);
    library.hobto(QStringLiteral("lib/devices/FAM"));
    library.studio(QStringLiteral("lib/devices/FAM/D"));
    // Not listed, so its views are not part of the chain.
    library.studio(QStringLiteral("lib/devices"), {{QStringLiteral("Unlisted"), QStringLiteral("x")}});

    // D has no hobto view in its own folder, so it can be visible only because the one from FAM
    // counts for it.
    ZvDcDevice *device = catalog().findVisibleDevice(QStringLiteral("D"));
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->studioView()->parentView(), nullptr);
    // The chain is D, then FAM, then nothing, although lib/devices has a studio view on disk.
    EXPECT_EQ(device->studioView()->parentView()->parentView(), nullptr);
    EXPECT_EQ(device->parameters().values.count(QStringLiteral("Unlisted")), 0u);
}

TEST_F(CatalogTest, AllPartsLoadsEverythingOnce)
{
    library.device(QStringLiteral("lib/devices/P1"));
    library.device(QStringLiteral("lib/devices/P2"));
    library.partInfo(QStringLiteral("lib/modules/M"));
    library.module(QStringLiteral("lib/modules/M"), QStringLiteral("M"), {{QStringLiteral("M/a"), QStringLiteral("P2")}},
                   kProduction);
    // Has an info.xml but no view, so it gets an index entry and yet yields no part.
    library.partInfo(QStringLiteral("lib/devices/NOVIEW"));

    // A copy on purpose. With a reference, the comparison with the second call would compare the
    // same object with itself.
    const ZvDcCatalog::Parts first = catalog().allParts();
    // Two devices, the module and its component make 4; NOVIEW is not among them.
    EXPECT_EQ(QStringList(first.keys()).size(), 4);
    for (const char *name : {"P1", "P2", "M", "M/a"})
        EXPECT_TRUE(first.contains(QString::fromLatin1(name))) << name;
    const ZvDcCatalog::Parts &second = catalog().allParts();
    EXPECT_EQ(second, first);
    // The entry for NOVIEW is gone too, so a folder that gave no part is not tried again.
    EXPECT_TRUE(catalog().ensureIndex().empty());
}

TEST(DcDevice, GettersComputeOnce)
{
    CatalogTestLibrary library;
    library.studio(QStringLiteral("D"), kProduction, "<HsiomPerPin value=\"0\"/>");
    // The device is given a plain pointer to the view, so the view has to be declared first and
    // outlive it.
    auto view = viewstudio::makeStudioView(library.path(QStringLiteral("D")), nullptr, library.path(), false);
    ZvDcDevice device(QStringLiteral("D"), QDir(library.path(QStringLiteral("D"))), view.get(), nullptr);
    const ZvDcParameters &parameters = device.parameters();
    // Changing the file afterwards changes nothing.
    library.studio(QStringLiteral("D"), {{QStringLiteral("Other"), QStringLiteral("x")}});
    // Equal addresses prove that the getter returns a stored object; equal contents would also
    // pass if it computed the value anew.
    EXPECT_EQ(&device.parameters(), &parameters);
    EXPECT_EQ(&device.profiles(), &device.profiles());
    EXPECT_EQ(&device.migrationTargets(), &device.migrationTargets());
    // The rewritten file no longer has the element, so 0 comes from the first read. It also shows
    // that 0 counts as a given value, since a device without any view reports 32.
    EXPECT_EQ(device.hsiomPerPin(), 0);
}

TEST(DcDevice, Visibility)
{
    // Visible and obsolete are separate answers: a device without a hobto view is neither. The two
    // view flags decide whether the device gets the view or null.
    struct Case
    {
        const char *name;
        bool studio;
        bool hobto;
        CatalogTestLibrary::Pairs parameters;
        bool isVisible;
        bool isObsolete;
    };
    // Being replaced makes a device obsolete even when its availability is Production, and so does
    // having no availability at all. HIDDEN takes it out of view without making it obsolete.
    const Case cases[] = {
        {"both views, available", true, true, kProduction, true, false},
        {"no hobto view", true, false, kProduction, false, false},
        {"hidden", true, true, {{"PartAvailability", "HIDDEN"}}, false, false},
        {"replaced", true, true, {{"PartAvailability", "Production"}, {"Next_Best_Alt_Part", "X"}}, false, true},
        {"no availability", true, true, {}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CatalogTestLibrary library;
        library.studio(QStringLiteral("D"), c.parameters);
        library.hobto(QStringLiteral("D"));
        auto studio = viewstudio::makeStudioView(library.path(QStringLiteral("D")), nullptr, library.path(), false);
        auto hobto = viewhobto::makeHobtoView(library.path(QStringLiteral("D")), nullptr, false);
        // Both views are written and read in every case; a missing one is modelled by passing
        // null.
        ZvDcDevice device(QStringLiteral("D"), QDir(library.path(QStringLiteral("D"))), c.studio ? studio.get() : nullptr,
                          c.hobto ? hobto.get() : nullptr);
        EXPECT_EQ(device.isVisible(), c.isVisible);
        EXPECT_EQ(device.isObsolete(), c.isObsolete);
    }
}

TEST(DcDevice, ParameterPrecedenceOverridesAndDefaults)
{
    CatalogTestLibrary library;
    library.studio(QStringLiteral("F"), {{"PACKAGE", "parent"}, {"Only", "parent"}, {"DATASHEET", "family.pdf"}},
                   "<HsiomPerPin value=\"16\"/><MigrationTargets><MigrationTarget>A</MigrationTarget></MigrationTargets>"
                   "<ToolIDs><ToolID name=\"t1\" types=\"p\"/><ToolID name=\"t2\" types=\"q\"/></ToolIDs>"
                   "<ExposedParameterKeys><ExposedParamKey id=\"k1\" param_name=\"DATASHEET\"/></ExposedParameterKeys>");
    // Package differs from the parent's PACKAGE only in case, and 0 is set against the parent's
    // 16, to test that neither is mistaken for a missing value.
    library.studio(QStringLiteral("F/D"), {{"Package", "device"}, {"PartAvailability", "Production"}},
                   "<HsiomPerPin value=\"0\"/><MigrationTargets><MigrationTarget>B</MigrationTarget></MigrationTargets>"
                   "<ToolIDs><ToolID name=\"t1\" types=\"own\"/></ToolIDs>");
    library.module(QStringLiteral("M"), QStringLiteral("M"), {{QStringLiteral("M/a"), QStringLiteral("D")}},
                   {{"PartAvailability", "Obsolete"}, {"Next_Best_Alt_Part", "None"}});
    // The order matters: the family view must exist before own can name it as parent, and it must
    // outlive own.
    auto family = viewstudio::makeStudioView(library.path(QStringLiteral("F")), nullptr, library.path(), false);
    auto own = viewstudio::makeStudioView(library.path(QStringLiteral("F/D")), family.get(), library.path(), false);
    auto moduleView = viewmodule::makeModuleView(library.path(QStringLiteral("M")), nullptr, false);
    const QDir dir(library.path(QStringLiteral("F/D")));

    ZvDcDevice device(QStringLiteral("D"), dir, own.get(), nullptr);
    const ZvDcParameters &parameters = device.parameters();
    // Names are compared without regard to case, so PACKAGE and Package make one entry, found here
    // under a third spelling.
    ASSERT_EQ(parameters.values.count(QStringLiteral("package")), 1u);
    // The spelling that stays is the device's, as is the value.
    EXPECT_EQ(parameters.values.find(QStringLiteral("package"))->first, QStringLiteral("Package"));
    EXPECT_EQ(parameters.values.at(QStringLiteral("Package")), QStringLiteral("device"));
    EXPECT_EQ(parameters.values.at(QStringLiteral("Only")), QStringLiteral("parent"));
    EXPECT_EQ(parameters.exposedKeys.value(QStringLiteral("k1")), QStringLiteral("DATASHEET"));
    EXPECT_EQ(device.hsiomPerPin(), 0);
    // Targets are collected along the chain rather than overridden, the device's own first: B,
    // then A from the family.
    EXPECT_EQ(device.migrationTargets(), (QStringList{"B", "A"}));
    // Tools are merged by name. For t1 the device's types replace the family's p, and t2 is
    // inherited unchanged.
    EXPECT_EQ(device.toolIds(), (ZvDcDevice::ToolIds{{"t1", {"own"}}, {"t2", {"q"}}}));
    EXPECT_FALSE(device.isObsolete());

    // A component takes availability from its module, not what it lacks.
    std::unique_ptr<ZvDcDevice> component = device.makeComponentDevice(moduleView->components().first());
    EXPECT_EQ(component->name(), QStringLiteral("M/a"));
    // The device itself says Production; the module's value wins for the component only.
    EXPECT_EQ(component->parameters().values.at(QStringLiteral("PartAvailability")), QStringLiteral("Obsolete"));
    EXPECT_EQ(component->parameters().values.at(QStringLiteral("Next_Best_Alt_Part")), QStringLiteral("None"));
    EXPECT_EQ(component->parameters().values.at(QStringLiteral("DATASHEET")), QStringLiteral("family.pdf"));
    EXPECT_TRUE(component->isObsolete());
    // The parameter still reads None as text, but the getter treats that word as no replacement
    // and returns an empty string.
    EXPECT_EQ(component->nextBestAlternativePart(), QString());

    // With neither view, the getters fall back to built-in defaults and must not touch the null
    // pointers.
    ZvDcDevice bare(QStringLiteral("B"), dir, nullptr, nullptr);
    EXPECT_TRUE(bare.parameters().values.empty());
    EXPECT_TRUE(bare.parameters().exposedKeys.isEmpty());
    EXPECT_EQ(bare.hsiomPerPin(), 32);
    EXPECT_EQ(bare.padsPerPort(), 8);
    EXPECT_EQ(bare.pclkPerPeriGroup(), -1);
    EXPECT_EQ(bare.padFunctionTypesIpBlock(), QStringLiteral("ioss"));
    // The ${...} marks stay in the text: the getter returns the template as it is, for others to
    // fill in.
    EXPECT_EQ(bare.trigMuxConnectTemplate(),
              QStringLiteral("Zv_TrigMux_Connect(${ZvMarkIn}, ${ZvMarkOut}, false, ${ZvMarkType});"));
    EXPECT_EQ(bare.trigMuxSelectTemplate(), QStringLiteral("Zv_TrigMux_Select(${ZvMarkOut}, false, ${ZvMarkType});"));
    EXPECT_TRUE(bare.svdPath().isEmpty());
    EXPECT_TRUE(bare.qspiXmlPath().isEmpty());
    EXPECT_TRUE(bare.presentationLines().isEmpty());
    EXPECT_FALSE(bare.isVisible());
}

TEST(DcDevice, ComponentExposedKeysReplaceTheDevices)
{
    // The module view gives no exposed keys, so the override keeps the
    // device's key; a record with one replaces it.
    ZvDcParameters device;
    device.values.emplace(QStringLiteral("DATASHEET"), QStringLiteral("d"));
    device.setExposedKey(QStringLiteral("a"), QStringLiteral("DATASHEET"));
    viewmodule::ZvModuleComponent component;
    component.name = QStringLiteral("M/x");
    // Lower case on purpose: the value still has to replace the device's DATASHEET and be found
    // under that spelling.
    component.parameters.values.emplace(QStringLiteral("datasheet"), QStringLiteral("m"));
    component.parameters.setExposedKey(QStringLiteral("z"), QStringLiteral("DATASHEET"));
    CatalogTestLibrary library;
    library.studio(QStringLiteral("D"), {{"DATASHEET", "d"}},
                   "<ExposedParameterKeys><ExposedParamKey id=\"a\" param_name=\"DATASHEET\"/></ExposedParameterKeys>");
    auto view = viewstudio::makeStudioView(library.path(QStringLiteral("D")), nullptr, library.path(), false);
    ZvDcDevice plain(QStringLiteral("D"), QDir(library.path(QStringLiteral("D"))), view.get(), nullptr);
    std::unique_ptr<ZvDcDevice> componentDevice = plain.makeComponentDevice(component);
    EXPECT_EQ(componentDevice->parameters().values.at(QStringLiteral("DATASHEET")), QStringLiteral("m"));
    // Key a is gone, not merely joined by z: both name the same parameter, and the component's key
    // takes its place.
    EXPECT_EQ(componentDevice->parameters().exposedKeys, (QMap<QString, QString>{{"z", "DATASHEET"}}));
    // Building the component must leave the device's own parameters untouched.
    EXPECT_EQ(plain.parameters().exposedKeys, (QMap<QString, QString>{{"a", "DATASHEET"}}));
}

TEST(DcModule, ReadsOnlyItsOwnView)
{
    CatalogTestLibrary library;
    library.module(QStringLiteral("P"), QStringLiteral("P"), {{QStringLiteral("P/a"), QStringLiteral("X")}}, kProduction);
    library.tree().writeFile(QStringLiteral("P/M/module/view.xml"),
                             "<View xmlns=\"http://www.varentek.com/xsd/zvmoduleview_v1\"/>");
    // The parent has a component and an availability, so if the module looked up the chain, the
    // checks on M would fail.
    auto parent = viewmodule::makeModuleView(library.path(QStringLiteral("P")), nullptr, false);
    auto own = viewmodule::makeModuleView(library.path(QStringLiteral("P/M")), parent.get(), false);
    ZvDcModule module(QStringLiteral("M"), QDir(library.path(QStringLiteral("P/M"))), own.get());
    EXPECT_TRUE(module.referencedDevices().isEmpty());
    EXPECT_TRUE(module.parameters().values.empty());
    // Follows from the missing availability, the same rule as for a device without parameters.
    EXPECT_TRUE(module.isObsolete());
    EXPECT_FALSE(module.isVisible());
    EXPECT_EQ(&module.parameters(), &module.parameters());

    ZvDcModule top(QStringLiteral("P"), QDir(library.path(QStringLiteral("P"))), parent.get());
    QList<viewmodule::ZvModuleComponent> components = top.referencedDevices();
    ASSERT_EQ(components.size(), 1);
    // Changes the returned list only. The next call must still give P/a, so callers cannot alter
    // the module through it.
    components.first().name = QStringLiteral("changed");
    EXPECT_EQ(top.referencedDevices().first().name, QStringLiteral("P/a"));
    EXPECT_TRUE(top.isVisible());

    // A module without a view is allowed and is simply not visible.
    ZvDcModule viewless(QStringLiteral("N"), QDir(library.path()), nullptr);
    EXPECT_FALSE(viewless.isVisible());
}
