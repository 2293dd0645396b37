/*
 * Supplies the material the device database tests share: XML documents built as byte arrays, a
 * runner for tables of reader cases, checks of failure texts, gtest printers and a recorder of
 * debug messages. Builders that take a version write it into the schema namespace and vary
 * elements or attributes with it, so a test chooses a schema by number. The runner writes a case
 * to a temporary file, hands its path to the reader and judges a failure with isStreamFailure().
 * The builders keep no state; DevelopmentLog, in contrast, changes the logging rules of the whole
 * process while it lives.
 */
#pragma once

// Part files shared by the device database tests: each is valid against its
// schema unless its name says otherwise.

#include "devicedb/readers/hwsignal.h"
#include "devicedb/readers/partfilereading.h"
#include "foundation/status.h"
#include "support/foundation/printers.h"
#include "support/foundation/temptree.h"
#include "tests/support/toolkit/messagerecorder.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace norda::config_toolkit {

// gtest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// ZvStatus. A failed comparison then shows code and message, such as {-1, "text"}, instead of raw
// bytes.
inline void PrintTo(const ZvStatus &status, std::ostream *out)
{
    *out << '{' << status.code() << ", \"" << status.message().toStdString() << "\"}";
}

} // namespace norda::config_toolkit

namespace norda::config_toolkit::devicedb::viewhobto {

// Kept in the namespace of ZvHwSignal for the same lookup. Block sar, instance 1, signal in, wire
// 2 and connection index 3 print as "sar[1].in[2]:3".
inline void PrintTo(const ZvHwSignal &signal, std::ostream *out)
{
    *out << signal.block.toStdString() << '[' << signal.inst << "]." << signal.signal.toStdString() << '['
         << signal.wire << "]:" << signal.connectionIndex;
}

} // namespace norda::config_toolkit::devicedb::viewhobto

