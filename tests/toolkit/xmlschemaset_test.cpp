/*
 * Checks the validation of XML documents against a set of schemas keyed by namespace. The fixture
 * fills an XmlSchemaSet with two schemas from the resources, and tests add more from a temporary
 * folder. A document may be refused early for its encoding, document type or nesting; otherwise
 * the default namespace of its root, or one the caller names, picks the schema it is validated
 * against. The tests read the outcome mainly from the message of the returned ToolkitStatus, which
 * carries the document's label and position. Schemas have to be added before the documents that
 * need them, and one that fails to load shows up in the status of a later validation.
 */
#include "queryapi/outsidexml.h"
#include "tests/support/toolkit/outsidefiles.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace varentek::lvx::shared_toolkit;
using namespace varentek::lvx::shared_toolkit::xml_utils;
using varentek::lvx::lvxqueryapi::outsideXmlDepthLimit;

namespace {

const QString itemsSchema = ":/schemas/items.xsd";
// The same URN stands in the text of itemsDocument. The two must agree, or documents built there
// would no longer match the namespace the tests look up.
const QString itemsNamespace = "urn:lvx-test:items";

QByteArray itemsDocument(const QByteArray &items)
{
    return "<?xml version=\"1.0\"?>\n<Items xmlns=\"urn:lvx-test:items\">\n" + items + "</Items>\n";
}

// GoogleTest builds a new fixture for each test, so schemas and files added by one test do not
// reach the next.
class XmlSchemaSetTest : public testing::Test
{
protected:
    // One schema is filed under the items namespace, the other under the empty one, so both ways
    // of lookup are covered from the start.
    void SetUp() override
    {
        m_set.addSchema(itemsSchema);
        m_set.addSchema(":/schemas/plain.xsd");
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        // The file is closed when the QFile goes out of scope on return, so the bytes are on disk
        // before the caller uses the path.
        const QString path = QDir(m_dir.path()).filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that has to return one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Adds a schema whose root element "Text" holds any text.
    void addTextSchema()
    {
        // The URN appears twice: xmlns is the key the set files the schema under, targetNamespace
        // is where its element belongs. If they differed, a document would find the schema but not
        // its root element.
        m_set.addSchema(writeFile("text.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="urn:lvx-test:text"
           targetNamespace="urn:lvx-test:text" elementFormDefault="qualified">
  <xs:element name="Text" type="xs:string"/>
</xs:schema>
)"));
    }

    ToolkitStatus validateBytes(const QByteArray &bytes)
    {
        QBuffer buffer;
        // The data is set before the buffer is opened, since QBuffer ignores setData while it is
        // open.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return m_set.validate(buffer, "doc.xml");
    }

    // Declared before the set, so it is destroyed after it: the schema files outlive the set that
    // refers to them.
    QTemporaryDir m_dir;
    XmlSchemaSet m_set;
};

} // namespace

TEST_F(XmlSchemaSetTest, KeysSchemasByDefaultNamespace)
{
    EXPECT_FALSE(m_set.isEmpty());
    EXPECT_TRUE(m_set.hasSchema(itemsNamespace));
    EXPECT_TRUE(m_set.hasSchema(QString())); // plain.xsd declares no default namespace
    EXPECT_FALSE(m_set.hasSchema("urn:lvx-test:other"));
    EXPECT_TRUE(XmlSchemaSet().isEmpty());
}

TEST_F(XmlSchemaSetTest, ValidatesByRootNamespace)
{
    struct Case
    {
        const char *name;
        QByteArray document;
        bool valid;
        const char *messagePart;
    } cases[] = {
        {"valid", itemsDocument("<Item name=\"Alpha\" count=\"3\"/>\n"), true, "Success!"},
        // NameType comes from common.xsd, included by bare name from the resources.
        {"type from included schema", itemsDocument("<Item name=\"lower\"/>\n"), false,
         "schema validation failed: \ndoc.xml(3,"},
        {"wrong attribute type", itemsDocument("<Item name=\"Alpha\" count=\"many\"/>\n"), false, "doc.xml(3,"},
        {"unknown element", itemsDocument("<Thing/>\n"), false, "schema validation failed: \n"},
        {"no default namespace", "<Plain version=\"2\"/>", true, "Success!"},
        {"no default namespace, invalid", "<Plain/>", false, "doc.xml(1,"},
        {"unknown namespace", "<Other xmlns=\"urn:lvx-test:other\"/>", false,
         "Cannot find schema file for xmlns=urn:lvx-test:other."},
        {"malformed", itemsDocument("<Item name=\"Alpha\">\n"), false, "schema validation failed: \ndoc.xml("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolkitStatus status = validateBytes(c.document);
        EXPECT_EQ(status.isSuccess(), c.valid) << status.message().toStdString();
        // A part is compared rather than the whole text, because the details after the position
        // are the library's own wording.
        EXPECT_TRUE(status.message().contains(c.messagePart)) << status.message().toStdString();
        if (!c.valid) {
            EXPECT_EQ(status.code(), -1);
        }
    }
}

TEST_F(XmlSchemaSetTest, AnEncodingTheBytesContradictIsRefusedAtTheDoor)
{
    // The library would only warn and read on, and a stream reader would
    // read the rest in the declared encoding: another document than the
    // one the door looked at.
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Items xmlns=\"urn:lvx-test:items\"/>\n";
    // Column 39 is the ">" that ends the XML declaration, the last of its 39 characters.
    const QString refusal = QStringLiteral("(1,39): Only documents in UTF-8, US-ASCII or ISO-8859-1 are read.");
    // Both ways in have to refuse alike: here the namespace is given, in the next call it would
    // have to be found from the document.
    EXPECT_EQ(m_set.validateBuffer(document, "doc.xml", itemsNamespace).message(), "doc.xml" + refusal);
    EXPECT_EQ(validateBytes(document).message(), "doc.xml" + refusal);
}

TEST_F(XmlSchemaSetTest, EveryMessageIsReported)
{
    const ToolkitStatus status =
        validateBytes(itemsDocument("<Item name=\"lower\"/>\n<Item name=\"Beta\" count=\"x\"/>\n"));
    ASSERT_TRUE(status.isError());
    EXPECT_TRUE(status.message().contains("doc.xml(3,")) << status.message().toStdString();
    EXPECT_TRUE(status.message().contains("doc.xml(4,")) << status.message().toStdString();
}

TEST_F(XmlSchemaSetTest, DeviceIsRewoundAfterDetection)
{
    QBuffer buffer;
    buffer.setData(itemsDocument("<Item name=\"Alpha\"/>"));
    buffer.open(QIODevice::ReadOnly);
    EXPECT_TRUE(m_set.validate(buffer, "doc.xml").isSuccess());
    // The device is back at its start, so the caller can read the document from it after
    // validation. The second validate call below relies on this as well.
    EXPECT_EQ(buffer.pos(), 0);
    // The grammar is cached: a second document of the namespace validates too.
    EXPECT_TRUE(m_set.validate(buffer, "doc.xml").isSuccess());
}

TEST_F(XmlSchemaSetTest, DeviceMustBeOpenAndHaveARoot)
{
    QBuffer closed;
    // A device that is not open is reported through the status, while an open one without a root
    // element throws, as the next check shows. Callers that pass a device have to deal with both.
    EXPECT_EQ(m_set.validate(closed, "doc.xml").message(), "doc.xml: file is not open");

    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    EXPECT_THROW(m_set.validate(empty, "doc.xml"), XmlParseException);
}

TEST_F(XmlSchemaSetTest, RefusesExternalEntitiesAndDocumentTypes)
{
    // The file's content is a text that appears nowhere else, so finding it in a message would
    // show that the file was read.
    const QString secret = writeFile("secret.txt", "TOP-SECRET");
    const QString doctypeRefused = "doc.xml: a document type declaration (DOCTYPE) is not allowed.";
    // Column 17 is the "[" in "<!DOCTYPE Items [". This refusal has a position, while the one for
    // a document type without a subset has none.
    const QString subsetRefused = "doc.xml(2,17): A document type with declarations of its own is not allowed.";
    struct Case
    {
        const char *name;
        QByteArray document;
        QString refusal;
    } cases[] = {
        {"entity by path",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE Items [<!ENTITY leak SYSTEM \"" + secret.toUtf8()
             + "\">]>\n<Items xmlns=\"urn:lvx-test:items\">&leak;</Items>\n",
         subsetRefused},
        {"entity by URL",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE Items [<!ENTITY leak SYSTEM \"file://" + secret.toUtf8()
             + "\">]>\n<Items xmlns=\"urn:lvx-test:items\">&leak;</Items>\n",
         subsetRefused},
        {"external DTD", "<?xml version=\"1.0\"?>\n<!DOCTYPE Items SYSTEM \"http://example.invalid/items.dtd\">\n"
                         "<Items xmlns=\"urn:lvx-test:items\"/>\n",
         doctypeRefused},
        {"bare name missing from the resources",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE Items SYSTEM \"items.dtd\">\n<Items xmlns=\"urn:lvx-test:items\"/>\n",
         doctypeRefused},
        // A schema location hint in the document is resolved like an include.
        {"schema hint by path",
         "<Items xmlns=\"urn:lvx-test:items\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:schemaLocation=\"urn:lvx-test:other " + secret.toUtf8() + "\"/>",
         QStringLiteral("Refused external entity \"%1\"").arg(secret)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolkitStatus status = validateBytes(c.document);
        EXPECT_TRUE(status.isError());
        EXPECT_TRUE(status.message().contains(c.refusal)) << status.message().toStdString();
        // The message may name the path, as the last row expects, but it must not carry what the
        // file holds.
        EXPECT_FALSE(status.message().contains("TOP-SECRET"));
    }
}

TEST_F(XmlSchemaSetTest, DocumentTypeIsRefusedBeforeAnyEntityExpands)
{
    addTextSchema();
    // Few expansions of large entities: 100 KB of text out of 1.5 KB, which
    // a count of expansions does not stop; a few more levels make gigabytes.
    const QByteArray wide = "<?xml version=\"1.0\"?>\n<!DOCTYPE Text [\n<!ENTITY e0 \"" + QByteArray(1000, 'x')
        + "\">\n<!ENTITY e1 \"" + QByteArray("&e0;").repeated(100) + "\">\n]>\n<Text xmlns=\"urn:lvx-test:text\">&e1;</Text>\n";
    // A subset never reaches the library: the door refuses it at its '['.
    const QString subset = QStringLiteral("(%1): A document type with declarations of its own is not allowed.");
    const QString doctype = QStringLiteral(": a document type declaration (DOCTYPE) is not allowed.");
    // The refusal does not depend on size or on what an entity does: the row with a single short
    // word is refused like the large one. The bracket is at column 16 here because "Text" is one
    // letter shorter than "Items".
    struct Case
    {
        const char *name;
        QByteArray document;
        QString refusal;
    } cases[] = {
        {"external subset only", "<!DOCTYPE Text SYSTEM \"text.dtd\">\n<Text xmlns=\"urn:lvx-test:text\">plain</Text>\n",
         doctype},
        {"internal entity", "<!DOCTYPE Text [<!ENTITY word \"plain\">]>\n<Text xmlns=\"urn:lvx-test:text\">&word;</Text>\n",
         subset.arg("1,16")},
        {"large entities", wide, subset.arg("2,16")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, so no schema error may follow the refusal. The second
        // call shows that naming the namespace directly does not get round the check.
        EXPECT_EQ(validateBytes(c.document).message(), "doc.xml" + c.refusal);
        EXPECT_EQ(m_set.validateBuffer(c.document, "buffer", "urn:lvx-test:text").message(), "buffer" + c.refusal);
    }
    // The same document without its declaration is fine.
    EXPECT_TRUE(validateBytes("<Text xmlns=\"urn:lvx-test:text\">plain</Text>").isSuccess());
}

TEST_F(XmlSchemaSetTest, SchemaMayDeclareADocumentType)
{
    // Schemas are the program's own: only documents are held to it.
    m_set.addSchema(writeFile("typed.xsd", R"(<?xml version="1.0"?>
<!DOCTYPE xs:schema [<!ENTITY textType "xs:string">]>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="urn:lvx-test:typed"
           targetNamespace="urn:lvx-test:typed" elementFormDefault="qualified">
  <xs:element name="Typed" type="&textType;"/>
</xs:schema>
)"));
    // The element's type is written as an entity, so the schema can load only if that entity was
    // expanded to "xs:string".
    const ToolkitStatus status = validateBytes("<Typed xmlns=\"urn:lvx-test:typed\">plain</Typed>");
    EXPECT_TRUE(status.isSuccess()) << status.message().toStdString();
}

TEST_F(XmlSchemaSetTest, SchemaIncludeOutsideResourcesIsRefused)
{
    // Followed, the include would declare the root element and the document
    // would pass; refused, the schema is not used at all.
    const QString types = writeFile("types.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="urn:lvx-test:outside"
           targetNamespace="urn:lvx-test:outside" elementFormDefault="qualified">
  <xs:element name="Outside"/>
</xs:schema>
)");
    // The path is spliced in between two raw strings: the first ends with the opening quote of
    // schemaLocation, the second begins with its closing quote. Both schemas share a target
    // namespace, as an include requires.
    const QString outer = writeFile("outer.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="urn:lvx-test:outside"
           targetNamespace="urn:lvx-test:outside" elementFormDefault="qualified">
  <xs:include schemaLocation=")" + types.toUtf8() + R"("/>
</xs:schema>
)");
    m_set.addSchema(outer);
    // The message names the outer schema, the one that was added, and not the included file.
    EXPECT_EQ(validateBytes("<Outside xmlns=\"urn:lvx-test:outside\"/>").message(),
              "Failed to load XML schema " + outer);
}

TEST_F(XmlSchemaSetTest, ImportByNamespaceAloneLoads)
{
    // Nothing to resolve, so nothing to refuse: the library settles it.
    const QString schema = writeFile("text.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="urn:lvx-test:text"
           targetNamespace="urn:lvx-test:text" elementFormDefault="qualified">
  <xs:import namespace="http://www.w3.org/XML/1998/namespace"/>
  <xs:element name="Text" type="xs:string"/>
</xs:schema>
)");
    // This schema differs from the one in addTextSchema by its import, so a failure to load would
    // be down to that line.
    m_set.addSchema(schema);
    const ToolkitStatus status = validateBytes("<Text xmlns=\"urn:lvx-test:text\">plain</Text>");
    EXPECT_TRUE(status.isSuccess()) << status.message().toStdString();
}

TEST_F(XmlSchemaSetTest, NestedEntitiesCannotExpandWithoutBound)
{
    addTextSchema();
    // Each level holds ten of the one below: 10^5 copies of the first, well
    // valid as text if they were all expanded.
    QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE Text [\n<!ENTITY e0 \"ha\">\n";
    // Each pass defines a level from ten references to the one before. Level 5 would give 100,000
    // copies of "ha", or 200,000 characters, from a document of less than 400 bytes.
    for (int level = 1; level <= 5; ++level)
        document += "<!ENTITY e" + QByteArray::number(level) + " \""
            + QByteArray("&e" + QByteArray::number(level - 1) + ";").repeated(10) + "\">\n";
    document += "]>\n<Text xmlns=\"urn:lvx-test:text\">&e5;</Text>\n";

    const ToolkitStatus status = validateBytes(document);
    EXPECT_TRUE(status.isError());
    EXPECT_EQ(status.message(), "doc.xml(2,16): A document type with declarations of its own is not allowed.");
}

TEST_F(XmlSchemaSetTest, SchemaWithErrorsFailsToLoad)
{
    // The root element is fine, so each schema is keyed; its body is not. A
    // schema the library keeps despite its errors would accept anything.
    struct Case
    {
        const char *name;
        QByteArray body;
    } cases[] = {
        {"unreadable", "<xs:element name=\"Broken\">\n"},
        {"undefined type", "<xs:element name=\"Broken\" type=\"Undefined\"/>\n"},
        {"undefined element reference",
         "<xs:element name=\"Broken\"><xs:complexType><xs:sequence>"
         "<xs:element ref=\"Undefined\"/></xs:sequence></xs:complexType></xs:element>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a file name of its own, such as "broken-undefined-type.xsd". The rows
        // share one namespace, so the name in the message shows that the newest schema was used
        // and not the one from the row before.
        const QString broken = writeFile(QString("broken-%1.xsd").arg(c.name).replace(' ', '-'),
                                         R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="urn:lvx-test:broken"
           targetNamespace="urn:lvx-test:broken">
  )" + c.body + "</xs:schema>\n");
        m_set.addSchema(broken);
        EXPECT_EQ(validateBytes("<Broken xmlns=\"urn:lvx-test:broken\">anything</Broken>").message(),
                  "Failed to load XML schema " + broken);
    }
}

TEST_F(XmlSchemaSetTest, LaterSchemaOfSameNamespaceWins)
{
    const QByteArray document = itemsDocument("<Item name=\"Alpha\"/>");
    // This first validation makes the set use the earlier schema. The later one therefore has to
    // displace a grammar already in use, not just an entry nobody has looked up.
    EXPECT_TRUE(validateBytes(document).isSuccess());
    m_set.addSchema(":/schemas/items-strict.xsd");
    EXPECT_TRUE(validateBytes(document).isError());
}

TEST_F(XmlSchemaSetTest, ValidateBufferUsesGivenNamespace)
{
    const QByteArray good = itemsDocument("<Item name=\"Alpha\"/>");
    EXPECT_TRUE(m_set.validateBuffer(good, "buffer", itemsNamespace).isSuccess());
    // The item lacks its name, so the schema speaks, and the label given by the caller stands
    // before the position.
    const ToolkitStatus bad = m_set.validateBuffer(itemsDocument("<Item/>"), "buffer", itemsNamespace);
    EXPECT_TRUE(bad.message().startsWith("schema validation failed: \nbuffer(")) << bad.message().toStdString();
    // The document's own namespace is known to the set, yet the lookup fails: the given namespace
    // decides, not the root element.
    EXPECT_EQ(m_set.validateBuffer(good, "buffer", "urn:nothing").message(),
              "Cannot find schema file for xmlns=urn:nothing.");
}

TEST_F(XmlSchemaSetTest, MissingSchemaFailsToLoad)
{
    // A set of its own, because m_set already has plain.xsd under the empty namespace and the
    // hasSchema check would show nothing there.
    XmlSchemaSet set;
    set.addSchema(":/schemas/missing.xsd");
    // A file that cannot be read is still filed, under the empty namespace. The failure comes out
    // when a document asks for it.
    EXPECT_TRUE(set.hasSchema(QString()));
    EXPECT_EQ(set.validateBuffer("<Plain/>", "b", QString()).message(), "Failed to load XML schema :/schemas/missing.xsd");
}

TEST_F(XmlSchemaSetTest, FileValidation)
{
    const QString good = writeFile("good.xml", itemsDocument("<Item name=\"Alpha\"/>"));
    const QString bad = writeFile("bad.xml", itemsDocument("<Item/>"));
    const QString empty = writeFile("empty.xml", "");
    const QString missing = QDir(m_dir.path()).filePath("missing.xml");

    EXPECT_TRUE(m_set.validateFile(good).isSuccess());
    // For files the label is the path itself, followed by the position.
    EXPECT_TRUE(m_set.validateFile(bad).message().contains(bad + "(3,"));
    EXPECT_TRUE(m_set.validateFile(empty).isError()); // a failure, not an exception
    EXPECT_FALSE(m_set.validateFile(missing).message().contains(missing)); // the error text alone
    EXPECT_TRUE(m_set.validateFile(missing).isError());

    // The two free functions put the path in front of an error that does not name it, as for the
    // missing file, so their messages can be shown without further context.
    EXPECT_TRUE(validateXmlFileWithSchema(good, itemsSchema).isSuccess());
    EXPECT_TRUE(validateXmlFileWithSchema(bad, itemsSchema).isError());
    EXPECT_TRUE(validateXmlFileWithSchema(empty, itemsSchema).isError());
    EXPECT_TRUE(validateXmlFileWithSchema(missing, itemsSchema).message().startsWith(missing + ": "));
    // A schema without a root element is a failure too, not an exception.
    const QString rootless = writeFile("rootless.xsd", "not XML at all");
    EXPECT_TRUE(validateXmlFileWithSchema(good, rootless).message().startsWith(rootless + "(1,"));

    EXPECT_TRUE(validateXmlFileWithSchemaSet(good, m_set).isSuccess());
    EXPECT_TRUE(validateXmlFileWithSchemaSet(missing, m_set).message().startsWith(missing + ": "));
}

// The bound of the stream readers that read a document after validation:
// the library's element stack and error list do not grow past it.
TEST_F(XmlSchemaSetTest, NestingPastTheOutsideLimitIsRefused)
{
    addTextSchema();
    // The root counts as the first level, so a text with as many inner elements as the limit is
    // one level too deep. Its start tag is 32 characters and each "<a>" adds 3: with a limit of
    // 10, the tenth "<a>" would end at column 62.
    const auto text = [](int levels) {
        return "<Text xmlns=\"urn:lvx-test:text\">" + QByteArray("<a>").repeated(levels)
            + QByteArray("</a>").repeated(levels) + "</Text>";
    };
    // Refused at the start tag one level too deep.
    const QString refusal = QStringLiteral("doc.xml(1,%1): Elements are nested deeper than %2 levels.")
                                .arg(QString::number(32 + 3 * outsideXmlDepthLimit), QString::number(outsideXmlDepthLimit));
    EXPECT_EQ(validateBytes(text(outsideXmlDepthLimit)).message(), refusal);
    // A hundred times the depth gives the same position, so reading stops at the first tag past
    // the limit.
    EXPECT_EQ(validateBytes(text(100 * outsideXmlDepthLimit)).message(), refusal);
    // At the limit: only the schema speaks (text holds no elements).
    const ToolkitStatus atLimit = validateBytes(text(outsideXmlDepthLimit - 1));
    // One inner element fewer puts the innermost exactly on the limit. The document is still
    // invalid, but the error now comes from the schema.
    EXPECT_TRUE(atLimit.message().startsWith("schema validation failed")) << atLimit.message().toStdString();
    // The count starts afresh for the next document.
    EXPECT_TRUE(validateBytes("<Text xmlns=\"urn:lvx-test:text\">plain</Text>").isSuccess());
}

// The library opens files by name: a named pipe would block it and a device
// feed it without end, so they are refused before it sees them.
TEST_F(XmlSchemaSetTest, FilesThatAreNoRegularFilesAreRefused)
{
    const QString deviceLink = QDir(m_dir.path()).filePath("zero.xml");
    // Without the link or the pipe below, the path would be missing and the error a different one,
    // so both are asserted.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), deviceLink));
    const QString pipe = QDir(m_dir.path()).filePath("pipe.xml");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString &path : {deviceLink, pipe}) {
        SCOPED_TRACE(path.toStdString());
        // Runs one validation while a PipeWriter for the pipe exists, and gives back the message.
        // The writer is made for the device link too, so both paths go through the same steps.
        const auto refused = [&](const std::function<ToolkitStatus()> &validate) {
            const lvxtest::PipeWriter writer(pipe);
            return validate().message();
        };
        // As with a missing file, validateFile gives the bare text, and the two free functions add
        // the path.
        EXPECT_EQ(refused([&] { return m_set.validateFile(path); }), "not a regular file");
        EXPECT_EQ(refused([&] { return validateXmlFileWithSchema(path, itemsSchema); }), path + ": not a regular file");
        EXPECT_EQ(refused([&] { return validateXmlFileWithSchemaSet(path, m_set); }), path + ": not a regular file");
    }
}
