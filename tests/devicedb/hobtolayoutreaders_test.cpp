/*
 * Tests the readers of five XML layout formats (AMUX bus, device features, interrupts, IP blocks
 * and DSI connections) with small inline documents. Each format's test builds a table that pairs a
 * document with the error text expected or with a check on the model read, puts the shared version
 * cases in front and hands the table to runReaderCases. It then checks the path of the format's
 * schema. The last test runs the same five readers over files in a temporary tree, with schema
 * validation on and off, plain and packed. Small helpers wrap a body in its root element, so that
 * a case shows little more than the markup it is about.
 */
#include "devicedb/readers/amuxbusreader.h"
#include "devicedb/readers/dsilayoutreader.h"
#include "devicedb/readers/featuresreader.h"
#include "devicedb/readers/interruptsreader.h"
#include "devicedb/readers/ipblocksreader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "tests/support/toolkit/packeddatafile.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewhobto;
using devicedbtest::ReaderCase;

namespace {

// version is raw attribute text, not a number, so a case can pass xml_version="v1" or an empty
// string to leave the attribute out. body is inserted unescaped and has to be well-formed markup
// itself.
QByteArray rootWith(const char *root, const QByteArray &body, const QByteArray &version = "xml_version=\"1\"")
{
    // The first addition needs a QByteArray on one side, because two char pointers cannot be
    // added.
    return "<" + QByteArray(root) + " " + version + ">" + body + "</" + QByteArray(root) + ">";
}

// The version bounds every single-schema reader shares: 0 and the highest
// read, one above and a missing one do not.
template<typename Model>
std::vector<ReaderCase<Model>> versionCases(const char *root)
{
    // The third member is the error text expected; {} stands for a document that is read. The
    // bodies are empty, so a reader has to accept a root without children to pass the first two
    // cases. The error quotes the version as written, which leaves nothing after the last space
    // when the attribute is missing. The wrong-root document has version 1, so that only its name
    // can be refused.
    return {
        {"version 0", rootWith(root, "", "xml_version=\"0\""), {}},
        {"version 1", rootWith(root, "", "xml_version=\"1\""), {}},
        {"version 2", rootWith(root, "", "xml_version=\"2\""), QStringLiteral("Unsupported version 2")},
        {"version not a number", rootWith(root, "", "xml_version=\"v1\""), QStringLiteral("Unsupported version v1")},
        {"no version", rootWith(root, "", ""), QStringLiteral("Unsupported version ")},
        {"wrong root", "<Other xml_version=\"1\"/>", QStringLiteral("Unrecognized element Other")},
    };
}

// Puts the shared version cases in front of a format's own. Callers have to name Model, as in
// withVersionCases<ZvHwAmuxBus>, because it cannot be deduced from a nested braced list.
template<typename Model>
std::vector<ReaderCase<Model>> withVersionCases(const char *root, std::vector<ReaderCase<Model>> cases)
{
    // Model appears only in the return type of versionCases, so it has to be passed on explicitly.
    std::vector<ReaderCase<Model>> all = versionCases<Model>(root);
    all.insert(all.end(), cases.begin(), cases.end());
    return all;
}

// Builds the signal a case expects. Without a connectionIndex it gets -1, which is what the DSI
// cases compare with markup that gives no index.
ZvHwSignal hwSignal(const char *block, int inst, const char *signal, int wire, int connectionIndex = -1)
{
    return {QString::fromLatin1(block), inst, QString::fromLatin1(signal), wire, connectionIndex};
}

} // namespace

