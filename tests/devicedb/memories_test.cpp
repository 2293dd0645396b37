/*
 * Checks how a Memories document is read, written back and queried. Fixture tests store XML in a
 * temporary file, load it through readMemoriesFile and ask the resulting record for memories,
 * views and addresses; in the other direction writtenMemories turns a record back into bytes.
 * Format errors run as a table of documents with expected status texts. Small builders wrap a
 * fragment in the root element, so that a case spells out just the part it is about.
 */
#include "devicedb/views/memories.h"
#include "tests/devicedb/devicedbfixtures.h"

#include <QFile>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <limits>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewhobto::memory;

namespace {

// Written as writeMemoriesFile writes with auto-formatting: every section,
// capabilities on both kinds of memory and on maps, an address past eight
// digits, bus masters out of order in the source.
const char goldenMemories[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Memories xmlns=":/dtd/zvdatamemories_v1.xsd" xml_version="1">
    <PhysicalMemories>
        <Description>Chip and board memories</Description>
        <PhysicalMemory memoryId="flash" displayName="Flash" description="Code flash" size="0x100000" eraseSize="512">
            <Capabilities>
                <Capability>Executable</Capability>
                <Capability>Readable</Capability>
                <Capability>Programmable</Capability>
                <Capability>Nonvolatile</Capability>
            </Capabilities>
        </PhysicalMemory>
        <PhysicalMemory memoryId="sram" displayName="" description="" size="0x10000" eraseSize="1">
            <Capabilities>
                <Capability>None</Capability>
            </Capabilities>
        </PhysicalMemory>
        <ExternalMemory memoryId="qspi" displayName="Serial" description="Board flash" size="0x1000000" eraseSize="4096" reservationId="xip" offset="0x00000100">
            <Capabilities>
                <Capability>Executable</Capability>
                <Capability>Readable</Capability>
            </Capabilities>
        </ExternalMemory>
        <ExternalReservation reservationId="xip" size="0x8000000"/>
        <ExternalReservation reservationId="aux" size="0x100"/>
    </PhysicalMemories>
    <MemoryViews>
        <MemoryView viewId="cm0p">
            <Map mapId="ram" memoryId="sram" offset="0x00000100" address="0x08000000" size="0x100" suffix="_ns"/>
        </MemoryView>
        <MemoryView viewId="cm4">
            <Map mapId="code" memoryId="flash" offset="0x00000000" address="0x10000000" size="0x100000" suffix="">
                <CapabilitiesAdd>
                    <Capability>ICache</Capability>
                </CapabilitiesAdd>
            </Map>
            <Map mapId="xip" reservationId="xip" offset="0x00000000" address="0x1FFFFFFFF0" size="0x8000000" suffix="_xip">
                <CapabilitiesRemove>
                    <Capability>Writable</Capability>
                    <Capability>Secure</Capability>
                </CapabilitiesRemove>
            </Map>
        </MemoryView>
    </MemoryViews>
    <BusMasters>
        <Core type="CM0P" index="0" viewId="cm0p"/>
        <Core type="CM4" index="1" viewId="cm4"/>
    </BusMasters>
</Memories>
)";

// Formatting is switched on because the result is compared byte for byte with texts that contain
// line breaks and Qt's default indent of four blanks.
QByteArray writtenMemories(const ZvHwMemories &memories)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writeMemoriesFile(writer, memories);
    return bytes;
}

// rootAttributes is pasted straight behind the element name, so a non-empty value has to begin
// with a blank. An empty one gives a root without a version.
QByteArray memoriesWith(const QByteArray &rootAttributes, const QByteArray &content)
{
    return "<?xml version=\"1.0\"?>\n<Memories" + rootAttributes + ">\n" + content + "</Memories>\n";
}

// Gives the content an accepted version, so that a failing case fails through its content and not
// through the root.
QByteArray versionOne(const QByteArray &content)
{
    return memoriesWith(" xml_version=\"1\"", content);
}

// The map has its other attributes filled in but neither memoryId nor reservationId. The argument
// therefore decides alone whether one, both or none of the two is present.
QByteArray oneMap(const QByteArray &mapAttributes)
{
    return versionOne("<MemoryViews><MemoryView viewId=\"v\"><Map mapId=\"m\" offset=\"0\" address=\"0\" size=\"1\""
                      " suffix=\"\" " + mapAttributes + "/></MemoryView></MemoryViews>");
}

