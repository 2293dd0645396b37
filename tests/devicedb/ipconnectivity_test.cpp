/*
 * Checks the reading of ArchIP descriptions, first from single files and then from whole folders,
 * and the map that holds them by name and version. The single file tests follow how the schema
 * version in the namespace changes where values are found, which defaults apply and which errors
 * stop the read. The folder tests mix good files with broken, repeated, oversized and packed ones
 * and look at both the map and the log, because a folder read succeeds even when some of its files
 * are left out. The last tests use the map and an include directly, without any file.
 */
#include "devicedb/readers/ipconnectivityreader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "tests/support/toolkit/packeddatafile.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewstudio;

namespace {

// Returns null after recording a failure, so callers assert on the pointer before using it. ASSERT
// macros cannot be used in here, as they return without a value.
std::shared_ptr<ZvIpConnectivity> readIpFixture(const QByteArray &document, bool validate)
{
    // Removed again when the function returns, so the description must not depend on the file
    // after the read.
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("ip.xml"), document);
    const auto result = readIpConnectivityFile(path, validate);
    if (!result.hasValue()) {
        ADD_FAILURE() << result.status().message().toStdString();
        return nullptr;
    }
    return result.value();
}

QByteArray ipFile(int version, const QByteArray &body)
{
    return "<ArchIP xmlns=\"" + devicedbtest::schemaNamespace("zvipconnectivity_v") + QByteArray::number(version)
        + "\" type=\"t\" display_name=\"T\" sas_name=\"t\" sas_version=\"1\">" + body + "</ArchIP>";
}

} // namespace

TEST(IpConnectivityReader, VersionOneWithItsDefaults)
{
    const auto ip = readIpFixture(devicedbtest::ipConnectivityDocument(1), true);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->type, QStringLiteral("tcpwm"));
    EXPECT_EQ(ip->displayName, QStringLiteral("Timer"));
    // QString treats null and empty as equal, so this holds for either.
    EXPECT_EQ(ip->displayPath, QString());
    EXPECT_EQ(ip->sasName, QStringLiteral("tcpwm"));
    EXPECT_EQ(ip->sasVersion, 1);
    EXPECT_EQ(ip->requiredState, QStringLiteral("NONE"));
    EXPECT_TRUE(ip->dependentBlocks.isEmpty());
    EXPECT_EQ(ip->mode, 0);

    ASSERT_EQ(ip->registers.size(), 2u);
    EXPECT_TRUE(ip->registers[0].routeEnable);
    EXPECT_FALSE(ip->registers[1].routeEnable);

    ASSERT_EQ(ip->ports.size(), 1u);
    const ZvIpConnectivityPort &port = ip->ports[0];
    EXPECT_EQ(port.displayName, QStringLiteral("tr_in"));
    EXPECT_EQ(port.direction, ZvDcDirection::INPUT);
    EXPECT_EQ(port.signalType, ZvDcSignalType::DIGITAL);
    EXPECT_FALSE(port.routable);
    // The same value that a port with an empty cost gets in NumbersAndFlags; wires have a lower
    // one, checked below.
    EXPECT_EQ(port.cost, 50u);

    ASSERT_EQ(ip->wires.size(), 1u);
    EXPECT_EQ(ip->wires[0].cost, 1u);

    ASSERT_EQ(ip->muxes.size(), 1u);
    const ZvIpConnectivityMux &mux = ip->muxes[0];
    EXPECT_TRUE(mux.physical);
    EXPECT_FALSE(mux.bidirectional);
    EXPECT_EQ(mux.cost, 50u);
    ASSERT_EQ(mux.inputs.size(), 1u);
    EXPECT_EQ(mux.inputs[0].value, QStringLiteral("1"));
    // Kept as text and not as a flag, because later versions let any text stand here, as the x in
    // VersionDecidesWhereRegisterKindsAre shows.
    EXPECT_EQ(mux.inputs[0].generateCode, QStringLiteral("true"));
    // A count that was not given stays absent here, while switches and their registers carry the
    // text 1.
    EXPECT_FALSE(mux.inputs[0].count.has_value());
    ASSERT_EQ(mux.outputs.size(), 1u);
    EXPECT_EQ(mux.outputs[0].registerName, QStringLiteral("CTRL"));
    EXPECT_EQ(mux.outputs[0].shift, QStringLiteral("0"));

    // A firmware register brings a control of its own, right after it.
    ASSERT_EQ(ip->switches.size(), 1u);
    const ZvIpConnectivitySwitch &switch0 = ip->switches[0];
    EXPECT_EQ(switch0.count, QStringLiteral("1"));
    EXPECT_EQ(switch0.cost, 50u);
    // Two registers but a single control: only the firmware register gets generateCode set to true
    // and a control added for it, and the other one keeps an empty generateCode.
    ASSERT_EQ(switch0.registers.size(), 2u);
    EXPECT_EQ(switch0.registers[0].generateCode, QStringLiteral("true"));
    EXPECT_EQ(switch0.registers[0].count, QStringLiteral("1"));
    EXPECT_EQ(switch0.registers[1].generateCode, QString());
    ASSERT_EQ(switch0.controls.size(), 1u);
    EXPECT_EQ(switch0.controls[0].type, QStringLiteral("FIRMWARE"));
    EXPECT_EQ(switch0.controls[0].signal, QString());
    EXPECT_EQ(switch0.controls[0].valid, QStringLiteral("true"));
    EXPECT_EQ(switch0.controls[0].count, QStringLiteral("1"));
    EXPECT_TRUE(switch0.controls[0].roles.empty());

    ASSERT_EQ(ip->blocks.size(), 1u);
    EXPECT_EQ(ip->blocks[0].requiredState, QStringLiteral("NONE"));
    // Validity is text as well, since from version 3 on it may hold an expression.
    EXPECT_EQ(ip->blocks[0].valid, QStringLiteral("true"));
    ASSERT_EQ(ip->blocks[0].terms.size(), 1u);
    EXPECT_EQ(ip->blocks[0].terms[0].displayName, QStringLiteral("clk"));
    EXPECT_EQ(ip->blocks[0].terms[0].valid, QStringLiteral("true"));

    ASSERT_EQ(ip->includes.size(), 1u);
    EXPECT_EQ(ip->includes[0].refName, QStringLiteral("dma"));
    EXPECT_EQ(ip->includes[0].refVer, 2);
    EXPECT_TRUE(ip->includes[0].subBlock);
    // Connections are looked up by wire name. For a missing wire, value() returns an empty
    // connection, so the comparison fails without touching invalid memory.
    EXPECT_EQ(ip->includes[0].connections.value(QStringLiteral("w0")).refPort, QStringLiteral("p0"));
    EXPECT_EQ(ip->includes[0].connections.value(QStringLiteral("w0")).valid, QStringLiteral("true"));
}