// Pad numbers and connection names may not repeat within a segment, but the same pad number may
// appear in two segments, and switch numbers may repeat freely. A pad number that does not parse
// becomes 0, so pads x and y collide as pad 0. The bus has to be exactly one character; a missing
// one is refused like a two-letter one.
TEST(AmuxBusReader, Cases)
{
    // Covers documents with segments only; the case about switches builds its root itself.
    const auto segments = [](const QByteArray &body) { return rootWith("AmuxBus", "<Segments>" + body + "</Segments>"); };
    devicedbtest::runReaderCases<ZvHwAmuxBus>(
        readAmuxBusFile,
        withVersionCases<ZvHwAmuxBus>(
            "AmuxBus",
            {
                {"segments and switches in file order", devicedbtest::amuxBusDocument(), {},
                 [](const ZvHwAmuxBus &bus) {
                     // ASSERT rather than EXPECT, since the lines below index the list. It leaves
                     // only this lambda, and the remaining cases are not affected by it.
                     ASSERT_EQ(bus.segments.size(), 2);
                     EXPECT_EQ(bus.segments[0].name, QStringLiteral("seg0"));
                     EXPECT_EQ(bus.segments[0].bus, 'a');
                     EXPECT_EQ(bus.segments[0].define, QStringLiteral("AMUXA_0"));
                     // Pads are keyed by number and connections by name, so both compare in key
                     // order whatever their order in the file.
                     EXPECT_EQ(bus.segments[0].pads, (QMap<qint32, QString>{{3, "P3.1"}, {7, "P7.0"}}));
                     EXPECT_EQ(bus.segments[0].connections,
                               (QMap<QString, ZvHwSignal>{{"sar_in", hwSignal("sar", 0, "vplus", 0)}}));
                     EXPECT_EQ(bus.segments[1].bus, 'b');
                     ASSERT_EQ(bus.switches.size(), 1);
                     // The masks are kept as text: 0x10 is compared as a string, not as the number
                     // 16.
                     EXPECT_EQ(bus.switches[0],
                               (ZvHwAmuxSwitch{1, "HSIOM_AMUX_SPLIT_CTL", "sl_a", "0x1", "sl_b", "0x10", "sr_a", "0x2",
                                               "sr_b", "0x20"}));
                 }},
                {"an upper-case, a digit and a non-Latin-1 bus are read",
                 segments("<Segment bus=\"A\"/><Segment bus=\"7\"/><Segment bus=\"\xc3\xa9\"/>"
                          "<Segment bus=\"\xe2\x82\xac\"/>"),
                 {},
                 [](const ZvHwAmuxBus &bus) {
                     ASSERT_EQ(bus.segments.size(), 4);
                     EXPECT_EQ(bus.segments[0].bus, 'A');
                     EXPECT_EQ(bus.segments[1].bus, '7');
                     // The bytes c3 a9 are the UTF-8 form of U+00E9, a single character that fits
                     // Latin-1 as 0xe9. The cast to char matters where char is signed: there the
                     // stored value is negative and would not equal the int 0xe9.
                     EXPECT_EQ(bus.segments[2].bus, char(0xe9));
                     // The three bytes e2 82 ac are one character too, U+20AC, so the segment is
                     // accepted. It has no Latin-1 form, and the bus becomes 0.
                     EXPECT_EQ(bus.segments[3].bus, 0);
                 }},
                {"two-letter bus", segments("<Segment bus=\"ab\"/>"), QStringLiteral("Invalid bus ID ab")},
                {"no bus", segments("<Segment name=\"s\"/>"), QStringLiteral("Invalid bus ID ")},
                {"duplicate pad", segments("<Segment bus=\"a\"><Pad number=\"7\"/><Pad number=\"7\"/></Segment>"),
                 QStringLiteral("Duplicate AMUX segment pad 7")},
                {"pads that do not parse are pad 0",
                 segments("<Segment bus=\"a\"><Pad number=\"x\"/><Pad number=\"y\"/></Segment>"),
                 QStringLiteral("Duplicate AMUX segment pad 0")},
                {"one pad number in two segments",
                 segments("<Segment bus=\"a\"><Pad number=\"7\" name=\"p\"/></Segment>"
                          "<Segment bus=\"a\"><Pad number=\"7\" name=\"q\"/></Segment>"),
                 {}},
                {"duplicate connection",
                 segments("<Segment bus=\"a\"><Connection name=\"c\" block=\"b\" inst=\"0\" signal=\"s\" wire=\"0\"/>"
                          "<Pad number=\"1\"/><Connection name=\"c\" block=\"b\" inst=\"1\" signal=\"s\" wire=\"0\"/>"
                          "</Segment>"),
                 QStringLiteral("Duplicate AMUX connection c")},
                {"incomplete connection",
                 segments("<Segment bus=\"a\"><Connection name=\"c\" inst=\"0\" signal=\"s\" wire=\"0\"/></Segment>"),
                 QStringLiteral("Expected signal attributes")},
                {"repeated switch numbers and unknown elements",
                 rootWith("AmuxBus", "<Switches><Switch number=\"2\" leftAMask=\"0xFF\"/><Other><Switch/></Other>"
                                     "<Switch number=\"2\"/></Switches>"),
                 {},
                 [](const ZvHwAmuxBus &bus) {
                     // Two, not three: the Switch inside Other is skipped together with its
                     // parent.
                     ASSERT_EQ(bus.switches.size(), 2);
                     EXPECT_EQ(bus.switches[0].leftAMask, QStringLiteral("0xFF"));
                     EXPECT_EQ(bus.switches[1].number, 2);
                     // The document has no Segments element at all, which gives an empty list and
                     // no error.
                     EXPECT_TRUE(bus.segments.isEmpty());
                 }},
            }));
    // A path that starts with :/ names a Qt resource built into the program, not a file on disk.
    EXPECT_EQ(amuxBusSchemaPath(), QStringLiteral(":/dtd/zvdataamuxbus_v1.xsd"));
}

