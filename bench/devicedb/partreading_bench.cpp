// Reading generated part files with validation, against bare parsing of the
// same files by the XML library (SAX, no validation, one reader reused).
#include "devicedb/readers/clocklayoutreader.h"
#include "devicedb/readers/connectionsreader.h"
#include "devicedb/readers/ipconnectivityreader.h"
#include "devicedb/readers/mpclocationsreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/readers/triggerlayoutreader.h"
#include "queryapi/outsidedocumentbudget.h"
#include "xercessaxsession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace norda::config_toolkit::devicedb;

namespace {

// Builds part files as text, writes them once to a temporary folder and times three passes over
// them: the readers with validation, the readers without it, and a plain SAX parse by the XML
// library. The text functions feed PartFiles, whose one shared instance is made by the first
// benchmark that asks for it, before its timed loop starts. readAll and PartFiles::all cover the
// same files, which keeps the passes comparable. The content follows from loop counters alone, so
// it is the same in each run. One more benchmark writes its own connections file, sized from the
// part file limits, and checks acceptance and refusal while it measures.
constexpr int ipFileCount = 200;
// A lower bound for the elements of one file, in bytes: generation stops after the element that
// reaches it, and the XML header and root tags come on top.
constexpr qsizetype ipFileSize = 20 * 1024;

// Gives one top-level element for a serial number, which also goes into the element's name or type
// and so keeps these distinct within a file. The version changes just the attribute name of a
// register.
QByteArray ipBody(int version, int serial)
{
    const QByteArray n = QByteArray::number(serial);
    // This test has to come before the switch: serial 36 divides by both 9 and 4 and must become a
    // register, not a port. ipConnectivityFile sorts elements by the same two tests, so a change
    // here needs the same change there.
    if (serial % 9 == 0) {
        return "  <Register name=\"REG" + n + "\" mask=\"0x" + QByteArray::number(serial, 16) + "\" "
            + (version == 1 ? "control" : "type") + "=\"ROUTE_ENABLE\"/>\n";
    }
    switch (serial % 4) {
    case 0:
        return "  <Port name=\"port" + n + "\" display_name=\"Port " + n
            + "\" type=\"DIGITAL\" direction=\"INPUT\" width=\"1\" routable=\"true\"/>\n";
    case 1:
        // The width is an expression in backquotes, not a plain number: serial 5 gives `${width +
        // 5}`.
        return "  <Wire name=\"wire" + n + "\" width=\"`${width + " + n + "}`\"/>\n";
    case 2:
        return "  <Mux name=\"mux" + n + "\" count=\"1\" capacity=\"2\" type=\"ANALOG\">\n"
               "    <Input name=\"in" + n + "\" wire=\"wire" + n + "\" value=\"" + n + "\"/>\n"
               "    <Input name=\"alt" + n + "\" wire=\"alt" + n + "\" value=\"0\"/>\n"
               "    <Output name=\"out" + n + "\" wire=\"wire" + n + "\" register=\"REG\" shift=\"2\" mask=\"0x3\"/>\n"
               "  </Mux>\n";
    default:
        return "  <Block type=\"block" + n + "\" display_name=\"Block " + n + "\" count=\"2\">\n"
               "    <Term name=\"clk\" type=\"DIGITAL\" direction=\"INPUT\" wire=\"clk" + n + "\"/>\n"
               "    <Term name=\"out\" type=\"DIGITAL\" direction=\"OUTPUT\" wire=\"out" + n + "\"/>\n"
               "  </Block>\n";
    }
}

// Elements in schema order: registers, ports, wires, muxes, blocks.
QByteArray ipConnectivityFile(int version, int index)
{
    // One buffer per element kind. Serials produce the kinds interleaved, so each element is
    // collected in its section and the sections are joined in schema order at the end.
    QList<QByteArray> sections(5);
    qsizetype size = 0;
    // Counts element bytes over all sections together, so the number of elements follows from
    // their lengths and not from a fixed count.
    for (int serial = 0; size < ipFileSize; ++serial) {
        const QByteArray element = ipBody(version, serial);
        // Must agree with ipBody's choice of element: serial 18 is a register and goes to section
        // 0, serial 6 gives 6 % 4 = 2, a mux, and goes to section 3. A mismatch would put elements
        // out of schema order.
        const int section = serial % 9 == 0 ? 0 : 1 + serial % 4;
        sections[section] += element;
        size += element.size();
    }
    // The namespace ends in the version number, and xml_version is written for versions 1 and 2
    // only.
    return "<?xml version=\"1.0\"?>\n<ArchIP xmlns=\"http://www.varentek.com/xsd/zvipconnectivity_v"
        + QByteArray::number(version) + "\" type=\"ip" + QByteArray::number(index) + "\" display_name=\"IP\""
        + " sas_name=\"ip" + QByteArray::number(index) + "\" sas_version=\"" + QByteArray::number(version) + "\""
        + (version <= 2 ? " xml_version=\"1\"" : "") + ">\n" + sections.join() + "</ArchIP>\n";
}

// Makes 200 connections of two targets with a repeat count of 4. The $idx placeholder stands in
// the instance of the first target and in the wire of the second, so both attributes occur with a
// placeholder and with a plain number.
QByteArray connectionsFile()
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<Connections xmlns=\"http://www.varentek.com/xsd/zvdataconnections_v1\">\n";
    for (int i = 0; i < 200; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "  <Connection repeatCount=\"4\">\n    <Target block=\"tcpwm\" inst=\"$idx\" signal=\"tr" + n
            + "\" wire=\"0\"/>\n    <Target block=\"dma\" inst=\"" + n + "\" signal=\"tr_in\" wire=\"$idx\"/>\n"
              "  </Connection>\n";
    }
    return text + "</Connections>\n";
}

