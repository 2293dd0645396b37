/*
 * Holds the XML helpers to exact results: which text counts as true, false or a number, which
 * namespace a root element reports, and which failures end as a log line, an error code or an
 * exception. Each test parses short literal documents and compares values or whole messages. The
 * integer test catches log output through Qt's process-wide message handler and a list shared at
 * namespace scope, so it empties the list before each call it judges and restores handler and
 * filter rules at its end.
 */
#include "queryapi/outsidexmlreader.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlutils.h"

#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace varentek::lvx::shared_toolkit;
using namespace varentek::lvx::shared_toolkit::xml_utils;
using varentek::lvx::lvxqueryapi::OutsideXmlReader;

namespace {

// qInstallMessageHandler takes a plain function pointer, which cannot carry state, so the messages
// gather here.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    capturedMessages.append(QString::fromUtf8(context.category) + ": " + message);
}

QXmlStreamAttributes attributesOf(const QByteArray &element)
{
    // A new reader stands before the root and has no attributes yet; they are there only while it
    // is on a start element.
    QXmlStreamReader reader(element);
    reader.readNextStartElement();
    return reader.attributes();
}

} // namespace

TEST(XmlUtils, TruthValues)
{
    // Not true does not mean false: "yes" and "01" are neither. Case is ignored, surrounding
    // blanks are not.
    struct Case
    {
        const char *text;
        bool isTrue, isFalse;
    } cases[] = {
        {"TRUE", true, false}, {"True", true, false},  {"1", true, false},    {"yes", false, false},
        {" true", false, false}, {"01", false, false}, {"FALSE", false, true}, {"0", false, true},
        {"false ", false, false}, {"", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toBool(QString::fromLatin1(c.text)), c.isTrue);
        EXPECT_EQ(isFalse(QString::fromLatin1(c.text)), c.isFalse);
    }
}

TEST(XmlUtils, IntAttribute)
{
    QLoggingCategory::setFilterRules("development.debug=true");
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // A missing attribute and an unreadable one both give 0, so only the log count tells them
    // apart. 4294967296 is 2^32, too large for an int, and is reported instead of wrapping round
    // to 0.
    struct Case
    {
        const char *element;
        int expected;
        bool reported;
    } cases[] = {
        {"<e n=\"12\"/>", 12, false},
        {"<e n=\"-7\"/>", -7, false},
        {"<e/>", 0, false},
        {"<e n=\"12x\"/>", 0, true},
        {"<e n=\"4294967296\"/>", 0, true},
        {"<e n=\"0x10\"/>", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        capturedMessages.clear();
        EXPECT_EQ(intAttribute(attributesOf(c.element), u"n"), c.expected);
        EXPECT_EQ(capturedMessages.size(), c.reported ? 1 : 0);
    }
    capturedMessages.clear();
    intAttribute(attributesOf("<e n=\"12x\"/>"), "n");
    EXPECT_EQ(capturedMessages,
              QStringList{"development: After replacing constants, n evaluated to \"12x\" which is not an integer."});
    // The checks above are all EXPECT, which never leave the function, so a failed one still
    // reaches this clean-up.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}

TEST(XmlUtils, ExpectStartElement)
{
    // The prefixed namespace is declared first, yet the default one is the answer.
    OutsideXmlReader reader("<?xml version=\"1.0\"?>\n<Root xmlns:p=\"urn:p\" xmlns=\"urn:default\"/>");
    EXPECT_EQ(expectStartElement(reader, "Root"), "urn:default");

    OutsideXmlReader noDefault("<Root xmlns:p=\"urn:p\"/>");
    EXPECT_EQ(expectStartElement(noDefault), QString());

    OutsideXmlReader wrong("<Other/>");
    try {
        expectStartElement(wrong, "Root");
        FAIL() << "no exception";
    } catch (const XmlParseException &exception) {
        // The position is the one reached after the tag: <Other/> has eight characters, hence
        // column 8.
        EXPECT_EQ(exception.message(), "(1,8): Expected 'Root' element.");
    }

    OutsideXmlReader nothing("");
    EXPECT_THROW(expectStartElement(nothing), XmlParseException);
}

TEST(XmlUtils, CheckRootElementRewinds)
{
    QBuffer buffer;
    buffer.setData("<Root xmlns=\"urn:r\"><Child/></Root>");
    buffer.open(QIODevice::ReadOnly);
    // Offset 5 lies behind "<Root", so the root is found only if the helper rewinds before it
    // parses.
    buffer.seek(5);
    EXPECT_EQ(checkRootElement(buffer, "Root"), "urn:r");
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_THROW(checkRootElement(buffer, "Child"), XmlParseException);
    // The device is back at its start after an exception too.
    EXPECT_EQ(buffer.pos(), 0);
}

TEST(XmlUtils, CheckReaderError)
{
    QXmlStreamReader clean("<a/>");
    // atEnd() also becomes true on an error, so the loop ends for the broken documents below as
    // well.
    while (!clean.atEnd())
        clean.readNext();
    EXPECT_EQ(checkReaderError(clean), int(QXmlStreamReader::NoError));

    QXmlStreamReader premature("<a><b>");
    while (!premature.atEnd())
        premature.readNext();
    // Input that merely stops early comes back as a code, while the mismatched tag below throws.
    EXPECT_EQ(checkReaderError(premature), int(QXmlStreamReader::PrematureEndOfDocumentError));

    QXmlStreamReader broken("<a></b>");
    while (!broken.atEnd())
        broken.readNext();
    try {
        checkReaderError(broken);
        FAIL() << "no exception";
    } catch (const XmlParseException &exception) {
        EXPECT_TRUE(exception.message().startsWith("(1,")) << exception.message().toStdString();
        EXPECT_TRUE(exception.message().contains("Error encountered during parsing. ")) << exception.what();
    }
}

TEST(XmlParseException, MessagesAndStatus)
{
    struct Case
    {
        XmlParseException exception;
        const char *message;
    } cases[] = {
        {XmlParseException("pins.xml", 3, 14, "bad value"), "pins.xml(3,14): bad value"},
        // Filled in one pass: placeholders inside the parts stay as written.
        {XmlParseException("100%1.xml", 1, 2, "%3 left"), "100%1.xml(1,2): %3 left"},
        {XmlParseException(QString::fromUtf8("plain message é")), "plain message é"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.exception.message(), QString::fromUtf8(c.message));
        // The accented case shows that what() gives UTF-8 bytes.
        EXPECT_STREQ(c.exception.what(), c.message);
        const ToolkitStatus status = statusFromException(c.exception);
        EXPECT_EQ(status.code(), -1);
        EXPECT_EQ(status.message(), QString::fromUtf8(c.message));
    }

    QFile missing("/nonexistent-folder/x.xml");
    // The failed open comes first because it leaves the cause in the file object. The system words
    // that cause, so only the start of the message is compared.
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_TRUE(XmlParseException(missing).message().startsWith("Could not open file: /nonexistent-folder/x.xml. "));

    QBuffer device;
    // A buffer has no file name, so the object name takes its place in the message.
    device.setObjectName("named-device");
    device.setData("<a/>");
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    reader.readNextStartElement();
    EXPECT_EQ(XmlParseException(reader, "custom").message(), "named-device(1,4): custom");
}
