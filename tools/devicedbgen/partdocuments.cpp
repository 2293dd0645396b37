/*
 * Builds the contents of the library's files in memory and leaves the writing to the caller.
 * Mostly fixed documents are joined from string literals, while the studio, module and memory
 * views, which carry more values from the spec, go through Qt's XML writer. A form set selects
 * which schema version a document follows and how the family's description is split between the
 * family and die folders. The documents refer to each other by file name, block, memory, pad and
 * package, so a change to such a name has to be made in all of them.
 */
#include "tools/devicedbgen/partdocuments.h"

#include <QXmlStreamWriter>

namespace norda::devicedbgen {

namespace {

// The namespace is a fixed prefix plus the schema's name. Validation chooses the schema by it, so
// the name must belong to a schema that checkGeneratedLibrary() loads.
QByteArray xmlns(const char *schemaName)
{
    return QByteArray("http://www.varentek.com/xsd/") + schemaName;
}

// Leaves the root element open, so the caller appends the content and the closing tag. The version
// is independent of the schema name and has to be passed along with it: "zvdatapins_v2" goes with
// "2". Roots that need other attributes, or no version, are written by hand elsewhere.
QByteArray prolog(const char *root, const char *schemaName, const char *version = "1")
{
    return "<?xml version=\"1.0\"?>\n<" + QByteArray(root) + " xmlns=\"" + xmlns(schemaName) + "\" xml_version=\""
        + version + "\">\n";
}

// Writes a document with Qt's writer, so that names and values are escaped.
template<typename Write>
QByteArray writtenXml(Write write)
{
    // The callback finds the writer just behind the XML declaration and adds the root element. It
    // may return early, because the document is ended here in any case, before the text is handed
    // out.
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"));
    write(writer);
    writer.writeEndDocument();
    return text;
}

// An empty list writes nothing at all, not an empty Parameters element. The order of the list is
// kept.
void writeParameters(QXmlStreamWriter &writer, const NamedValues &parameters)
{
    if (parameters.isEmpty())
        return;
    writer.writeStartElement(QStringLiteral("Parameters"));
    for (const auto &[name, value] : parameters) {
        // An empty element still accepts attributes until the next element begins, and it needs no
        // end call of its own.
        writer.writeEmptyElement(QStringLiteral("Param"));
        writer.writeAttribute(QStringLiteral("name"), name);
        writer.writeAttribute(QStringLiteral("value"), value);
    }
    writer.writeEndElement();
}

// Writes one section with a child for each key: section "provides", element "provide", attribute
// "key" and the keys A and B give one provides element with two provide children. Without keys the
// section is left out.
void writeKeys(QXmlStreamWriter &writer, const QString &section, const QString &element, const QString &attribute,
               const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    writer.writeStartElement(section);
    for (const QString &key : keys) {
        writer.writeEmptyElement(element);
        writer.writeAttribute(attribute, key);
    }
    writer.writeEndElement();
}

// Types and provided keys are flat lists, so writeKeys() can write them whole. The requirements
// mix single keys with groups, so their section is opened and closed by hand.
void writeCategories(QXmlStreamWriter &writer, const DeviceSpec &device)
{
    writeKeys(writer, QStringLiteral("types"), QStringLiteral("type"), QStringLiteral("name"), device.types);
    writeKeys(writer, QStringLiteral("provides"), QStringLiteral("provide"), QStringLiteral("key"), device.provides);
    // Either kind of requirement is enough to open the section, so a device that has nothing but
    // one-of groups still gets it.
    if (device.requiredKeys.isEmpty() && device.oneOfGroups.isEmpty())
        return;
    writer.writeStartElement(QStringLiteral("requires"));
    for (const QString &key : device.requiredKeys) {
        writer.writeEmptyElement(QStringLiteral("require"));
        writer.writeAttribute(QStringLiteral("key"), key);
    }
    // Each group becomes a one-of element nested in the requires section, beside the single keys.
    // A group without keys adds nothing.
    for (const QStringList &group : device.oneOfGroups)
        writeKeys(writer, QStringLiteral("one-of"), QStringLiteral("require"), QStringLiteral("key"), group);
    writer.writeEndElement();
}

void writeValueElement(QXmlStreamWriter &writer, const QString &name, const QString &value)
{
    writer.writeEmptyElement(name);
    writer.writeAttribute(QStringLiteral("value"), value);
}

void writeLocationElement(QXmlStreamWriter &writer, const QString &name, const QString &location)
{
    writer.writeEmptyElement(name);
    writer.writeAttribute(QStringLiteral("location"), location);
}

// The prefix is joined as it stands and must end with a slash: "../" gives
// "../hobto/modulepackage.zvdata". The rest of the path has to follow the folder that
// writeFamily() uses and the file name in hobtoPartDocuments().
void writeModuleFiles(QXmlStreamWriter &writer, const QString &toFamily)
{
    writer.writeStartElement(QStringLiteral("Files"));
    writer.writeEmptyElement(QStringLiteral("Module"));
    writer.writeAttribute(QStringLiteral("name"), QStringLiteral("NRMOD24"));
    writer.writeAttribute(QStringLiteral("path"), toFamily + QStringLiteral("hobto/modulepackage.zvdata"));
    writer.writeEndElement();
}

// The family's studio view in three pieces, so that the forms that hold only
// some of it can share them. toFamily leads from the view's folder to the
// family folder, toStudio to the family's studio folder.
void writeFamilyDescription(QXmlStreamWriter &writer, const FamilySpec &family, const QString &toFamily)
{
    // The memories file gives the flash 0x100000 bytes, which is 1024 KB, so 512 is the half. The
    // parameter's name is the key by which the woundings file ties the value to that memory.
    writeParameters(writer, {{QStringLiteral("Family"), family.name},
                             // Half the flash the memories file describes, so that the
                             // wounding shows in what a device reports.
                             {QStringLiteral("FLASH_SIZE_KB"), QStringLiteral("512")},
                             {QStringLiteral("DATASHEET"), QStringLiteral("https://docs.example.org/") + family.name}});
    // The exposed key refers to a parameter by name, so DATASHEET must stay among the parameters
    // written above.
    writer.writeStartElement(QStringLiteral("ExposedParameterKeys"));
    writer.writeEmptyElement(QStringLiteral("ExposedParamKey"));
    writer.writeAttribute(QStringLiteral("id"), QStringLiteral("datasheet"));
    writer.writeAttribute(QStringLiteral("param_name"), QStringLiteral("DATASHEET"));
    writer.writeEndElement();
    writeModuleFiles(writer, toFamily);
}

// What a die folder's view in the parameters form leaves of the family's
// flash, so that the devices below it show that the form was read.
QString dieFlashSizeKb()
{
    // A quarter of the 1024 KB in the memories file, and different from the 512 of the family's
    // view, so the reported size tells which of the views took effect.
    return QStringLiteral("256");
}

// Both locations are relative to the family's studio folder and take no prefix, so this piece fits
// only into the view that lies in that folder.
void writeFamilyResources(QXmlStreamWriter &writer)
{
    writeValueElement(writer, QStringLiteral("HsiomPerPin"), QStringLiteral("16"));
    writeValueElement(writer, QStringLiteral("PadsPerPort"), QStringLiteral("8"));
    writeLocationElement(writer, QStringLiteral("Connectivity"), QStringLiteral("connectivity"));
    writeLocationElement(writer, QStringLiteral("Wounding"), QStringLiteral("woundings.zvdata"));
}

// The prefix is empty for the view in the studio folder itself and "../../studio/" for the one in
// a die folder. Like the other prefixes it must end with a slash.
void writeFamilyGrouping(QXmlStreamWriter &writer, const FamilySpec &family, const QString &toStudio)
{
    writeLocationElement(writer, QStringLiteral("MpcLocations"), toStudio + QStringLiteral("mpclocations.zvdata"));
    writer.writeTextElement(QStringLiteral("DeviceCategory"), QStringLiteral("MCU"));
    writer.writeTextElement(QStringLiteral("MigrationGroup"), family.name);
}

// The three forms describe the same clocks and differ in how the dividers and outputs are nested.
// Version 1 puts them straight into Peri, version 2 into a numbered group, and version 3 allows
// several Peri instances. The newest form set uses version 1 here, so its name says nothing about
// the height of a schema version.
QByteArray clocksDocument(FormSet forms)
{
    static const QByteArray roots =
        "  <Roots><Root signal=\"clk_hf\" wire=\"0\"><Connection block=\"cpuss\" inst=\"0\" signal=\"clk_fast\""
        " wire=\"0\"/></Root></Roots>\n";
    static const QByteArray group =
        "<Dividers><Type int_size=\"8\" fract_size=\"0\" count=\"4\"/></Dividers>"
        "<Outputs><Connection number=\"0\" block=\"scb\" inst=\"0\" signal=\"clock\" wire=\"0\"/></Outputs>";
    switch (forms) {
    case FormSet::Newest:
        return prolog("ClockLayout", "zvdataclocks_v1") + roots + "  <Peri>" + group + "</Peri>\n</ClockLayout>\n";
    case FormSet::Second:
        return prolog("ClockLayout", "zvdataclocks_v2", "2") + roots + "  <Peri><Group number=\"0\">" + group
            + "</Group></Peri>\n</ClockLayout>\n";
    // The switch has no default label, so a compiler that checks enumerations can report a new
    // form set. The last form's document follows the switch, which gives every path a return.
    case FormSet::Third:
        break;
    }
    // Both instances hold the same group text, so just the instance and group numbers, 0 and 1,
    // tell them apart.
    return prolog("ClockLayout", "zvdataclocks_v3", "3") + roots + "  <Peri inst=\"0\"><Group number=\"0\">" + group
        + "</Group></Peri>\n  <Peri inst=\"1\"><Group number=\"1\">" + group + "</Group></Peri>\n</ClockLayout>\n";
}

// This format has a single schema version, so the text is the same in each form set. The same goes
// for the other builders here that take no form set.
QByteArray dsisDocument()
{
    return prolog("DSILayout", "zvdatadsis_v1")
        + "  <DSI number=\"0\"><Connections>\n"
          "    <Connection type=\"PORT_IF\" bit=\"0\" block=\"ioss\" inst=\"0\" signal=\"port_if\" wire=\"0\"/>\n"
          "  </Connections></DSI>\n"
          "</DSILayout>\n";
}

// The two entries differ in deep_sleep, so both values of the flag occur in a library.
QByteArray interruptsDocument()
{
    return prolog("InterruptLayout", "zvdatainterrupts_v1")
        + "  <Interrupt number=\"3\" block=\"scb\" inst=\"0\" signal=\"interrupt\" wire=\"0\" deep_sleep=\"true\"/>\n"
          "  <Interrupt number=\"4\" block=\"tcpwm\" inst=\"0\" signal=\"irq\" wire=\"1\" deep_sleep=\"false\"/>\n"
          "</InterruptLayout>\n";
}

// The block types are those that the connectivity files and the interrupts use. The parameter
// belongs to instance 0 of the scb block, not to the type as a whole.
QByteArray ipBlocksDocument()
{
    return prolog("IpBlocks", "zvdataipblocks_v1")
        + "  <IpBlock type=\"scb\" version=\"2\"/>\n"
          "  <IpBlock type=\"tcpwm\" version=\"1\"/>\n"
          "  <IpParameters>\n"
          "    <IpParameter block=\"scb\" inst=\"0\"><Parameter name=\"FIFO\" value=\"32\"/></IpParameter>\n"
          "  </IpParameters>\n"
          "</IpBlocks>\n";
}

// The family's name appears in the description text and nowhere else. The two maps cover their
// memories completely, from offset 0 over the full size: 0x100000 for the flash and 0x40000 for
// the SRAM. A new size must therefore go into the memory and its map, and for the SRAM into
// mpcDocument() too. The core refers to the view by its id "app".
QByteArray memoriesDocument(const FamilySpec &family)
{
    return prolog("Memories", "zvdatamemories_v1")
        + "  <PhysicalMemories>\n"
          "    <Description>Memories of " + family.name.toUtf8() + "</Description>\n"
          "    <PhysicalMemory memoryId=\"flash\" displayName=\"Flash\" description=\"Code\" size=\"0x100000\""
          " eraseSize=\"512\">\n"
          "      <Capabilities><Capability>Executable</Capability><Capability>Readable</Capability></Capabilities>\n"
          "    </PhysicalMemory>\n"
          "    <PhysicalMemory memoryId=\"sram\" displayName=\"SRAM\" description=\"Data\" size=\"0x40000\""
          " eraseSize=\"0\">\n"
          "      <Capabilities><Capability>Readable</Capability><Capability>Writable</Capability></Capabilities>\n"
          "    </PhysicalMemory>\n"
          "  </PhysicalMemories>\n"
          "  <MemoryViews>\n"
          "    <MemoryView viewId=\"app\">\n"
          "      <Map mapId=\"code\" memoryId=\"flash\" offset=\"0x0\" address=\"0x10000000\" size=\"0x100000\""
          " suffix=\"\"/>\n"
          "      <Map mapId=\"data\" memoryId=\"sram\" offset=\"0x0\" address=\"0x20000000\" size=\"0x40000\""
          " suffix=\"\"/>\n"
          "    </MemoryView>\n"
          "  </MemoryViews>\n"
          "  <BusMasters><Core type=\"CM4\" index=\"0\" viewId=\"app\"/></BusMasters>\n"
          "</Memories>\n";
}

// Covers the whole SRAM: 0x40000 bytes in blocks of 4096 make 64 blocks. The id "mpc0" is the one
// that mpcLocationsDocument() gives a location.
QByteArray mpcDocument()
{
    return prolog("MemoryProtection", "zvdatampc_v1")
        + "  <Mpc mpcId=\"mpc0\" memoryId=\"sram\" memoryOffset=\"0x0\" size=\"0x40000\" blockSize=\"4096\"/>\n"
          "</MemoryProtection>\n";
}

// FormSet::Second gets the first schema version, and both other form sets get the second. The
// first two pads belong to port 0 and carry a port pin, while the supply pad has neither. Package
// pins name a pad by number and by name, so the two must be changed together.
QByteArray pinsDocument(FormSet forms)
{
    // The first version knows no coordinate layouts and no display positions.
    const bool first = forms == FormSet::Second;
    // Applies to the QFN40 package alone. BGA124 is a grid in both versions.
    const QByteArray layout = first ? "GRID" : "COORDINATE";
    return (first ? prolog("Pins", "zvdatapins_v1") : prolog("Pins", "zvdatapins_v2", "2"))
        + "  <Pads>\n"
          "    <Pad number=\"0\" name=\"P0.0\" type=\"GPIO\" io_supply=\"VDDIO0\" die=\"0\" port=\"0\" port_pin=\"0\">\n"
          "      <FixedFunction type=\"HSIOM\" sel=\"8\" define=\"P0_0_SCB0_RX\" block=\"scb\" inst=\"0\""
          " signal=\"uart_rx\" wire=\"0\"/>\n"
          "    </Pad>\n"
          "    <Pad number=\"1\" name=\"P0.1\" type=\"GPIO\" io_supply=\"VDDIO0\" die=\"0\" port=\"0\" port_pin=\"1\"/>\n"
          "    <Pad number=\"2\" name=\"VDDD\" type=\"PWR\" io_supply=\"VDDD\" die=\"0\"/>\n"
          "  </Pads>\n"
          "  <Packages>\n"
          "    <Package name=\"QFN40\" layout=\"" + layout + "\" x=\"6\" y=\"7\">\n"
          "      <Pin position=\"1\" name=\"P0.0\"><Pad number=\"0\" name=\"P0.0\"/></Pin>\n"
          "      <Pin position=\"2\" name=\"P0.1\"><Pad number=\"1\" name=\"P0.1\"/></Pin>\n"
          "      <Pin position=\"3\" name=\"VDDD\"><Pad number=\"2\" name=\"VDDD\"/></Pin>\n"
          "    </Package>\n"
          "    <Package name=\"BGA124\" layout=\"GRID\" x=\"12\" y=\"12\">\n"
          "      <Pin position=\"A1\" name=\"P0.0\"><Pad number=\"0\" name=\"P0.0\"/></Pin>\n"
          "    </Package>\n"
          "  </Packages>\n"
          "</Pins>\n";
}

// The trigger group is the same text in both versions, and the second wraps it in a Peri instance.
// The newest form set takes version 1, both older ones version 2.
QByteArray triggersDocument(FormSet forms)
{
    static const QByteArray group =
        "<TriggerGroup type=\"MUX\" name=\"tr_mux0\" number=\"0\">"
        "<Inputs><Input number=\"1\" define=\"TR_IN1\" block=\"tcpwm\" inst=\"0\" signal=\"tr_overflow\" wire=\"0\""
        " trigger_on=\"EDGE\"/></Inputs>"
        "<Outputs><Output number=\"0\"><Target define=\"TR_DMA\" block=\"dma\" inst=\"0\" signal=\"tr_in\""
        " wire=\"0\" trigger_on=\"LEVEL\"/></Output></Outputs>"
        "</TriggerGroup>";
    if (forms == FormSet::Newest)
        return prolog("TriggerLayout", "zvdatatriggers_v1") + "  " + group + "\n</TriggerLayout>\n";
    return prolog("TriggerLayout", "zvdatatriggers_v2", "2") + "  <Peri inst=\"0\">" + group
        + "</Peri>\n</TriggerLayout>\n";
}

// The segment's pad is number 1, "P0.1", as pinsDocument() defines it. The bus has no switches,
// which leaves an empty Switches element.
QByteArray amuxBusDocument()
{
    return prolog("AmuxBus", "zvdataamuxbus_v1")
        + "  <Segments>\n"
          "    <Segment name=\"seg0\" bus=\"a\" define=\"AMUXA_0\"><Pad number=\"1\" name=\"P0.1\"/></Segment>\n"
          "  </Segments>\n"
          "  <Switches/>\n"
          "</AmuxBus>\n";
}

// One feature names the types it applies to and the other does not, so readers meet the attribute
// both present and absent.
QByteArray featuresDocument()
{
    return prolog("DeviceFeatures", "zvdatafeatures_v1")
        + "  <Feature name=\"secure\" types=\"cm4\"/>\n"
          "  <Feature name=\"lowpower\"/>\n"
          "</DeviceFeatures>\n";
}

// The inner pins are positions of the QFN40 package in pinsDocument(): position 1 is P0.0 and
// position 2 is P0.1. The external pin A1 therefore leads to P0.0, while the GND pin has a module
// connection in place of an inner pin.
QByteArray modulePackageDocument(FormSet forms)
{
    // The first version has no display positions.
    const bool first = forms == FormSet::Second;
    // Written without prolog(), because the root carries the package's own attributes. The version
    // appears in the namespace and in xml_version, and both must follow the same flag.
    return "<?xml version=\"1.0\"?>\n<ModulePackage xmlns=\""
        + xmlns(first ? "zvmodulepackage_v1" : "zvmodulepackage_v2")
        + "\" name=\"NRMOD24\" innerPackage=\"QFN40\" layout=\"GRID\" x=\"4\" y=\"6\" xml_version=\""
        + (first ? "1" : "2")
        + "\">\n"
          "  <ExternalPin name=\"P0.0\" position=\"A1\" number=\"1\"" + (first ? "" : " displayPosition=\"1\"")
        + "><InnerPin position=\"1\"/>"
          "</ExternalPin>\n"
          "  <ExternalPin name=\"GND\" position=\"A2\" moduleConnection=\"GND\"/>\n"
          "  <InternalPin block=\"tcpwm\" inst=\"0\" signal=\"line\" wire=\"0\"><InnerPin position=\"2\"/></InternalPin>\n"
          "</ModulePackage>\n";
}

// The root of this format has no xml_version attribute, so prolog() does not fit. The one
// connection joins an output of the tcpwm block to an input of the dma block.
QByteArray connectionsDocument()
{
    return "<?xml version=\"1.0\"?>\n<Connections xmlns=\"" + xmlns("zvdataconnections_v1")
        + "\">\n"
          "  <Connection>\n"
          "    <Target block=\"tcpwm\" inst=\"0\" signal=\"tr_out\" wire=\"0\"/>\n"
          "    <Target block=\"dma\" inst=\"0\" signal=\"tr_in\" wire=\"0\"/>\n"
          "  </Connection>\n"
          "</Connections>\n";
}

// The wounding's name must equal the FLASH_SIZE_KB parameter of the studio views, and its memory
// id the "flash" of memoriesDocument(). If either is renamed alone, the limit no longer finds its
// memory.
QByteArray woundingsDocument()
{
    return prolog("Woundings", "zvchipresourcewoundings_v1")
        + "  <MemoryWounding name=\"FLASH_SIZE_KB\" memoryId=\"flash\"/>\n"
          "  <BooleanWounding name=\"crypto\"><Block name=\"crypto0\"/></BooleanWounding>\n"
          "</Woundings>\n";
}

QByteArray mpcLocationsDocument()
{
    return prolog("MpcLocations", "zvmpclocations_v1")
        + "  <MpcLocation mpcId=\"mpc0\" location=\"sram[0].mpc[0]\"/>\n"
          "</MpcLocations>\n";
}

// Version 4 gives the schema name "zvipconnectivity_v4" and no xml_version, while version 2 gives
// "zvipconnectivity_v2" and xml_version 2. The ArchIP element stays open for the caller to fill
// and close.
QByteArray ipConnectivityRoot(const FamilySpec &family, int version, const char *type, const char *displayName)
{
    // The first two versions carry their version number; later ones do not.
    const QByteArray number = QByteArray::number(version);
    // The joined schema name is a temporary that lives until the end of this statement. That is
    // long enough, because xmlns() copies the characters into its result.
    return "<?xml version=\"1.0\"?>\n<ArchIP xmlns=\"" + xmlns(("zvipconnectivity_v" + number).constData())
        + "\" type=\"" + type + "\" display_name=\"" + displayName + " of " + family.name.toUtf8()
        + "\" sas_name=\"" + type + "\" sas_version=\"1\""
        + (version <= 2 ? " xml_version=\"" + number + '"' : QByteArray()) + ">\n";
}

// The newest version has one port. The first two give the routing register's
// kind and a switch's firmware control in forms of their own: the kind as
// "control" (first) or "type" (second), the firmware control as the control
// of a switch register.
QByteArray timerConnectivityDocument(const FamilySpec &family, int version)
{
    // Called with versions 1, 2 and 5. In the first two a signal runs from tr_in through tr_in_sel
    // to the wire, and from there through tr_out_sel to tr_out. One switch is under firmware
    // control and the other under hardware control, so both kinds occur.
    const QByteArray root = ipConnectivityRoot(family, version, "tcpwm", "Timer");
    if (version > 2)
        return root + "  <Port name=\"tr_in\" type=\"DIGITAL\" direction=\"INPUT\" width=\"1\"/>\n</ArchIP>\n";
    // Only the attribute's name changes between the two versions, and its value stays
    // ROUTE_ENABLE.
    const QByteArray kind = version == 1 ? "control" : "type";
    return root + "  <Register name=\"TCPWM_CTRL\" mask=\"0x1\" " + kind
        + "=\"ROUTE_ENABLE\"/>\n"
          "  <Register name=\"TCPWM_STATUS\" mask=\"0x2\"/>\n"
          "  <Port name=\"tr_in\" type=\"DIGITAL\" direction=\"INPUT\" width=\"1\"/>\n"
          "  <Port name=\"tr_out\" type=\"DIGITAL\" direction=\"OUTPUT\" width=\"1\"/>\n"
          "  <Wire name=\"line\" width=\"1\"/>\n"
          "  <Switch name=\"tr_in_sel\" type=\"DIGITAL\" inputWire=\"tr_in\" outputWire=\"line\">"
          "<Register control=\"FIRMWARE\" name=\"TCPWM_TR_IN_SEL\" mask=\"0x1\"/></Switch>\n"
          "  <Switch name=\"tr_out_sel\" type=\"DIGITAL\" inputWire=\"line\" outputWire=\"tr_out\">"
          "<Register control=\"HARDWARE\" name=\"TCPWM_TR_OUT_SEL\" mask=\"0x1\"/></Switch>\n"
          "</ArchIP>\n";
}

// Versions 3 and 4: a switch whose firmware control is an element of its own.
QByteArray serialConnectivityDocument(const FamilySpec &family, int version)
{
    // The body is the same for both versions, so the namespace is their one difference. The signal
    // enters at uart_rx, the port to which pad P0.0 is tied in pinsDocument(), and passes rx_sel
    // to reach rx_line.
    return ipConnectivityRoot(family, version, "scb", "Serial block")
        + "  <Register name=\"SCB_CTRL\" mask=\"0x1\" type=\"ROUTE_ENABLE\"/>\n"
          "  <Port name=\"uart_rx\" type=\"DIGITAL\" direction=\"INPUT\" width=\"1\"/>\n"
          "  <Wire name=\"rx_line\" width=\"1\"/>\n"
          "  <Switch name=\"rx_sel\" type=\"DIGITAL\" inputWire=\"uart_rx\" outputWire=\"rx_line\" count=\"1\">"
          "<Control type=\"FIRMWARE\" valid=\"true\" count=\"1\"/>"
          "<Register name=\"SCB_RX_SEL\" mask=\"0x1\" generateCode=\"true\"/></Switch>\n"
          "</ArchIP>\n";
}

} // namespace

// The file names must match those in hobtoViewDocument(), which gives most of them without the
// extension. The list's order is also the order of the packing draws, so an entry added in the
// middle changes which later files are packed for the same seed.
QList<PartDocument> hobtoPartDocuments(const FamilySpec &family, FormSet forms)
{
    return {
        {QStringLiteral("clocks.zvdata"), clocksDocument(forms)},
        {QStringLiteral("dsis.zvdata"), dsisDocument()},
        {QStringLiteral("interrupts.zvdata"), interruptsDocument()},
        {QStringLiteral("ips.zvdata"), ipBlocksDocument()},
        {QStringLiteral("memories.zvdata"), memoriesDocument(family)},
        {QStringLiteral("mpc.zvdata"), mpcDocument()},
        {QStringLiteral("pins.zvdata"), pinsDocument(forms)},
        {QStringLiteral("triggers.zvdata"), triggersDocument(forms)},
        {QStringLiteral("amuxbus.zvdata"), amuxBusDocument()},
        {QStringLiteral("modulepackage.zvdata"), modulePackageDocument(forms)},
        {QStringLiteral("features.zvdata"), featuresDocument()},
    };
}

// The content does not depend on the family, so the parameter has no name. The woundings file is
// marked as not packable: it stays plain even at a packed share of 1 and uses up no draw.
QList<PartDocument> studioPartDocuments(const FamilySpec &)
{
    return {
        {QStringLiteral("connections.zvdata"), connectionsDocument()},
        {QStringLiteral("woundings.zvdata"), woundingsDocument(), false},
        {QStringLiteral("mpclocations.zvdata"), mpcLocationsDocument()},
    };
}

// Together the form sets cover all five versions: the newest has version 5, the second 1 and 3,
// and the third 2 and 4. The newest has no file for the serial block, because that document exists
// for versions 3 and 4 only.
QList<PartDocument> ipConnectivityDocuments(const FamilySpec &family, FormSet forms)
{
    switch (forms) {
    case FormSet::Newest:
        return {{QStringLiteral("tcpwm.zvdata"), timerConnectivityDocument(family, 5)}};
    case FormSet::Second:
        return {{QStringLiteral("tcpwm.zvdata"), timerConnectivityDocument(family, 1)},
                {QStringLiteral("scb.zvdata"), serialConnectivityDocument(family, 3)}};
    case FormSet::Third:
        break;
    }
    return {{QStringLiteral("tcpwm.zvdata"), timerConnectivityDocument(family, 2)},
            {QStringLiteral("scb.zvdata"), serialConnectivityDocument(family, 4)}};
}

// Two of the forms hold the whole description in this view and differ only in the namespace. The
// third keeps just the resources here, and dieStudioViewDocument() writes the description and the
// grouping into the die folder instead.
QByteArray familyStudioViewDocument(const FamilySpec &family, FormSet forms)
{
    return writtenXml([&](QXmlStreamWriter &writer) {
        if (forms == FormSet::Third) {
            // No element is open yet, so the default namespace goes to the next one, which is the
            // root. The order of these two calls is the same in all views.
            writer.writeDefaultNamespace(QString::fromLatin1(xmlns("zvstudiouddviewarch_v1")));
            writer.writeStartElement(QStringLiteral("View"));
            writer.writeAttribute(QStringLiteral("xml_version"), QStringLiteral("1"));
            writeFamilyResources(writer);
            writer.writeEndElement();
            // Leaves the callback only. writtenXml() still ends the document and returns its text.
            return;
        }
        writer.writeDefaultNamespace(
            QString::fromLatin1(xmlns(forms == FormSet::Second ? "zvstudioview_v1" : "zvstudioview_v2")));
        writer.writeStartElement(QStringLiteral("View"));
        // The view lies in the family's studio folder, so one step up reaches the family folder.
        writeFamilyDescription(writer, family, QStringLiteral("../"));
        writeFamilyResources(writer);
        // The MPC locations file lies beside this view, so it needs no prefix.
        writeFamilyGrouping(writer, family, QString());
        writer.writeEndElement();
    });
}

// Used only where a die folder exists, and each form set puts something else there. The newest
// lowers the flash size with a bare list of parameters, the third supplies the description and
// grouping that its family view leaves out, and the second names the module package and sets one
// flag.
QByteArray dieStudioViewDocument(const FamilySpec &family, FormSet forms)
{
    // The die folder's view sits two folders below the family's part files.
    const QString toFamily = QStringLiteral("../../");
    return writtenXml([&](QXmlStreamWriter &writer) {
        if (forms == FormSet::Newest) {
            // The schema file is named "woundings", its namespace "wounding".
            writer.writeDefaultNamespace(QString::fromLatin1(xmlns("zvdatawounding_v1")));
            writer.writeStartElement(QStringLiteral("Parameters"));
            writer.writeAttribute(QStringLiteral("xml_version"), QStringLiteral("1"));
            writer.writeEmptyElement(QStringLiteral("Param"));
            writer.writeAttribute(QStringLiteral("name"), QStringLiteral("FLASH_SIZE_KB"));
            writer.writeAttribute(QStringLiteral("value"), dieFlashSizeKb());
            writer.writeEndElement();
            return;
        }
        if (forms == FormSet::Third) {
            writer.writeDefaultNamespace(QString::fromLatin1(xmlns("zvstudioview_v2")));
            writer.writeStartElement(QStringLiteral("View"));
            writeFamilyDescription(writer, family, toFamily);
            // The prefix becomes "../../studio/", which leads from the die's studio folder back to
            // the family's.
            writeFamilyGrouping(writer, family, toFamily + QStringLiteral("studio/"));
            writer.writeEndElement();
            return;
        }
        writer.writeDefaultNamespace(QString::fromLatin1(xmlns("zvstudiouddviewdie_v1")));
        writer.writeStartElement(QStringLiteral("View"));
        writer.writeAttribute(QStringLiteral("xml_version"), QStringLiteral("1"));
        writeModuleFiles(writer, toFamily);
        writeValueElement(writer, QStringLiteral("HasUserControllableMcu"), QStringLiteral("true"));
        writer.writeEndElement();
    });
}

// Second, third and newest map to versions 1, 2 and 3, so here the newest form set does have the
// highest version. The first two differ only in their version number, and the third describes its
// core in more detail.
QByteArray dieHobtoViewDocument(FormSet forms)
{
    const int version = forms == FormSet::Second ? 1 : forms == FormSet::Third ? 2 : 3;
    // Core names and defines came with the third version.
    const QByteArray core = version >= 3
        ? "<Core type=\"CortexM4\" count=\"1\" displayName=\"Application\" define=\"CM4\" default-index=\"0\"/>"
        : "<Core type=\"CortexM4\" count=\"1\"/>";
    const QByteArray number = QByteArray::number(version);
    return "<?xml version=\"1.0\"?>\n<Files xmlns=\"" + xmlns(("zvhobtoviewdie_v" + number).constData())
        + "\" xml_version=\"" + number + "\">\n  <Cores>" + core + "</Cores>\n</Files>\n";
}

// The same for every form set, because it only points at the part files and their versions are
// stated inside them. Most files are named without their extension, but the module package needs
// its full name. An entry added here needs its file in hobtoPartDocuments().
QByteArray hobtoViewDocument()
{
    return "<?xml version=\"1.0\"?>\n<View xmlns=\"" + xmlns("zvhobtoview_v1")
        + "\">\n"
          "  <Cores><Core type=\"CortexM4\" count=\"1\" displayName=\"Application\" define=\"CM4\""
          " default-index=\"0\"/></Cores>\n"
          "  <Clocks file=\"clocks\"/>\n  <DSIs file=\"dsis\"/>\n  <Interrupts file=\"interrupts\"/>\n"
          "  <IPs file=\"ips\"/>\n  <Memories file=\"memories\"/>\n  <Mpc file=\"mpc\"/>\n  <Pins file=\"pins\"/>\n"
          "  <Triggers file=\"triggers\"/>\n  <AmuxBus file=\"amuxbus\"/>\n"
          "  <Module name=\"NRMOD24\" file=\"modulepackage.zvdata\"/>\n  <Features file=\"features\"/>\n"
          "</View>\n";
}

// Follows version 2 of the studio view whatever form the family has. A device without parameters
// and categories gives a View element with no content, since both helpers then write nothing.
QByteArray deviceStudioViewDocument(const DeviceSpec &device)
{
    return writtenXml([&](QXmlStreamWriter &writer) {
        writer.writeDefaultNamespace(QString::fromLatin1(xmlns("zvstudioview_v2")));
        writer.writeStartElement(QStringLiteral("View"));
        writeParameters(writer, device.parameters);
        writeCategories(writer, device);
        writer.writeEndElement();
    });
}

// Holds a single parameter. No other view built here adds one of that name by itself, so finding
// it on a device shows that the overlay was read.
QByteArray supplementalStudioViewDocument(const QString &note)
{
    return writtenXml([&](QXmlStreamWriter &writer) {
        writer.writeDefaultNamespace(QString::fromLatin1(xmlns("zvstudioview_v2")));
        writer.writeStartElement(QStringLiteral("View"));
        writeParameters(writer, {{QStringLiteral("SupplementalNote"), note}});
        writer.writeEndElement();
    });
}

// The package name and the 4 by 6 grid repeat what modulePackageDocument() says and must be
// changed along with it.
QByteArray moduleViewDocument(const ModuleSpec &module)
{
    return writtenXml([&](QXmlStreamWriter &writer) {
        writer.writeDefaultNamespace(QString::fromLatin1(xmlns("zvmoduleview_v1")));
        writer.writeStartElement(QStringLiteral("View"));
        writer.writeStartElement(QStringLiteral("Module"));
        writer.writeAttribute(QStringLiteral("name"), module.name);
        writer.writeAttribute(QStringLiteral("package"), QStringLiteral("NRMOD24"));
        writer.writeAttribute(QStringLiteral("layout"), QStringLiteral("GRID"));
        writer.writeAttribute(QStringLiteral("x"), QStringLiteral("4"));
        writer.writeAttribute(QStringLiteral("y"), QStringLiteral("6"));
        writer.writeEmptyElement(QStringLiteral("ExternalPin"));
        writer.writeAttribute(QStringLiteral("position"), QStringLiteral("A1"));
        writer.writeAttribute(QStringLiteral("name"), QStringLiteral("P0.0"));
        // Each component's pin 1 is tied to the external pin A1 declared just above, so several
        // components share that one pin. A module without components keeps only the external pin.
        for (const auto &[name, partNumber] : module.components) {
            writer.writeStartElement(QStringLiteral("Component"));
            writer.writeAttribute(QStringLiteral("name"), name);
            writer.writeAttribute(QStringLiteral("partNumber"), partNumber);
            writer.writeEmptyElement(QStringLiteral("InnerPin"));
            writer.writeAttribute(QStringLiteral("position"), QStringLiteral("1"));
            writer.writeAttribute(QStringLiteral("external"), QStringLiteral("A1"));
            writer.writeEndElement();
        }
        // Closes the Module element, so the parameters that follow become its sibling inside the
        // view.
        writer.writeEndElement();
        writeParameters(writer, {{QStringLiteral("PartAvailability"), QStringLiteral("Production")},
                                 {QStringLiteral("Next_Best_Alt_Part"), QStringLiteral("None")}});
        writer.writeEndElement();
    });
}

// Version 1 selects the first schema and any other number the second, with the same content in
// both. The size 0x4000000 is 1024 times the erase size 0x10000. The altname is not written here,
// because only the index carries it.
QByteArray qspiViewDocument(const MemorySpec &memory, int version)
{
    return writtenXml([&](QXmlStreamWriter &writer) {
        writer.writeDefaultNamespace(QString::fromLatin1(
            xmlns(version == 1 ? "zv_qspi_configurator_device_v1" : "zv_qspi_configurator_device_v2")));
        writer.writeStartElement(QStringLiteral("ZvDevice"));
        writer.writeAttribute(QStringLiteral("name"), memory.name);
        writer.writeAttribute(QStringLiteral("size"), QStringLiteral("0x4000000"));
        writer.writeAttribute(QStringLiteral("pageSize"), QStringLiteral("256"));
        writer.writeAttribute(QStringLiteral("eraseSize"), QStringLiteral("0x10000"));
        writer.writeStartElement(QStringLiteral("Commands"));
        writer.writeEmptyElement(QStringLiteral("Command"));
        writer.writeAttribute(QStringLiteral("name"), QStringLiteral("read"));
        writer.writeAttribute(QStringLiteral("code"), QStringLiteral("0x03"));
        writer.writeEndElement();
        writer.writeEndElement();
    });
}

// Plain text with a heading and then one Markdown link on each line, in the order of the list. An
// empty list would give the heading alone, but writeDevice() does not ask for that.
QByteArray productLinksDocument(const NamedValues &links)
{
    QByteArray text = "# Documentation\n";
    for (const auto &[display, url] : links)
        text += '[' + display.toUtf8() + "](" + url.toUtf8() + ")\n";
    return text;
}

// Two lines of a keyword and a value: family "F1" with die "D1" gives "family F1" and "die D1".
QByteArray presentationDocument(const FamilySpec &family)
{
    return "family " + family.name.toUtf8() + "\ndie " + family.die.toUtf8() + "\n";
}

// The flag is true for devices, modules and memories and false for family and die folders. The
// document has no namespace, so it is kept out of the schema check.
QByteArray infoXmlDocument(bool isPart)
{
    return QByteArray("<?xml version=\"1.0\"?>\n<info>\n  <part>") + (isPart ? "true" : "false") + "</part>\n</info>\n";
}

// Has neither an XML declaration nor a namespace. Callers pass "2.0.0" for a library's root and
// the folder version for the versioned folders inside it.
QByteArray versionXmlDocument(const QString &version)
{
    return "<version>" + version.toUtf8() + "</version>\n";
}

} // namespace norda::devicedbgen