// Eight locations share one ram index, while the mpc index runs on across them: entry 17 becomes
// ram[2].mpc[17].
QByteArray mpcLocationsFile()
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<MpcLocations xmlns=\"http://www.varentek.com/xsd/zvmpclocations_v1\">\n";
    for (int i = 0; i < 300; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "  <MpcLocation mpcId=\"mpc" + n + "\" location=\"ram[" + QByteArray::number(i / 8) + "].mpc[" + n
            + "]\"/>\n";
    }
    return text + "</MpcLocations>\n";
}

// The four attributes that name a signal, shared by the pin, clock and trigger files. The text
// starts with a blank, so callers append it directly to an element name or to a closing quote.
QByteArray signalAttributes(const QByteArray &block, int inst, const QByteArray &signal, int wire)
{
    return " block=\"" + block + "\" inst=\"" + QByteArray::number(inst) + "\" signal=\"" + signal + "\" wire=\""
        + QByteArray::number(wire) + "\"";
}

// About 1 MB: 400 pads with their fixed functions, 30 packages of 200 pins.
QByteArray pinsFile()
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<Pins xmlns=\"http://www.varentek.com/xsd/zvdatapins_v2\" "
                      "xml_version=\"2\">\n  <Pads>\n";
    // Eight pads form a port: pad 13 is named P1.5, with port 1, port_pin 5 and supply VDDIO1. The
    // package loop below derives pin names by the same division, so the two must change together.
    for (int pad = 0; pad < 400; ++pad) {
        const QByteArray port = QByteArray::number(pad / 8);
        const QByteArray pin = QByteArray::number(pad % 8);
        text += "    <Pad number=\"" + QByteArray::number(pad) + "\" name=\"P" + port + "." + pin
            + "\" type=\"GPIO\" io_supply=\"VDDIO" + QByteArray::number(pad % 3) + "\" die=\"0\" port=\"" + port
            + "\" port_pin=\"" + pin + "\">\n";
        // Four functions per pad, with sel values 8 to 11, make 1,600 FixedFunction elements in
        // all.
        for (int function = 0; function < 4; ++function) {
            text += "      <FixedFunction type=\"HSIOM\" sel=\"" + QByteArray::number(8 + function) + "\" define=\"P"
                + port + "_" + pin + "_FN" + QByteArray::number(function) + "\""
                + signalAttributes("scb", pad % 12, "signal" + QByteArray::number(function), pad % 4) + "/>\n";
        }
        text += "    </Pad>\n";
    }
    text += "  </Pads>\n  <Packages>\n";
    for (int package = 0; package < 30; ++package) {
        text += "    <Package name=\"PKG" + QByteArray::number(package) + "\" layout=\""
            + (package % 2 ? "GRID" : "COORDINATE") + "\" x=\"14\" y=\"15\">\n";
        for (int pin = 0; pin < 200; ++pin) {
            // Steps by two so that the 200 pins of a package land on 200 different pads: even
            // packages take the even pads, odd packages the odd ones. The modulo keeps the number
            // among the 400 pads written above: package 29, pin 199 gives 427 % 400 = 27, named
            // P3.3.
            const int pad = (pin * 2 + package) % 400;
            const QByteArray name = "P" + QByteArray::number(pad / 8) + "." + QByteArray::number(pad % 8);
            text += "      <Pin position=\"" + QByteArray::number(pin + 1) + "\" name=\"" + name
                + "\" displayPosition=\"R" + QByteArray::number(pin) + "\"><Pad number=\"" + QByteArray::number(pad)
                + "\" name=\"" + name + "\"/></Pin>\n";
        }
        text += "    </Package>\n";
    }
    return text + "  </Packages>\n</Pins>\n";
}

