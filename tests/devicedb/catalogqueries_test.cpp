/*
 * Exercises the catalog queries against a device-support library that a generator writes to a
 * temporary folder. The fixture builds a library specification, writes it to disk, and opens a
 * catalog on the description paths that the writer returns, so the write has to succeed before any
 * query can run. The tests then compare name lists, companions, links and per-device data with
 * literal expectations, which depend on the exact devices and modules that the specification adds.
 * The name-order test builds its own library and several catalogs, and the companion rules at the
 * end are checked on values in memory, without a library.
 */
#include "devicedbfixtures.h"

#include "devicedb/catalog/dccatalog.h"
#include "devicedb/catalog/dccategories.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/dcmodule.h"
#include "devicedb/views/memories.h"
#include "foundation/libraryinfo.h"
#include "tools/devicedbgen/librarywriter.h"

#include <gtest/gtest.h>

#include <QHashFunctions>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::devicedbgen;

namespace {

// Keeps order and repeats as given. QStringList equality compares position by position, so each
// expectation built here also checks the sort order of the result.
QStringList texts(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list.append(QString::fromLatin1(name));
    return list;
}

// The small preset with more to ask about: MCUs whose names sort naturally,
// a companion module, a module of a companion and a non-companion, and a
// link whose text another device gives with another URL.
LibrarySpec queryLibrarySpec()
{
    LibrarySpec spec = smallPresetLibrary();
    const NamedValues production = {{QStringLiteral("PartAvailability"), QStringLiteral("Production")},
                                    {QStringLiteral("Package"), QStringLiteral("QFN40")}};
    FamilySpec numbered{QStringLiteral("NR30"), QStringLiteral("nrdie2"), {}};
    // NR30-10 goes in before NR30-2 on purpose: the expected order NR30-2, NR30-10 then follows
    // neither from insertion order nor from plain character comparison, where '1' sorts before
    // '2'.
    for (const char *name : {"NR30-10", "NR30-2"})
        numbered.devices.append(DeviceSpec{QString::fromLatin1(name), production, {QStringLiteral("mcu")}, {}, {}, {}, {}});
    // first() is NR30-10, the first name the loop appended. Only this device gets the extra
    // Datasheet link and the 256 KB flash; NR30-2 stays without both, and the link and flash tests
    // count on that difference.
    numbered.devices.first().links = {{QStringLiteral("Datasheet"), QStringLiteral("https://docs.example.org/nr30/ds")}};
    numbered.devices.first().parameters.append({QStringLiteral("FLASH_SIZE_KB"), QStringLiteral("256")});
    spec.families.append(numbered);
    spec.modules.append(ModuleSpec{QStringLiteral("NRM-RADIO"), {{QStringLiteral("NRM-RADIO/radio"), QStringLiteral("NR20-RADIO")}}});
    // One component is the radio companion, the other a sensor. The module must stay out of the
    // companion lists below, which shows that a single companion component doesn't make the whole
    // module a companion.
    spec.modules.append(ModuleSpec{QStringLiteral("NRM-MIXED"),
                                   {{QStringLiteral("NRM-MIXED/radio"), QStringLiteral("NR20-RADIO")},
                                    {QStringLiteral("NRM-MIXED/sensor"), QStringLiteral("NR20-SENSOR")}}});
    return spec;
}

class CatalogQueriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZvResultOrError<GeneratedLibrary> written = writeLibrary(queryLibrarySpec(), tree.path());
        // A fatal failure here keeps the test body from running, so no test goes on to use a null
        // catalog.
        ASSERT_TRUE(written.hasValue()) << written.status().message().toStdString();
        library = written.value();
        catalog = std::make_unique<ZvDcCatalog>(ZvLibraryInfo(0, library.descriptionPaths));
    }

    // Declared before the catalog and so destroyed after it: the folder outlives the object that
    // was opened on it.
    lvx_test::TempTree tree;
    GeneratedLibrary library;
    std::unique_ptr<ZvDcCatalog> catalog;
};

} // namespace