namespace devicedbtest {

// Turns the "development" debug messages on and records them while it
// lives.
class DevelopmentLog
{
public:
    // The recorder member is constructed before this body runs, so it is in place when the
    // messages are turned on. The rules apply to the whole process, not only to the current test.
    DevelopmentLog() { QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true")); }
    // Clears the rules instead of restoring earlier ones. Two logs must therefore not overlap: the
    // first to end would silence the category for the other.
    ~DevelopmentLog() { QLoggingCategory::setFilterRules(QString()); }
    // A copy's destructor would clear the rules while the original is still recording, so copying
    // is ruled out.
    DevelopmentLog(const DevelopmentLog &) = delete;
    DevelopmentLog &operator=(const DevelopmentLog &) = delete;

    // Gives the texts recorded so far, in the recorder's order and from the "development" category
    // alone, so messages of other categories cannot upset an exact comparison.
    QStringList texts() const
    {
        QStringList texts;
        for (const lvxtest::RecordedMessage &message : m_recorder.messages(QStringLiteral("development")))
            texts.append(message.text);
        return texts;
    }

private:
    // Outlives the destructor's body, so the rules are already cleared when recording ends.
    lvxtest::MessageRecorder m_recorder;
};

// A failure of the file's content: "<path>(<line>,<column>): <error>".
inline ::testing::AssertionResult isStreamFailure(const norda::config_toolkit::ZvStatus &status, const QString &path,
                                                  const QString &error)
{
    // Start and end of the message are compared and the position between them is left open, so a
    // document can be laid out anew without touching the expected errors. For path "a.xml" and
    // error "Bad", "a.xml(3,7): Bad" passes and "a.xml: Bad" does not. The code has to be -1 as
    // well.
    const QString message = status.message();
    if (status.code() == -1 && message.startsWith(path + u'(') && message.endsWith(QStringLiteral("): ") + error))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status {" << status.code() << ", " << message.toStdString()
                                         << "} is not the failure " << error.toStdString();
}

// A refusal of a file from outside: "<path>: <cause>" for a file that is no
// document, "<path>(<line>,<column>): <cause>" for a document refused where
// reading stopped.
inline ::testing::AssertionResult isRefusal(const QString &text, const QString &path, const QString &cause)
{
    // The form without a position has to match in full.
    if (text == path + QStringLiteral(": ") + cause)
        return ::testing::AssertionSuccess();
    // Anchored at both ends, so nothing but "(<line>,<column>): " may stand between path and
    // cause. Being static, it is compiled once.
    static const QRegularExpression position(QStringLiteral("^\\(\\d+,\\d+\\): $"));
    // Cuts out what is left after path and cause are taken away. In "a.xml(3,14): Bad" the path
    // has 5 characters and the cause 3 of 16, so mid(5, 8) gives "(3,14): ", which matches. Unlike
    // isStreamFailure(), this does check that the position consists of numbers.
    if (text.startsWith(path) && text.endsWith(cause)
        && position.match(text.mid(path.size(), text.size() - path.size() - cause.size())).hasMatch()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << '"' << text.toStdString() << "\" is not the refusal of "
                                         << path.toStdString() << ": " << cause.toStdString();
}

// One file of a reader's table: the file reads and passes the check, or
// fails with "<path>(<line>,<column>): <error>".
template<typename Model>
struct ReaderCase
{
    // The check may be left out, for a case that expects an error or only asks that the file
    // reads.
    ReaderCase(const char *name, QByteArray file, QString error, std::function<void(const Model &)> check = nullptr)
        : name(name)
        , file(std::move(file))
        , error(std::move(error))
        , check(std::move(check))
    {}

    // Only the pointer is kept, so the text has to outlive the case, as a string literal does.
    const char *name;
    QByteArray file;
    // Empty: the file reads.
    QString error;
    // Called with the model of a file that was read; a case that expects an error never reaches
    // it.
    std::function<void(const Model &)> check;
};

// Runs the cases in order, with one temporary tree and one file name for all, and passes false as
// the reader's second argument each time. Model cannot be deduced from a lambda, so a caller that
// passes one has to name the type: runReaderCases<Model>(...).
template<typename Model>
void runReaderCases(
    const std::function<norda::config_toolkit::devicedb::ZvPartFileResult<Model>(const QString &, bool)> &read,
    const std::vector<ReaderCase<Model>> &cases)
{
    lvx_test::TempTree tree;
    for (const ReaderCase<Model> &c : cases) {
        // Adds the case's name to each failure reported below, including those raised inside its
        // check.
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("part.zvdata"), c.file);
        const norda::config_toolkit::devicedb::ZvPartFileResult<Model> result = read(path, false);
        // Compares outcome with expectation in both directions, an unexpected success failing too.
        // Being an ASSERT, it leaves the function on a mismatch: the remaining cases do not run,
        // and value() below is not reached without a value.
        ASSERT_EQ(result.hasValue(), c.error.isEmpty()) << result.status().message().toStdString();
        if (!c.error.isEmpty()) {
            // A failed read has no model to hand on, so the case ends here.
            EXPECT_TRUE(isStreamFailure(result.status(), path, c.error));
            continue;
        }
        // The model belongs to the result, which ends with this round of the loop; a check must
        // not keep a reference to it.
        if (c.check)
            c.check(*result.value());
    }
}

// The name is appended as given. For a versioned schema the caller passes it up to the "_v" and
// adds the number itself, as ipConnectivityDocument() does.
inline QByteArray schemaNamespace(const char *schemaName)
{
    return QByteArray("http://www.varentek.com/xsd/") + schemaName;
}

// The ids mpc0 and mpc1 are also those of memoryProtectionDocument(), so the two documents fit
// together; rename them in both.
inline QByteArray mpcLocationsDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<MpcLocations xmlns=\"http://www.varentek.com/xsd/zvmpclocations_v1\" xml_version=\"1\">\n"
           "  <MpcLocation mpcId=\"mpc0\" location=\"sram[0].mpc[0]\"/>\n"
           "  <MpcLocation mpcId=\"mpc1\" location=\"flash[0].mpc[1]\"/>\n"
           "</MpcLocations>\n";
}

// The first connection has plain values and no repeatCount. The second is repeated twice and uses
// $idx in three ways: as a whole instance, inside a block name and as a wire, so a reader that
// replaced it in just one of these places would show.
inline QByteArray connectionsDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<Connections xmlns=\"http://www.varentek.com/xsd/zvdataconnections_v1\">\n"
           "  <Connection>\n"
           "    <Target block=\"tcpwm\" inst=\"0\" signal=\"tr_out\" wire=\"1\"/>\n"
           "    <Target block=\"dma\" inst=\"1\" signal=\"tr_in\" wire=\"0\"/>\n"
           "  </Connection>\n"
           "  <Connection repeatCount=\"2\">\n"
           "    <Target block=\"scb\" inst=\"$idx\" signal=\"tx\" wire=\"0\"/>\n"
           "    <Target block=\"pin_$idx\" inst=\"0\" signal=\"io\" wire=\"$idx\"/>\n"
           "  </Connection>\n"
           "</Connections>\n";
}

// Holds one wounding of each of five kinds. They differ in shape: the memory wounding names a
// memoryId and has no blocks, the NaWounding lists two blocks, and the index wounding puts its
// block under a numbered ResourceIndex.
inline QByteArray woundingsDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<Woundings xmlns=\"http://www.varentek.com/xsd/zvchipresourcewoundings_v1\" xml_version=\"1\">\n"
           "  <MemoryWounding name=\"FLASH_SIZE_KB\" memoryId=\"flash\"/>\n"
           "  <BooleanWounding name=\"crypto\"><Block name=\"crypto0\"/></BooleanWounding>\n"
           "  <NaWounding name=\"usb\"><Block name=\"usb0\"/><Block name=\"usb1\"/></NaWounding>\n"
           "  <RemoveListWounding name=\"scbs\"><Block name=\"scb7\"/></RemoveListWounding>\n"
           "  <IndexResourceWounding name=\"tcpwm\">\n"
           "    <ResourceIndex index=\"3\"><Block name=\"tcpwm3\"/></ResourceIndex>\n"
           "  </IndexResourceWounding>\n"
           "</Woundings>\n";
}

