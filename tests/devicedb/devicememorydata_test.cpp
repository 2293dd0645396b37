/*
 * Checks that a device's memory data is the family's memory record with sizes replaced from the
 * device's own parameters. A wounding entry ties a parameter name to a memory id, the parameter
 * gives a size in KiB, and woundedMemoryBytes() turns such a text into bytes. The tests write
 * views and files through DeviceChain first, then ask for a device and compare sizes, messages and
 * object addresses. The last test covers the text conversion alone.
 */
#include "devicechain.h"
#include "devicedbfixtures.h"

#include "devicedb/catalog/dccore.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/readers/woundingsreader.h"
#include "devicedb/views/memories.h"
#include "devicedb/views/memorywounding.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewhobto::memory;
using devicedbtest::DeviceChain;

namespace {

// The qspi entry has a matching parameter but must change nothing. The last entry names a memory
// the record doesn't have and must be passed over, though it shares its parameter with flash.
const QByteArray kMemoryWoundings =
    "<?xml version=\"1.0\"?>\n"
    "<Woundings xmlns=\"http://www.varentek.com/xsd/zvchipresourcewoundings_v1\" xml_version=\"1\">\n"
    "  <MemoryWounding name=\"FLASH_SIZE_KB\" memoryId=\"flash\"/>\n"
    "  <MemoryWounding name=\"QSPI_SIZE_KB\" memoryId=\"qspi\"/>\n"
    "  <MemoryWounding name=\"FLASH_SIZE_KB\" memoryId=\"absent\"/>\n"
    "</Woundings>\n";

// The flash name is in lower case here and in upper case in the wounding entry, so the cases also
// need names to match regardless of case. QSPI_SIZE_KB is 1, so applying it would shrink qspi to
// 1024 bytes.
QByteArray sizeParameters(const QByteArray &flashKib)
{
    return "<Parameters><Param name=\"flash_size_kb\" value=\"" + flashKib + "\"/>"
           "<Param name=\"QSPI_SIZE_KB\" value=\"1\"/></Parameters>";
}

// Zero stands for a missing memory as well as for a size of zero; the memoryIds() comparison in
// the test tells the two apart.
quint64 sizeOf(const ZvHwMemories &memories, const char *memoryId)
{
    const ZvHwMemoryBase *memory = memories.memory(QString::fromLatin1(memoryId));
    return memory ? memory->size : 0;
}

// A family whose hobto view names the Memories file and whose studio view
// names the woundings; devices give their flash size.
class DeviceMemoryDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chain.hobto(QStringLiteral("fam"), "<Memories file=\"memories\"/>");
        chain.file(QStringLiteral("fam/hobto/memories.zvdata"), devicedbtest::memoriesDocument());
        chain.studio(QStringLiteral("fam"), "<Wounding location=\"woundings.xml\"/>");
        chain.file(QStringLiteral("fam/studio/woundings.xml"), kMemoryWoundings);
    }

    DeviceChain chain;
};

} // namespace

