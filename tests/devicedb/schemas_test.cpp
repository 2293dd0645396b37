/*
 * Checks the XSD files bundled under ":/dtd" against sample documents and against a full list of
 * names. The first test pairs each listed schema with a document it must accept and a copy with a
 * small edit that it must refuse. The second registers the schemas twice and reads one of them,
 * and the third compares the bundle's folder with a fixed table and loads each file under its
 * namespace. Each test registers the schemas itself before touching a ":/dtd" path, so none
 * depends on another having run first.
 */
#include "devicedb/readers/devicedbschemas.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "toolkit/xmlschemaset.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace norda::config_toolkit::devicedb;
using varentek::lvx::shared_toolkit::ToolkitStatus;
using varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet;

namespace {

struct SchemaCase
{
    // The file's name without folder and ".xsd". It is also the key for its namespace, and one
    // schema may appear in several rows, each breaking a different rule.
    const char *schema;
    QByteArray valid;
    // Well-formed, but breaks one rule of the schema.
    QByteArray invalid;
};

// Works on its own copy and changes every occurrence, not just the first. If the searched text is
// absent, the document comes back unchanged without any complaint; the test therefore compares
// both documents before validating the second.
QByteArray replaced(QByteArray text, const char *from, const char *to)
{
    return text.replace(from, to);
}

std::vector<SchemaCase> schemaCases()
{
    using namespace devicedbtest;
    // The edits must match the text of the sample documents exactly, down to blanks and line ends,
    // so a change to a fixture can require a change here. Some rows also edit the valid side to
    // mark a difference between versions: x="0" is refused by zvmodulepackage_v1 but accepted by
    // zvmodulepackage_v2. Likewise zvdatapins_v1 takes the layout "SPECIAL_CASE" but not
    // "COORDINATE".
    return {
        {"zvdataconnections_v1", connectionsDocument(),
         replaced(connectionsDocument(), "wire=\"1\"", "wire=\"one\"")},
        {"zvipconnectivity_v1", ipConnectivityDocument(1),
         replaced(ipConnectivityDocument(1), "control=\"ROUTE_ENABLE\"", "type=\"ROUTE_ENABLE\"")},
        {"zvipconnectivity_v2", ipConnectivityDocument(2),
         replaced(ipConnectivityDocument(2), "mask=\"0x1\" type", "mask=\"0x1\" control")},
        {"zvipconnectivity_v3", ipConnectivityDocument(3),
         replaced(ipConnectivityDocument(3), "direction=\"OUTPUT\"", "direction=\"ANY\"")},
        {"zvipconnectivity_v4", ipConnectivityDocument(4),
         replaced(ipConnectivityDocument(4), "prot_inst=\"1\"", "requiredState=\"`${x}`\"")},
        {"zvipconnectivity_v5", ipConnectivityDocument(5),
         replaced(ipConnectivityDocument(5), "requiredState=\"`${enabled ? 1 : 0}`\"", "requiredState=\"ON\"")},
        {"zvmpclocations_v1", mpcLocationsDocument(),
         replaced(mpcLocationsDocument(), " location=\"flash[0].mpc[1]\"", "")},
        {"zvchipresourcewoundings_v1", woundingsDocument(),
         replaced(woundingsDocument(), "<Block name=\"crypto0\"/>", "")},
        {"zvdatamemories_v1", memoriesDocument(),
         replaced(memoriesDocument(), "size=\"0x100000\" eraseSize", "size=\"1K\" eraseSize")},
        {"zvdatampc_v1", memoryProtectionDocument(),
         replaced(memoryProtectionDocument(), "blockSize=\"4096\"", "blockSize=\"4k\"")},
        {"zvdatapins_v1", pinsDocument(1), replaced(pinsDocument(1), " die=\"0\" port", " port")},
        // Version 1 knows neither the coordinate layouts nor display positions.
        {"zvdatapins_v2", pinsDocument(2), replaced(pinsDocument(2), "sel=\"8\"", "sel=\"-8\"")},
        {"zvdatapins_v1", replaced(pinsDocument(1), "\"GRID\"", "\"SPECIAL_CASE\""),
         replaced(pinsDocument(1), "\"GRID\"", "\"COORDINATE\"")},
        {"zvdatapins_v1", pinsDocument(1),
         replaced(pinsDocument(1), "name=\"VDDD\">", "name=\"VDDD\" displayPosition=\"B2\">")},
        {"zvmodulepackage_v1", modulePackageDocument(1), replaced(modulePackageDocument(1), "x=\"8\"", "x=\"0\"")},
        {"zvmodulepackage_v2", replaced(modulePackageDocument(2), "x=\"8\"", "x=\"0\""),
         replaced(modulePackageDocument(2), "moduleConnection=\"GND\"", "moduleConnection=\"VCC\"")},
        {"zvdataamuxbus_v1", amuxBusDocument(), replaced(amuxBusDocument(), "bus=\"b\"", "bus=\"B\"")},
        {"zvdataclocks_v1", clockLayoutDocument(1),
         replaced(clockLayoutDocument(1), "<Peri>", "<Peri inst=\"0\">")},
        {"zvdataclocks_v2", clockLayoutDocument(2),
         replaced(clockLayoutDocument(2), "<Group number=\"1\">", "<Group>")},
        {"zvdataclocks_v3", clockLayoutDocument(3),
         replaced(clockLayoutDocument(3), "<Peri inst=\"1\">", "<Peri>")},
        {"zvdatafeatures_v1", deviceFeaturesDocument(),
         replaced(replaced(deviceFeaturesDocument(), "  <Feature name=\"usb\"/>\n", ""),
                  "  <Feature name=\"secure\" types=\"cm33, cm0p\"/>\n", "")},
        {"zvdatainterrupts_v1", interruptLayoutDocument(),
         replaced(interruptLayoutDocument(), "deep_sleep=\"true\"", "deep_sleep=\"yes\"")},
        {"zvdataipblocks_v1", ipBlocksDocument(), replaced(ipBlocksDocument(), "value=\"64\"", "value=\"0x40\"")},
        {"zvdatatriggers_v1", triggerLayoutDocument(1),
         replaced(triggerLayoutDocument(1), "trigger_on=\"EDGE\"", "trigger_on=\"edge\"")},
        {"zvdatatriggers_v2", triggerLayoutDocument(2),
         replaced(triggerLayoutDocument(2), "<Peri inst=\"3\">", "<Peri>")},
        {"zvhobtoview_v1", hobtoViewDocument(0),
         replaced(hobtoViewDocument(0), "<Clocks file=\"clocks\"/>", "<Clocks/>")},
        {"zvhobtoview_v1", hobtoViewDocument(0),
         replaced(hobtoViewDocument(0), "count=\"1\"", "count=\"-1\"")},
        // Module elements come with version 2, the further core attributes with 3.
        {"zvhobtoviewdie_v1", hobtoViewDocument(1),
         replaced(hobtoViewDocument(1), "</Files>", "  <Module name=\"M1\" file=\"m1.xml\"/>\n</Files>")},
        {"zvhobtoviewdie_v2", hobtoViewDocument(2),
         replaced(hobtoViewDocument(2), "count=\"1\"", "count=\"1\" define=\"CM4\"")},
        {"zvhobtoviewdie_v3", hobtoViewDocument(3),
         replaced(hobtoViewDocument(3), "<Pins file", "<Memories file=\"mem\"/><Pins file")},
        {"zvhobtoviewdie_v3", hobtoViewDocument(3), replaced(hobtoViewDocument(3), " xml_version=\"3\"", "")},
        {"zvdatadsis_v1", dsiLayoutDocument(),
         replaced(dsiLayoutDocument(), "type=\"IN_P\"", "type=\"IN\"")},
    };
}

} // namespace

