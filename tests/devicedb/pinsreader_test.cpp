#include "devicedb/readers/pinsreader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "tests/devicedb/recordfields.h"
#include "tests/support/toolkit/packeddatafile.h"

#include <QMetaType>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewhobto;

namespace {

QByteArray pinsFile(const QByteArray &body, const QByteArray &version = "xml_version=\"1\"")
{
    return "<Pins " + version + ">" + body + "</Pins>";
}

ZvPartFileResult<ZvHwPins> readPinsText(lvx_test::TempTree &tree, const QByteArray &text, bool validate = false)
{
    return readPinsFile(tree.writeFile(QStringLiteral("pins.zvdata"), text), validate);
}

} // namespace

TEST(PinsReader, PinNameNormalisation)
{
    const struct
    {
        const char *name;
        const char *normalised;
    } cases[] = {
        {"P6.0", "P6[0]"},
        {"P6.07", "P6[7]"},
        {"P6.-1", "P6[-1]"},
        {"P6.0/P6.1", "P6[0]/P6[1]"},
        {"P6.0/VDDD", "P6[0]/VDDD"},
        {"VDDD", "VDDD"},
        {"a/b", "a/b"},
        {"A.B.C", "A.B.C"},
        {"P6.x/P7.1", "P7[1]"},
        {"P6.x", ""},
        {"P6.0//VDDD", "P6[0]//VDDD"},
        {"", ""},
    };
    lvx_test::TempTree tree;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizePinName(QString::fromLatin1(c.name)), QString::fromLatin1(c.normalised));
        // The reader stores the normalised name.
        const auto result = readPinsText(
            tree, pinsFile("<Packages><Package name=\"p\" layout=\"GRID\"><Pin position=\"1\" name=\""
                           + QByteArray(c.name) + "\"/></Package></Packages>"));
        ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
        EXPECT_EQ(result.value()->packages.value(QStringLiteral("p")).pins.value(0).name,
                  QString::fromLatin1(c.normalised));
    }
    EXPECT_EQ(formatIndexedName(QStringLiteral("P1"), -3), QStringLiteral("P1[-3]"));
}

TEST(PinsReader, ReadsPadsAndPackages)
{
    lvx_test::TempTree tree;
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const auto result = readPinsText(tree, devicedbtest::pinsDocument(version), true);
        ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
        EXPECT_EQ(result.status().message(), QStringLiteral("Success!"));
        const ZvHwPins &pins = *result.value();
        EXPECT_EQ(pins.pads.keys(), (QStringList{"P0.0", "VDDD"}));

        const ZvHwPad &gpio = pins.pads.value(QStringLiteral("P0.0"));
        EXPECT_EQ(gpio.number, 0);
        EXPECT_EQ(gpio.port, 0);
        EXPECT_EQ(gpio.portPin, 0);
        EXPECT_EQ(gpio.type, QStringLiteral("GPIO"));
        EXPECT_EQ(gpio.ioSupply, QStringLiteral("VDDIO0"));
        ASSERT_EQ(gpio.fixedFunctions.size(), 2);
        EXPECT_EQ(devicedbtest::fieldsOf(gpio.fixedFunctions[0]),
                  devicedbtest::fieldsOf(
                      ZvHwPadFunction{"HSIOM", 8, "P0_0_SCB0_RX", ZvHwSignalRef{"scb", 0, "uart_rx", 0, -1}}));
        EXPECT_EQ(gpio.fixedFunctions[1].signal, (ZvHwSignalRef{"sar", 1, "in", 2, 3}));

        const ZvHwPad &power = pins.pads.value(QStringLiteral("VDDD"));
        EXPECT_EQ(power.number, 1);
        EXPECT_EQ(power.port, -1);
        EXPECT_EQ(power.portPin, -1);
        EXPECT_TRUE(power.fixedFunctions.isEmpty());

        const ZvHwPinPackage &package = pins.packages.value(QStringLiteral("QFN40"));
        EXPECT_EQ(package.layout,
                  version == 1 ? ZvHwPinPackage::LayoutType::GRID : ZvHwPinPackage::LayoutType::COORDINATE);
        EXPECT_EQ(package.x, 6);
        EXPECT_EQ(package.y, 7);
        ASSERT_EQ(package.pins.size(), 2);
        EXPECT_EQ(package.pins[0], (ZvHwPackagePin{"1", "P0[0]", {"P0.0"}, ""}));
        EXPECT_EQ(package.pins[1],
                  (ZvHwPackagePin{"2", "VDDD", {"VDDD", "P0.0"}, version == 1 ? "" : "B2"}));
    }
}