// Uses a version 3 document, where costs, counts, controls and validity are given explicitly and
// so replace the values seen in version 1.
TEST(IpConnectivityReader, VersionThreeElements)
{
    const auto ip = readIpFixture(devicedbtest::ipConnectivityDocument(3), true);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->requiredState, QStringLiteral("ENABLED"));
    ASSERT_EQ(ip->variables.size(), 1u);
    EXPECT_TRUE(ip->variables[0].exportToLookup);
    EXPECT_EQ(ip->dependentBlocks, QStringList{QStringLiteral("clock")});
    // Expressions in backticks are stored as written. The reader does not evaluate them, so name
    // and width stay text.
    EXPECT_EQ(ip->ports[0].name, QStringLiteral("`${name}`"));
    EXPECT_EQ(ip->ports[0].width, QStringLiteral("`${n}`"));
    EXPECT_EQ(ip->ports[0].cost, 7u);
    EXPECT_EQ(ip->wires[0].cost, 3u);

    const ZvIpConnectivitySwitch &switch0 = ip->switches[0];
    EXPECT_EQ(switch0.count, QStringLiteral("2"));
    EXPECT_EQ(switch0.cost, 9u);
    // The one control is of type HARDWARE and has a signal and a role, so it comes from the
    // document and was not derived from the register below.
    ASSERT_EQ(switch0.controls.size(), 1u);
    EXPECT_EQ(switch0.controls[0].type, QStringLiteral("HARDWARE"));
    EXPECT_EQ(switch0.controls[0].signal, QStringLiteral("en"));
    ASSERT_EQ(switch0.controls[0].roles.size(), 1u);
    EXPECT_EQ(switch0.controls[0].roles[0].valid, QStringLiteral("`${n > 2}`"));
    ASSERT_EQ(switch0.registers.size(), 1u);
    EXPECT_EQ(switch0.registers[0].generateCode, QStringLiteral("false"));
    EXPECT_EQ(switch0.registers[0].count, QStringLiteral("2"));
    ASSERT_EQ(switch0.defines.size(), 1u);
    EXPECT_EQ(switch0.defines[0].count, QStringLiteral("1"));

    const ZvIpConnectivityBlock &block = ip->blocks[0];
    EXPECT_EQ(block.requiredState, QStringLiteral("DISABLED"));
    EXPECT_EQ(block.variables.size(), 1u);
    EXPECT_EQ(block.dependentBlocks, QStringList{QStringLiteral("pclk")});
    EXPECT_EQ(block.terms[0].valid, QStringLiteral("false"));
    EXPECT_EQ(ip->includes[0].variables.size(), 1u);
    // In version 1 the same connection reads as true, so here the value comes from the file.
    EXPECT_EQ(ip->includes[0].connections.value(QStringLiteral("w0")).valid, QStringLiteral("false"));
}

