// Modules inside modules: chains of modules whose only component is the next
// module, up to the catalog's nesting limit and past it (2,000 modules), in
// one library written once for the suite. A lookup past the limit declines
// the module with a reason naming the limit; its cost stops growing there.
#include "devicedbfixtures.h"

#include "devicedb/catalog/dccatalog.h"
#include "devicedb/catalog/dccategories.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/dcmodule.h"
#include "foundation/libraryinfo.h"
#include "support/foundation/modulefolders.h"
#include "support/foundation/temptree.h"
#include "support/timing/costmeasure.h"
#include "support/timing/testtime.h"
#include "tools/devicedbgen/librarywriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::devicedbgen;

namespace {

constexpr int nestingLimit = ZvDcCatalog::moduleNestingLimit;
// Deep enough to overflow the stack of the sanitizer build, were each module
// a level of calls as deep as the chain.
constexpr int longChain = 2000;
const QString mcu = QStringLiteral("NR10-0100");

// Modules "<prefix>0" .. whose only component is named after the next
// module: a module of one component stands for its component's device, so
// each module leads to the next by name rather than by part number.
QList<ModuleSpec> namedChain(const QString &prefix, int length)
{
    QList<ModuleSpec> chain;
    for (int i = 0; i < length; ++i) {
        const QString name = prefix + QString::number(i);
        const QString component = i + 1 < length ? prefix + QString::number(i + 1) : name + QStringLiteral("/c");
        chain.append(ModuleSpec{name, {{component, mcu}}});
    }
    return chain;
}

// A chain as moduleChain() makes it, numbered from its end: "<prefix>001"
// is the module whose component is the MCU, "<prefix><length>" the head. The
// table's order (and so a listing's) reaches the end of the chain first.
QList<ModuleSpec> chainNumberedFromItsEnd(const QString &prefix, int length)
{
    const auto name = [&prefix](int number) { return prefix + QString::number(number).rightJustified(3, u'0'); };
    QList<ModuleSpec> chain;
    for (int number = length; number >= 1; --number) {
        const QString next = number > 1 ? name(number - 1) : mcu;
        chain.append(ModuleSpec{name(number), {{name(number) + QStringLiteral("/c"), next}}});
    }
    return chain;
}

class ModuleChainTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_tree = new lvx_test::TempTree;
        GeneratorOptions form;
        form.indexForm = IndexForm::DevicedbIndex;
        const ZvResultOrError<GeneratedLibrary> written = writeLibrary(smallPresetLibrary(form), s_tree->path());
        ASSERT_TRUE(written.hasValue()) << written.status().message().toStdString();
        QList<ModuleSpec> modules;
        modules += moduleChain(QStringLiteral("ONE"), 1, mcu);
        modules += moduleChain(QStringLiteral("QUARTER"), nestingLimit / 4, mcu);
        modules += moduleChain(QStringLiteral("AT"), nestingLimit, mcu);
        modules += moduleChain(QStringLiteral("PAST"), nestingLimit + 1, mcu);
        modules += moduleChain(QStringLiteral("FOURFOLD"), 4 * nestingLimit, mcu);
        modules += moduleChain(QStringLiteral("LONG"), longChain, mcu);
        modules += namedChain(QStringLiteral("NAMEDAT"), nestingLimit);
        modules += namedChain(QStringLiteral("NAMEDPAST"), nestingLimit + 1);
        modules += chainNumberedFromItsEnd(QStringLiteral("UP"), 4 * nestingLimit);
        lvx_test::addModuleFolders(s_tree->path(QStringLiteral("nordasample")), modules);
        s_library = new GeneratedLibrary(written.value());
    }

    static void TearDownTestSuite()
    {
        delete s_library;
        s_library = nullptr;
        delete s_tree;
        s_tree = nullptr;
    }

    static std::unique_ptr<ZvDcCatalog> makeCatalog()
    {
        return std::make_unique<ZvDcCatalog>(ZvLibraryInfo(0, s_library->descriptionPaths));
    }

    static QString moduleFolder(const QString &name)
    {
        return s_tree->path(QStringLiteral("nordasample/modules/") + name);
    }

    static QString tooDeep(const QString &name)
    {
        return QStringLiteral("module '%1' in '%2' has its components nested deeper than %3 modules")
            .arg(name, moduleFolder(name))
            .arg(nestingLimit);
    }

    static lvx_test::TempTree *s_tree;
    static GeneratedLibrary *s_library;
};