// Mixes the two notations of numbers on purpose of coverage: both block sizes are 4096, once
// written as 0x1000, and the sizes are 0x10000 (16 blocks) and 1048576 (256 blocks). The first Mpc
// refers to a memory, the second to a reservation.
inline QByteArray memoryProtectionDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<MemoryProtection xmlns=\"http://www.varentek.com/xsd/zvdatampc_v1\" xml_version=\"1\">\n"
           "  <Mpc mpcId=\"mpc0\" memoryId=\"sram\" memoryOffset=\"0x8000\" size=\"0x10000\" blockSize=\"4096\"/>\n"
           "  <Mpc mpcId=\"mpc1\" reservationId=\"xip\" memoryOffset=\"0\" size=\"1048576\" blockSize=\"0x1000\"/>\n"
           "</MemoryProtection>\n";
}

// The parts refer to each other by id: map code to flash, the external memory and map xip to the
// reservation xip, and the bus master to view cm4. An id has to be changed at all its uses. The
// flash map covers the whole 0x100000 bytes, and qspi takes 0x1000000 of the 0x8000000 reserved.
// Empty displayName and suffix values stand beside filled ones, so that an attribute that is
// present but empty is covered.
inline QByteArray memoriesDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<Memories xmlns=\"http://www.varentek.com/xsd/zvdatamemories_v1\" xml_version=\"1\">\n"
           "  <PhysicalMemories>\n"
           "    <Description>Two memories</Description>\n"
           "    <PhysicalMemory memoryId=\"flash\" displayName=\"Flash\" description=\"Code\" size=\"0x100000\""
           " eraseSize=\"512\">\n"
           "      <Capabilities><Capability>Executable</Capability><Capability>Readable</Capability></Capabilities>\n"
           "    </PhysicalMemory>\n"
           "    <ExternalReservation reservationId=\"xip\" size=\"0x8000000\"/>\n"
           "    <ExternalMemory memoryId=\"qspi\" displayName=\"\" description=\"Serial\" size=\"0x1000000\""
           " reservationId=\"xip\" offset=\"0\"/>\n"
           "  </PhysicalMemories>\n"
           "  <MemoryViews>\n"
           "    <MemoryView viewId=\"cm4\">\n"
           "      <Map mapId=\"code\" memoryId=\"flash\" offset=\"0x0\" address=\"0x10000000\" size=\"0x100000\""
           " suffix=\"\">\n"
           "        <CapabilitiesAdd><Capability>ICache</Capability></CapabilitiesAdd>\n"
           "      </Map>\n"
           "      <Map mapId=\"xip\" reservationId=\"xip\" offset=\"0\" address=\"0x18000000\" size=\"0x8000000\""
           " suffix=\"_xip\"/>\n"
           "    </MemoryView>\n"
           "  </MemoryViews>\n"
           "  <BusMasters><Core type=\"CM4\" index=\"0\" viewId=\"cm4\"/></BusMasters>\n"
           "</Memories>\n";
}