// Looks only at what versions 4 and 5 bring beyond version 3: the direction ANY, usage groups,
// defines inside a mux input and an expression as the required state.
TEST(IpConnectivityReader, LaterVersionsAndTheirDefaults)
{
    const auto v4 = readIpFixture(devicedbtest::ipConnectivityDocument(4), true);
    ASSERT_NE(v4, nullptr);
    EXPECT_EQ(v4->ports[0].direction, ZvDcDirection::ANY);
    EXPECT_EQ(v4->ports[0].usageGroup, QStringLiteral("g"));
    const ZvIpConnectivityMux &mux = v4->muxes[0];
    ASSERT_EQ(mux.inputs[0].defines.size(), 1u);
    EXPECT_EQ(mux.inputs[0].generateCode, QStringLiteral("false"));
    // The count is wrapped in an optional because a mux pin may have none, so the expected text
    // has to be wrapped too.
    EXPECT_EQ(mux.outputs[0].count, std::optional<QString>(QStringLiteral("`${n}`")));
    EXPECT_EQ(v4->blocks[0].valid, QStringLiteral("`${n > 0}`"));

    const auto v5 = readIpFixture(devicedbtest::ipConnectivityDocument(5), true);
    ASSERT_NE(v5, nullptr);
    EXPECT_EQ(v5->requiredState, QStringLiteral("`${enabled ? 1 : 0}`"));
    // The fixture uses its version argument as the sas_version too; the folder test below relies
    // on this to get two versions of one name.
    EXPECT_EQ(v5->sasVersion, 5);
}

