/*
 * Checks how a module package XML file becomes a ZvHwModulePinPackage, and which status comes back
 * when it can't. Each test writes its documents into a temporary tree of its own, passes the path
 * to readModulePackageFile and compares the model or the exact message. The second argument turns
 * schema validation on; most tests leave it off, so the outcome rests on the parsing alone. Small
 * documents are built by modulePackageFile(), full ones by devicedbtest::modulePackageDocument(),
 * and the expected error positions depend on the exact text of the former.
 */
#include "devicedb/readers/modulepackagereader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "tests/support/toolkit/outsidefiles.h"
#include "tests/support/toolkit/packeddatafile.h"

#include <gtest/gtest.h>

#include <functional>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewstudio;
using norda::config_toolkit::devicedb::viewhobto::ZvHwPinPackage;

namespace {

QByteArray modulePackageFile(const QByteArray &body, const QByteArray &root = "layout=\"GRID\" x=\"2\" y=\"3\"")
{
    // The columns expected in ElementCases count these characters: 45 come before root. With
    // layout="grid" (13) and the closing bracket the start tag ends at column 59. Renaming the
    // module or its inner package here shifts every such column.
    return "<ModulePackage name=\"m\" innerPackage=\"inner\" " + root + ">" + body + "</ModulePackage>";
}

} // namespace

// Equality of the two models alone would also hold if both versions lost the same data, so the
// first model is then checked field by field.
TEST(ModulePackageReader, VersionsOneAndTwoGiveEqualModels)
{
    lvx_test::TempTree tree;
    const QString path1 = tree.writeFile(QStringLiteral("module1.xml"), devicedbtest::modulePackageDocument(1));
    // Version 1 has no display position: give the same content in both.
    const QString path2 = tree.writeFile(
        QStringLiteral("module2.xml"),
        QByteArray(devicedbtest::modulePackageDocument(2)).replace(" displayPosition=\"1\"", ""));
    const auto first = readModulePackageFile(path1, true);
    const auto second = readModulePackageFile(path2, true);
    ASSERT_TRUE(first.hasValue()) << first.status().message().toStdString();
    ASSERT_TRUE(second.hasValue()) << second.status().message().toStdString();
    EXPECT_EQ(*first.value(), *second.value());

    const ZvHwModulePinPackage &package = *first.value();
    EXPECT_EQ(package.name, QStringLiteral("MOD48"));
    EXPECT_EQ(package.innerPackage, QStringLiteral("QFN40"));
    EXPECT_EQ(package.layout, ZvHwPinPackage::LayoutType::GRID);
    EXPECT_EQ(package.x, 8);
    EXPECT_EQ(package.y, 6);

    // Neither expected pin sets moduleConnection, so both compare with the struct's default; the
    // ground pin differs by its flag and by having no inner positions.
    ZvHwModuleExternalPin signalPin;
    signalPin.pin = {"A1", "P0.0", {}, ""};
    signalPin.innerPositions = {"1", "2"};
    ZvHwModuleExternalPin ground;
    ground.pin = {"A2", "GND", {}, ""};
    ground.hasModuleConnection = true;
    EXPECT_EQ(package.externalPins,
              (QHash<QString, ZvHwModuleExternalPin>{{"A1", signalPin}, {"A2", ground}}));
    // Keys take the form block[inst].signal[wire]. A signal without inner positions keeps its key
    // with an empty list instead of being dropped.
    EXPECT_EQ(package.internalPins,
              (QHash<QString, QStringList>{{"tcpwm[0].line[3]", {"3"}}, {"tcpwm[0].line[3]:2", {}}}));

    // The comparison above ran with the display position removed, so the unchanged version 2
    // document is read once more to show that the attribute reaches the pin.
    const QString withDisplay = tree.writeFile(QStringLiteral("module3.xml"), devicedbtest::modulePackageDocument(2));
    const auto displayed = readModulePackageFile(withDisplay, true);
    ASSERT_TRUE(displayed.hasValue());
    EXPECT_EQ(displayed.value()->externalPins.value(QStringLiteral("A1")).pin.displayPosition, QStringLiteral("1"));
}