// eraseSize is left out, which the reader accepts. This is the one memory in the source record of
// WithExternalMemories.
const char physicalFlash[] = "<PhysicalMemory memoryId=\"flash\" displayName=\"F\" description=\"\" size=\"0x1000\"/>";

// Maps at the top of the address space and offsets near 2^64, where an end
// computed as start + size would wrap.
QByteArray addressDocument()
{
    // In reservation xip, q1 takes 0 to 0x3FFF and q2 takes 0x4000 to 0x7FFF. Map x begins 0x2000
    // into the reservation, in the middle of q1, so address 0x80002010 is reservation offset
    // 0x2000 + 0x2010 = 0x4010, or 0x10 within q2. Map code is 0x2000 long over a memory of
    // 0x1000, which leaves its upper half without memory behind it. The expected values in the
    // address test depend on these numbers.
    return versionOne(
        "<PhysicalMemories>"
        "<PhysicalMemory memoryId=\"flash\" displayName=\"\" description=\"\" size=\"0x1000\"/>"
        "<PhysicalMemory memoryId=\"top\" displayName=\"\" description=\"\" size=\"0x2000\"/>"
        "<ExternalReservation reservationId=\"xip\" size=\"0x10000\"/>"
        "<ExternalReservation reservationId=\"far\" size=\"0x1000\"/>"
        "<ExternalMemory memoryId=\"q1\" displayName=\"\" description=\"\" size=\"0x4000\" reservationId=\"xip\""
        " offset=\"0\"/>"
        "<ExternalMemory memoryId=\"q2\" displayName=\"\" description=\"\" size=\"0x4000\" reservationId=\"xip\""
        " offset=\"0x4000\"/>"
        "<ExternalMemory memoryId=\"farmem\" displayName=\"\" description=\"\" size=\"0x1000\" reservationId=\"far\""
        " offset=\"0xFFFFFFFFFFFFF000\"/>"
        "</PhysicalMemories>"
        "<MemoryViews><MemoryView viewId=\"v\">"
        "<Map mapId=\"code\" memoryId=\"flash\" offset=\"0\" address=\"0x1000\" size=\"0x2000\" suffix=\"\"/>"
        "<Map mapId=\"hi\" memoryId=\"top\" offset=\"0\" address=\"0xFFFFFFFFFFFFF000\" size=\"0x2000\" suffix=\"\"/>"
        "<Map mapId=\"x\" reservationId=\"xip\" offset=\"0x2000\" address=\"0x80000000\" size=\"0xE000\" suffix=\"\"/>"
        "<Map mapId=\"far\" reservationId=\"far\" offset=\"0xFFFFFFFFFFFFF000\" address=\"0x90000000\" size=\"0x2000\""
        " suffix=\"\"/>"
        "</MemoryView></MemoryViews>");
}

} // namespace

// GoogleTest builds a new fixture object for each test, so neither the tree nor the last status
// carries over from one test to the next.
class MemoriesTest : public ::testing::Test
{
protected:
    // The document goes to disk first because readMemoriesFile takes a path. A failed read returns
    // null and leaves its reason in lastStatus, so callers assert on the pointer before they use
    // it. Schema validation is off unless a test asks for it.
    std::shared_ptr<ZvHwMemories> read(const QByteArray &document, bool validate = false)
    {
        const QString path = tree.writeFile(QStringLiteral("memories.zvdata"), document);
        ZvPartFileResult<ZvHwMemories> result = readMemoriesFile(path, validate);
        // Stored on success as well, so that a message from an earlier call cannot be taken for
        // the result of this one.
        lastStatus = result.status().message();
        return result.hasValue() ? result.value() : nullptr;
    }

    lvx_test::TempTree tree;
    // Streamed into the assertions, so that a failed read shows the reader's own message in the
    // test log.
    QString lastStatus;
};