// Version 1 marks a routing register by its control attribute, later versions by type, and the
// match is case-sensitive, so register c counts in none of them. Up to version 2 a switch register
// with control FIRMWARE has generateCode true and adds a control, whatever its generateCode
// attribute says. From version 3 on that attribute is taken as written and no control is added.
TEST(IpConnectivityReader, VersionDecidesWhereRegisterKindsAre)
{
    const QByteArray registers = "<Register name=\"a\" mask=\"1\" control=\"ROUTE_ENABLE\"/>"
                                 "<Register name=\"b\" mask=\"1\" type=\"ROUTE_ENABLE\"/>"
                                 "<Register name=\"c\" mask=\"1\" type=\"route_enable\"/>";
    const QByteArray switchRegisters = "<Switch name=\"s\" type=\"DIGITAL\" inputWire=\"i\" outputWire=\"o\">"
                                       "<Register control=\"FIRMWARE\" name=\"f\" mask=\"1\" generateCode=\"x\"/>"
                                       "</Switch>";
    struct Case
    {
        int version;
        // One flag for each of the registers a, b and c, in document order.
        std::vector<bool> routeEnable;
        QString switchGenerateCode;
        size_t switchControls;
    } cases[] = {
        {1, {true, false, false}, QStringLiteral("true"), 1},
        {2, {false, true, false}, QStringLiteral("true"), 1},
        {3, {false, true, false}, QStringLiteral("x"), 0},
        {5, {false, true, false}, QStringLiteral("x"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // Not validated, because one body mixes the old and new attributes and is given to every
        // version alike.
        const auto ip = readIpFixture(ipFile(c.version, registers + switchRegisters), false);
        ASSERT_NE(ip, nullptr);
        std::vector<bool> routeEnable;
        for (const ZvIpConnectivityRegister &reg : ip->registers)
            routeEnable.push_back(reg.routeEnable);
        // Comparing whole vectors also checks that all three registers were kept, including those
        // that are not routing registers.
        EXPECT_EQ(routeEnable, c.routeEnable);
        EXPECT_EQ(ip->switches[0].registers[0].generateCode, c.switchGenerateCode);
        EXPECT_EQ(ip->switches[0].controls.size(), c.switchControls);
    }
}

// Covers rules that the reader itself enforces. Value excludes register and define on a mux pin,
// whether the define is an attribute or a child element. Direction and signal type must match in
// upper case. The order of the checks shows where two values are wrong: a Term reports its
// direction before its type, a Port its signal type before its direction.
TEST(IpConnectivityReader, ElementRules)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        // Empty: the file reads.
        QString error;
    } cases[] = {
        {"output with value and register",
         "<Mux name=\"m\" count=\"1\" capacity=\"1\" type=\"DIGITAL\"><Input name=\"i\" wire=\"w\"/>"
         "<Output name=\"o\" wire=\"w\" value=\"1\" register=\"R\"/></Mux>",
         QStringLiteral("'Output' element of 'Mux' can't have both 'value' and register/define.")},
        {"input with value and define",
         "<Mux name=\"m\" count=\"1\" capacity=\"1\" type=\"DIGITAL\"><Input name=\"i\" wire=\"w\" value=\"1\""
         " define=\"D\"/><Output name=\"o\" wire=\"w\"/></Mux>",
         QStringLiteral("'Input' element of 'Mux' can't have both 'value' and register/define.")},
        {"input with value and a Define child",
         "<Mux name=\"m\" count=\"1\" capacity=\"1\" type=\"DIGITAL\"><Input name=\"i\" wire=\"w\" value=\"1\">"
         "<Define name=\"D\" value=\"1\" generateCode=\"true\" count=\"1\"/></Input><Output name=\"o\" wire=\"w\"/>"
         "</Mux>",
         QStringLiteral("'Input' element of 'Mux' can't have both 'value' and register/define.")},
        {"input with value alone",
         "<Mux name=\"m\" count=\"1\" capacity=\"1\" type=\"DIGITAL\"><Input name=\"i\" wire=\"w\" value=\"1\"/>"
         "<Output name=\"o\" wire=\"w\"/></Mux>",
         {}},
        {"term direction in lower case",
         "<Block type=\"b\" display_name=\"B\" count=\"1\"><Term name=\"t\" type=\"bogus\" direction=\"input\""
         " wire=\"w\"/></Block>",
         QStringLiteral("Unrecognized direction input")},
        {"term signal type unknown",
         "<Block type=\"b\" display_name=\"B\" count=\"1\"><Term name=\"t\" type=\"digital\" direction=\"INPUT\""
         " wire=\"w\"/></Block>",
         QStringLiteral("Unrecognized signal type digital")},
        {"port signal type tested first",
         "<Port name=\"p\" type=\"X\" direction=\"Y\" width=\"1\"/>", QStringLiteral("Unrecognized signal type X")},
        {"switch signal type", "<Switch name=\"s\" type=\"\" inputWire=\"i\" outputWire=\"o\"/>",
         QStringLiteral("Unrecognized signal type ")},
    };
    // One tree for all cases: each writes over ip.xml and reads it at once, so no case sees
    // another's text.
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("ip.xml"), ipFile(4, c.body));
        // Validation is off so that the reader's own checks produce the message and not the
        // schema.
        const auto result = readIpConnectivityFile(path, false);
        EXPECT_EQ(result.hasValue(), c.error.isEmpty());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(result.status().code(), -1);
            EXPECT_TRUE(result.status().message().startsWith(QStringLiteral("(1,")));
            EXPECT_TRUE(result.status().message().endsWith(QStringLiteral("): ") + c.error))
                << result.status().message().toStdString();
        }
    }
}