TEST(DeviceDbSchemas, EverySchemaTakesItsValidFilesAndRefusesABrokenOne)
{
    registerDeviceDbSchemas();
    for (const SchemaCase &c : schemaCases()) {
        SCOPED_TRACE(c.schema);
        const QString path = QStringLiteral(":/dtd/%1.xsd").arg(QLatin1String(c.schema));
        // Checked first, so a schema absent from the bundle shows up as just that and not as a
        // failed load.
        ASSERT_TRUE(QFile::exists(path));
        // A new set for each row holds only the schema under test, so no other schema can accept
        // or refuse the documents.
        XmlSchemaSet schemas;
        schemas.addSchema(path);
        const QString schemaNamespace = QString::fromLatin1(devicedbtest::schemaNamespace(c.schema));
        ASSERT_TRUE(schemas.hasSchema(schemaNamespace));
        // The namespace known to the fixtures and the one computed by the production code have to
        // agree; otherwise the sample documents would be validated under a different name from
        // real files.
        EXPECT_EQ(deviceDbSchemaNamespace(QLatin1String(c.schema)), schemaNamespace);

        const ToolkitStatus valid = schemas.validateBuffer(c.valid, QStringLiteral("valid.xml"), schemaNamespace);
        EXPECT_TRUE(valid.isSuccess()) << valid.message().toStdString();
        // Guards against an edit that matched nothing. Without it, the refusal expected below
        // would fail with no hint that the document had never been broken.
        ASSERT_NE(c.invalid, c.valid);
        const ToolkitStatus invalid =
            schemas.validateBuffer(c.invalid, QStringLiteral("invalid.xml"), schemaNamespace);
        // Only the refusal is checked, not its reason, so an edit should break a single rule and
        // leave the XML well-formed.
        EXPECT_TRUE(invalid.isError());
    }
}