TEST_F(CatalogQueriesTest, McuAndCompanionLists)
{
    // Numbers inside names compare by value, so 2 comes before 10. The NR20 devices are left out
    // because they are not MCUs.
    EXPECT_EQ(catalog->mcuDeviceNames(), texts({"NR10-0100", "NR10-0200", "NR30-2", "NR30-10"}));
    EXPECT_EQ(catalog->mcuModuleNames(), texts({"NRM-100"}));

    struct Case
    {
        const char *part;
        QStringList devices;
        QStringList modules;
    };
    const Case cases[] = {
        {"NR10-0100", texts({"NR20-RADIO"}), texts({"NRM-RADIO"})},
        // Its MCU component's companions.
        {"NRM-100", texts({"NR20-RADIO"}), texts({"NRM-RADIO"})},
        // No provided keys: only companions without requirements would do.
        {"NR30-2", {}, {}},
        // Not an MCU.
        {"NR20-RADIO", {}, {}},
        {"NRM-RADIO", {}, {}},
    };
    // The combined list is the device names followed by the module names, not one merged sort. For
    // NR10-0100 it is NR20-RADIO, then NRM-RADIO.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part);
        const ZvDcPart *part = catalog->findPart(QString::fromLatin1(c.part));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(catalog->companionDeviceNames(part), c.devices);
        EXPECT_EQ(catalog->companionModuleNames(part), c.modules);
        EXPECT_EQ(catalog->companionPartNames(part), c.devices + c.modules);
    }
    // A null part is a valid argument and gives an empty list.
    EXPECT_TRUE(catalog->companionPartNames(nullptr).isEmpty());
}

TEST_F(CatalogQueriesTest, NameListsAndModuleExpansion)
{
    EXPECT_EQ(catalog->visibleModuleNames(), texts({"NRM-100", "NRM-MIXED", "NRM-RADIO"}));
    EXPECT_EQ(catalog->visibleMemoryNames(), texts({"NRQ-64M"}));
    // Devices, modules and memories all appear in this one list: six devices, three modules and
    // one memory.
    EXPECT_EQ(catalog->visiblePartNames(), texts({"NR10-0100", "NR10-0200", "NR20-RADIO", "NR20-SENSOR", "NR30-2",
                                                  "NR30-10", "NRM-100", "NRM-MIXED", "NRM-RADIO", "NRQ-64M"}));
    // Component devices are parts, never visible ones.
    QStringList all = catalog->partNames();
    for (const char *component : {"NRM-100/cpu", "NRM-100/radio", "NRM-MIXED/sensor"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(component))) << component;
    EXPECT_FALSE(catalog->visiblePartNames().contains(QStringLiteral("NRM-100/cpu")));

    // Each module name is replaced in place by its components, and a repeated module is expanded
    // again. Names that are not modules, known or not, pass through, so four names become six
    // here.
    EXPECT_EQ(catalog->expandModules(texts({"NRM-100", "NR10-0100", "NRM-100", "UNKNOWN"})),
              texts({"NRM-100/cpu", "NRM-100/radio", "NR10-0100", "NRM-100/cpu", "NRM-100/radio", "UNKNOWN"}));
    // The text before the slash is kept, and repeats are dropped in order of first appearance: A/X
    // and A/Y both give A. With nothing before the slash, as in /C, the name stays whole.
    EXPECT_EQ(ZvDcCatalog::topLevelPartNames(texts({"A/X", "A/Y", "B", "/C", "B"})), texts({"A", "B", "/C"}));
}

TEST(CatalogNameOrder, NamesDifferingOnlyInCaseComeOutInOneOrderWhateverTheHashSeed)
{
    LibrarySpec spec = smallPresetLibrary();
    FamilySpec cased{QStringLiteral("NR40"), QStringLiteral("nrdie2"), {}};
    const NamedValues production = {{QStringLiteral("PartAvailability"), QStringLiteral("Production")},
                                    {QStringLiteral("Package"), QStringLiteral("QFN40")}};
    // These four names are equal when case is ignored, so a comparison without case alone would
    // leave them in whatever order they were gathered. The expected result puts upper case before
    // lower case, character by character from the left.
    for (const char *name : {"nr40-a", "NR40-a", "Nr40-A", "NR40-A"})
        cased.devices.append(DeviceSpec{QString::fromLatin1(name), production, {QStringLiteral("mcu")}, {}, {}, {}, {}});
    spec.families.append(cased);
    lvx_test::TempTree tree;
    ZvResultOrError<GeneratedLibrary> written = writeLibrary(spec, tree.path());
    ASSERT_TRUE(written.hasValue()) << written.status().message().toStdString();
    // The catalog gathers its parts in a hash: each seed gathers them in
    // another order.
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        // The seed has to change before the catalog is built, because a hash takes its seed when
        // it is created. The library on disk is the same for each run; only the catalog is new.
        QHashSeed::resetRandomGlobalSeed();
        ZvDcCatalog catalog(ZvLibraryInfo(0, written.value().descriptionPaths));
        EXPECT_EQ(catalog.mcuDeviceNames(),
                  texts({"NR10-0100", "NR10-0200", "NR40-A", "NR40-a", "Nr40-A", "nr40-a"}));
    }
}