// One description per schema version, each using what its version adds.
inline QByteArray ipConnectivityDocument(int version)
{
    // The start tag is left open, without its closing bracket, because each version below adds
    // attributes of its own before closing it.
    const QByteArray root = "<ArchIP xmlns=\"" + schemaNamespace("zvipconnectivity_v") + QByteArray::number(version)
        + "\" type=\"tcpwm\" display_name=\"Timer\" sas_name=\"tcpwm\" sas_version=\"" + QByteArray::number(version)
        + "\"";
    switch (version) {
    // Here a top-level register states its purpose in "control", and the second register leaves it
    // out. The mux input selects by value, the output by register, shift and mask.
    case 1:
        return "<?xml version=\"1.0\"?>\n" + root + " xml_version=\"1\">\n"
            "  <Register name=\"CTRL\" mask=\"0x1\" control=\"ROUTE_ENABLE\"/>\n"
            "  <Register name=\"STATUS\" mask=\"0x2\"/>\n"
            "  <Port name=\"tr_in\" type=\"DIGITAL\" direction=\"INPUT\" width=\"1\"/>\n"
            "  <Wire name=\"w0\" width=\"1\"/>\n"
            "  <Mux name=\"m0\" count=\"1\" capacity=\"1\" type=\"DIGITAL\">\n"
            "    <Input name=\"i0\" wire=\"w0\" value=\"1\"/>\n"
            "    <Output name=\"o0\" wire=\"w1\" register=\"CTRL\" shift=\"0\" mask=\"0x1\"/>\n"
            "  </Mux>\n"
            "  <Switch name=\"s0\" type=\"DIGITAL\" inputWire=\"w0\" outputWire=\"w1\">\n"
            "    <Register control=\"FIRMWARE\" name=\"SW\" mask=\"0x4\"/>\n"
            "    <Register control=\"CLEAR\" name=\"SW2\" mask=\"0x8\"/>\n"
            "  </Switch>\n"
            "  <Block type=\"counter\" display_name=\"Counter\" count=\"4\">\n"
            "    <Term name=\"clk\" type=\"DIGITAL\" direction=\"INPUT\" wire=\"w0\"/>\n"
            "  </Block>\n"
            "  <Include refName=\"dma\" refVer=\"2\" subBlock=\"true\" count=\"1\">\n"
            "    <Connection wire=\"w0\" ref_port=\"p0\"/>\n"
            "  </Include>\n"
            "</ArchIP>\n";
    // A top-level register now uses "type" for what version 1 calls "control", while registers
    // inside a switch keep "control". The port gains routable and its two wires.
    case 2:
        return "<?xml version=\"1.0\"?>\n" + root + " xml_version=\"2\">\n"
            "  <Register name=\"CTRL\" mask=\"0x1\" type=\"ROUTE_ENABLE\"/>\n"
            "  <Port name=\"tr_in\" type=\"ANALOG\" direction=\"IN_OUT\" width=\"2\" routable=\"true\""
            " inputWire=\"w0\" outputWire=\"w1\"/>\n"
            "  <Switch name=\"s0\" type=\"ANALOG\" inputWire=\"w0\" outputWire=\"w1\">\n"
            "    <Register control=\"FIRMWARE\" name=\"SW\" mask=\"0x4\"/>\n"
            "  </Switch>\n"
            "</ArchIP>\n";
    // The root has requiredState in place of xml_version. Names, widths and flags may now be
    // expressions between backticks, so these attributes cannot be read as plain numbers or
    // booleans. Variables, costs, dependent blocks, and Control and Define entries in a switch
    // appear as well, along with a wire of width -1.
    case 3:
        return "<?xml version=\"1.0\"?>\n" + root + " requiredState=\"ENABLED\">\n"
            "  <Variable name=\"n\" value=\"4\" exportToLookup=\"true\"/>\n"
            "  <Register name=\"CTRL\" mask=\"0x1\"/>\n"
            "  <DependentBlock type=\"clock\"/>\n"
            "  <Port name=\"`${name}`\" type=\"DIGITAL\" direction=\"OUTPUT\" width=\"`${n}`\" cost=\"7\"/>\n"
            "  <Wire name=\"w0\" width=\"-1\" cost=\"3\"/>\n"
            "  <Switch name=\"s0\" type=\"DIGITAL\" inputWire=\"w0\" outputWire=\"w1\" count=\"2\" cost=\"9\">\n"
            "    <Control type=\"HARDWARE\" signal=\"en\" valid=\"true\" count=\"1\">\n"
            "      <Role name=\"gate\" valid=\"`${n > 2}`\"/>\n"
            "    </Control>\n"
            "    <Register name=\"SW\" mask=\"0x4\" generateCode=\"false\" count=\"2\"/>\n"
            "    <Define name=\"D\" value=\"1\" generateCode=\"true\" count=\"1\"/>\n"
            "  </Switch>\n"
            "  <Block type=\"counter\" display_name=\"Counter\" count=\"1\" requiredState=\"DISABLED\">\n"
            "    <Variable name=\"v\" value=\"1\"/>\n"
            "    <Term name=\"clk\" type=\"DIGITAL\" direction=\"INPUT\" wire=\"w0\" valid=\"false\"/>\n"
            "    <DependentBlock type=\"pclk\"/>\n"
            "  </Block>\n"
            "  <Include refName=\"dma\" refVer=\"1\" subBlock=\"false\" count=\"1\">\n"
            "    <Variable name=\"ch\" value=\"0\"/>\n"
            "    <Connection wire=\"w0\" ref_port=\"p0\" valid=\"false\"/>\n"
            "  </Include>\n"
            "</ArchIP>\n";
    // Adds prot_inst on the root and on a block, usage and usageGroup, and a Define inside a mux
    // input. The output has a value and a count given by an expression, where version 1 has a
    // register, shift and mask.
    case 4:
        return "<?xml version=\"1.0\"?>\n" + root + " prot_inst=\"1\">\n"
            "  <Port usage=\"trigger\" name=\"p\" type=\"DIGITAL\" direction=\"ANY\" width=\"1\" usageGroup=\"g\"/>\n"
            "  <Wire name=\"w0\" width=\"1\"/>\n"
            "  <Mux name=\"m0\" count=\"1\" capacity=\"1\" type=\"DIGITAL\" usageGroup=\"g\">\n"
            "    <Input name=\"i0\" wire=\"w0\" register=\"R\" generateCode=\"false\">\n"
            "      <Define name=\"D\" value=\"1\" generateCode=\"true\" count=\"1\"/>\n"
            "    </Input>\n"
            "    <Output name=\"o0\" wire=\"w1\" value=\"2\" count=\"`${n}`\"/>\n"
            "  </Mux>\n"
            "  <Block type=\"counter\" display_name=\"Counter\" count=\"1\" valid=\"`${n > 0}`\" prot_inst=\"0\"/>\n"
            "</ArchIP>\n";
    // Takes every number outside 1 to 4 and still writes that number into the namespace, so the
    // caller has to pass one that has a schema. What sets it apart from version 3 is requiredState
    // given as an expression.
    default:
        return "<?xml version=\"1.0\"?>\n" + root + " requiredState=\"`${enabled ? 1 : 0}`\">\n"
            "  <Port name=\"p\" type=\"DIGITAL\" direction=\"ANY\" width=\"1\"/>\n"
            "</ArchIP>\n";
    }
}