// Names are compared case-sensitively, and QMap orders them by character code: S is 0x53 and s is
// 0x73, so Secure comes first. Only direct children of the root count as features, which is why
// inner and hidden do not show up among the keys. A feature without a name is accepted and found
// under the empty key.
TEST(DeviceFeaturesReader, Cases)
{
    devicedbtest::runReaderCases<ZvHwFeatures>(
        readDeviceFeaturesFile,
        withVersionCases<ZvHwFeatures>(
            "DeviceFeatures",
            {
                {"types split at commas",
                 rootWith("DeviceFeatures",
                          "<Feature name=\"none\"/><Feature name=\"empty\" types=\"\"/>"
                          "<Feature name=\"two\" types=\" a , b \"/><Feature name=\"gap\" types=\"a,,b\"/>"),
                 {},
                 [](const ZvHwFeatures &model) {
                     // A missing types attribute gives an empty list, but an empty one gives a
                     // list with one empty string, as splitting an empty text does. Blanks around
                     // an entry are trimmed, and the gap in "a,,b" stays as an empty entry, so
                     // positions are kept.
                     EXPECT_EQ(model.features, (QMap<QString, QStringList>{{"none", {}},
                                                                           {"empty", {""}},
                                                                           {"two", {"a", "b"}},
                                                                           {"gap", {"a", "", "b"}}}));
                 }},
                {"duplicate name", rootWith("DeviceFeatures", "<Feature name=\"x\"/><Feature name=\"x\"/>"),
                 QStringLiteral("Duplicate parameter x")},
                {"names differing in case are two features, upper case first",
                 rootWith("DeviceFeatures", "<Feature name=\"secure\"/><Feature name=\"Secure\"/>"), {},
                 [](const ZvHwFeatures &model) { EXPECT_EQ(model.features.keys(), (QStringList{"Secure", "secure"})); }},
                {"other elements and feature content skipped",
                 rootWith("DeviceFeatures", "<Feature name=\"a\"><Feature name=\"inner\"/></Feature>"
                                            "<Other><Feature name=\"hidden\"/></Other><Feature name=\"b\"/>"),
                 {},
                 [](const ZvHwFeatures &model) { EXPECT_EQ(model.features.keys(), (QStringList{"a", "b"})); }},
                {"a feature without a name", rootWith("DeviceFeatures", "<Feature types=\"t\"/>"), {},
                 [](const ZvHwFeatures &model) { EXPECT_EQ(model.features.value(QString()), QStringList{"t"}); }},
            }));
    EXPECT_EQ(deviceFeaturesSchemaPath(), QStringLiteral(":/dtd/zvdatafeatures_v1.xsd"));
}