// Comparing bytes also pins what no query shows: the order of elements, offsets and addresses
// padded to eight digits next to unpadded sizes, and empty attributes that are written instead of
// dropped.
TEST_F(MemoriesTest, GoldenFileReadsAndWritesBackByteForByte)
{
    const std::shared_ptr<ZvHwMemories> memories = read(goldenMemories);
    ASSERT_NE(memories, nullptr) << lastStatus.toStdString();
    EXPECT_EQ(writtenMemories(*memories), QByteArray(goldenMemories));

    // Physical and external memories come back in one list, in document order.
    EXPECT_EQ(memories->memoryIds(), (QStringList{"flash", "sram", "qspi"}));
    EXPECT_EQ(memories->reservationIds(), (QStringList{"xip", "aux"}));
    ASSERT_NE(memories->externalMemory(QStringLiteral("qspi")), nullptr);
    // Executable is 1 and Readable is 4, which add up to 5.
    EXPECT_EQ(memories->externalMemory(QStringLiteral("qspi"))->capabilities, 5u);
    // These lookups go by kind as well as by ID: an ID that belongs to the other kind gives null.
    EXPECT_EQ(memories->physicalMemory(QStringLiteral("qspi")), nullptr);
    EXPECT_EQ(memories->externalMemory(QStringLiteral("flash")), nullptr);
    // The capability None sets no bit.
    EXPECT_EQ(memories->physicalMemory(QStringLiteral("sram"))->capabilities, 0u);
    // The core type matches in either letter case, but the index must be exact. CM4 is listed with
    // index 1, so asking for index 0 finds no view.
    EXPECT_EQ(memories->viewForCore(QStringLiteral("cm4"), 1), memories->view(QStringLiteral("cm4")));
    EXPECT_EQ(memories->viewForCore(ZvHwCoreKey(QStringLiteral("CM0P"), 0)), memories->view(QStringLiteral("cm0p")));
    EXPECT_EQ(memories->viewForCore(QStringLiteral("CM4"), 0), nullptr);

    // Capabilities on an external memory are outside the schema: the file
    // reads only without validation.
    EXPECT_EQ(read(goldenMemories, true), nullptr);
}

// PhysicalMemories is written even when there is nothing in it, while MemoryViews and BusMasters
// are left out. Reading the result back shows that this shortest form is also valid input.
TEST_F(MemoriesTest, EmptyRecordWritesTheBareDocument)
{
    EXPECT_EQ(writtenMemories(ZvHwMemories()), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                         "<Memories xmlns=\":/dtd/zvdatamemories_v1.xsd\""
                                                         " xml_version=\"1\">\n"
                                                         "    <PhysicalMemories/>\n"
                                                         "</Memories>\n"));
    const std::shared_ptr<ZvHwMemories> memories = read(writtenMemories(ZvHwMemories()));
    ASSERT_NE(memories, nullptr) << lastStatus.toStdString();
    EXPECT_TRUE(memories->memoryIds().isEmpty());
}