TEST(ModulePackageReader, ElementCases)
{
    struct Case
    {
        const char *name;
        // %1 stands for the path in messages that carry it. Columns point at the end of the
        // offending tag: the internal pin without block is 43 characters long, and 71 + 43 gives
        // 114.
        QByteArray file;
        // Empty: the file reads.
        QString error;
        // Must be set when error is empty, since calling an empty std::function throws.
        std::function<void(const ZvHwModulePinPackage &)> check = {};
    } cases[] = {
        {"pin without, with an empty and with a module connection",
         modulePackageFile("<ExternalPin position=\"1\"/><ExternalPin position=\"2\" moduleConnection=\"\"/>"
                           "<ExternalPin position=\"3\" moduleConnection=\"PWR\" number=\"9\"/>"),
         {},
         [](const ZvHwModulePinPackage &package) {
             // A missing attribute and an empty one read alike: the connection falls back to GND
             // and the flag stays false, which keeps this apart from a connection given in the
             // file.
             for (const char *position : {"1", "2"}) {
                 const ZvHwModuleExternalPin pin = package.externalPins.value(QLatin1String(position));
                 EXPECT_EQ(pin.moduleConnection, QStringLiteral("GND"));
                 EXPECT_FALSE(pin.hasModuleConnection);
             }
             const ZvHwModuleExternalPin power = package.externalPins.value(QStringLiteral("3"));
             EXPECT_EQ(power.moduleConnection, QStringLiteral("PWR"));
             EXPECT_TRUE(power.hasModuleConnection);
             // The number attribute alone adds no pads.
             EXPECT_TRUE(power.pin.pads.isEmpty());
         }},
        {"the first external pin of a position wins, the second internal pin of a signal",
         modulePackageFile("<ExternalPin position=\"1\" name=\"first\"/><ExternalPin position=\"1\" name=\"second\"/>"
                           "<InternalPin block=\"b\" inst=\"0\" signal=\"s\" wire=\"1\"><InnerPin position=\"x\"/>"
                           "</InternalPin><InternalPin block=\"b\" inst=\"0\" signal=\"s\" wire=\"1\">"
                           "<InnerPin position=\"y\"/><Other><InnerPin position=\"deep\"/></Other>"
                           "<InnerPin position=\"z\"/></InternalPin>"),
         {},
         [](const ZvHwModulePinPackage &package) {
             EXPECT_EQ(package.externalPins.value(QStringLiteral("1")).pin.name, QStringLiteral("first"));
             // The later element replaces the list instead of adding to it, so x is gone. The
             // position inside Other is left out because it is not a direct child of the internal
             // pin.
             EXPECT_EQ(package.internalPins, (QHash<QString, QStringList>{{"b[0].s[1]", {"y", "z"}}}));
         }},
        {"names are not normalised", modulePackageFile("<ExternalPin position=\"1\" name=\"P6.x\"/>"), {},
         [](const ZvHwModulePinPackage &package) {
             EXPECT_EQ(package.externalPins.value(QStringLiteral("1")).pin.name, QStringLiteral("P6.x"));
         }},
        {"a size that is no number reads 0", modulePackageFile("", "layout=\"GRID\" x=\"abc\""), {},
         [](const ZvHwModulePinPackage &package) {
             // Neither the unreadable x nor the missing y is an error when validation is off.
             EXPECT_EQ(package.x, 0);
             EXPECT_EQ(package.y, 0);
         }},
        {"internal pin without block",
         modulePackageFile("<InternalPin inst=\"0\" signal=\"s\" wire=\"1\"/>"),
         QStringLiteral("%1(1,114): Expected signal attributes")},
        {"lower-case layout", modulePackageFile("", "layout=\"grid\""),
         QStringLiteral("(1,59): Unrecognized layout type grid")},
        {"wrong root", "<Package/>", QStringLiteral("Unrecognized element Package")},
        {"empty file", "", QStringLiteral("%1(1,0): Premature end of document.")},
        {"syntax error inside the root", modulePackageFile("<ExternalPin>"),
         QStringLiteral("%1(1,100): Opening and ending tag mismatch.")},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("module.xml"), c.file);
        const auto result = readModulePackageFile(path, false);
        // Has to be an ASSERT: the code below takes value() when no error is expected, and a
        // failed read has none to give.
        ASSERT_EQ(result.hasValue(), c.error.isEmpty()) << result.status().message().toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(result.status().code(), -1);
            // The case is const and replace() edits in place, hence the copy. A message without
            // %1, such as the one for a wrong root, is compared unchanged.
            EXPECT_EQ(result.status().message(), QString(c.error).replace(QLatin1String("%1"), path));
            continue;
        }
        c.check(*result.value());
    }
}