TEST(InterruptLayoutReader, Cases)
{
    // The signal attributes are complete here, so a case built with this can fail only through the
    // attributes it adds.
    const auto interrupt = [](const QByteArray &attributes) {
        return "<Interrupt block=\"b\" inst=\"0\" signal=\"s\" wire=\"0\" " + attributes + "/>";
    };
    // An interrupt number that does not parse and one that is missing both become 0, so the two
    // collide as interrupt 0. The last case has two faults in one element, a repeated number and a
    // signal without a block; the text about the duplicate is the one that has to remain.
    devicedbtest::runReaderCases<ZvHwInterrupts>(
        readInterruptLayoutFile,
        withVersionCases<ZvHwInterrupts>(
            "InterruptLayout",
            {
                {"ascending numbers", devicedbtest::interruptLayoutDocument(), {},
                 [](const ZvHwInterrupts &model) {
                     EXPECT_EQ(model.interrupts,
                               (QMap<qint32, ZvHwInterrupt>{{2, {hwSignal("tcpwm", 1, "irq", 3, 3), false}},
                                                            {5, {hwSignal("scb", 0, "interrupt", 0), true}}}));
                 }},
                {"deep sleep texts",
                 rootWith("InterruptLayout", interrupt("number=\"1\" deep_sleep=\"TRUE\"")
                                                 + interrupt("number=\"2\" deep_sleep=\"true\"")
                                                 + interrupt("number=\"3\" deep_sleep=\"1\"")
                                                 + interrupt("number=\"4\" deep_sleep=\"0\"")
                                                 + interrupt("number=\"5\" deep_sleep=\"false\"")
                                                 + interrupt("number=\"6\" deep_sleep=\"yes\"")
                                                 + interrupt("number=\"7\"")),
                 {},
                 [](const ZvHwInterrupts &model) {
                     QList<bool> deepSleep;
                     // A QMap is walked in key order, so the flags line up with the numbers 1 to
                     // 7.
                     for (const ZvHwInterrupt &line : model.interrupts)
                         deepSleep.append(line.deepSleep);
                     // TRUE, true and 1 switch the flag on. The texts 0, false and yes leave it
                     // off, as does a missing attribute; an unknown text is no error.
                     EXPECT_EQ(deepSleep, (QList<bool>{true, true, true, false, false, false, false}));
                 }},
                {"duplicate number", rootWith("InterruptLayout", interrupt("number=\"5\"") + interrupt("number=\"5\"")),
                 QStringLiteral("Duplicate interrupt 5")},
                {"numbers that do not parse are interrupt 0",
                 rootWith("InterruptLayout", interrupt("number=\"x\"") + interrupt("")),
                 QStringLiteral("Duplicate interrupt 0")},
                {"empty block",
                 rootWith("InterruptLayout", "<Interrupt number=\"1\" block=\"\" inst=\"0\" signal=\"s\" wire=\"0\"/>"),
                 QStringLiteral("Expected signal attributes")},
                {"an incomplete duplicate keeps the later text",
                 rootWith("InterruptLayout",
                          interrupt("number=\"1\"") + "<Interrupt number=\"1\" inst=\"0\" signal=\"s\" wire=\"0\"/>"),
                 QStringLiteral("Duplicate interrupt 1")},
            }));
    EXPECT_EQ(interruptLayoutSchemaPath(), QStringLiteral(":/dtd/zvdatainterrupts_v1.xsd"));
}