TEST(DeviceDbSchemas, RegisteringAgainChangesNothing)
{
    registerDeviceDbSchemas();
    // The second call is the point of the test: the bundle must still be readable afterwards, with
    // its contents intact.
    registerDeviceDbSchemas();
    QFile schema(QStringLiteral(":/dtd/zvdatampc_v1.xsd"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    EXPECT_TRUE(schema.readAll().contains("targetNamespace=\"http://www.varentek.com/xsd/zvdatampc_v1\""));
}

TEST(DeviceDbSchemas, TheBundleHoldsEverySchemaAndEachLoadsUnderItsNamespace)
{
    registerDeviceDbSchemas();
    struct BundledSchema
    {
        const char *file;
        // The short name, which is expanded to the full namespace before the lookup.
        const char *targetNamespace;
    };
    // Rows must stay in sorted order by file name, because the list built from them is compared
    // with a sorted folder listing. The underscore sorts before lower-case letters, so
    // "zv_qspi..." comes first and "zvhobtoview_v1" stands before "zvhobtoviewdie_v1". A new
    // schema needs a row at its sorted place and a higher count at the end.
    const BundledSchema bundled[] = {
        {"zv_qspi_configurator_device_v1", "zv_qspi_configurator_device_v1"},
        {"zv_qspi_configurator_device_v2", "zv_qspi_configurator_device_v2"},
        {"zvchipresourcewoundings_v1", "zvchipresourcewoundings_v1"},
        {"zvdataamuxbus_v1", "zvdataamuxbus_v1"},
        {"zvdataclocks_v1", "zvdataclocks_v1"},
        {"zvdataclocks_v2", "zvdataclocks_v2"},
        {"zvdataclocks_v3", "zvdataclocks_v3"},
        {"zvdataconnections_v1", "zvdataconnections_v1"},
        {"zvdatadsis_v1", "zvdatadsis_v1"},
        {"zvdatafeatures_v1", "zvdatafeatures_v1"},
        {"zvdatainterrupts_v1", "zvdatainterrupts_v1"},
        {"zvdataipblocks_v1", "zvdataipblocks_v1"},
        {"zvdatamemories_v1", "zvdatamemories_v1"},
        {"zvdatampc_v1", "zvdatampc_v1"},
        {"zvdatapins_v1", "zvdatapins_v1"},
        {"zvdatapins_v2", "zvdatapins_v2"},
        {"zvdatatriggers_v1", "zvdatatriggers_v1"},
        {"zvdatatriggers_v2", "zvdatatriggers_v2"},
        // The one file whose namespace is not its name.
        {"zvdatawoundings_v1", "zvdatawounding_v1"},
        {"zvhobtoview_v1", "zvhobtoview_v1"},
        {"zvhobtoviewdie_v1", "zvhobtoviewdie_v1"},
        {"zvhobtoviewdie_v2", "zvhobtoviewdie_v2"},
        {"zvhobtoviewdie_v3", "zvhobtoviewdie_v3"},
        {"zvipconnectivity_v1", "zvipconnectivity_v1"},
        {"zvipconnectivity_v2", "zvipconnectivity_v2"},
        {"zvipconnectivity_v3", "zvipconnectivity_v3"},
        {"zvipconnectivity_v4", "zvipconnectivity_v4"},
        {"zvipconnectivity_v5", "zvipconnectivity_v5"},
        {"zvmodulepackage_v1", "zvmodulepackage_v1"},
        {"zvmodulepackage_v2", "zvmodulepackage_v2"},
        {"zvmoduleview_v1", "zvmoduleview_v1"},
        {"zvmpclocations_v1", "zvmpclocations_v1"},
        {"zvstudiouddviewarch_v1", "zvstudiouddviewarch_v1"},
        {"zvstudiouddviewdie_v1", "zvstudiouddviewdie_v1"},
        {"zvstudioview_v1", "zvstudioview_v1"},
        {"zvstudioview_v2", "zvstudioview_v2"},
    };
    QStringList expectedFiles;
    for (const BundledSchema &schema : bundled) {
        SCOPED_TRACE(schema.file);
        const QString path = QStringLiteral(":/dtd/%1.xsd").arg(QLatin1String(schema.file));
        expectedFiles.append(QStringLiteral("%1.xsd").arg(QLatin1String(schema.file)));
        // Loading each file into its own set shows that the namespace comes from this file and not
        // from one loaded earlier.
        XmlSchemaSet schemas;
        schemas.addSchema(path);
        EXPECT_TRUE(schemas.hasSchema(deviceDbSchemaNamespace(QLatin1String(schema.targetNamespace))));
    }
    QStringList bundledFiles = QDir(QStringLiteral(":/dtd")).entryList(QDir::Files);
    // Sorted explicitly by plain string comparison, so the result does not rest on the order in
    // which the folder lists its entries.
    bundledFiles.sort();
    // Comparing whole lists catches both directions: a bundled file without a row and a row
    // without a bundled file.
    EXPECT_EQ(bundledFiles, expectedFiles);
    EXPECT_EQ(bundledFiles.size(), 36);
}