// Links are a set of (text, URL) pairs. The text Datasheet appears twice because the NR30-10 URL
// differs from the NR10 one, while an identical pair from several devices would appear once.
TEST_F(CatalogQueriesTest, ProductLinksOfAllVisibleDevices)
{
    const std::set<std::pair<QString, QUrl>> &links = catalog->productLinks();
    const std::set<std::pair<QString, QUrl>> expected{
        {QStringLiteral("Datasheet"), QUrl(QStringLiteral("https://docs.example.org/nr10/datasheet"))},
        {QStringLiteral("Datasheet"), QUrl(QStringLiteral("https://docs.example.org/nr30/ds"))},
        {QStringLiteral("Reference manual"), QUrl(QStringLiteral("https://docs.example.org/nr10/rm"))},
    };
    EXPECT_EQ(links, expected);
    // Compares addresses: a second call must return the same set, so a reference taken earlier
    // stays usable.
    EXPECT_EQ(&catalog->productLinks(), &links);
}

TEST_F(CatalogQueriesTest, EveryGeneratedDeviceHasWoundedMemoriesAndCores)
{
    for (const QString &name : library.deviceNames) {
        SCOPED_TRACE(name.toStdString());
        const ZvDcDevice *device = catalog->findDevice(name);
        ASSERT_NE(device, nullptr);
        const auto &memories = device->memoryData();
        ASSERT_TRUE(memories.hasValue()) << memories.status().message().toStdString();
        const viewhobto::memory::ZvHwMemoryBase *flash = memories.value().memory(QStringLiteral("flash"));
        ASSERT_NE(flash, nullptr);
        // The size is in bytes: FLASH_SIZE_KB of 256 gives 262144 for NR30-10, and the other
        // generated devices have 524288.
        EXPECT_EQ(flash->size, name == u"NR30-10" ? 256u * 1024 : 512u * 1024);
        ASSERT_TRUE(device->cores().hasValue()) << device->cores().status().message().toStdString();
        // Checked before the default core is read, since value() below relies on there being a
        // core to return.
        ASSERT_EQ(device->cores().value().size(), 1);
        EXPECT_EQ(device->defaultCore().value().define, QStringLiteral("CORE_NAME_CM4_0"));
        ASSERT_TRUE(device->secureCores().hasValue());
    }
}

// A candidate is a companion when it has a companion type, the other side is an MCU, each required
// key is provided, and each group has at least one provided key. The rows break one condition at a
// time.
TEST(DcCategories, CompanionRules)
{
    const auto categories = [](std::set<QString> types, std::set<QString> provides, std::set<QString> requiredKeys,
                               QList<std::set<QString>> groups) {
        return ZvDcCategories{std::move(types), std::move(provides), std::move(requiredKeys), std::move(groups)};
    };
    // Provides uart and spi. In the row with met requirements, uart satisfies the required key and
    // spi alone satisfies the group of sdio and spi. An empty group has no key that could match,
    // so it fails.
    const ZvDcCategories mcu = categories({"mcu"}, {"uart", "spi"}, {}, {});
    struct Case
    {
        const char *name;
        ZvDcCategories candidate;
        ZvDcCategories of;
        bool companion;
    };
    const Case cases[] = {
        {"no requirements", categories({"companion-connectivity"}, {}, {}, {}), mcu, true},
        {"requirements met", categories({"companion-connectivity"}, {}, {"uart"}, {{"sdio", "spi"}}), mcu, true},
        {"a requirement unmet", categories({"companion-connectivity"}, {}, {"i3c"}, {}), mcu, false},
        {"a group unmet", categories({"companion-connectivity"}, {}, {}, {{"sdio"}}), mcu, false},
        {"an empty group never passes", categories({"companion-connectivity"}, {}, {}, {{}}), mcu, false},
        {"keys compare with case", categories({"companion-connectivity"}, {}, {"UART"}, {}), mcu, false},
        {"not a companion", categories({"sensor"}, {}, {}, {}), mcu, false},
        {"not of an MCU", categories({"companion-connectivity"}, {}, {}, {}), categories({"sensor"}, {"uart"}, {}, {}),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.candidate.isCompanionOf(c.of), c.companion);
    }
}