TEST(PinsReader, ElementCases)
{
    struct Case
    {
        const char *name;
        QByteArray file;
        // Empty: the file reads.
        QString error;
        std::function<void(const ZvHwPins &)> check = {};
    } cases[] = {
        {"version 0", pinsFile("", "xml_version=\"0\""), {}},
        {"version 2", pinsFile("", "xml_version=\"2\""), {}},
        {"version 3", pinsFile("", "xml_version=\"3\""), QStringLiteral("Unsupported version 3")},
        {"no version", pinsFile("", ""), QStringLiteral("Unsupported version ")},
        {"wrong root", "<Pin position=\"1\"/>", QStringLiteral("Unrecognized element Pin")},
        {"duplicate pad",
         pinsFile("<Pads><Pad name=\"a\" number=\"1\"/><Pad name=\"a\" number=\"2\"/></Pads>"),
         QStringLiteral("Duplicate pad a")},
        {"duplicate package",
         pinsFile("<Packages><Package name=\"q\" layout=\"GRID\"/><Package name=\"q\" layout=\"GRID\"/></Packages>"),
         QStringLiteral("Duplicate package q")},
        {"layout in lower case", pinsFile("<Packages><Package name=\"q\" layout=\"grid\"/></Packages>"),
         QStringLiteral("Unrecognized layout type grid")},
        {"layout with its scope", pinsFile("<Packages><Package name=\"q\" layout=\"LayoutType::GRID\"/></Packages>"),
         QStringLiteral("Unrecognized layout type LayoutType::GRID")},
        {"incomplete fixed function",
         pinsFile("<Pads><Pad name=\"a\"><FixedFunction type=\"t\" block=\"b\" inst=\"x\" signal=\"s\" wire=\"0\"/>"
                  "</Pad></Pads>"),
         QStringLiteral("Expected signal attributes")},
        {"numbers that do not parse",
         pinsFile("<Pads><Pad name=\"a\" number=\"one\" port=\"p\" port_pin=\"\"><FixedFunction sel=\"s\""
                  " block=\"b\" inst=\"0\" signal=\"s\" wire=\"0\" connectionIndex=\"\"/></Pad></Pads>"
                  "<Packages><Package name=\"q\" layout=\"GRID\" x=\"wide\" y=\"-2\"/></Packages>"),
         {},
         [](const ZvHwPins &pins) {
             const ZvHwPad &pad = pins.pads.value(QStringLiteral("a"));
             EXPECT_EQ(pad.number, 0);
             EXPECT_EQ(pad.port, -1);
             EXPECT_EQ(pad.portPin, -1);
             EXPECT_EQ(pad.fixedFunctions.value(0).sel, 0);
             EXPECT_EQ(pad.fixedFunctions.value(0).signal.connectionIndex, -1);
             EXPECT_EQ(pins.packages.value(QStringLiteral("q")).x, 0);
             EXPECT_EQ(pins.packages.value(QStringLiteral("q")).y, -2);
         }},
        {"unknown elements skipped with their subtree",
         pinsFile("<Notes><Pads><Pad name=\"hidden\"/></Pads></Notes>"
                  "<Pads><Extra><Pad name=\"deep\"/></Extra><Pad name=\"a\"><Extra/></Pad></Pads>"
                  "<Packages><Package name=\"q\" layout=\"GRID\"><Other/><Pin position=\"1\" name=\"n\">"
                  "<Note><Pad name=\"no\"/></Note><Pad name=\"a\"><Pad name=\"inner\"/></Pad></Pin></Package>"
                  "</Packages>"),
         {},
         [](const ZvHwPins &pins) {
             EXPECT_EQ(pins.pads.keys(), QStringList{"a"});
             EXPECT_EQ(pins.packages.value(QStringLiteral("q")).pins.value(0).pads, QStringList{"a"});
         }},
        {"a later Pads replaces an earlier one",
         pinsFile("<Pads><Pad name=\"a\"/></Pads><Pads><Pad name=\"b\"/></Pads>"), {},
         [](const ZvHwPins &pins) { EXPECT_EQ(pins.pads.keys(), QStringList{"b"}); }},
        {"a version 1 file keeps a display position",
         pinsFile("<Packages><Package name=\"q\" layout=\"GRID\"><Pin position=\"1\" name=\"n\" displayPosition=\"\"/>"
                  "<Pin position=\"2\" name=\"m\" displayPosition=\"D2\"/></Package></Packages>"),
         {},
         [](const ZvHwPins &pins) {
             EXPECT_EQ(pins.packages.value(QStringLiteral("q")).pins.value(1).displayPosition, QStringLiteral("D2"));
         }},
        {"pad names order by UTF-16 code units", pinsFile("<Pads><Pad name=\"b\"/><Pad name=\"B\"/><Pad name=\"a\"/></Pads>"),
         {},
         [](const ZvHwPins &pins) { EXPECT_EQ(pins.pads.keys(), (QStringList{"B", "a", "b"})); }},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("pins.zvdata"), c.file);
        const auto result = readPinsFile(path, false);
        ASSERT_EQ(result.hasValue(), c.error.isEmpty()) << result.status().message().toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(devicedbtest::isStreamFailure(result.status(), path, c.error));
            continue;
        }
        if (c.check)
            c.check(*result.value());
    }
}