// An attribute that is empty and one that is unreadable are treated differently: an empty cost
// gives the default of 50, while cheap gives 0. A flag is true for 1 and for true in any case, and
// false for yes, 0 and FALSE.
TEST(IpConnectivityReader, NumbersAndFlags)
{
    const auto ip = readIpFixture(
        ipFile(4, "<Port name=\"p\" type=\"DIGITAL\" direction=\"INPUT\" width=\"1\" cost=\"cheap\" routable=\"1\"/>"
                  "<Port name=\"q\" display_name=\"\" type=\"DIGITAL\" direction=\"INPUT\" width=\"1\" cost=\"\""
                  " routable=\"yes\"/>"
                  "<Wire name=\"w\" width=\"1\" cost=\"-1\"/>"
                  "<Mux name=\"m\" count=\"1\" capacity=\"1\" type=\"ANALOG\" physical=\"FALSE\" bidirectional=\"True\">"
                  "<Input name=\"i\" wire=\"w\"/><Output name=\"o\" wire=\"w\"/></Mux>"
                  "<Include refName=\"r\" refVer=\"v2\" subBlock=\"0\" count=\"1\">"
                  "<Connection wire=\"w\" ref_port=\"a\"/><Connection wire=\"w\" ref_port=\"b\" valid=\"c\"/>"
                  "</Include>"),
        false);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->ports[0].cost, 0u);
    EXPECT_TRUE(ip->ports[0].routable);
    EXPECT_EQ(ip->ports[1].cost, 50u);
    // An empty display name is replaced by the port's name, just as a missing one would leave
    // nothing to show.
    EXPECT_EQ(ip->ports[1].displayName, QStringLiteral("q"));
    EXPECT_FALSE(ip->ports[1].routable);
    // A cost is unsigned, so -1 cannot be read as one and becomes 0, not a huge number.
    EXPECT_EQ(ip->wires[0].cost, 0u);
    EXPECT_FALSE(ip->muxes[0].physical);
    EXPECT_TRUE(ip->muxes[0].bidirectional);
    // A version written as v2 is no number as a whole; the digit in it is not picked out.
    EXPECT_EQ(ip->includes[0].refVer, 0);
    EXPECT_FALSE(ip->includes[0].subBlock);
    // Both connections name the wire w, so they share one entry and the later one replaces the
    // earlier.
    ASSERT_EQ(ip->includes[0].connections.size(), 1);
    EXPECT_EQ(ip->includes[0].connections.value(QStringLiteral("w")).refPort, QStringLiteral("b"));
    EXPECT_EQ(ip->includes[0].connections.value(QStringLiteral("w")).valid, QStringLiteral("c"));
}

// What was read before a syntax error is not the file's description.
TEST(IpConnectivityReader, SyntaxErrorAfterTheRootFails)
{
    lvx_test::TempTree tree;
    // The port on the first line is complete, and the wire on the second breaks off inside an
    // attribute once the closing root tag that ipFile adds is cut away below.
    const QByteArray file = ipFile(5, "<Port name=\"p\" type=\"DIGITAL\" direction=\"INPUT\" width=\"1\"/>\n<Wire name=");
    const QString path = tree.writeFile(QStringLiteral("ip.xml"), file.left(file.indexOf("</ArchIP>")));
    const auto result = readIpConnectivityFile(path, false);
    EXPECT_FALSE(result.hasValue());
    EXPECT_EQ(result.status().code(), -1);
    // For a syntax error the message starts with the file's path, then the line, here 2, and the
    // column.
    EXPECT_TRUE(result.status().message().startsWith(path + QStringLiteral("(2,")))
        << result.status().message().toStdString();
}

// Subfolders are searched and the file name suffix does not matter, so b.anything counts as a
// description. A file with another root or broken XML is left out without failing the folder.
TEST(IpConnectivityReader, FolderKeepsTheFirstOfANameAndVersion)
{
    lvx_test::TempTree tree;
    tree.writeFile(QStringLiteral("ip/a.xml"), devicedbtest::ipConnectivityDocument(1));
    tree.writeFile(QStringLiteral("ip/nested/deeper/b.anything"), devicedbtest::ipConnectivityDocument(3));
    // Has the same name and version as a.xml and differs only in its display name, which reveals
    // below which of the two was kept.
    tree.writeFile(QStringLiteral("ip/copy.xml"),
                   QByteArray(devicedbtest::ipConnectivityDocument(1)).replace("\"Timer\"", "\"Copy\""));
    tree.writeFile(QStringLiteral("ip/unrelated.xml"), "<Pins/>");
    tree.writeFile(QStringLiteral("ip/broken.xml"), "<ArchIP");

    const auto result = readIpConnectivityFolder(tree.path(QStringLiteral("ip")), true);
    ASSERT_TRUE(result.hasValue());
    EXPECT_TRUE(result.status().isSuccess());
    const ZvIpConnectivityMap &map = *result.value();
    // The outer map has one entry per name and the inner one an entry per version, so one name
    // with two versions remains from five files.
    ASSERT_EQ(map.descriptions().size(), 1);
    EXPECT_EQ(map.descriptions().value(QStringLiteral("tcpwm")).size(), 2);
    ASSERT_NE(map.find(QStringLiteral("tcpwm"), 1), nullptr);
    // Which of the two files comes first depends on how the folder is listed, so either is right
    // as long as only one is kept.
    EXPECT_TRUE(map.find(QStringLiteral("tcpwm"), 1)->displayName == u"Timer"
                || map.find(QStringLiteral("tcpwm"), 1)->displayName == u"Copy");
    EXPECT_NE(map.find(QStringLiteral("tcpwm"), 3), nullptr);

    // A folder that does not exist gives an empty map and not an error.
    const auto missing = readIpConnectivityFolder(tree.path(QStringLiteral("none")), false);
    ASSERT_TRUE(missing.hasValue());
    EXPECT_TRUE(missing.value()->isEmpty());
}

