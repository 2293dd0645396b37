/*
 * Checks the readers and writers of single memory elements, and the small types they fill:
 * capability bits, view maps and core keys. readSnippet puts a stream reader on the first element
 * of a fragment and runs one element reader on it, while written collects the output of one
 * element writer. Tables pair a fragment with the expected values or error text, and round trips
 * feed written text back to the matching reader. No file or schema is involved, so the results are
 * those of the element functions alone.
 */
#include "devicedb/readers/memoryrecords.h"
#include "queryapi/outsidexmlreader.h"
#include "tests/devicedb/devicedbfixtures.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <functional>

using namespace norda::config_toolkit::devicedb::viewhobto::memory;

namespace {

// Runs an element reader on the snippet's first element. The error text is
// empty when nothing was raised.
template<typename Read>
auto readSnippet(const QByteArray &snippet, Read read, QString *error = nullptr)
{
    OutsideXmlReader reader(snippet);
    // The element readers work on the element the stream stands on, so the stream has to be moved
    // from the start of the text to that element first.
    reader.readNextStartElement();
    // The type depends on the reader passed in: a shared pointer, capability bits or a plain core
    // struct.
    auto record = read(reader);
    // Looked at after the read, since that is when errors are raised. Success clears the string,
    // so a caller can use one QString for several snippets without seeing an old text.
    if (error)
        *error = reader.hasError() ? reader.errorString() : QString();
    return record;
}

// Auto-formatting stays off here, so the text has neither line breaks nor indent and can be
// compared with one literal.
QByteArray written(const std::function<void(QXmlStreamWriter &)> &write)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    write(writer);
    return bytes;
}

// attributes is raw XML text placed inside the tag. The record is dropped, and an empty result
// means that no error was raised.
QString physicalMemoryError(const QByteArray &attributes)
{
    QString error;
    readSnippet("<PhysicalMemory " + attributes + "/>", readPhysicalMemoryElement, &error);
    return error;
}

} // namespace