TEST(ModulePackageReader, FrameSettings)
{
    lvx_test::TempTree tree;
    const QByteArray valid = devicedbtest::modulePackageDocument(2);
    // A packed file is unpacked on reading without being told so by the caller; its name ends in
    // .xml like a plain one.
    const QString packed = tree.writeFile(QStringLiteral("packed.xml"), lvxtest::packDataFile(valid));
    const auto read = readModulePackageFile(packed, false);
    ASSERT_TRUE(read.hasValue()) << read.status().message().toStdString();
    EXPECT_EQ(read.value()->externalPins.size(), 2);
    // Validated as stored.
    const auto validated = readModulePackageFile(packed, true);
    EXPECT_FALSE(validated.hasValue());
    EXPECT_EQ(validated.status().code(), -1);

    const QString invalid =
        tree.writeFile(QStringLiteral("invalid.xml"), QByteArray(valid).replace("x=\"8\"", "x=\"-8\""));
    // The same file passes without validation and fails with it, so the negative size is caught by
    // the schema and not by the parser.
    EXPECT_TRUE(readModulePackageFile(invalid, false).hasValue());
    EXPECT_FALSE(readModulePackageFile(invalid, true).hasValue());

    const QString missing = tree.path(QStringLiteral("missing.xml"));
    EXPECT_EQ(readModulePackageFile(missing, false).status().message(),
              QStringLiteral("Could not open file %1 : No such file or directory").arg(missing));

    // Dropping the last 12 bytes leaves the start intact, so the file is still taken for a packed
    // one and fails while unpacking, not as malformed XML.
    const QString damaged = tree.writeFile(QStringLiteral("damaged.xml"), lvxtest::packDataFile(valid).chopped(12));
    const auto unpacked = readModulePackageFile(damaged, false);
    EXPECT_EQ(unpacked.status().code(), -1);
    EXPECT_EQ(unpacked.status().message(), damaged + QStringLiteral(": File failed to decompress."));

    EXPECT_EQ(modulePackageSchemaPath(1), QStringLiteral(":/dtd/zvmodulepackage_v1.xsd"));
    // Version 0 falls to the version 2 schema.
    EXPECT_EQ(modulePackageSchemaPath(0), QStringLiteral(":/dtd/zvmodulepackage_v2.xsd"));
}


// A module package file from outside is opened only as a regular file and
// checked before it is read; the file next to the refused ones still reads.
TEST(ModulePackageReader, OutsideFilesThatAreNoDocumentsOrGrowWithoutBoundAreRefused)
{
    using lvxtest::OutsideFile;
    struct Case
    {
        // Also names the file, so each case gets a path of its own and none is written where an
        // earlier one left a link or a pipe.
        const char *name;
        OutsideFile kind;
        // When set, it is compared as the whole message; otherwise isRefusal() judges the message
        // by path and refusal text.
        QString unopened; // %1: the path; empty: a refused document
        QString refusal;
    } cases[] = {
        // The device first: read as a file, it ends in a failure, where the
        // pipe would block.
        {"a link to a device", OutsideFile::LinkToDevZero, "Could not open file %1 : not a regular file", {}},
        {"a named pipe", OutsideFile::NamedPipe, "Could not open file %1 : not a regular file", {}},
        {"declared entities", OutsideFile::DeclaredEntity, {}, "A document type with declarations of its own is not allowed."},
        {"deep nesting", OutsideFile::DeepNesting, {}, "Elements are nested deeper than 256 levels."},
        {"declared attributes", OutsideFile::DeclaredAttributes, {}, "A document type with declarations of its own is not allowed."},
        {"many attributes", OutsideFile::ManyAttributes, {}, "An element has more than 64 attributes."},
    };
    lvx_test::TempTree tree;
    const QByteArray valid = devicedbtest::modulePackageDocument(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            lvxtest::placeOutsideFile(tree.path(QString::fromLatin1(c.name) + QStringLiteral(".xml")), c.kind, valid);
        // Opening a pipe that has no writer for reading would normally wait, so a regression here
        // may show as a hanging test instead of a failed one.
        const auto result = readModulePackageFile(path, false);
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.status().code(), -1);
        if (c.unopened.isEmpty())
            EXPECT_TRUE(devicedbtest::isRefusal(result.status().message(), path, c.refusal));
        else
            EXPECT_EQ(result.status().message(), c.unopened.arg(path));
    }
    // Read from the same directory after all refusals, with the document the cases were built
    // from, so the failures above are due to the kind of file and leave nothing behind that stops
    // later reads.
    const auto next = readModulePackageFile(tree.writeFile(QStringLiteral("valid.xml"), valid), false);
    ASSERT_TRUE(next.hasValue()) << next.status().message().toStdString();
    EXPECT_EQ(next.value()->externalPins.size(), 2);
}