// The files of one folder share one part file's limits and a count: 20
// packed files of 11 KB, each within a part file's limits on its own, took
// 20 s together. Those past the limits are logged and left unread.
TEST(IpConnectivityReader, FolderFilesTogetherStayWithinOnePartFile)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    const queryapi::OutsideDocumentLimits limits = queryapi::OutsideDocumentLimits::partFile();
    // A description of its own name holding `elements` elements and about
    // `bytes` bytes in all.
    const auto file = [](int index, qint64 elements, qint64 bytes) {
        // The root is an element too, hence one variable fewer than the number asked for. The
        // display name is padded to reach the size, with 200 bytes set aside for the tags around
        // it. If the body is already longer than that, the padding shrinks to one character and
        // the file is larger than bytes says.
        const QByteArray variable = "<Variable name=\"v\" value=\"1\"/>";
        const QByteArray body = variable.repeated(elements - 1);
        return "<ArchIP xmlns=\"" + devicedbtest::schemaNamespace("zvipconnectivity_v") + "3\" type=\"t\" display_name=\""
            + QByteArray(std::max<qint64>(1, bytes - body.size() - 200), 'd') + "\" sas_name=\"ip" + QByteArray::number(index)
            + "\" sas_version=\"1\">" + body + "</ArchIP>";
    };
    // A folder of equal files that together go over exactly one of the limits, with the number of
    // them that still fits.
    struct Case
    {
        const char *name;
        int files;
        qint64 elements;
        qint64 bytes;
        bool packed;
        // The descriptions read, and the word of the limit the log names.
        qsizetype read;
        QString limit;
    };
    // Each file takes slightly less than a tenth of a limit. With elements, ten files stay 100
    // below it and the eleventh goes over, so 10 of 20 are read. With bytes, ten files stay 10000
    // below. The last case uses tiny files, three more than the folder's count allows, so that
    // only the count can stop it.
    const Case cases[] = {
        {"elements", 20, limits[queryapi::OutsideCost::Elements] / 10 - 10, 1000, false, 10, QStringLiteral("elements")},
        {"bytes", 20, 10, limits[queryapi::OutsideCost::Bytes] / 10 - 1000, false, 10, QStringLiteral("bytes")},
        // Small on disk: each inflates no further than what the folder has left.
        {"bytes, packed", 20, 10, limits[queryapi::OutsideCost::Bytes] / 10 - 1000, true, 10, QStringLiteral("bytes")},
        {"files", int(mostIpConnectivityFiles) + 3, 2, 300, false, mostIpConnectivityFiles, QStringLiteral(" files, the most")},
    };
    // A folder named with a placeholder is named as it is.
    const QString folder = QStringLiteral("ip %3");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so that files of an earlier case do not count towards the
        // limits of this one.
        lvx_test::TempTree tree;
        for (int index = 0; index < c.files; ++index)
            tree.writeFile(folder + QStringLiteral("/%1.xml").arg(index), c.packed ? lvxtest::packDataFile(file(index, c.elements, c.bytes))
                                                                             : file(index, c.elements, c.bytes));
        devicedbtest::DevelopmentLog log;
        const auto result = readIpConnectivityFolder(tree.path(folder), false);
        ASSERT_TRUE(result.hasValue());
        // The index is part of each file's sas_name, so no description is dropped as a repeat and
        // the size equals the number of files read.
        EXPECT_EQ(result.value()->descriptions().size(), c.read);
        const QStringList texts = log.texts();
        // Fatal, because last() must not be called on an empty list.
        ASSERT_FALSE(texts.isEmpty());
        // The line about stopping comes last, as nothing is read after it.
        EXPECT_TRUE(texts.last().contains(QStringLiteral(" and the files after it were not read: ")))
            << texts.join(u'\n').toStdString();
        // The folder's name holds %3, which a message filled in by QString::arg could mistake for
        // one of its own places. The space after the path shows that the name was written out in
        // full.
        EXPECT_TRUE(texts.last().contains(tree.path(folder) + u' ')) << texts.last().toStdString();
        EXPECT_TRUE(texts.last().contains(c.limit)) << texts.last().toStdString();
    }
}