// An absent eraseSize becomes 1, while a written 0 stays 0. effectiveName is the displayName, or
// the memoryId when displayName is empty, as in the second row.
TEST(MemoryRecords, MemoryAttributes)
{
    // Numbers follow the C prefixes: 0x is hexadecimal, a leading 0 is octal, anything else is
    // decimal. So 0x100000, 1048576 and 04000000 are the same size, the last being 4 * 8^6. The
    // final row holds the largest values that 64 and 32 bits can take.
    struct Case
    {
        const char *name;
        QByteArray attributes;
        quint64 size;
        quint32 eraseSize;
        QString effectiveName;
    } cases[] = {
        {"defaults", "memoryId=\"m\" displayName=\"Main\" description=\"d\" size=\"0x100000\"", 1048576, 1, "Main"},
        {"decimal", "memoryId=\"m\" displayName=\"\" description=\"d\" size=\"1048576\" eraseSize=\"0x10\"", 1048576,
         16, "m"},
        {"octal", "memoryId=\"m\" displayName=\"M\" description=\"\" size=\"04000000\" eraseSize=\"0\"", 1048576, 0,
         "M"},
        {"largest", "memoryId=\"m\" displayName=\"M\" description=\"\" size=\"0xFFFFFFFFFFFFFFFF\""
                    " eraseSize=\"4294967295\"",
         ~quint64(0), 4294967295u, "M"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto memory = readSnippet("<PhysicalMemory " + c.attributes + "/>", readPhysicalMemoryElement, &error);
        // The test must stop on null, since the checks below dereference the record.
        ASSERT_NE(memory, nullptr) << error.toStdString();
        EXPECT_EQ(memory->size, c.size);
        EXPECT_EQ(memory->eraseSize, c.eraseSize);
        EXPECT_EQ(memory->effectiveName, c.effectiveName);
        EXPECT_EQ(memory->capabilities, 0u);
    }
}

// Reading goes on after a bad attribute, and a later error replaces the text of an earlier one. In
// the last row displayName is missing, but the reported text is the one about eraseSize x. A
// missing size is likewise still converted, as empty text, so the conversion message is what
// remains.
TEST(MemoryRecords, AttributeFailuresKeepTheLastText)
{
    // Holds the required attributes except size, so the rows built on it can fail through size or
    // eraseSize alone.
    const QByteArray required = "memoryId=\"m\" displayName=\"M\" description=\"d\"";
    // The whole text has to be a number: a unit, a sign or a blank makes it fail. 4294967296 is
    // 2^32 and 0x10000000000000000 is 2^64, each one past the largest value of its field. In 08
    // the leading 0 selects octal, where 8 is not a digit.
    struct Case
    {
        const char *name;
        QByteArray attributes;
        QString error;
    } cases[] = {
        {"erase size over 32 bits", required + " size=\"1\" eraseSize=\"4294967296\"",
         "Unable to convert \"4294967296\" to an integer"},
        {"size with a unit", required + " size=\"1K\"", "Unable to convert \"1K\" to an integer"},
        {"size with a sign", required + " size=\"+1\"", "Unable to convert \"+1\" to an integer"},
        {"size with blanks", required + " size=\" 1\"", "Unable to convert \" 1\" to an integer"},
        {"size past 64 bits", required + " size=\"0x10000000000000000\"",
         "Unable to convert \"0x10000000000000000\" to an integer"},
        {"bad octal digit", required + " size=\"08\"", "Unable to convert \"08\" to an integer"},
        {"bare prefix", required + " size=\"0x\"", "Unable to convert \"0x\" to an integer"},
        {"missing size: the conversion text follows", required, "Unable to convert \"\" to an integer"},
        {"missing description", "memoryId=\"m\" displayName=\"M\" size=\"1\"",
         "PhysicalMemory missing required attribute description"},
        {"two errors, the later one stays", "memoryId=\"m\" description=\"d\" size=\"1\" eraseSize=\"x\"",
         "Unable to convert \"x\" to an integer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(physicalMemoryError(c.attributes), c.error);
    }
}

// Capabilities are single bits that are joined with OR, among them Executable 1, Writable 2,
// Readable 4, Secure 32 and ICache 64.
TEST(MemoryRecords, Capabilities)
{
    // Names are trimmed but must match in letter case, and elements other than Capability are
    // skipped. Readable|Writable gives 4 + 2 = 6. One unknown name voids the whole text of its
    // element: Readable|Bogus adds nothing, so ICache alone leaves 64.
    struct Case
    {
        const char *list;
        ZvHwMemoryCapabilities capabilities;
    } cases[] = {
        {"<Capability>Executable</Capability><Capability>Readable</Capability>", 5},
        {"<Capability> Writable\n</Capability>", 2},
        {"<Capability>writable</Capability><Capability>Bogus</Capability>", 0},
        {"<Capability>Readable|Writable</Capability>", 6},
        {"<Capability>Readable|Bogus</Capability><Capability>ICache</Capability>", 64},
        {"<Capability>None</Capability>", 0},
        {"<Other>Secure</Other><Capability>Secure</Capability>", 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(readSnippet(QByteArray("<Capabilities>") + c.list + "</Capabilities>", readCapabilityList),
                  c.capabilities);
    }

    // Zero still has a name, None, while capabilityValues gives an empty list for it.
    EXPECT_EQ(capabilityNames(0), QStringList{QStringLiteral("None")});
    // Names come in rising order of their bits, whatever the order in which the bits were joined.
    EXPECT_EQ(capabilityNames(64 | 4 | 1), (QStringList{"Executable", "Readable", "ICache"}));
    // 128 belongs to no capability and is left out without an error.
    EXPECT_EQ(capabilityNames(2 | 128), QStringList{QStringLiteral("Writable")});
    EXPECT_TRUE(capabilityValues(0).isEmpty());
    EXPECT_EQ(capabilityValues(16 | 8),
              (QList<ZvHwMemoryCapability>{ZvHwMemoryCapability::Programmable, ZvHwMemoryCapability::Nonvolatile}));
    EXPECT_EQ(capabilityName(ZvHwMemoryCapability::Nonvolatile), QStringLiteral("Nonvolatile"));
    EXPECT_EQ(capabilityFromName(QStringLiteral("Secure")), 32u);
    EXPECT_TRUE(capabilityMetaEnum().isFlag());
    // Pins the number of keys, so a change to the enumeration shows up here.
    EXPECT_EQ(capabilityMetaEnum().keyCount(), 8);

    // A child element inside a capability is a stream error.
    QString error;
    readSnippet("<Capabilities><Capability>Readable<b/></Capability></Capabilities>", readCapabilityList, &error);
    EXPECT_FALSE(error.isEmpty());
}

// The written text is first compared with a literal and then read back. That way a mistake made
// alike in the writer and the reader cannot cancel itself out.
TEST(MemoryRecords, MemoriesWriteAndReadBack)
{
    // The trailing underscore matters: a variable called written would hide the helper inside its
    // own initializer.
    const QByteArray written_ = written([](QXmlStreamWriter &writer) {
        ZvHwPhysicalMemory memory;
        memory.memoryId = QStringLiteral("flash");
        // A null string must still be written as an empty attribute, because the reader requires
        // displayName to be present.
        memory.displayName = QString();
        // The ampersand has to be written as an entity and come back as a single character.
        memory.description = QStringLiteral("Code & data");
        memory.size = 0x100000;
        memory.eraseSize = 512;
        memory.capabilities = 64 | 4 | 1;
        memory.writeElement(writer);
    });
    EXPECT_EQ(written_,
              "<PhysicalMemory memoryId=\"flash\" displayName=\"\" description=\"Code &amp; data\" size=\"0x100000\""
              " eraseSize=\"512\"><Capabilities><Capability>Executable</Capability>"
              "<Capability>Readable</Capability><Capability>ICache</Capability></Capabilities></PhysicalMemory>");
    const auto read = readSnippet(written_, readPhysicalMemoryElement);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->memoryId, QStringLiteral("flash"));
    EXPECT_EQ(read->displayName, QString());
    // effectiveName is not part of the written text. The reader derives it again, here from the ID
    // because displayName is empty.
    EXPECT_EQ(read->effectiveName, QStringLiteral("flash"));
    EXPECT_EQ(read->description, QStringLiteral("Code & data"));
    EXPECT_EQ(read->size, 0x100000u);
    EXPECT_EQ(read->eraseSize, 512u);
    EXPECT_EQ(read->capabilities, 64u | 4u | 1u);

    // No capability is written as "None", which reads back as none.
    ZvHwExternalMemory external;
    // description and eraseSize are left unset, so the expected text also shows their defaults,
    // empty and 1.
    external.memoryId = QStringLiteral("qspi");
    external.displayName = QStringLiteral("QSPI");
    external.size = 0;
    external.reservationId = QStringLiteral("xip");
    // Offsets are padded to eight hexadecimal digits and sizes are not: 0x1000 becomes 0x00001000,
    // while the size 0 becomes 0x0.
    external.offset = 0x1000;
    const QByteArray externalText = written([&](QXmlStreamWriter &writer) { external.writeElement(writer); });
    EXPECT_EQ(externalText,
              "<ExternalMemory memoryId=\"qspi\" displayName=\"QSPI\" description=\"\" size=\"0x0\" eraseSize=\"1\""
              " reservationId=\"xip\" offset=\"0x00001000\"><Capabilities><Capability>None</Capability>"
              "</Capabilities></ExternalMemory>");
    const auto externalRead = readSnippet(externalText, readExternalMemoryElement);
    ASSERT_NE(externalRead, nullptr);
    EXPECT_EQ(externalRead->reservationId, QStringLiteral("xip"));
    EXPECT_EQ(externalRead->offset, 0x1000u);
    EXPECT_EQ(externalRead->capabilities, 0u);

    // The element reader takes capabilities on an external memory just as on a physical one; 32 is
    // Secure.
    const auto withCapabilities = readSnippet(
        "<ExternalMemory memoryId=\"q\" displayName=\"Q\" description=\"\" size=\"1\" reservationId=\"r\""
        " offset=\"0\"><Capabilities><Capability>Secure</Capability></Capabilities></ExternalMemory>",
        readExternalMemoryElement);
    ASSERT_NE(withCapabilities, nullptr);
    EXPECT_EQ(withCapabilities->capabilities, 32u);

    QString error;
    // Without its reservationId the element yields no record, only the error.
    EXPECT_EQ(readSnippet("<ExternalMemory memoryId=\"q\" displayName=\"Q\" description=\"\" size=\"1\" offset=\"0\"/>",
                          readExternalMemoryElement, &error),
              nullptr);
    EXPECT_EQ(error, QStringLiteral("ExternalMemory missing required attribute reservationId"));
}

TEST(MemoryRecords, ReservationsAndCores)
{
    const ZvHwExternalReservation reservation{QStringLiteral("xip"), 0x8000000};
    const QByteArray reservationText =
        written([&](QXmlStreamWriter &writer) { writeExternalReservationElement(writer, reservation); });
    EXPECT_EQ(reservationText, "<ExternalReservation reservationId=\"xip\" size=\"0x8000000\"/>");
    const auto reservationRead = readSnippet(reservationText, readExternalReservationElement);
    ASSERT_NE(reservationRead, nullptr);
    EXPECT_EQ(reservationRead->size, 0x8000000u);

    // This reader returns a struct and no pointer, so a failure shows in the error text and in a
    // core with default fields. Values parsed before the failure must not remain: the last row has
    // a valid type and index, yet a default core is expected. The type is upper-cased on reading,
    // and the index 010 is octal, thus 8.
    struct Case
    {
        QByteArray element;
        ZvHwBusMasterCore core;
        QString error;
    } cases[] = {
        {"<Core type=\"cm4\" index=\"0x1\" viewId=\"v\"/>", {"CM4", 1, "v"}, {}},
        {"<Core type=\"CM0P\" index=\"010\" viewId=\"v\"/>", {"CM0P", 8, "v"}, {}},
        {"<Core type=\"cm4\" index=\"-1\" viewId=\"v\"/>", {}, "Unable to convert \"-1\" to an integer"},
        {"<Core type=\"cm4\" index=\"4294967296\" viewId=\"v\"/>", {},
         "Unable to convert \"4294967296\" to an integer"},
        {"<Core type=\"cm4\" index=\"1\"/>", {}, "Core missing required attribute viewId"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element.toStdString());
        QString error;
        const ZvHwBusMasterCore core = readSnippet(c.element, readMemoryCoreElement, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(core.type, c.core.type);
        EXPECT_EQ(core.index, c.core.index);
        EXPECT_EQ(core.viewId, c.core.viewId);
    }
    // The index is written without a prefix, although the reader takes hexadecimal and octal as
    // well.
    EXPECT_EQ(written([](QXmlStreamWriter &writer) {
                  writeMemoryCoreElement(writer, {QStringLiteral("CM4"), 1, QStringLiteral("cm4_view")});
              }),
              "<Core type=\"CM4\" index=\"1\" viewId=\"cm4_view\"/>");
}

// Goes from single maps to a view that holds several, then to writing both and to adding maps by
// hand.
TEST(MemoryRecords, MapsAndViews)
{
    // A map refers to a memory or to a reservation, and exactly one of the two must be given. An
    // empty memoryId counts as absent, which is why the fourth row reports that neither is there.
    struct Case
    {
        const char *name;
        QByteArray map;
        QString error;
    } cases[] = {
        {"memory", "<Map mapId=\"a\" memoryId=\"m\" offset=\"0\" address=\"0x100\" size=\"1\" suffix=\"\"/>", {}},
        {"reservation", "<Map mapId=\"a\" reservationId=\"r\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>", {}},
        {"both", "<Map mapId=\"a\" memoryId=\"m\" reservationId=\"r\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>",
         "<Map>: memoryId cannot be used with reservationId"},
        {"neither, one empty", "<Map mapId=\"a\" memoryId=\"\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>",
         "<Map>: either memoryId or reservationId is required"},
        {"missing suffix", "<Map mapId=\"a\" memoryId=\"m\" offset=\"0\" address=\"0\" size=\"1\"/>",
         "Map missing required attribute suffix"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto map = readSnippet(c.map, readMapElement, &error);
        EXPECT_EQ(error, c.error);
        // A map is returned exactly when no error was raised, so callers never see a half-filled
        // one.
        EXPECT_EQ(map != nullptr, c.error.isEmpty());
    }

    QString error;
    // One repeated ID fails the whole view, even though the two maps differ in memory and address.
    EXPECT_EQ(readSnippet("<MemoryView viewId=\"v\">"
                          "<Map mapId=\"a\" memoryId=\"m\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>"
                          "<Map mapId=\"a\" memoryId=\"n\" offset=\"0\" address=\"8\" size=\"1\" suffix=\"\"/>"
                          "</MemoryView>",
                          readMemoryViewMap, &error),
              nullptr);
    EXPECT_EQ(error, QStringLiteral("Duplicate map ID: \"a\""));

    // Maps by address keep only the later of one address; the others keep both.
    const auto view = readSnippet(
        "<MemoryView viewId=\"v\">"
        "<Map mapId=\"high\" memoryId=\"m\" offset=\"0x10\" address=\"0x100000000\" size=\"0x10\" suffix=\"_h\">"
        "<CapabilitiesAdd><Capability>Readable</Capability></CapabilitiesAdd>"
        "<CapabilitiesRemove><Capability>Writable</Capability></CapabilitiesRemove></Map>"
        "<Map mapId=\"first\" memoryId=\"m\" offset=\"0\" address=\"0\" size=\"0x100\" suffix=\"\"/>"
        "<Other/>"
        "<Map mapId=\"second\" memoryId=\"m\" offset=\"0x100\" address=\"0\" size=\"0x100\" suffix=\"\"/>"
        "</MemoryView>",
        readMemoryViewMap, &error);
    ASSERT_NE(view, nullptr) << error.toStdString();
    // The table by ID keeps the three maps, including the one whose address was taken over by
    // another.
    EXPECT_EQ(view->mapsById.size(), 3);
    ASSERT_NE(view->mapById(QStringLiteral("first")), nullptr);
    EXPECT_EQ(view->mapById(QStringLiteral("none")), nullptr);
    const QList<const ZvHwMemoryViewMap *> byMemory = view->mapsForMemory(QStringLiteral("m"));
    // The size has to be asserted before the first entry is used. That entry is second, although
    // it stands last in the source.
    ASSERT_EQ(byMemory.size(), 3);
    EXPECT_EQ(byMemory[0]->mapId, QStringLiteral("second"));
    // first and second both lie at address 0, so three maps leave two entries here.
    EXPECT_EQ(view->mapsByAddress.size(), 2u);
    EXPECT_EQ(view->mapsByAddress.at(0)->mapId, QStringLiteral("second"));

    // The writer goes by address: second at 0 comes before high, which stood first in the source,
    // and first is not written because second took its address. Eight digits are a minimum, so the
    // nine of 0x100000000 are kept in full.
    EXPECT_EQ(written([&](QXmlStreamWriter &writer) { writeMemoryViewElement(writer, *view); }),
              "<MemoryView viewId=\"v\">"
              "<Map mapId=\"second\" memoryId=\"m\" offset=\"0x00000100\" address=\"0x00000000\" size=\"0x100\""
              " suffix=\"\"/>"
              "<Map mapId=\"high\" memoryId=\"m\" offset=\"0x00000010\" address=\"0x100000000\" size=\"0x10\""
              " suffix=\"_h\"><CapabilitiesAdd><Capability>Readable</Capability></CapabilitiesAdd>"
              "<CapabilitiesRemove><Capability>Writable</Capability></CapabilitiesRemove></Map>"
              "</MemoryView>");

    // Refers into view, which therefore has to stay alive as long as high is used.
    const ZvHwMemoryViewMap &high = *view->mapById(QStringLiteral("high"));
    const auto again = readSnippet(written([&](QXmlStreamWriter &writer) { writeMapElement(writer, high); }),
                                   readMapElement);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(*again, high);

    // The first call succeeds on an empty view and the second is refused. Each call gets a new
    // object, so the refusal does not rest on comparing pointers.
    ZvHwMemoryView other;
    EXPECT_TRUE(other.addMap(std::make_shared<ZvHwMemoryViewMap>(high)));
    EXPECT_FALSE(other.addMap(std::make_shared<ZvHwMemoryViewMap>(high)));
}

// The index comes from the digits at the end of the name, while the type comes from the first
// argument alone. So cm4 with CORE_NAME_A_B_12 gives CM4 with index 12.
TEST(MemoryRecords, CoreKeys)
{
    // An index of -1 marks a name that does not fit: no prefix, no digits at the end, or lower
    // case. Digits too large for the index still fit the pattern but give 0, as in the last row.
    struct Case
    {
        const char *type;
        const char *name;
        qint32 index;
    } cases[] = {
        {"cm0p", "CORE_NAME_CM0P_0", 0},
        {"CM4", "CORE_NAME_CM4_1", 1},
        {"cm4", "CORE_NAME_A_B_12", 12},
        {"cm4", "CM0P", -1},
        {"cm4", "CORE_NAME_CM4_", -1},
        {"cm4", "core_name_cm4_1", -1},
        {"cm4", "CORE_NAME_CM4_99999999999", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZvHwCoreKey key = ZvHwCoreKey::coreIndexFromName(QLatin1String(c.type), QLatin1String(c.name));
        EXPECT_EQ(key.type, QString::fromLatin1(c.type).toUpper());
        EXPECT_EQ(key.index, c.index);
    }
    EXPECT_EQ(ZvHwCoreKey(QStringLiteral("cm4"), 1), ZvHwCoreKey(QStringLiteral("CM4"), 1));
    // Equal keys must hash alike, or a hash lookup with cm4 would miss an entry stored as CM4.
    // Both calls use the same seed, since the hash may change with it.
    EXPECT_EQ(qHash(ZvHwCoreKey(QStringLiteral("cm4"), 1), 3), qHash(ZvHwCoreKey(QStringLiteral("CM4"), 1), 3));
    // The type is compared before the index, so CM0P with 5 sorts ahead of CM4 with 0.
    EXPECT_TRUE(ZvHwCoreKey(QStringLiteral("CM0P"), 5) < ZvHwCoreKey(QStringLiteral("CM4"), 0));
    // A default key has index 0, not the -1 of a name that does not fit.
    const ZvHwCoreKey empty;
    EXPECT_EQ(empty.type, QString());
    EXPECT_EQ(empty.index, 0);
}

// The copy keeps the fields common to both kinds of memory and takes the new size. The source is
// external on purpose: the result must be physical even so, without reservation or offset.
TEST(MemoryRecords, PhysicalCopyWithAnotherSize)
{
    ZvHwExternalMemory external;
    external.memoryId = QStringLiteral("qspi");
    external.displayName = QStringLiteral("QSPI");
    external.description = QStringLiteral("serial");
    external.size = 0x1000;
    external.eraseSize = 4096;
    external.capabilities = 6;
    external.effectiveName = QStringLiteral("QSPI");
    external.reservationId = QStringLiteral("xip");
    external.offset = 0x100;
    const std::shared_ptr<ZvHwMemoryBase> copy = copyPhysicalMemoryWithSize(external, 0x800);
    // Tests the real type behind the base pointer, which the field comparisons below cannot tell.
    ASSERT_NE(dynamic_cast<ZvHwPhysicalMemory *>(copy.get()), nullptr);
    EXPECT_EQ(copy->memoryId, external.memoryId);
    EXPECT_EQ(copy->displayName, external.displayName);
    EXPECT_EQ(copy->description, external.description);
    EXPECT_EQ(copy->eraseSize, external.eraseSize);
    EXPECT_EQ(copy->capabilities, external.capabilities);
    EXPECT_EQ(copy->effectiveName, external.effectiveName);
    EXPECT_EQ(copy->size, 0x800u);
    // This works only when the object is owned by a shared_ptr that it knows about, so it checks
    // how the copy was created.
    EXPECT_EQ(copy->shared_from_this(), copy);
    // Writing through the base pointer must reach the physical writer. The first 15 characters are
    // just the opening bracket and the element name, so the attributes play no part.
    EXPECT_EQ(written([&](QXmlStreamWriter &writer) { copy->writeElement(writer); }).left(15), "<PhysicalMemory");
}