TEST_F(DeviceMemoryDataTest, EachDeviceGetsItsOwnWoundedCopy)
{
    struct Case
    {
        const char *device;
        QByteArray flashKib;
        quint64 flashBytes;
    };
    // 256 KiB is 256 * 1024 = 262144 bytes. LARGEST is 2^54 - 1 KiB, the last count whose byte
    // size, 2^64 - 1024, still fits in 64 bits. An unreadable or too large text leaves flash at 0,
    // not at the file's 1 MiB.
    const Case cases[] = {
        {"K256", "256", 262144},
        {"K512", "0x200", 524288},
        {"TEXT", "lots", 0},
        // 2^54 + 1 KiB would wrap round to 1024 bytes.
        {"HUGE", "0x40000000000001", 0},
        {"LARGEST", "0x3FFFFFFFFFFFFF", 0xFFFFFFFFFFFFFC00ull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        chain.studio(QStringLiteral("fam/") + QString::fromLatin1(c.device), sizeParameters(c.flashKib));
        const ZvDcDevice &device = chain.device(QString::fromLatin1(c.device));
        const auto &data = device.memoryData();
        ASSERT_TRUE(data.hasValue()) << data.status().message().toStdString();
        EXPECT_EQ(sizeOf(data.value(), "flash"), c.flashBytes);
        // External memories keep their size; the record's order and the rest stay.
        EXPECT_EQ(sizeOf(data.value(), "qspi"), 0x1000000u);
        EXPECT_EQ(data.value().memoryIds(), (QStringList{QStringLiteral("flash"), QStringLiteral("qspi")}));
        EXPECT_EQ(data.value().description(), QStringLiteral("Two memories"));
        EXPECT_NE(data.value().viewForCore(ZvDcCore{QStringLiteral("cm4"), QStringLiteral("CM4"),
                                                    QStringLiteral("CORE_NAME_CM4_0"), true}),
                  nullptr);
        EXPECT_EQ(data.value().viewForCore(ZvDcCore{QStringLiteral("CM4"), QStringLiteral("CM4"),
                                                    QStringLiteral("CORE_NAME_CM4_1"), false}),
                  nullptr);
        // The same address twice means the device keeps its wounded record instead of building one
        // per call.
        EXPECT_EQ(&device.memoryData(), &data);
    }
    // The view's record, shared by the family, keeps the file's sizes.
    const auto state = chain.device(QStringLiteral("K256")).hobtoView()->memories();
    ASSERT_NE(state.value, nullptr);
    EXPECT_EQ(sizeOf(*state.value, "flash"), 0x100000u);
}

TEST_F(DeviceMemoryDataTest, ChainShapes)
{
    // The flash size is given, so the failure comes from the Memories file alone. The family's
    // readable file must not step in for the one this device names.
    chain.studio(QStringLiteral("fam/MISSING"), sizeParameters("256"));
    chain.hobto(QStringLiteral("fam/MISSING"), "<Memories file=\"nowhere\"/>");
    const ZvDcDevice &missing = chain.device(QStringLiteral("MISSING"));
    EXPECT_FALSE(missing.memoryData().hasValue());
    EXPECT_TRUE(missing.memoryData().status().message().startsWith(
        chain.tree.path(QStringLiteral("fam/MISSING/hobto/nowhere.zvdata"))))
        << missing.memoryData().status().message().toStdString();

    DeviceChain noStudio;
    noStudio.hobto(QStringLiteral("fam"), "<Memories file=\"memories\"/>");
    noStudio.file(QStringLiteral("fam/hobto/memories.zvdata"), devicedbtest::memoriesDocument());
    const ZvDcDevice &unwounded = noStudio.device(QStringLiteral("U"));
    {
        // The log must exist before the first memoryData() call, which is expected to report the
        // absent wounding file once. That absence is only logged: the result still has a value,
        // with the file's sizes.
        devicedbtest::DevelopmentLog log;
        ASSERT_TRUE(unwounded.memoryData().hasValue());
        EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Failed to read the wounding file: No WoundingFile specified "
                                                          "in studio view.xml file for '%1'.")
                                               .arg(unwounded.dir().absolutePath())});
    }
    EXPECT_EQ(sizeOf(unwounded.memoryData().value(), "flash"), 0x100000u);

    DeviceChain nothing;
    // No pins.zvdata is written, so memory data has to succeed without it. A hobto view that lists
    // no Memories gives an empty record, not an error.
    nothing.hobto(QStringLiteral("fam"), "<Pins file=\"pins\"/>");
    const ZvDcDevice &empty = nothing.device(QStringLiteral("E"));
    ASSERT_TRUE(empty.memoryData().hasValue());
    EXPECT_TRUE(empty.memoryData().value().memories().isEmpty());
    EXPECT_TRUE(empty.memoryData().value().views().isEmpty());
    EXPECT_TRUE(empty.memoryData().value().busMasters().isEmpty());

    DeviceChain noHobto;
    noHobto.studio(QStringLiteral("fam"), "");
    EXPECT_EQ(noHobto.device(QStringLiteral("S")).memoryData().status().message(),
              QStringLiteral("Missing hobto support for S."));
}

TEST(ChipWounding, WoundedBytes)
{
    struct Case
    {
        const char *text;
        std::optional<quint64> bytes;
    };
    // A leading 0 means octal, so 010 is 8 KiB or 8192 bytes. The two long counts are 2^54 - 1,
    // which still fits once multiplied, and 2^54 + 1, which doesn't. The last text is 2^64, too
    // large for a quint64 even before the multiplication.
    const Case cases[] = {
        {"256", 262144u}, {"0x10", 16384u}, {"010", 8192u}, {"", std::nullopt}, {"-1", std::nullopt},
        {"18014398509481983", 0xFFFFFFFFFFFFFC00ull}, {"18014398509481985", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(woundedMemoryBytes(QString::fromLatin1(c.text)), c.bytes);
    }
}