TEST(PinsReader, FrameSettings)
{
    lvx_test::TempTree tree;
    const QByteArray valid = devicedbtest::pinsDocument(2);
    // Read as stored: a packed file reads, but does not validate.
    const auto packed = readPinsText(tree, lvxtest::packDataFile(valid));
    ASSERT_TRUE(packed.hasValue()) << packed.status().message().toStdString();
    EXPECT_EQ(packed.value()->pads.size(), 2);
    EXPECT_FALSE(readPinsText(tree, lvxtest::packDataFile(valid), true).hasValue());

    // Validation takes the schema of the file's namespace, before reading.
    const QByteArray invalid = QByteArray(valid).replace("x=\"6\"", "x=\"six\"");
    EXPECT_TRUE(readPinsText(tree, invalid).hasValue());
    const auto refused = readPinsText(tree, invalid, true);
    EXPECT_FALSE(refused.hasValue());
    EXPECT_NE(refused.status().code(), 0);

    // The duplicate is found after the second package has been read.
    const QString path = tree.writeFile(
        QStringLiteral("duplicate.zvdata"),
        pinsFile("<Packages>\n<Package name=\"q\" layout=\"GRID\"/>\n<Package name=\"q\" layout=\"GRID\"/>\n</Packages>"));
    EXPECT_EQ(readPinsFile(path, false).status().message(), path + QStringLiteral("(3,33): Duplicate package q"));

    const QString missing = tree.path(QStringLiteral("missing.zvdata"));
    EXPECT_EQ(readPinsFile(missing, false).status().message(),
              missing + QStringLiteral(": No such file or directory"));
    const auto missingValidated = readPinsFile(missing, true);
    EXPECT_FALSE(missingValidated.hasValue());
    EXPECT_EQ(missingValidated.status().code(), -1);

    EXPECT_EQ(pinsSchemaPath(1), QStringLiteral(":/dtd/zvdatapins_v1.xsd"));
    EXPECT_EQ(pinsSchemaPath(2), QStringLiteral(":/dtd/zvdatapins_v2.xsd"));
    EXPECT_EQ(pinsSchemaPath(9), QStringLiteral(":/dtd/zvdatapins_v2.xsd"));
}

TEST(HardwareRecords, MetaTypeNames)
{
    const struct
    {
        QMetaType type;
        const char *name;
    } cases[] = {
        {QMetaType::fromType<ZvHwPad>(), "norda::config_toolkit::devicedb::viewhobto::ZvHwPad"},
        {QMetaType::fromType<ZvHwPadFunction>(), "norda::config_toolkit::devicedb::viewhobto::ZvHwPadFunction"},
        {QMetaType::fromType<ZvHwPinPackage>(), "norda::config_toolkit::devicedb::viewhobto::ZvHwPinPackage"},
        {QMetaType::fromType<ZvHwDsi>(), "norda::config_toolkit::devicedb::viewhobto::ZvHwDsi"},
        {QMetaType::fromType<ZvHwPinPackage::LayoutType>(),
         "norda::config_toolkit::devicedb::viewhobto::ZvHwPinPackage::LayoutType"},
        {QMetaType::fromType<ZvHwDsi::ConnectionType>(),
         "norda::config_toolkit::devicedb::viewhobto::ZvHwDsi::ConnectionType"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.type.name(), c.name);
        EXPECT_NE(c.type.id(), 0);
        // A variant of the type finds it by that name.
        EXPECT_EQ(QMetaType::fromName(c.name), c.type);
    }
    // Default records: zero numbers, the first enumerator; the signal's
    // connection index is the readers' "none".
    EXPECT_EQ(ZvHwPad{}.port, 0);
    EXPECT_EQ(ZvHwPinPackage{}.layout, ZvHwPinPackage::LayoutType::PERIMETER_4_SIDE_OUTER);
    EXPECT_EQ(ZvHwPadFunction{}.signal.connectionIndex, -1);
    const QVariant pad = QVariant::fromValue(ZvHwPad{3, -1, -1, "P1", "GPIO", "VDD", {}});
    EXPECT_EQ(pad.value<ZvHwPad>().name, QStringLiteral("P1"));
}