// Version 1 has the GRID layout and no displayPosition; any other number gives COORDINATE and a
// displayPosition on the second pin. Pad 0 carries two fixed functions, only the second with a
// connectionIndex. Pin 2 joins two pads, VDDD and P0.0, so pad 0 is reached from both pins and a
// lookup from pad to pin has more than one answer.
inline QByteArray pinsDocument(int version)
{
    return "<?xml version=\"1.0\"?>\n"
           "<Pins xmlns=\"http://www.varentek.com/xsd/zvdatapins_v" + QByteArray::number(version) + "\" xml_version=\""
        + QByteArray::number(version) + "\">\n"
           "  <Pads>\n"
           "    <Pad number=\"0\" name=\"P0.0\" type=\"GPIO\" io_supply=\"VDDIO0\" die=\"0\" port=\"0\" port_pin=\"0\">\n"
           "      <FixedFunction type=\"HSIOM\" sel=\"8\" define=\"P0_0_SCB0_RX\" block=\"scb\" inst=\"0\""
           " signal=\"uart_rx\" wire=\"0\"/>\n"
           "      <FixedFunction type=\"ANALOG\" sel=\"0\" define=\"P0_0_SAR\" block=\"sar\" inst=\"1\" signal=\"in\""
           " wire=\"2\" connectionIndex=\"3\"/>\n"
           "    </Pad>\n"
           "    <Pad number=\"1\" name=\"VDDD\" type=\"PWR\" io_supply=\"VDDD\" die=\"0\"/>\n"
           "  </Pads>\n"
           "  <Packages>\n"
           "    <Package name=\"QFN40\" layout=\"" + QByteArray(version == 1 ? "GRID" : "COORDINATE") + "\" x=\"6\" y=\"7\">\n"
           "      <Pin position=\"1\" name=\"P0.0\"><Pad number=\"0\" name=\"P0.0\"/></Pin>\n"
           "      <Pin position=\"2\" name=\"VDDD\"" + QByteArray(version == 1 ? "" : " displayPosition=\"B2\"") + ">"
           "<Pad number=\"1\" name=\"VDDD\"/><Pad number=\"0\" name=\"P0.0\"/></Pin>\n"
           "    </Package>\n"
           "  </Packages>\n"
           "</Pins>\n";
}