// Writes 16 roots with 8 connections each, then 4 peripheral blocks of 8 groups with 32 outputs,
// which makes 1,024 output connections. Those outputs are the bulk of the file.
QByteArray clockLayoutFile()
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<ClockLayout xmlns=\"http://www.varentek.com/xsd/zvdataclocks_v3\" "
                      "xml_version=\"3\">\n  <Roots>\n";
    for (int root = 0; root < 16; ++root) {
        text += "    <Root signal=\"clk_hf\" wire=\"" + QByteArray::number(root) + "\">";
        for (int connection = 0; connection < 8; ++connection)
            text += "<Connection" + signalAttributes("cpuss", connection, "clk", root) + "/>";
        text += "</Root>\n";
    }
    text += "  </Roots>\n";
    for (int peri = 0; peri < 4; ++peri) {
        text += "  <Peri inst=\"" + QByteArray::number(peri) + "\">\n";
        for (int group = 0; group < 8; ++group) {
            text += "    <Group number=\"" + QByteArray::number(group) + "\"><Dividers>"
                    "<Type int_size=\"8\" fract_size=\"0\" count=\"8\"/><Type int_size=\"16\" fract_size=\"5\""
                    " count=\"4\"/></Dividers><Outputs>";
            for (int output = 0; output < 32; ++output) {
                text += "<Connection number=\"" + QByteArray::number(output) + "\""
                    + signalAttributes("tcpwm", group, "clock", output) + "/>";
            }
            text += "</Outputs></Group>\n";
        }
        text += "  </Peri>\n";
    }
    return text + "</ClockLayout>\n";
}

// Writes 2 peripheral blocks of 16 groups. Each group has 24 inputs and 8 outputs with 2 targets
// each, so the file holds 768 inputs and 512 targets.
QByteArray triggerLayoutFile()
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<TriggerLayout xmlns=\"http://www.varentek.com/xsd/zvdatatriggers_v2\">\n";
    for (int peri = 0; peri < 2; ++peri) {
        text += "  <Peri inst=\"" + QByteArray::number(peri) + "\">\n";
        for (int group = 0; group < 16; ++group) {
            text += "    <TriggerGroup type=\"MUX\" name=\"tr_group" + QByteArray::number(group) + "\" number=\""
                + QByteArray::number(group) + "\">\n      <Inputs>";
            for (int input = 0; input < 24; ++input) {
                text += "<Input number=\"" + QByteArray::number(input) + "\" define=\"TR_IN" + QByteArray::number(input)
                    + "\"" + signalAttributes("tcpwm", input % 4, "tr_out", input) + " trigger_on=\"EDGE\"/>";
            }
            text += "</Inputs>\n      <Outputs>";
            for (int output = 0; output < 8; ++output) {
                text += "<Output number=\"" + QByteArray::number(output) + "\">";
                for (int target = 0; target < 2; ++target) {
                    text += "<Target define=\"TR_OUT" + QByteArray::number(output) + "\""
                        + signalAttributes("dma", target, "tr_in", output) + " trigger_on=\"LEVEL\"/>";
                }
                text += "</Output>";
            }
            text += "</Outputs>\n    </TriggerGroup>\n";
        }
        text += "  </Peri>\n";
    }
    return text + "</TriggerLayout>\n";
}

// Owns the temporary folder and the paths of the files in it. The folder is deleted with the
// object, so the paths are of use only while it lives.
struct PartFiles
{
    QTemporaryDir folder;
    QStringList ipFiles;
    QString connections;
    QString mpcLocations;
    QString pins;
    QString clockLayout;
    QString triggerLayout;

    // The file is closed when the function returns, which flushes its buffer, so the content has
    // left the process before a reader opens the path.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }

    PartFiles()
    {
        // Versions 1 to 5 take turns, 40 files each: ip7.xml gets 1 + 7 % 5 = 3.
        for (int i = 0; i < ipFileCount; ++i)
            ipFiles.append(write(QStringLiteral("ip%1.xml").arg(i), ipConnectivityFile(1 + i % 5, i)));
        connections = write(QStringLiteral("connections.zvdata"), connectionsFile());
        mpcLocations = write(QStringLiteral("mpclocations.zvdata"), mpcLocationsFile());
        pins = write(QStringLiteral("pins.zvdata"), pinsFile());
        clockLayout = write(QStringLiteral("clocks.zvdata"), clockLayoutFile());
        triggerLayout = write(QStringLiteral("triggers.zvdata"), triggerLayoutFile());
    }

    // The same files in the same order as readAll takes them. A new kind of part file has to be
    // added in both places, or the XML library would be timed on different input than the readers.
    QStringList all() const
    {
        return ipFiles + QStringList{connections, mpcLocations, pins, clockLayout, triggerLayout};
    }
};