// A stray file larger than any part file (an archive, a datasheet, a log)
// is refused by its size, unread, and spends nothing of the folder: the
// descriptions beside it still read, whatever order the folder lists them
// in.
TEST(IpConnectivityReader, FolderReadsPastAFileTooLargeForAPartFile)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    // The limit for a single part file, which is also what a whole folder may use in total.
    const qint64 mostBytes = queryapi::OutsideDocumentLimits::partFile()[queryapi::OutsideCost::Bytes];
    lvx_test::TempTree tree;
    constexpr int described = 8;
    // Every description has a name of its own, so the size of the map tells how many were read.
    for (int index = 0; index < described; ++index) {
        tree.writeFile(QStringLiteral("ip/ip%1.xml").arg(index),
                       "<ArchIP xmlns=\"" + devicedbtest::schemaNamespace("zvipconnectivity_v") + "3\" type=\"t\" "
                       "display_name=\"T\" sas_name=\"ip" + QByteArray::number(index) + "\" sas_version=\"1\"/>");
    }
    // Several, so that with the folder's files in any order some come
    // before descriptions; sparse, so that they take no room.
    QStringList stray;
    for (int index = 0; index < 4; ++index) {
        QFile file(tree.writeFile(QStringLiteral("ip/stray%1.bin").arg(index)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Goes just past the limit by growing the file without writing any data. The file object
        // closes at the end of each round, before the folder is read.
        ASSERT_TRUE(file.resize(mostBytes + 4096));
        stray.append(file.fileName());
    }

    devicedbtest::DevelopmentLog log;
    const auto result = readIpConnectivityFolder(tree.path(QStringLiteral("ip")), false);
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value()->descriptions().size(), described);
    const QString texts = log.texts().join(u'\n');
    // This line would mean that a stray file had used up the folder's allowance and stopped the
    // read, which must not happen for a file refused on its own.
    EXPECT_FALSE(texts.contains(QStringLiteral(" and the files after it were not read: "))) << texts.toStdString();
    // Each refused file is named in the log, so a user can find out which ones were passed over.
    for (const QString &path : stray)
        EXPECT_TRUE(texts.contains(path)) << texts.toStdString();
}

// A stray packed file that inflates past what any part file may hold (a
// packed log, an archive of descriptions) is refused like one too large on
// disk: the descriptions beside it still read, whatever order the folder
// lists them in.
TEST(IpConnectivityReader, FolderReadsPastAPackedFileTooLargeForAPartFile)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    // Here the limit applies to what a file holds once unpacked, not to its size on disk.
    const qint64 mostBytes = queryapi::OutsideDocumentLimits::partFile()[queryapi::OutsideCost::Bytes];
    lvx_test::TempTree tree;
    constexpr int described = 8;
    for (int index = 0; index < described; ++index) {
        tree.writeFile(QStringLiteral("ip/ip%1.xml").arg(index),
                       "<ArchIP xmlns=\"" + devicedbtest::schemaNamespace("zvipconnectivity_v") + "3\" type=\"t\" "
                       "display_name=\"T\" sas_name=\"ip" + QByteArray::number(index) + "\" sas_version=\"1\"/>");
    }
    // Several, so that with the folder's files in any order some come
    // before descriptions; a few KB each on disk.
    const QByteArray packed = lvxtest::packDataFile(QByteArray(mostBytes + 4096, ' '));
    // Makes sure the packed file really is small on disk, so that the size check of the test above
    // is not what refuses it. A run of equal bytes packs very well.
    ASSERT_LT(packed.size(), 64 * 1024);
    QStringList stray;
    // The same bytes are written four times; each copy has to be refused by itself without using
    // up what the folder has left.
    for (int index = 0; index < 4; ++index)
        stray.append(tree.writeFile(QStringLiteral("ip/stray%1.dat").arg(index), packed));

    devicedbtest::DevelopmentLog log;
    const auto result = readIpConnectivityFolder(tree.path(QStringLiteral("ip")), false);
    ASSERT_TRUE(result.hasValue());
    const QString texts = log.texts().join(u'\n');
    // If the inflated bytes of a refused file counted against the folder, descriptions listed
    // after it would be lost and fewer than eight would remain.
    EXPECT_EQ(result.value()->descriptions().size(), described) << texts.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral(" and the files after it were not read: "))) << texts.toStdString();
    for (const QString &path : stray)
        EXPECT_TRUE(texts.contains(path)) << texts.toStdString();
}