// The inner package QFN40 is the one pinsDocument() declares, and inner positions 1 and 2 are its
// pins. The external pins show both shapes, one with inner pins and one with a moduleConnection
// alone. The two internal pins name the same signal and wire and differ in connectionIndex and
// inner pin, so the signal's name alone does not tell them apart. Version 1 leaves out
// displayPosition.
inline QByteArray modulePackageDocument(int version)
{
    return "<?xml version=\"1.0\"?>\n"
           "<ModulePackage xmlns=\"http://www.varentek.com/xsd/zvmodulepackage_v" + QByteArray::number(version)
        + "\" name=\"MOD48\" innerPackage=\"QFN40\" layout=\"GRID\" x=\"8\" y=\"6\" xml_version=\""
        + QByteArray::number(version) + "\">\n"
           "  <ExternalPin name=\"P0.0\" position=\"A1\" number=\"1\"" + QByteArray(version == 1 ? "" : " displayPosition=\"1\"")
        + "><InnerPin position=\"1\"/><InnerPin position=\"2\"/></ExternalPin>\n"
           "  <ExternalPin name=\"GND\" position=\"A2\" moduleConnection=\"GND\"/>\n"
           "  <InternalPin block=\"tcpwm\" inst=\"0\" signal=\"line\" wire=\"3\"><InnerPin position=\"3\"/></InternalPin>\n"
           "  <InternalPin block=\"tcpwm\" inst=\"0\" signal=\"line\" wire=\"3\" connectionIndex=\"2\"/>\n"
           "</ModulePackage>\n";
}

// Both segments are called seg0 and differ in bus and define, so a name identifies a segment only
// together with its bus. The pads stand as 7 before 3, which shows whether a reader keeps the
// file's order, and the second segment is empty.
inline QByteArray amuxBusDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<AmuxBus xmlns=\"http://www.varentek.com/xsd/zvdataamuxbus_v1\" xml_version=\"1\">\n"
           "  <Segments>\n"
           "    <Segment name=\"seg0\" bus=\"a\" define=\"AMUXA_0\">\n"
           "      <Pad number=\"7\" name=\"P7.0\"/><Pad number=\"3\" name=\"P3.1\"/>\n"
           "      <Connection name=\"sar_in\" block=\"sar\" inst=\"0\" signal=\"vplus\" wire=\"0\"/>\n"
           "    </Segment>\n"
           "    <Segment name=\"seg0\" bus=\"b\" define=\"AMUXB_0\"/>\n"
           "  </Segments>\n"
           "  <Switches>\n"
           "    <Switch number=\"1\" register=\"HSIOM_AMUX_SPLIT_CTL\" leftA=\"sl_a\" leftAMask=\"0x1\" leftB=\"sl_b\""
           " leftBMask=\"0x10\" rightA=\"sr_a\" rightAMask=\"0x2\" rightB=\"sr_b\" rightBMask=\"0x20\"/>\n"
           "  </Switches>\n"
           "</AmuxBus>\n";
}

