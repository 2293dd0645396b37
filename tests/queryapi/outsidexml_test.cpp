#include "queryapi/outsidexml.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// A few declarations that expand a small document to gigabytes.
QByteArray expandingDocument()
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e0 \"<x>0123456789</x>\">\n";
    for (int level = 1; level <= 8; ++level) {
        xml += "<!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            xml += "&e" + QByteArray::number(level - 1) + ";";
        xml += "\">\n";
    }
    return xml + "]>\n<r>&e8;</r>";
}

} // namespace

TEST(OutsideXml, RefusesDeclaredEntitiesAndDeepNestingOnly)
{
    const QString entities = QStringLiteral("A document type that declares entities is not allowed.");
    const QString depth = QStringLiteral("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit);
    struct Case
    {
        const char *name;
        QByteArray document;
        QString refusal;
        qint64 line;
    } cases[] = {
        {"plain document", "<r><a x=\"1\">t</a></r>", {}, 0},
        {"document type without declarations", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\"><svg/>", {}, 0},
        {"built-in references", "<r>&lt;&amp;&#65;</r>", {}, 0},
        {"malformed: left to the reader", "<r><a></r>", {}, 0},
        {"not XML: left to the reader", "plain text", {}, 0},
        {"at the depth limit", nested(outsideXmlDepthLimit), {}, 0},
        {"one level past it", nested(outsideXmlDepthLimit + 1), depth, 1},
        {"far past it", nested(100 * outsideXmlDepthLimit), depth, 1},
        {"siblings deep in total", QByteArray("<r>") + QByteArray("<a/>").repeated(2 * outsideXmlDepthLimit) + "</r>", {}, 0},
        {"one internal entity", "<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r>&e;</r>", entities, 1},
        {"an external entity", "<!DOCTYPE r [\n<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>", entities, 2},
        {"a parameter entity", "<!DOCTYPE r [<!ENTITY % p \"x\">]><r/>", entities, 1},
        {"exponential entities", expandingDocument(), entities, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OutsideXmlRefusal refusal = checkOutsideXml(c.document);
        EXPECT_EQ(refusal.refused(), !c.refusal.isEmpty());
        EXPECT_EQ(refusal.message, c.refusal);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(refusal.line, c.line);
            EXPECT_GT(refusal.column, 0);
        }
    }
}

TEST(OutsideXml, ADeviceIsCheckedFromItsStartAndRewound)
{
    QByteArray document = "<r>" + nested(outsideXmlDepthLimit) + "</r>";
    QBuffer buffer(&document);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(5);
    EXPECT_TRUE(checkOutsideXml(buffer).refused());
    EXPECT_EQ(buffer.pos(), 0);
}

TEST(OutsideXml, TheGuardEndsAStreamReaderAtTheRefusedToken)
{
    QXmlStreamReader reader(expandingDocument());
    OutsideXmlGuard guard;
    qint64 characters = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!guard.admit(reader))
            break;
        if (reader.isCharacters())
            characters += reader.text().size();
    }
    EXPECT_TRUE(reader.hasError());
    EXPECT_EQ(reader.errorString(), QStringLiteral("A document type that declares entities is not allowed."));
    EXPECT_LT(characters, 100);
}