// A version outside the known range, below or above, falls back to the schema of version 5.
TEST(IpConnectivityReader, SchemaPaths)
{
    EXPECT_EQ(ipConnectivitySchemaPath(1), QStringLiteral(":/dtd/zvipconnectivity_v1.xsd"));
    EXPECT_EQ(ipConnectivitySchemaPath(4), QStringLiteral(":/dtd/zvipconnectivity_v4.xsd"));
    EXPECT_EQ(ipConnectivitySchemaPath(0), QStringLiteral(":/dtd/zvipconnectivity_v5.xsd"));
    EXPECT_EQ(ipConnectivitySchemaPath(9), QStringLiteral(":/dtd/zvipconnectivity_v5.xsd"));
}

namespace {

// Builds a description with only the three values the map tests look at; the lists are empty. The
// display name comes before the name in the constructor, and both are strings, so swapping them
// would still compile.
std::shared_ptr<ZvIpConnectivity> description(const QString &name, qint32 version, const QString &displayName)
{
    return std::make_shared<ZvIpConnectivity>(QStringLiteral("t"), displayName, QString(), name, version,
                                              std::vector<ZvIpConnectivityRegister>{},
                                              std::vector<ZvIpConnectivityPort>{}, std::vector<ZvIpConnectivityWire>{},
                                              std::vector<ZvIpConnectivityMux>{},
                                              std::vector<ZvIpConnectivitySwitch>{},
                                              std::vector<ZvIpConnectivityBlock>{},
                                              std::vector<ZvIpConnectivityInclude>{}, QStringLiteral("NONE"),
                                              std::vector<ZvIpConnectivityVariable>{}, QStringList{}, 0);
}

} // namespace

// The version must match exactly: asking for 3 does not give the nearest lower one. Names are
// case-sensitive, so UART does not find uart.
TEST(IpConnectivityModel, FindsByNameAndExactVersion)
{
    ZvIpConnectivityMap map;
    EXPECT_EQ(map.find(QStringLiteral("uart"), 1), nullptr);
    EXPECT_TRUE(map.insertIfAbsent(description(QStringLiteral("uart"), 1, QStringLiteral("one"))));
    EXPECT_TRUE(map.insertIfAbsent(description(QStringLiteral("uart"), 2, QStringLiteral("two"))));
    // A second description of the same name and version is turned down and the first one stays,
    // which the display name two confirms below.
    EXPECT_FALSE(map.insertIfAbsent(description(QStringLiteral("uart"), 2, QStringLiteral("again"))));
    ASSERT_NE(map.find(QStringLiteral("uart"), 2), nullptr);
    EXPECT_EQ(map.find(QStringLiteral("uart"), 2)->displayName, QStringLiteral("two"));
    EXPECT_EQ(map.find(QStringLiteral("uart"), 3), nullptr);
    EXPECT_EQ(map.find(QStringLiteral("UART"), 1), nullptr);
}

// An include can be copied and then changed, for example to connect it differently, without
// altering the one it came from.
TEST(IpConnectivityModel, CopiedIncludeKeepsItsOwnConnections)
{
    ZvIpConnectivityInclude first(QStringLiteral("dma"), 1, true, QStringLiteral("1"),
                                  {{QStringLiteral("w"), {QStringLiteral("p"), QStringLiteral("true")}}}, {});
    ZvIpConnectivityInclude copy = first;
    // Replaces the entry for w in the copy; the original must still lead to port p.
    copy.connections.insert(QStringLiteral("w"), {QStringLiteral("q"), QStringLiteral("false")});
    EXPECT_EQ(first.connections.value(QStringLiteral("w")).refPort, QStringLiteral("p"));
    EXPECT_EQ(copy.connections.value(QStringLiteral("w")).refPort, QStringLiteral("q"));
}