// Version 1: one Peri of dividers and outputs; 2: groups; 3: groups per
// peripheral instance.
inline QByteArray clockLayoutDocument(int version)
{
    // The same dividers and outputs go into each group of each version, so results of different
    // versions can be compared: four 8-bit dividers without a fraction, two 16-bit ones with 5
    // fractional bits, and two outputs.
    const QByteArray group = "<Dividers><Type int_size=\"8\" fract_size=\"0\" count=\"4\"/>"
                             "<Type int_size=\"16\" fract_size=\"5\" count=\"2\"/></Dividers>"
                             "<Outputs><Connection number=\"0\" block=\"scb\" inst=\"0\" signal=\"clock\" wire=\"0\"/>"
                             "<Connection number=\"1\" block=\"tcpwm\" inst=\"1\" signal=\"clock\" wire=\"2\"/></Outputs>";
    QByteArray peri;
    // Version 1 puts the content straight into Peri, version 2 into the groups 0 and 1. Any other
    // number takes the last branch, where instance 1 has only group 2: group numbers need not
    // start at 0, so they cannot serve as list positions.
    if (version == 1)
        peri = "  <Peri>" + group + "</Peri>\n";
    else if (version == 2)
        peri = "  <Peri><Group number=\"0\">" + group + "</Group><Group number=\"1\">" + group + "</Group></Peri>\n";
    else
        peri = "  <Peri inst=\"0\"><Group number=\"0\">" + group + "</Group></Peri>\n"
               "  <Peri inst=\"1\"><Group number=\"2\">" + group + "</Group></Peri>\n";
    // The root clock has LPStamaxFreq in version 3 alone; in the others the attribute is absent,
    // not empty.
    return "<?xml version=\"1.0\"?>\n"
           "<ClockLayout xmlns=\"http://www.varentek.com/xsd/zvdataclocks_v" + QByteArray::number(version)
        + "\" xml_version=\"" + QByteArray::number(version) + "\">\n"
           "  <Roots>\n"
           "    <Root signal=\"clk_hf\" wire=\"0\"" + QByteArray(version == 3 ? " LPStamaxFreq=\"50\"" : "") + ">"
           "<Connection block=\"cpuss\" inst=\"0\" signal=\"clk_fast\" wire=\"0\"/></Root>\n"
           "  </Roots>\n" + peri + "</ClockLayout>\n";
}

// The types of the first feature are a list in one attribute, with a space after the comma that a
// reader has to deal with. The second feature has no types attribute at all.
inline QByteArray deviceFeaturesDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<DeviceFeatures xmlns=\"http://www.varentek.com/xsd/zvdatafeatures_v1\" xml_version=\"1\">\n"
           "  <Feature name=\"secure\" types=\"cm33, cm0p\"/>\n"
           "  <Feature name=\"usb\"/>\n"
           "</DeviceFeatures>\n";
}

// Number 5 stands before 2, so the file's order and the numeric order differ. Both ways of writing
// a boolean occur, "true" and "0", and only the second interrupt has a connectionIndex.
inline QByteArray interruptLayoutDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<InterruptLayout xmlns=\"http://www.varentek.com/xsd/zvdatainterrupts_v1\" xml_version=\"1\">\n"
           "  <Interrupt number=\"5\" block=\"scb\" inst=\"0\" signal=\"interrupt\" wire=\"0\" deep_sleep=\"true\"/>\n"
           "  <Interrupt number=\"2\" block=\"tcpwm\" inst=\"1\" signal=\"irq\" wire=\"3\" connectionIndex=\"3\""
           " deep_sleep=\"0\"/>\n"
           "</InterruptLayout>\n";
}

// Only the first block type names an archIpType. The parameters of block scb give no type, their
// block name being a declared type itself, while scb_alt has to say that it is of type scb. FIFO
// is 64 in one and 128 in the other, so a mix-up of the two shows.
inline QByteArray ipBlocksDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<IpBlocks xmlns=\"http://www.varentek.com/xsd/zvdataipblocks_v1\" xml_version=\"1\">\n"
           "  <IpBlock type=\"scb\" version=\"3\" archIpType=\"serial\"/>\n"
           "  <IpBlock type=\"tcpwm\" version=\"2\"/>\n"
           "  <IpParameters>\n"
           "    <IpParameter block=\"scb\" inst=\"1\"><Parameter name=\"FIFO\" value=\"64\"/></IpParameter>\n"
           "    <IpParameter type=\"scb\" block=\"scb_alt\" inst=\"0\"><Parameter name=\"FIFO\" value=\"128\"/>"
           "<Parameter name=\"HAS_MEMORY_DATA\" value=\"1\"/></IpParameter>\n"
           "  </IpParameters>\n"
           "</IpBlocks>\n";
}