// Each row holds a name, a document and the expected error text; an empty text stands for a
// document that has to load.
TEST(Memories, FormatErrors)
{
    using devicedbtest::ReaderCase;
    // Versions 0 and 1 are accepted. The version has to be decimal, so 0x1 is refused although
    // sizes may be hexadecimal, and an absent version leaves the message ending in a blank. A map
    // ID must be unique within its view but may occur again in another view. The index 4294967296
    // is 2^32, one more than 32 bits can hold.
    const std::vector<ReaderCase<ZvHwMemories>> cases = {
        {"version 1", versionOne({}), {}},
        {"version 0", memoriesWith(" xml_version=\"0\"", {}), {}},
        {"version 2", memoriesWith(" xml_version=\"2\"", {}), "Unsupported version 2"},
        {"version absent", memoriesWith({}, {}), "Unsupported version "},
        {"version not decimal", memoriesWith(" xml_version=\"0x1\"", {}), "Unsupported version 0x1"},
        {"another root", "<?xml version=\"1.0\"?><Memory xml_version=\"1\"/>", "Unrecognized element Memory"},
        {"map with both IDs", oneMap("memoryId=\"a\" reservationId=\"b\""),
         "<Map>: memoryId cannot be used with reservationId"},
        {"map with neither ID", oneMap({}), "<Map>: either memoryId or reservationId is required"},
        {"map ID twice in a view",
         versionOne("<MemoryViews><MemoryView viewId=\"v\">"
                    "<Map mapId=\"m\" memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>"
                    "<Map mapId=\"m\" memoryId=\"a\" offset=\"0\" address=\"8\" size=\"1\" suffix=\"\"/>"
                    "</MemoryView></MemoryViews>"),
         "Duplicate map ID: \"m\""},
        {"map ID once in each of two views",
         versionOne("<MemoryViews>"
                    "<MemoryView viewId=\"v\"><Map mapId=\"m\" memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\""
                    " suffix=\"\"/></MemoryView>"
                    "<MemoryView viewId=\"w\"><Map mapId=\"m\" memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\""
                    " suffix=\"\"/></MemoryView>"
                    "</MemoryViews>"),
         {}},
        {"size with a unit",
         versionOne("<PhysicalMemories><PhysicalMemory memoryId=\"m\" displayName=\"\" description=\"\""
                    " size=\"1K\"/></PhysicalMemories>"),
         "Unable to convert \"1K\" to an integer"},
        {"reservation without ID",
         versionOne("<PhysicalMemories><ExternalReservation size=\"1\"/></PhysicalMemories>"),
         "ExternalReservation missing required attribute reservationId"},
        {"bus master index past 32 bits",
         versionOne("<BusMasters><Core type=\"cm4\" index=\"4294967296\" viewId=\"v\"/></BusMasters>"),
         "Unable to convert \"4294967296\" to an integer"},
        {"unknown elements are skipped",
         versionOne("<Other><PhysicalMemory/></Other><PhysicalMemories><Note><Map/></Note></PhysicalMemories>"),
         {}},
    };
    devicedbtest::runReaderCases<ZvHwMemories>(readMemoriesFile, cases);
}