TEST(IpBlocksReader, Cases)
{
    const auto parameters = [](const QByteArray &body) { return "<IpParameters>" + body + "</IpParameters>"; };
    // Three scopes of uniqueness are checked: a type among the IpBlock declarations, an instance
    // number within its type, and a parameter name within its instance. In the duplicate instance
    // case the second element has type="a" and block="b" and still collides with instance 2 of a,
    // so type wins over block when both are given.
    devicedbtest::runReaderCases<ZvHwIpBlocks>(
        readIpBlocksFile,
        withVersionCases<ZvHwIpBlocks>(
            "IpBlocks",
            {
                {"instances by type with the declared version", devicedbtest::ipBlocksDocument(), {},
                 [](const ZvHwIpBlocks &model) {
                     EXPECT_EQ(model.blocks.keys(), QStringList{"scb"});
                     const ZvHwIpBlockInstances scb = model.blocks.value(QStringLiteral("scb"));
                     EXPECT_EQ(scb.keys(), (QList<qint32>{0, 1}));
                     // The version 3 belongs to the type's declaration and is copied into each of
                     // the two instances.
                     EXPECT_EQ(scb.value(0), (ZvHwIpBlock{"scb", 3, {{"FIFO", 128}, {"HAS_MEMORY_DATA", 1}}}));
                     EXPECT_EQ(scb.value(1), (ZvHwIpBlock{"scb", 3, {{"FIFO", 64}}}));
                 }},
                {"only declarations", rootWith("IpBlocks", "<IpBlock type=\"a\" version=\"1\"/>"), {},
                 [](const ZvHwIpBlocks &model) { EXPECT_TRUE(model.blocks.isEmpty()); }},
                {"undeclared and later-declared types have version 0",
                 rootWith("IpBlocks", parameters("<IpParameter block=\"a\" inst=\"0\"/>")
                                          + "<IpBlock type=\"a\" version=\"4\"/>"
                                          + parameters("<IpParameter block=\"a\" inst=\"1\"/><IpParameter inst=\"0\"/>")),
                 {},
                 [](const ZvHwIpBlocks &model) {
                     // The version is looked up when an instance is read. Instance 0 comes before
                     // the declaration of a and stays at 0; instance 1 comes after it and gets 4.
                     // Reading the declaration does not update earlier instances.
                     EXPECT_EQ(model.blocks.value(QStringLiteral("a")).value(0).version, 0);
                     EXPECT_EQ(model.blocks.value(QStringLiteral("a")).value(1).version, 4);
                     // An IpParameter without a block is not an error; the empty type is looked up
                     // here and shows no parameters.
                     EXPECT_EQ(model.blocks.value(QString()).value(0).parameters.size(), 0);
                 }},
                {"duplicate type", rootWith("IpBlocks", "<IpBlock type=\"a\"/><IpBlock type=\"a\"/>"),
                 QStringLiteral("Duplicate IpBlock type a")},
                {"duplicate instance",
                 rootWith("IpBlocks", parameters("<IpParameter block=\"a\" inst=\"2\"/><IpParameter type=\"a\" block=\"b\""
                                                 " inst=\"2\"/>")),
                 QStringLiteral("Duplicate IpParameter instance 2")},
                {"one instance number under two types",
                 rootWith("IpBlocks", parameters("<IpParameter block=\"a\" inst=\"2\"/><IpParameter block=\"b\""
                                                 " inst=\"2\"/>")),
                 {}},
                {"duplicate parameter",
                 rootWith("IpBlocks", parameters("<IpParameter block=\"a\" inst=\"0\"><Parameter name=\"p\"/>"
                                                 "<Parameter name=\"p\"/></IpParameter>")),
                 QStringLiteral("Duplicate parameter p")},
                {"one parameter name in two instances",
                 rootWith("IpBlocks", parameters("<IpParameter block=\"a\" inst=\"0\"><Parameter name=\"p\" value=\"x\"/>"
                                                 "<Other/></IpParameter><IpParameter block=\"a\" inst=\"1\">"
                                                 "<Parameter name=\"p\" value=\"7\"/></IpParameter>")),
                 {},
                 [](const ZvHwIpBlocks &model) {
                     // The value "x" is not a number and reads as 0 without an error.
                     EXPECT_EQ(model.blocks.value(QStringLiteral("a")).value(0).parameters.value(QStringLiteral("p")), 0);
                     EXPECT_EQ(model.blocks.value(QStringLiteral("a")).value(1).parameters.value(QStringLiteral("p")), 7);
                 }},
            }));
    EXPECT_EQ(ipBlocksSchemaPath(), QStringLiteral(":/dtd/zvdataipblocks_v1.xsd"));
}

