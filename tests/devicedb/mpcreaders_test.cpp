/*
 * Checks the two readers for memory protection controllers: one maps controller IDs to location
 * texts, the other to address ranges and block sizes. Each case writes a file, reads it and
 * compares either the whole model or the error text. Both readers return a result object instead
 * of throwing, so its state is checked before value() is used. In both, a later entry with the
 * same ID replaces the earlier one, and one bad entry fails the whole file.
 */
#include "devicedb/readers/memoryprotectionreader.h"
#include "devicedb/readers/mpclocationsreader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using norda::config_toolkit::devicedb::viewhobto::memory::ZvHwMpc;

namespace {

QByteArray mpcLocationsFile(const QByteArray &body)
{
    return "<MpcLocations xmlns=\"http://www.varentek.com/xsd/zvmpclocations_v1\">" + body + "</MpcLocations>";
}

// Carries no namespace, so these bodies are read with validation off; the fixture test below
// covers the validating path.
QByteArray memoryProtectionFile(const QByteArray &body)
{
    return "<MemoryProtection>" + body + "</MemoryProtection>";
}

} // namespace

TEST(MpcLocationsReader, LocationsByMpcId)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        std::map<QString, QString> locations;
        // Empty: the file reads.
        QString error;
    } cases[] = {
        {"empty", "", {}, {}},
        {"last of an ID wins",
         "<MpcLocation mpcId=\"m\" location=\"a[0]\"/><Other/><MpcLocation mpcId=\"m\" location=\"b[1].c[2]\"/>",
         {{"m", "b[1].c[2]"}},
         {}},
        {"segment without bracket", "<MpcLocation mpcId=\"m\" location=\"a[0].b\"/>", {},
         QStringLiteral("Failed to parse location 'a[0].b'. symbol '[' is expected but was not found.")},
        {"index not a number", "<MpcLocation mpcId=\"m\" location=\"a[x]\"/>", {},
         QStringLiteral("Failed to parse location 'a[x]'. Cannot parse 'x' as integer")},
        {"missing location", "<MpcLocation mpcId=\"m\"/>", {},
         QStringLiteral("MpcLocation missing required attribute location")},
        {"missing ID", "<MpcLocation location=\"a[0]\"/>", {},
         QStringLiteral("MpcLocation missing required attribute mpcId")},
        {"missing ID and a bad location: the later text stays", "<MpcLocation location=\"a\"/>", {},
         QStringLiteral("Failed to parse location 'a'. symbol '[' is expected but was not found.")},
    };
    // One tree serves all cases; each turn writes the same path again, so a case sees only its own
    // body.
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("mpclocations.zvdata"), mpcLocationsFile(c.body));
        const auto result = readMpcLocationsFile(path, false);
        // Success is expected exactly when the case names no error. It is fatal because the code
        // below reads the value or the message depending on that.
        ASSERT_EQ(result.hasValue(), c.error.isEmpty()) << result.status().message().toStdString();
        if (!c.error.isEmpty()) {
            // A message is the file path, a part in round brackets, a colon and the text. The
            // bracketed part is left unchecked, so only both ends are compared.
            EXPECT_TRUE(result.status().message().startsWith(path + u'('));
            EXPECT_TRUE(result.status().message().endsWith(QStringLiteral("): ") + c.error))
                << result.status().message().toStdString();
            continue;
        }
        // Locations are turned back into text, which checks that parsing loses nothing: b[1].c[2]
        // has to come out as it went in.
        std::map<QString, QString> locations;
        for (auto it = result.value()->locations().cbegin(); it != result.value()->locations().cend(); ++it)
            locations[it.key()] = it->text();
        EXPECT_EQ(locations, c.locations);
    }
}

TEST(MpcLocationsReader, Queries)
{
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("mpclocations.zvdata"), devicedbtest::mpcLocationsDocument());
    const auto result = readMpcLocationsFile(path, true);
    ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
    const viewstudio::ZvHwMpcLocations &model = *result.value();
    ASSERT_TRUE(model.location(QStringLiteral("mpc0")).has_value());
    // names() and indices() run in parallel, one entry per segment: the fixture's mpc0 gives sram
    // and mpc with the indices 0 and 0.
    EXPECT_EQ(model.location(QStringLiteral("mpc0"))->names(), (QStringList{"sram", "mpc"}));
    EXPECT_EQ(model.location(QStringLiteral("mpc0"))->indices(), (QList<int>{0, 0}));
    EXPECT_FALSE(model.location(QStringLiteral("mpc9")).has_value());
    EXPECT_EQ(model.mpcIdForLocation(QStringLiteral("flash[0].mpc[1]")), std::optional<QString>(QStringLiteral("mpc1")));
    // The reverse lookup is case-sensitive, so FLASH does not find the entry that flash finds.
    EXPECT_FALSE(model.mpcIdForLocation(QStringLiteral("FLASH[0].mpc[1]")).has_value());
    EXPECT_EQ(mpcLocationsSchemaPath(), QStringLiteral(":/dtd/zvmpclocations_v1.xsd"));
}

