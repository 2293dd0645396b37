#include "queryapi/outsidexml.h"
#include "queryapi/outsidexmlreader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

#include <string>
#include <string_view>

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
    const QString entities = QStringLiteral("A document type with declarations of its own is not allowed.");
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
        {"an external entity", "<!DOCTYPE r [\n<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>", entities, 1},
        {"a parameter entity", "<!DOCTYPE r [<!ENTITY % p \"x\">]><r/>", entities, 1},
        {"exponential entities", expandingDocument(), entities, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OutsideXmlRefusal refusal = checkOutsideXml(c.document, XmlNamespaces::Processed);
        EXPECT_EQ(refusal.refused(), !c.refusal.isEmpty());
        EXPECT_EQ(refusal.message, c.refusal);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(refusal.line, c.line);
            EXPECT_GT(refusal.column, 0);
        }
    }
}

// A reader without namespace processing reads on past an undeclared prefix
// where one with it stops: the door counts in bytes, before either reads, so
// both are refused alike.
TEST(OutsideXml, TheDoorRefusesWhateverTheNamespaceHandlingOfTheReader)
{
    const QByteArray document = "<r><q:x>" + nested(2 * outsideXmlDepthLimit) + "</q:x></r>";
    const QString depth = QStringLiteral("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit);
    EXPECT_EQ(checkOutsideXml(document, XmlNamespaces::Processed).message, depth);
    EXPECT_EQ(checkOutsideXml(document, XmlNamespaces::Ignored).message, depth);
    EXPECT_FALSE(checkOutsideXml(nested(outsideXmlDepthLimit), XmlNamespaces::Ignored).refused());
}

// A reader that answers undeclared entities through a resolver reads the
// answers as part of the document: the check reads them too.
TEST(OutsideXml, TheCheckReadsTheAnswersOfItsReadersResolver)
{
    struct Answer : QXmlStreamEntityResolver
    {
        QString resolveUndeclaredEntity(const QString &name) override
        {
            return name == QLatin1String("deep") ? QString::fromLatin1(nested(outsideXmlDepthLimit)) : QString();
        }
    } answer;
    const QByteArray document = "<r>&deep;</r>";
    EXPECT_FALSE(checkOutsideXml(document, XmlNamespaces::Ignored).refused());
    const OutsideXmlRefusal refusal = checkOutsideXml(document, XmlNamespaces::Ignored, &answer);
    EXPECT_EQ(refusal.message, QStringLiteral("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit));
}

TEST(OutsideXml, ADeviceIsCheckedFromItsStartAndRewound)
{
    QByteArray document = "<r>" + nested(outsideXmlDepthLimit) + "</r>";
    QBuffer buffer(&document);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(5);
    EXPECT_TRUE(checkOutsideXml(buffer, XmlNamespaces::Processed).refused());
    EXPECT_EQ(buffer.pos(), 0);
}

TEST(OutsideXml, TheStreamReaderNeverSeesARefusedPiece)
{
    OutsideXmlReader reader(expandingDocument());
    qint64 characters = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            characters += reader.text().size();
    }
    EXPECT_TRUE(reader.refused());
    EXPECT_EQ(reader.errorString(), QStringLiteral("A document type with declarations of its own is not allowed."));
    EXPECT_EQ(reader.lineNumber(), 2);
    EXPECT_EQ(reader.columnNumber(), 13);
    EXPECT_EQ(characters, 0);
}

namespace {

// Walks a document with one of the reader's moving helpers, as the stream
// readers of the code base do. Works on both readers alike.
template<typename Reader>
QString walkWith(Reader &reader, const char *helper)
{
    QString texts;
    const std::string_view how(helper);
    if (how == "readNext") {
        while (!reader.atEnd())
            reader.readNext();
    } else if (how == "readNextStartElement") {
        while (!reader.atEnd())
            reader.readNextStartElement();
    } else if (how == "skipCurrentElement") {
        if (reader.readNextStartElement())
            reader.skipCurrentElement();
    } else {
        const auto behaviour = how == "readElementText, include children" ? QXmlStreamReader::IncludeChildElements
            : how == "readElementText, skip children"                     ? QXmlStreamReader::SkipChildElements
                                                                          : QXmlStreamReader::ErrorOnUnexpectedElement;
        while (reader.readNextStartElement())
            texts += reader.readElementText(behaviour) + u'|';
    }
    return texts;
}

constexpr const char *movingHelpers[] = {
    "readNext",
    "readNextStartElement",
    "skipCurrentElement",
    "readElementText, include children",
    "readElementText, skip children",
    "readElementText, error on children",
};

} // namespace

TEST(OutsideXmlReader, EveryMovingHelperIsRefusedAtTheRefusedToken)
{
    const QString entities = QStringLiteral("A document type with declarations of its own is not allowed.");
    const QString depth = QStringLiteral("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit);
    struct Case
    {
        const char *name;
        QByteArray document;
        QString refusal;
    } cases[] = {
        {"declared entities", expandingDocument(), entities},
        {"deep nesting", "<r><t>x</t>" + nested(100 * outsideXmlDepthLimit) + "</r>", depth},
    };
    for (const char *helper : movingHelpers) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(helper) + ", " + c.name);
            OutsideXmlReader reader(c.document);
            const QString texts = walkWith(reader, helper);
            EXPECT_TRUE(reader.refused());
            EXPECT_EQ(reader.errorString(), c.refusal);
            EXPECT_LT(texts.size(), 100);
        }
    }
}

TEST(OutsideXmlReader, MovesAndFailsLikeTheStreamReaderOnDocumentsItAdmits)
{
    const QByteArray documents[] = {
        "<r><a>one</a><b>two<!-- c --><?pi x?>&amp;&#65;<![CDATA[<d>]]></b></r>",
        "<r><a>t<b>u<c>v</c></b>w</a><e/></r>",
        "<r><a>t</a><b>",
        "<r><a>t</b></r>",
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\"><r><a>x</a></r>",
        "<r>" + nested(outsideXmlDepthLimit - 1) + "</r>",
        "not XML",
        "",
    };
    for (const char *helper : movingHelpers) {
        for (const QByteArray &document : documents) {
            SCOPED_TRACE(std::string(helper) + ", " + document.left(40).toStdString());
            QXmlStreamReader plain(document);
            OutsideXmlReader guarded(document);
            EXPECT_EQ(walkWith(guarded, helper), walkWith(plain, helper));
            EXPECT_EQ(guarded.hasError(), plain.hasError());
            EXPECT_EQ(guarded.error(), plain.error());
            EXPECT_EQ(guarded.errorString(), plain.errorString());
            EXPECT_EQ(guarded.lineNumber(), plain.lineNumber());
            EXPECT_EQ(guarded.columnNumber(), plain.columnNumber());
            EXPECT_EQ(guarded.tokenType(), plain.tokenType());
            EXPECT_FALSE(guarded.refused());
        }
    }
}

TEST(OutsideXmlReader, AResetStartsTheGuardAfresh)
{
    OutsideXmlReader reader(nested(outsideXmlDepthLimit + 1));
    while (!reader.atEnd())
        reader.readNext();
    ASSERT_TRUE(reader.refused());
    // Halfway through a document at the limit, then the same again.
    const QByteArray atLimit = nested(outsideXmlDepthLimit);
    reader.reset(atLimit);
    for (int level = 0; level < outsideXmlDepthLimit; ++level)
        ASSERT_TRUE(reader.readNextStartElement());
    reader.reset(atLimit);
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_FALSE(reader.refused());
}