lvx_test::TempTree *ModuleChainTest::s_tree = nullptr;
GeneratedLibrary *ModuleChainTest::s_library = nullptr;

} // namespace

TEST_F(ModuleChainTest, ChainsResolveUpToTheNestingLimitAndAreDeclinedPastIt)
{
    struct Case
    {
        const char *name;
        const char *head;
        // The device the head stands for; empty: none.
        const char *device;
        // Whether the head module is made: a chain by name fails at the
        // lookup of the device, not at the module's own components.
        bool module;
        bool declinedForDepth;
    };
    const Case cases[] = {
        {"one module", "ONE0", "ONE0/c", true, false},
        {"at the limit", "AT0", "AT0/c", true, false},
        {"one past the limit", "PAST0", "", false, true},
        {"2,000 modules", "LONG0", "", false, true},
        {"named chain at the limit", "NAMEDAT0", "NAMEDAT15/c", true, false},
        {"named chain one past the limit", "NAMEDPAST0", "", true, false},
    };
    const std::unique_ptr<ZvDcCatalog> catalog = makeCatalog();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString head = QString::fromLatin1(c.head);
        devicedbtest::DevelopmentLog log;
        ZvDcDevice *device = catalog->findDevice(head);
        if (!*c.device) {
            EXPECT_EQ(device, nullptr);
        } else if (device) {
            EXPECT_EQ(device->name(), QString::fromLatin1(c.device));
            // The data of the MCU at the chain's end.
            EXPECT_TRUE(device->isSupported());
            EXPECT_TRUE(device->categories().isMcu());
        } else {
            ADD_FAILURE() << "no device";
        }
        EXPECT_EQ(catalog->findVisibleModule(head) != nullptr, c.module);
        if (c.declinedForDepth) {
            EXPECT_EQ(catalog->limitReason(head), tooDeep(head));
            const QStringList logged = log.texts();
            EXPECT_EQ(logged.isEmpty() ? QString() : logged.last(),
                      QStringLiteral("Module not supported. ") + tooDeep(head));
        } else {
            EXPECT_EQ(catalog->limitReason(head), QString());
        }
    }
    // The module below the limit was not loaded: a lookup of its own finds
    // it when its chain is short, and declines it when not.
    const QString belowShort = QStringLiteral("PAST%1").arg(nestingLimit);
    const QString belowLong = QStringLiteral("LONG%1").arg(nestingLimit);
    EXPECT_EQ(catalog->ensureIndex().count(belowShort), 1u);
    EXPECT_NE(catalog->findVisibleModule(belowShort), nullptr);
    EXPECT_EQ(catalog->findModule(belowLong), nullptr);
    EXPECT_EQ(catalog->limitReason(belowLong), tooDeep(belowLong));
    // Valid neighbours load as ever.
    EXPECT_NE(catalog->findVisibleModule(QStringLiteral("NRM-100")), nullptr);
    EXPECT_NE(catalog->findDevice(QStringLiteral("NRM-100/radio")), nullptr);
    EXPECT_NE(catalog->findVisibleDevice(QStringLiteral("NR10-0200")), nullptr);
    EXPECT_EQ(catalog->limitReason(QStringLiteral("NRM-100")), QString());
}