const PartFiles &partFiles()
{
    // Built on the first call and kept until the program exits. Callers fetch it before their
    // timed loop, so generating and writing the files is not measured.
    static const PartFiles files;
    return files;
}

// Reads every file once, each kind with its own reader, and tells whether all of them gave a
// value.
bool readAll(const PartFiles &files, bool validate)
{
    // In each line below the read stands left of the && so that it runs even after an earlier
    // failure. With the operands swapped, one bad file would skip the remaining reads and make the
    // pass look faster.
    bool ok = true;
    for (const QString &path : files.ipFiles)
        ok = readIpConnectivityFile(path, validate).hasValue() && ok;
    ok = readConnectionsFile(files.connections, validate).hasValue() && ok;
    ok = readMpcLocationsFile(files.mpcLocations, validate).hasValue() && ok;
    ok = readPinsFile(files.pins, validate).hasValue() && ok;
    ok = readClockLayoutFile(files.clockLayout, validate).hasValue() && ok;
    ok = readTriggerLayoutFile(files.triggerLayout, validate).hasValue() && ok;
    return ok;
}

void BM_ReadPartFilesValidated(benchmark::State &state)
{
    const PartFiles &files = partFiles();
    // An untimed pass that proves the generated files valid before anything is measured. After
    // SkipWithError the loop below runs no iterations, so no figure is reported for files that
    // fail to read.
    if (!readAll(files, true))
        state.SkipWithError("a generated part file does not read");
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(files, true));
}
BENCHMARK(BM_ReadPartFilesValidated)->Unit(benchmark::kMillisecond);

// The share of the readers' own walk.
void BM_ReadPartFilesUnvalidated(benchmark::State &state)
{
    const PartFiles &files = partFiles();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(files, false));
}
// The gap between this figure and the validated one is what validation costs on the same files.
BENCHMARK(BM_ReadPartFilesUnvalidated)->Unit(benchmark::kMillisecond);

// One connection of as many targets as a part file may hold (the shape of
// the largest packed connections files), and of eight times as many, which
// is refused at the caps. Goal: about a second at most, in a release build.
QByteArray oneConnectionOfTargets(qint64 targets)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<Connections xmlns=\"http://www.varentek.com/xsd/zvdataconnections_v1\">\n"
                      "  <Connection>\n";
    const QByteArray target = "    <Target block=\"tcpwm\" inst=\"0\" signal=\"tr0\" wire=\"0\"/>\n";
    // Reserves the full size up front so that appending the targets does not reallocate; the 64
    // spare bytes cover the two closing tags, which take 31.
    text.reserve(text.size() + targets * target.size() + 64);
    for (qint64 i = 0; i < targets; ++i)
        text += target;
    return text + "  </Connection>\n</Connections>\n";
}

void BM_ReadConnectionsAtTheCaps(benchmark::State &state)
{
    using varentek::lvx::lvxqueryapi::OutsideCost;
    // The target count comes from whichever cap is reached first, less one percent, since the
    // Connections and Connection elements are in the file too. With caps of 1,000 elements and
    // 2,000 attributes it would be min(1000, 500) * 99 / 100 = 495.
    const auto caps = varentek::lvx::lvxqueryapi::OutsideDocumentLimits::partFile();
    // Each target holds one element and four attributes.
    const qint64 atCaps = std::min(caps[OutsideCost::Elements], caps[OutsideCost::Attributes] / 4) * 99 / 100;
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("connections.zvdata"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(oneConnectionOfTargets(atCaps * state.range(0))) < 0) {
        state.SkipWithError("cannot write the connections file");
        return;
    }
    // Flushes buffered bytes to disk; without it the reader could open a file whose end is still
    // missing.
    file.close();
    // Argument 1 stays below the caps and must be read, while argument 8 goes far beyond them and
    // must be refused. The loop compares the outcome with this expectation, so the second case
    // measures how long a refusal takes.
    const bool admitted = state.range(0) == 1;
    for (auto _ : state) {
        if (readConnectionsFile(path, false).hasValue() != admitted)
            state.SkipWithError(admitted ? "refused at the caps" : "admitted past the caps");
    }
    state.counters["targets"] = double(atCaps * state.range(0));
}
BENCHMARK(BM_ReadConnectionsAtTheCaps)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_XercesSaxParse(benchmark::State &state)
{
    // Paths are converted to UTF-16 and the session is created ahead of the loop, so that the
    // figure holds parsing alone.
    std::vector<std::u16string> paths;
    for (const QString &path : partFiles().all())
        paths.push_back(path.toStdU16String());
    lvxbench::XercesSession xerces;
    for (auto _ : state) {
        for (const std::u16string &path : paths)
            xerces.parse(path);
    }
}
BENCHMARK(BM_XercesSaxParse)->Unit(benchmark::kMillisecond);

} // namespace
