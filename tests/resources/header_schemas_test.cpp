/*
 * Checks XML configuration headers against the two XSD schemas held in the Qt resources. The
 * fixture loads both schemas into one set before a test runs, small builder functions assemble a
 * header as bytes, and isValid() feeds those bytes to the set through an in-memory buffer. Most
 * cases differ from an accepted header in one detail, so a wrong verdict points at the rule that
 * changed.
 */
#include "toolkit/xmlschemaset.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace {

using varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet;

const QString baseNamespace = "http://www.varentek.com/xsd/zvconfigfile_v1";
const QString rootNamespace = "http://www.varentek.com/xsd/zvconfigurationfile_v1";

// A header with the given attribute text and content.
QByteArray header(const QByteArray& attributes, const QByteArray& content = {},
                  const QByteArray& element = "Configuration")
{
    // The root namespace is declared as the default one, so unprefixed content falls into it too:
    // "<pins/>" is checked as an element of that namespace, not as one without a namespace.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + element + " xmlns=\""
           + rootNamespace.toUtf8() + "\" " + attributes + ">" + content + "</" + element + ">\n";
}

QByteArray attributesWithVersion(const QByteArray& version)
{
    // Leaves out toolsPackage and ends without a space, so a caller that appends an attribute must
    // start it with one, as " toolsPackage=..." does.
    return "app=\"pinconfig\" formatVersion=\"1\" lastSavedWith=\"Pin Configurator\" "
           "lastSavedWithVersion=\"" + version + "\"";
}

class HeaderSchemasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_schemas.addSchema(":/zvconfigfile_v1.xsd");
        m_schemas.addSchema(":/zvconfigurationfile_v1.xsd");
    }

    bool isValid(const QByteArray& document)
    {
        // QBuffer takes a pointer to a non-const array and does not copy it, so the copy must
        // outlive the buffer.
        QByteArray bytes = document;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return m_schemas.validate(buffer, "config.xml").isSuccess();
    }

    XmlSchemaSet m_schemas;
};

TEST_F(HeaderSchemasTest, BothSchemasLoadUnderTheirOwnNamespaces)
{
    EXPECT_TRUE(m_schemas.hasSchema(baseNamespace));
    EXPECT_TRUE(m_schemas.hasSchema(rootNamespace));
}

TEST_F(HeaderSchemasTest, HeadersAreCheckedAgainstTheSchemas)
{
    const QByteArray complete = attributesWithVersion("4.1.0") + " toolsPackage=\"lvx-tools-4.1\"";
    struct Case {
        const char* name;
        QByteArray document;
        bool valid;
    } const cases[] = {
        {"every attribute", header(complete), true},
        {"without toolsPackage", header(attributesWithVersion("4.1.0")), true},
        {"one version group", header(attributesWithVersion("4")), true},
        {"two version groups", header(attributesWithVersion("4.1")), true},
        {"four version groups", header(attributesWithVersion("4.1.0.12")), true},
        {"five version groups", header(attributesWithVersion("4.1.0.12.3")), false},
        {"empty version", header(attributesWithVersion("")), false},
        {"a letter in place of the dot", header(attributesWithVersion("4x1")), false},
        {"trailing dot", header(attributesWithVersion("4.")), false},
        {"letters", header(attributesWithVersion("v4.1")), false},
        {"without lastSavedWithVersion",
         header("app=\"pinconfig\" formatVersion=\"1\" lastSavedWith=\"Pin Configurator\""), false},
        {"without app",
         header("formatVersion=\"1\" lastSavedWith=\"Pin Configurator\" lastSavedWithVersion=\"4.1\""), false},
        {"another root element", header(complete, {}, "Settings"), false},
        {"a child no schema declares", header(complete, "<pins/>"), false},
        {"an attribute no schema declares", header(complete + " colour=\"red\""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValid(c.document), c.valid);
    }
}

TEST_F(HeaderSchemasTest, HeaderInNoNamespaceIsRefused)
{
    // Spelled out by hand because header() puts a namespace on every document. The expected root
    // namespace goes to validate() as a third argument, which isValid() does not pass.
    const QByteArray document = "<Configuration " + attributesWithVersion("4.1") + "/>";
    QByteArray bytes = document;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(m_schemas.validate(buffer, "config.xml", rootNamespace).isSuccess());
}

} // namespace