// One group serves all versions. Its input and two targets use the trigger_on values EDGE, LEVEL
// and BOTH in turn, and the second target has a connectionIndex but no define.
inline QByteArray triggerLayoutDocument(int version)
{
    const QByteArray group = "<TriggerGroup type=\"MUX\" name=\"tr_mux0\" number=\"0\">"
                             "<Inputs><Input number=\"1\" define=\"TR_IN1\" block=\"tcpwm\" inst=\"0\" signal=\"tr_overflow\""
                             " wire=\"2\" trigger_on=\"EDGE\"/></Inputs>"
                             "<Outputs><Output number=\"4\"><Target define=\"TR_DMA\" block=\"dma\" inst=\"0\" signal=\"tr_in\""
                             " wire=\"0\" trigger_on=\"LEVEL\"/><Target block=\"dma\" inst=\"1\" signal=\"tr_in\" wire=\"1\""
                             " connectionIndex=\"2\" trigger_on=\"BOTH\"/></Output></Outputs>"
                             "</TriggerGroup>";
    const QByteArray root = "<TriggerLayout xmlns=\"http://www.varentek.com/xsd/zvdatatriggers_v"
        + QByteArray::number(version) + "\" xml_version=\"" + QByteArray::number(version) + "\">\n";
    // Version 1 has the group directly under the root; the later form wraps it in a Peri per
    // instance.
    if (version == 1)
        return "<?xml version=\"1.0\"?>\n" + root + "  " + group + "\n</TriggerLayout>\n";
    // The second group is a changed copy, since replace() alters the array it is called on and
    // group is const. Instances 0 and 3 leave a gap, so an instance number is not a position in
    // the list.
    return "<?xml version=\"1.0\"?>\n" + root + "  <Peri inst=\"0\">" + group + "</Peri>\n  <Peri inst=\"3\">"
        + QByteArray(group).replace("\"MUX\"", "\"ONE_TO_ONE\"") + "</Peri>\n</TriggerLayout>\n";
}

// The three connections use different types and the bits 0, 1 and 3. Bit 2 is missing, so a bit
// cannot be taken from the position in the list.
inline QByteArray dsiLayoutDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<DSILayout xmlns=\"http://www.varentek.com/xsd/zvdatadsis_v1\" xml_version=\"1\">\n"
           "  <DSI number=\"0\"><Connections>\n"
           "    <Connection type=\"PORT_IF\" bit=\"0\" block=\"ioss\" inst=\"0\" signal=\"port_if\" wire=\"0\"/>\n"
           "    <Connection type=\"PORT_OE\" bit=\"1\" block=\"ioss\" inst=\"0\" signal=\"port_oe\" wire=\"1\"/>\n"
           "    <Connection type=\"IN_P\" bit=\"3\" block=\"udb\" inst=\"0\" signal=\"in\" wire=\"3\"/>\n"
           "  </Connections></DSI>\n"
           "</DSILayout>\n";
}

// A hobto view.xml: 0 for the view schema, 1 to 3 for the die schemas, each
// with every element its schema declares.
inline QByteArray hobtoViewDocument(int dieVersion)
{
    // Only the view schema and die version 3 take a display name, define and default index on a
    // core; in versions 1 and 2 a core has nothing but type and count.
    const bool fullCores = dieVersion == 0 || dieVersion == 3;
    const QByteArray cores = "  <Cores><Core type=\"CortexM4\" count=\"1\""
        + QByteArray(fullCores ? " displayName=\"App\" define=\"CM4\" default-index=\"0\"" : "") + "/></Cores>\n"
        "  <Clocks file=\"clocks\"/><DSIs file=\"dsis\"/><Interrupts file=\"irq\"/><IPs file=\"ips\"/>\n";
    // Two modules, so that a lookup by name has something to choose from. Die version 1 goes
    // without them.
    const QByteArray module = "  <Module name=\"M1\" file=\"m1.xml\"/><Module name=\"M2\" file=\"m2.xml\"/>\n";
    // The view schema has a root of its own, View, without an xml_version. The last element is a
    // CustomData without a location, beside one that has it.
    if (dieVersion == 0) {
        return "<?xml version=\"1.0\"?>\n<View xmlns=\"http://www.varentek.com/xsd/zvhobtoview_v1\">\n" + cores
            + "  <Memories file=\"mem\"/><Mpc file=\"mpc\"/><Pins file=\"pins\"/><Triggers file=\"tr\"/>"
              "<AmuxBus file=\"amux\"/>\n" + module
            + "  <ProtectionRegions file=\"prot\"/><Features file=\"feat\"/>\n"
              "  <CustomData location=\"a.xml\"/><CustomData/>\n</View>\n";
    }
    // The die versions share the root Files and carry the number in both namespace and
    // xml_version. Modules are added from version 2 on. The number is not checked, so the caller
    // has to keep it between 0 and 3.
    return "<?xml version=\"1.0\"?>\n<Files xmlns=\"http://www.varentek.com/xsd/zvhobtoviewdie_v"
        + QByteArray::number(dieVersion) + "\" xml_version=\"" + QByteArray::number(dieVersion) + "\">\n" + cores
        + "  <Pins file=\"pins\"/><Triggers file=\"tr\"/><AmuxBus file=\"amux\"/>\n"
        + (dieVersion >= 2 ? module : QByteArray()) + "</Files>\n";
}

} // namespace devicedbtest
