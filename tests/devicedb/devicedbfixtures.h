#pragma once

// Part files shared by the device database tests: each is valid against its
// schema unless its name says otherwise.

#include "devicedb/readers/hwsignal.h"
#include "foundation/status.h"
#include "support/foundation/printers.h"

#include <QByteArray>
#include <QString>

#include <ostream>

namespace norda::config_toolkit {

inline void PrintTo(const ZvStatus &status, std::ostream *out)
{
    *out << '{' << status.code() << ", \"" << status.message().toStdString() << "\"}";
}

} // namespace norda::config_toolkit

namespace norda::config_toolkit::devicedb::viewhobto {

inline void PrintTo(const ZvHwSignal &signal, std::ostream *out)
{
    *out << signal.block.toStdString() << '[' << signal.inst << "]." << signal.signal.toStdString() << '['
         << signal.wire << "]:" << signal.connectionIndex;
}

} // namespace norda::config_toolkit::devicedb::viewhobto

namespace devicedbtest {

inline QByteArray schemaNamespace(const char *schemaName)
{
    return QByteArray("http://www.varentek.com/xsd/") + schemaName;
}

inline QByteArray mpcLocationsDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<MpcLocations xmlns=\"http://www.varentek.com/xsd/zvmpclocations_v1\" xml_version=\"1\">\n"
           "  <MpcLocation mpcId=\"mpc0\" location=\"sram[0].mpc[0]\"/>\n"
           "  <MpcLocation mpcId=\"mpc1\" location=\"flash[0].mpc[1]\"/>\n"
           "</MpcLocations>\n";
}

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

inline QByteArray memoryProtectionDocument()
{
    return "<?xml version=\"1.0\"?>\n"
           "<MemoryProtection xmlns=\"http://www.varentek.com/xsd/zvdatampc_v1\" xml_version=\"1\">\n"
           "  <Mpc mpcId=\"mpc0\" memoryId=\"sram\" memoryOffset=\"0x8000\" size=\"0x10000\" blockSize=\"4096\"/>\n"
           "  <Mpc mpcId=\"mpc1\" reservationId=\"xip\" memoryOffset=\"0\" size=\"1048576\" blockSize=\"0x1000\"/>\n"
           "</MemoryProtection>\n";
}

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
    const QByteArray root = "<ArchIP xmlns=\"" + schemaNamespace("zvipconnectivity_v") + QByteArray::number(version)
        + "\" type=\"tcpwm\" display_name=\"Timer\" sas_name=\"tcpwm\" sas_version=\"" + QByteArray::number(version)
        + "\"";
    switch (version) {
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
    case 2:
        return "<?xml version=\"1.0\"?>\n" + root + " xml_version=\"2\">\n"
            "  <Register name=\"CTRL\" mask=\"0x1\" type=\"ROUTE_ENABLE\"/>\n"
            "  <Port name=\"tr_in\" type=\"ANALOG\" direction=\"IN_OUT\" width=\"2\" routable=\"true\""
            " inputWire=\"w0\" outputWire=\"w1\"/>\n"
            "  <Switch name=\"s0\" type=\"ANALOG\" inputWire=\"w0\" outputWire=\"w1\">\n"
            "    <Register control=\"FIRMWARE\" name=\"SW\" mask=\"0x4\"/>\n"
            "  </Switch>\n"
            "</ArchIP>\n";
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
    default:
        return "<?xml version=\"1.0\"?>\n" + root + " requiredState=\"`${enabled ? 1 : 0}`\">\n"
            "  <Port name=\"p\" type=\"DIGITAL\" direction=\"ANY\" width=\"1\"/>\n"
            "</ArchIP>\n";
    }
}

} // namespace devicedbtest