// Numbers follow the C prefixes: 0x8000 is hexadecimal, 32768 decimal, and 010 octal, thus 8. The
// block size keeps just the low 32 bits, so 0x100000020 becomes 0x20. Exactly one of memoryId and
// reservationId must be given. An absent size is reported as a failed conversion of an empty text,
// not as a missing attribute.
TEST(MemoryProtectionReader, ControllersById)
{
    struct Expected
    {
        QString memoryId;
        QString reservationId;
        // Offset and size are compared at 64 bits, the block size at 32, which is where the cut in
        // the reservation case shows.
        quint64 memoryOffset;
        quint64 size;
        quint32 blockSize;
    };
    struct Case
    {
        const char *name;
        QByteArray body;
        std::map<QString, Expected> mpcs;
        QString error;
    } cases[] = {
        {"empty", "", {}, {}},
        {"hexadecimal, decimal and octal",
         "<Mpc mpcId=\"a\" memoryId=\"sram\" memoryOffset=\"0x8000\" size=\"32768\" blockSize=\"010\"/>",
         {{"a", {"sram", "", 0x8000, 32768, 8}}},
         {}},
        {"reservation only",
         "<Mpc mpcId=\"r\" reservationId=\"xip\" memoryOffset=\"0\" size=\"0X10\" blockSize=\"0x100000020\"/>",
         {{"r", {"", "xip", 0, 16, 0x20}}},
         {}},
        {"last of an ID wins",
         "<Mpc mpcId=\"a\" memoryId=\"m1\" memoryOffset=\"1\" size=\"1\" blockSize=\"1\"/>"
         "<Note/><Mpc mpcId=\"a\" memoryId=\"m2\" memoryOffset=\"2\" size=\"2\" blockSize=\"2\"/>",
         {{"a", {"m2", "", 2, 2, 2}}},
         {}},
        {"both IDs", "<Mpc mpcId=\"a\" memoryId=\"m\" reservationId=\"r\" memoryOffset=\"0\" size=\"1\" blockSize=\"1\"/>",
         {}, QStringLiteral("<Mpc>: memoryId cannot be used with reservationId")},
        {"neither ID", "<Mpc mpcId=\"a\" memoryOffset=\"0\" size=\"1\" blockSize=\"1\"/>", {},
         QStringLiteral("<Mpc>: either memoryId or reservationId is required")},
        {"size with a unit", "<Mpc mpcId=\"a\" memoryId=\"m\" memoryOffset=\"0\" size=\"12k\" blockSize=\"1\"/>", {},
         QStringLiteral("Unable to convert \"12k\" to an integer")},
        {"missing size: the conversion text remains",
         "<Mpc mpcId=\"a\" memoryId=\"m\" memoryOffset=\"0\" blockSize=\"1\"/>", {},
         QStringLiteral("Unable to convert \"\" to an integer")},
        {"missing ID", "<Mpc memoryId=\"m\" memoryOffset=\"0\" size=\"1\" blockSize=\"1\"/>", {},
         QStringLiteral("Mpc missing required attribute mpcId")},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("mpc.zvdata"), memoryProtectionFile(c.body));
        const auto result = readMemoryProtectionFile(path, false);
        ASSERT_EQ(result.hasValue(), c.error.isEmpty()) << result.status().message().toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(result.status().message().endsWith(QStringLiteral("): ") + c.error))
                << result.status().message().toStdString();
            continue;
        }
        const auto &mpcs = result.value()->mpcs;
        // The loop below visits expected IDs only, so this count is what catches an extra
        // controller in the model.
        EXPECT_EQ(size_t(mpcs.size()), c.mpcs.size());
        for (const auto &[id, expected] : c.mpcs) {
            SCOPED_TRACE(id.toStdString());
            // value() gives a null pointer for an unknown ID, hence the fatal check before the
            // fields are read.
            const std::shared_ptr<const ZvHwMpc> mpc = mpcs.value(id);
            ASSERT_NE(mpc, nullptr);
            EXPECT_EQ(mpc->mpcId, id);
            EXPECT_EQ(mpc->memoryId, expected.memoryId);
            EXPECT_EQ(mpc->reservationId, expected.reservationId);
            EXPECT_EQ(mpc->memoryOffset, expected.memoryOffset);
            EXPECT_EQ(mpc->size, expected.size);
            EXPECT_EQ(mpc->blockSize, expected.blockSize);
        }
    }
}

// Reads the shared fixture with validation on, so it fails if the fixture and the schema drift
// apart.
TEST(MemoryProtectionReader, FixtureValidatesAndReads)
{
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("mpc.zvdata"), devicedbtest::memoryProtectionDocument());
    const auto result = readMemoryProtectionFile(path, true);
    ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
    EXPECT_EQ(result.value()->mpcs.size(), 2);
    EXPECT_EQ(result.value()->mpcs.value(QStringLiteral("mpc1"))->blockSize, 0x1000u);
    EXPECT_EQ(memoryProtectionSchemaPath(), QStringLiteral(":/dtd/zvdatampc_v1.xsd"));
}