// None of these repetitions fails the read, unlike a map ID repeated within a view. Which entry
// stays depends on the kind: the first memory and reservation win, whereas the last view, bus
// master and description win.
TEST_F(MemoriesTest, RepeatedIdsFirstMemoryLastViewAndBusMasterWin)
{
    const std::shared_ptr<ZvHwMemories> memories = read(versionOne(
        "<PhysicalMemories>"
        "<PhysicalMemory memoryId=\"a\" displayName=\"first\" description=\"\" size=\"1\"/>"
        "<PhysicalMemory memoryId=\"b\" displayName=\"\" description=\"\" size=\"1\"/>"
        "<ExternalMemory memoryId=\"a\" displayName=\"second\" description=\"\" size=\"2\" reservationId=\"r\""
        " offset=\"0\"/>"
        "<ExternalReservation reservationId=\"r\" size=\"8\"/><ExternalReservation reservationId=\"r\" size=\"9\"/>"
        "<Description> first </Description><Description>\n  last\n</Description>"
        "</PhysicalMemories>"
        "<MemoryViews>"
        "<MemoryView viewId=\"v\"><Map mapId=\"one\" memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>"
        "</MemoryView>"
        "<MemoryView viewId=\"v\"><Map mapId=\"two\" memoryId=\"a\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>"
        "</MemoryView>"
        "</MemoryViews>"
        "<BusMasters><Core type=\"cm4\" index=\"0\" viewId=\"old\"/><Core type=\"CM4\" index=\"0\" viewId=\"v\"/>"
        "</BusMasters>"));
    ASSERT_NE(memories, nullptr) << lastStatus.toStdString();
    // Physical and external memories share one set of IDs, so the external a is dropped in favour
    // of the physical one and the list has a just once.
    EXPECT_EQ(memories->memoryIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(memories->memory(QStringLiteral("a"))->displayName, QStringLiteral("first"));
    // The first reservation r has size 8; the later one with size 9 is ignored.
    EXPECT_EQ(memories->reservation(QStringLiteral("r"))->size, 8u);
    // Blanks and line breaks around the text are trimmed, hence the bare word.
    EXPECT_EQ(memories->description(), QStringLiteral("last"));
    ASSERT_NE(memories->view(QStringLiteral("v")), nullptr);
    // The later view replaces the earlier one as a whole. Their maps are not merged, so map one is
    // gone together with its view.
    EXPECT_NE(memories->view(QStringLiteral("v"))->mapById(QStringLiteral("two")), nullptr);
    EXPECT_EQ(memories->view(QStringLiteral("v"))->mapById(QStringLiteral("one")), nullptr);
    // cm4 and CM4 are the same key, so the second Core takes the place of the first. The view old
    // is defined nowhere, and the read succeeds all the same.
    EXPECT_EQ(memories->viewForCore(QStringLiteral("Cm4"), 0), memories->view(QStringLiteral("v")));
}

// External memories are added to a new record, and an ID that is already taken makes the whole
// call fail. Physical memories in the list are passed over, even one whose ID is in use, so the
// second row succeeds with flash alone.
TEST_F(MemoriesTest, WithExternalMemories)
{
    const std::shared_ptr<ZvHwMemories> memories = read(versionOne("<PhysicalMemories>" + QByteArray(physicalFlash)
                                                                   + "</PhysicalMemories>"));
    ASSERT_NE(memories, nullptr) << lastStatus.toStdString();
    // Just the ID is set, because the expected results depend on nothing but the kind and the ID.
    // Converting to ZvHwMemoryPointer lets both kinds stand in one list.
    const auto external = [](const char *id) {
        auto memory = std::make_shared<ZvHwExternalMemory>();
        memory->memoryId = QLatin1String(id);
        return ZvHwMemoryPointer(memory);
    };
    const auto physical = [](const char *id) {
        auto memory = std::make_shared<ZvHwPhysicalMemory>();
        memory->memoryId = QLatin1String(id);
        return ZvHwMemoryPointer(memory);
    };
    // ids is compared for successful rows only, so the failing rows leave it empty.
    struct Case
    {
        const char *name;
        QList<ZvHwMemoryPointer> added;
        // Empty: success.
        QString error;
        QStringList ids;
    } cases[] = {
        {"two externals", {external("q2"), external("q1")}, {}, {"flash", "q2", "q1"}},
        {"physical ones are ignored", {physical("ram"), physical("flash")}, {}, {"flash"}},
        {"same ID as a physical memory", {external("flash")}, "Duplicate memory ID \"flash\"", {}},
        {"same ID twice", {external("q"), external("q")}, "Duplicate memory ID \"q\"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZvResultOrError<ZvHwMemories> result = memories->withExternalMemories(c.added);
        // A mismatch has to end the test here, because the lines below rely on the result being
        // what the row says before they ask for its value.
        ASSERT_EQ(result.hasValue(), c.error.isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(result.status().code(), -1);
            EXPECT_EQ(result.status().message(), c.error);
            continue;
        }
        // Added memories follow the existing ones in the order given, so q2 stays ahead of q1 and
        // nothing is sorted.
        EXPECT_EQ(result.value().memoryIds(), c.ids);
        // The source record is not changed.
        EXPECT_EQ(memories->memoryIds(), QStringList{"flash"});
    }
    // withMemories appends an external memory in the same manner, behind flash.
    EXPECT_EQ(memories->withMemories({external("q")}).value().memoryIds(), (QStringList{"flash", "q"}));
}

// Translates in both directions through view v. Map hi starts at 0xFFFFFFFFFFFFF000 with size
// 0x2000, so just its first 0x1000 bytes have an address. Its end computed in 64 bits would be
// 0x1000, below its start, and a plain comparison with that end would find no address in it.
TEST_F(MemoriesTest, AddressTranslationNearTheTopOfTheAddressSpace)
{
    const std::shared_ptr<ZvHwMemories> memories = read(addressDocument());
    ASSERT_NE(memories, nullptr) << lastStatus.toStdString();
    constexpr quint64 top = std::numeric_limits<quint64>::max();

    // An empty location means that no memory lies behind the address. For example, 0x8000A000 is
    // 0xA000 into map x and so 0xC000 in the reservation, past the end of q2 at 0x8000. Address
    // 0x90001000 is inside map far, but its reservation offset would be exactly 2^64, which must
    // not be taken for 0.
    struct LocationCase
    {
        const char *name;
        quint64 address;
        ZvHwMemoryLocation location;
    } locations[] = {
        {"start of a physical map", 0x1000, {"flash", 0}},
        {"end of the memory", 0x1FFF, {"flash", 0xFFF}},
        {"in the map past the memory", 0x2000, {}},
        {"below every map", 0xFFF, {}},
        {"between maps", 0x3000, {}},
        {"map ending past 2^64", 0xFFFFFFFFFFFFF000, {"top", 0}},
        {"last address", top, {"top", 0xFFF}},
        {"reservation, first memory", 0x80000000, {"q1", 0x2000}},
        {"reservation, second memory", 0x80002010, {"q2", 0x10}},
        {"reservation, no memory there", 0x8000A000, {}},
        {"memory offset near 2^64", 0x90000800, {"farmem", 0x800}},
        {"past the far memory", 0x90001000, {}},
    };
    for (const LocationCase &c : locations) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memories->locationOfAddress(QStringLiteral("v"), c.address), c.location);
    }
    // An unknown view gives an empty location and no error.
    EXPECT_EQ(memories->locationOfAddress(QStringLiteral("none"), 0x1000), ZvHwMemoryLocation());

    // The result is a list, as more than one map may show the same memory. Offset 0x1000 in q1
    // lies before the 0x2000 at which map x begins, so it has no address. Offset 0x10 in q2 is
    // 0x4010 in the reservation, 0x2010 behind the start of the map, hence 0x80002010.
    struct AddressCase
    {
        const char *name;
        ZvHwMemoryLocation location;
        QList<quint64> addresses;
    } addresses[] = {
        {"physical", {"flash", 0x10}, {0x1010}},
        {"top", {"top", 0xFFF}, {top}},
        {"before the map's offset", {"q1", 0x1000}, {}},
        {"external", {"q2", 0x10}, {0x80002010}},
        {"map offset near 2^64", {"farmem", 0x800}, {0x90000800}},
        {"unknown memory", {"none", 0}, {}},
    };
    for (const AddressCase &c : addresses) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memories->addressesOfLocation(QStringLiteral("v"), c.location), c.addresses);
    }

    const ZvHwMemoryView *view = memories->view(QStringLiteral("v"));
    ASSERT_NE(view, nullptr);
    // The lookup is dereferenced at once, so each row of starts has to name a map that view v
    // really has.
    const auto map = [&](const char *id) { return *view->mapById(QLatin1String(id)); };
    // mapAt gives null outside the maps; the marker text lets that outcome be compared like an ID.
    const auto mapIdAt = [&](quint64 address) {
        const ZvHwMemoryViewMap *found = view->mapAt(address);
        return found ? found->mapId : QStringLiteral("<none>");
    };
    EXPECT_EQ(mapIdAt(top), QStringLiteral("hi"));
    // This is the last address before hi begins.
    EXPECT_EQ(mapIdAt(0xFFFFFFFFFFFFEFFF), QStringLiteral("<none>"));
    // mapAt looks at the range of the map alone: 0x2FFF belongs to code, although flash ends at
    // 0x1FFF and locationOfAddress finds nothing there.
    EXPECT_EQ(mapIdAt(0x2FFF), QStringLiteral("code"));
    // The end is exclusive: 0x1000 + 0x2000 = 0x3000 is the first address behind code.
    EXPECT_EQ(mapIdAt(0x3000), QStringLiteral("<none>"));
    // What counts is the first byte of the memory. q1 starts at 0 in the reservation, before the
    // 0x2000 where map x begins, so the answer is false although part of q1 is mapped. q2 starts
    // at 0x4000, inside the mapped range 0x2000 to 0xFFFF. A map of another memory or reservation
    // never matches, as with flash in hi.
    struct StartCase
    {
        const char *memory;
        const char *map;
        bool contains;
    } starts[] = {
        {"top", "hi", true},       {"flash", "hi", false}, {"flash", "code", true}, {"q1", "x", false},
        {"q2", "x", true},         {"farmem", "far", true}, {"farmem", "x", false},
    };
    for (const StartCase &c : starts) {
        SCOPED_TRACE(testing::Message() << c.memory << " in " << c.map);
        EXPECT_EQ(memories->mapContainsMemoryStart(QLatin1String(c.memory), QStringLiteral("v"), map(c.map)),
                  c.contains);
    }
}
