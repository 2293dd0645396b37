#include "devicedb/readers/devicedbschemas.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "toolkit/xmlschemaset.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace norda::config_toolkit::devicedb;
using varentek::lvx::shared_toolkit::ToolkitStatus;
using varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet;

namespace {

struct SchemaCase
{
    const char *schema;
    QByteArray valid;
    // Well-formed, but breaks one rule of the schema.
    QByteArray invalid;
};

QByteArray replaced(QByteArray text, const char *from, const char *to)
{
    return text.replace(from, to);
}

std::vector<SchemaCase> schemaCases()
{
    using namespace devicedbtest;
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
    };
}

} // namespace

TEST(DeviceDbSchemas, EverySchemaTakesItsValidFilesAndRefusesABrokenOne)
{
    registerDeviceDbSchemas();
    for (const SchemaCase &c : schemaCases()) {
        SCOPED_TRACE(c.schema);
        const QString path = QStringLiteral(":/dtd/%1.xsd").arg(QLatin1String(c.schema));
        ASSERT_TRUE(QFile::exists(path));
        XmlSchemaSet schemas;
        schemas.addSchema(path);
        const QString schemaNamespace = QString::fromLatin1(devicedbtest::schemaNamespace(c.schema));
        ASSERT_TRUE(schemas.hasSchema(schemaNamespace));
        EXPECT_EQ(deviceDbSchemaNamespace(QLatin1String(c.schema)), schemaNamespace);

        const ToolkitStatus valid = schemas.validateBuffer(c.valid, QStringLiteral("valid.xml"), schemaNamespace);
        EXPECT_TRUE(valid.isSuccess()) << valid.message().toStdString();
        ASSERT_NE(c.invalid, c.valid);
        const ToolkitStatus invalid =
            schemas.validateBuffer(c.invalid, QStringLiteral("invalid.xml"), schemaNamespace);
        EXPECT_TRUE(invalid.isError());
    }
}

TEST(DeviceDbSchemas, RegisteringAgainChangesNothing)
{
    registerDeviceDbSchemas();
    registerDeviceDbSchemas();
    QFile schema(QStringLiteral(":/dtd/zvdatampc_v1.xsd"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    EXPECT_TRUE(schema.readAll().contains("targetNamespace=\"http://www.varentek.com/xsd/zvdatampc_v1\""));
}