TEST(DsiLayoutReader, Cases)
{
    // number is text so that a case can pass one that does not parse.
    const auto dsi = [](const QByteArray &number, const QByteArray &connections) {
        return "<DSI number=\"" + number + "\">" + connections + "</DSI>";
    };
    // Block, instance and wire are fixed; the cases tell connections apart by type, bit and signal
    // name. type is plain text, so that names outside the enum can be tried.
    const auto connection = [](const char *type, int bit, const char *signal) {
        return "<Connection type=\"" + QByteArray(type) + "\" bit=\"" + QByteArray::number(bit)
            + "\" block=\"b\" inst=\"0\" signal=\"" + signal + "\" wire=\"0\"/>";
    };
    using Type = ZvHwDsi::ConnectionType;
    // Type names have to match exactly: in_p in lower case and the scoped ConnectionType::IN_P are
    // both refused. When an element has an unknown type and an incomplete signal as well, the text
    // about the signal is the one reported.
    devicedbtest::runReaderCases<ZvHwUdbArray>(
        readDsiLayoutFile,
        withVersionCases<ZvHwUdbArray>(
            "DSILayout",
            {
                {"keys by type, then bit; signals of a key in file order",
                 rootWith("DSILayout", dsi("0", "<Connections>" + connection("PORT_IF", 0, "a")
                                                    + connection("PORT_OE", 5, "b") + connection("IN_P", 9, "c")
                                                    + connection("PORT_OE", 1, "d") + connection("PORT_OE", 5, "e")
                                                    + "</Connections>")),
                 {},
                 [](const ZvHwUdbArray &model) {
                     const ZvHwDsi dsi0 = model.dsis.value(0);
                     // Types sort by their enum value, not by file order or name: PORT_IF comes
                     // first in the file and last here. Within PORT_OE, bit 1 comes before bit 5.
                     EXPECT_EQ(dsi0.connections.keys(),
                               (QList<ZvHwDsi::ConnectionKey>{{Type::IN_P, 9}, {Type::PORT_OE, 1}, {Type::PORT_OE, 5},
                                                              {Type::PORT_IF, 0}}));
                     // Two connections may share a type and bit. Signal e is appended after b
                     // instead of being refused as a duplicate.
                     EXPECT_EQ(dsi0.connections.value({Type::PORT_OE, 5}),
                               (QList<ZvHwSignalRef>{hwSignal("b", 0, "b", 0), hwSignal("b", 0, "e", 0)}));
                 }},
                {"the first DSI of a number and the last Connections",
                 rootWith("DSILayout", dsi("1", "<Connections>" + connection("IN_P", 0, "a") + "</Connections>"
                                                + "<Other/><Connections>" + connection("OUT_T", 2, "b") + "</Connections>")
                                           + dsi("1", "<Connections>" + connection("OUT_P", 0, "c") + "</Connections>")
                                           + dsi("x", "")),
                 {},
                 [](const ZvHwUdbArray &model) {
                     // The DSI numbered x is stored as 0, next to number 1. A repeated DSI number
                     // is no error, unlike a repeated interrupt number.
                     EXPECT_EQ(model.dsis.keys(), (QList<qint32>{0, 1}));
                     EXPECT_EQ(model.dsis.value(1).number, 1);
                     // Two rules meet here. The second DSI 1 is dropped, so its OUT_P is missing;
                     // within the first one, the later Connections element replaces the earlier,
                     // so IN_P is gone and only OUT_T at bit 2 is left.
                     EXPECT_EQ(model.dsis.value(1).connections.keys(), (QList<ZvHwDsi::ConnectionKey>{{Type::OUT_T, 2}}));
                 }},
                {"unknown type", rootWith("DSILayout", dsi("0", "<Connections>" + connection("in_p", 0, "a") + "</Connections>")),
                 QStringLiteral("Unrecognized connection_type in_p")},
                {"a scoped type is no key",
                 rootWith("DSILayout", dsi("0", "<Connections>" + connection("ConnectionType::IN_P", 0, "a")
                                                    + "</Connections>")),
                 QStringLiteral("Unrecognized connection_type ConnectionType::IN_P")},
                {"unknown type and incomplete signal keep the later text",
                 rootWith("DSILayout", dsi("0", "<Connections><Connection type=\"X\" bit=\"0\"/></Connections>")),
                 QStringLiteral("Expected signal attributes")},
            }));
    EXPECT_EQ(dsiLayoutSchemaPath(), QStringLiteral(":/dtd/zvdatadsis_v1.xsd"));

    std::ostringstream out;
    // A value with a key prints as its name, and one without a key, such as -2 or 9, prints as its
    // number.
    out << Type::PORT_OE << ' ' << Type(-2) << ' ' << Type(9);
    EXPECT_EQ(out.str(), "PORT_OE -2 9");
    // Pins PORT_IF to 4, a value the key order above depends on. Both sides are wrapped because
    // valueToKey returns a char pointer, and comparing pointers would not compare the text.
    EXPECT_EQ(QLatin1String(connectionTypeMetaEnum().valueToKey(4)), QLatin1String("PORT_IF"));
}