// Whether a module nests too deep is its own chain's to say, whichever
// lookup comes first: one past the limit declines the module it started at,
// not those it passed on its way down, and a chain at the limit made by an
// earlier lookup does not let the module above it through.
TEST_F(ModuleChainTest, EachModuleIsJudgedByItsOwnChainWhateverIsLookedUpFirst)
{
    struct Case
    {
        const char *name;
        const char *declined; // its chain is past the limit
        const char *resolves; // below it in that chain
    };
    const QByteArray longAt = "LONG" + QByteArray::number(longChain - nestingLimit);
    const QByteArray longPast = "LONG" + QByteArray::number(longChain - nestingLimit - 1);
    const Case cases[] = {
        {"at the limit below one past it", "PAST0", "PAST1"},
        {"two modules below one past it", "PAST0", "PAST15"},
        {"at the limit below four times it", "FOURFOLD0", "FOURFOLD48"},
        {"at the limit below one past it, 2,000 long", longPast.constData(), longAt.constData()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString declined = QString::fromLatin1(c.declined);
        const QString resolves = QString::fromLatin1(c.resolves);
        for (const bool declinedFirst : {true, false}) {
            SCOPED_TRACE(declinedFirst ? "the declined one first" : "the one that resolves first");
            const std::unique_ptr<ZvDcCatalog> catalog = makeCatalog();
            const QStringList order = declinedFirst ? QStringList{declined, resolves} : QStringList{resolves, declined};
            for (const QString &head : order) {
                SCOPED_TRACE(head.toStdString());
                const bool resolved = head == resolves;
                const ZvDcDevice *device = catalog->findDevice(head);
                EXPECT_EQ(device ? device->name() : QString(), resolved ? head + QStringLiteral("/c") : QString());
                EXPECT_EQ(catalog->findVisibleModule(head) != nullptr, resolved);
                EXPECT_EQ(catalog->limitReason(head), resolved ? QString() : tooDeep(head));
            }
        }
    }
}

// The design dialog's lists load every part.
TEST_F(ModuleChainTest, ListsOfEveryPartLeaveOutChainsPastTheLimit)
{
    const std::unique_ptr<ZvDcCatalog> catalog = makeCatalog();
    EXPECT_EQ(catalog->mcuDeviceNames(), (QStringList{mcu, QStringLiteral("NR10-0200")}));
    const QStringList modules = catalog->mcuModuleNames();
    // A module is listed by its own chain, not by the chain the listing
    // reached it through first, nor by what it made before.
    for (const char *listed :
         {"NRM-100", "ONE0", "AT0", "PAST1", "PAST16", "FOURFOLD48", "LONG1984", "LONG1999", "UP001", "UP016"})
        EXPECT_TRUE(modules.contains(QString::fromLatin1(listed))) << listed;
    for (const char *left : {"PAST0", "FOURFOLD0", "FOURFOLD47", "LONG0", "LONG1983", "UP017", "UP064"}) {
        EXPECT_FALSE(modules.contains(QString::fromLatin1(left))) << left;
        EXPECT_EQ(catalog->limitReason(QString::fromLatin1(left)), tooDeep(QString::fromLatin1(left)));
    }
}

// The cost of one lookup over the length of the chain below it: it grows
// with the chain up to the limit and stays there past it. Counted in index
// entries the lookup loads, and in the thread's CPU time, the best of a few
// rounds, each on a catalog of its own whose index is built and whose MCU is
// loaded beforehand.
TEST_F(ModuleChainTest, LookupCostStopsGrowingAtTheNestingLimit)
{
    struct Row
    {
        const char *head;
        int length;
        bool resolves;
        qsizetype loaded = 0;
        double seconds = 1e9;
    };
    Row rows[] = {
        {"QUARTER0", nestingLimit / 4, true},
        {"AT0", nestingLimit, true},
        {"FOURFOLD0", 4 * nestingLimit, false},
        {"LONG0", longChain, false},
    };
    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        const std::unique_ptr<ZvDcCatalog> catalog = makeCatalog();
        ASSERT_NE(catalog->findDevice(mcu), nullptr);
        for (Row &row : rows) {
            const qsizetype before = qsizetype(catalog->ensureIndex().size());
            const double start = lvxtest::threadCpuSeconds();
            const bool resolved = catalog->findModule(QString::fromLatin1(row.head)) != nullptr;
            row.seconds = std::min(row.seconds, lvxtest::threadCpuSeconds() - start);
            row.loaded = before - qsizetype(catalog->ensureIndex().size());
            ASSERT_EQ(resolved, row.resolves) << row.head;
        }
    }
    std::cout << "chain length | resolves | entries loaded | CPU ms\n";
    for (const Row &row : rows) {
        std::cout << row.length << " | " << row.resolves << " | " << row.loaded << " | " << row.seconds * 1000
                  << "\n";
    }
    // Resolved: every module; past the limit: the head alone, the modules
    // below it left for lookups of their own.
    for (const Row &row : rows)
        EXPECT_EQ(row.loaded, row.resolves ? row.length : 1) << row.head;
    const Row &atLimit = rows[1];
    // What a lookup at the limit costs is small in any build, on a busy
    // machine too.
    EXPECT_LT(atLimit.seconds, 0.25 * lvxtest::timeScale());
    // Past the limit about what it costs at it: the entries above say so
    // exactly; time only rules out what they cannot see, with room for a busy
    // machine, and noise below the floor is not judged.
    const double floor = 0.005 * lvxtest::timeScale();
    for (const Row &past : {rows[2], rows[3]})
        EXPECT_LE(past.seconds, 4 * atLimit.seconds + floor) << past.head;
}