// Every single-schema reader of these formats: validation of the file as
// stored, packed files read without it.
TEST(HobtoLayoutReaders, SingleSchemaFrame)
{
    // One row per reader. The readers return results of different model types, so the table stores
    // them behind a common signature that yields only the status.
    struct Case
    {
        const char *name;
        // The flag asks for validation against the schema before reading.
        std::function<ZvStatus(const QString &, bool)> read;
        QByteArray valid;
        // Well-formed and readable, but refused by the schema.
        QByteArray invalid;
    };
    // Turns a reader into a function that drops the model and keeps the status. The reader is
    // captured by value because the inner lambda outlives the call that made it.
    const auto statusOf = [](auto reader) {
        return [reader](const QString &path, bool validate) {
            const auto result = reader(path, validate);
            // Runs on each read below, failed ones included: a result has a value exactly when its
            // status is a success. It has to be EXPECT, since ASSERT cannot be used in a function
            // that returns a value.
            EXPECT_EQ(result.hasValue(), result.status().isSuccess());
            return result.status();
        };
    };
    // Each invalid document is a copy of the valid one with one piece of text replaced by
    // something the reader tolerates, such as deep_sleep="no", which reads as false. The replaced
    // text has to occur in the fixture: if it no longer does, both documents are equal and the
    // check that validation refuses the invalid one fails.
    const Case cases[] = {
        {"amux bus", statusOf(readAmuxBusFile), devicedbtest::amuxBusDocument(),
         QByteArray(devicedbtest::amuxBusDocument()).replace("bus=\"b\"", "bus=\"B\"")},
        // The schema asks for a feature; the reader does not.
        {"features", statusOf(readDeviceFeaturesFile), devicedbtest::deviceFeaturesDocument(),
         QByteArray(devicedbtest::deviceFeaturesDocument())
             .replace("  <Feature name=\"secure\" types=\"cm33, cm0p\"/>\n  <Feature name=\"usb\"/>\n", "")},
        {"interrupts", statusOf(readInterruptLayoutFile), devicedbtest::interruptLayoutDocument(),
         QByteArray(devicedbtest::interruptLayoutDocument()).replace("deep_sleep=\"0\"", "deep_sleep=\"no\"")},
        {"ip blocks", statusOf(readIpBlocksFile), devicedbtest::ipBlocksDocument(),
         QByteArray(devicedbtest::ipBlocksDocument()).replace("inst=\"1\"", "inst=\"-1\"")},
        {"dsi layout", statusOf(readDsiLayoutFile), devicedbtest::dsiLayoutDocument(),
         QByteArray(devicedbtest::dsiLayoutDocument()).replace("bit=\"3\"", "bit=\"three\"")},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        // The checks below are the same lines for all five readers, so the name is needed to tell
        // which one failed.
        SCOPED_TRACE(c.name);
        const QString valid = tree.writeFile(QStringLiteral("valid.zvdata"), c.valid);
        const QString invalid = tree.writeFile(QStringLiteral("invalid.zvdata"), c.invalid);
        // Packs the valid document, so a refusal further down comes from the packed form and not
        // from the content.
        const QString packed = tree.writeFile(QStringLiteral("packed.zvdata"), lvxtest::packDataFile(c.valid));
        EXPECT_TRUE(c.read(valid, true).isSuccess());
        // Shows that the document is readable as such, so the failure on the next line can only
        // come from validation.
        EXPECT_TRUE(c.read(invalid, false).isSuccess());
        EXPECT_FALSE(c.read(invalid, true).isSuccess());
        EXPECT_TRUE(c.read(packed, false).isSuccess());
        EXPECT_FALSE(c.read(packed, true).isSuccess());
        const QString missing = tree.path(QStringLiteral("missing.zvdata"));
        // The whole message is compared: the path as passed in, then the system's error text. No
        // file of this name is written to the tree.
        EXPECT_EQ(c.read(missing, false).message(), missing + QStringLiteral(": No such file or directory"));
    }
}
