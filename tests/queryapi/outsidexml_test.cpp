/*
 * Checks that XML from outside is refused for a document type with its own declarations, for
 * nesting past outsideXmlDepthLimit or for overspending its budget, and that admitted XML reads as
 * with a plain QXmlStreamReader. The OutsideXml tests mostly call checkOutsideXml on bytes or a
 * device; the OutsideXmlReader tests drive the reader and look at its error, position and budget.
 * nested and expandingDocument build the costly input, and walkWith moves either reader in the
 * same way. Piece size and feed watcher are set by free functions, not per reader, so tests that
 * change them set them back at their end.
 */
#include "queryapi/outsidexml.h"
#include "queryapi/outsidexmlreader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <string>
#include <string_view>
#include <vector>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// The result is well formed and exactly `depth` elements deep: nested(2) is "<a><a></a></a>".
// Wrapping it in another element adds one level, which the tests use to step just past the limit.
QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// A few declarations that expand a small document to gigabytes.
QByteArray expandingDocument()
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e0 \"<x>0123456789</x>\">\n";
    // Each level refers ten times to the one before, so &e8; stands for 10^8 copies of the 17
    // bytes of e0, about 1.7 GB of text from a document of less than a kilobyte.
    for (int level = 1; level <= 8; ++level) {
        xml += "<!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            xml += "&e" + QByteArray::number(level - 1) + ";";
        xml += "\">\n";
    }
    return xml + "]>\n<r>&e8;</r>";
}

} // namespace

// Each limit is tried from both sides: the same construct once harmless and once refused.
// Malformed input has to pass here, since reporting it is the reader's work and not the check's.
TEST(OutsideXml, RefusesDeclaredEntitiesAndDeepNestingOnly)
{
    const QString entities = QStringLiteral("A document type with declarations of its own is not allowed.");
    const QString depth = QStringLiteral("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit);
    struct Case
    {
        const char *name;
        QByteArray document;
        // Left unset for a document that must pass; the loop takes that as the expectation and
        // then skips the position.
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
            // Columns of a refusal count from 1, so 0 would mean that no position was set.
            EXPECT_GT(refusal.column, 0);
        }
    }
}

// A reader without namespace processing reads on past an undeclared prefix
// where one with it stops: the door counts in bytes, before either reads, so
// both are refused alike.
TEST(OutsideXml, TheDoorRefusesWhateverTheNamespaceHandlingOfTheReader)
{
    // The prefix q is never declared, and the deep part stands inside the element that uses it. A
    // check that stopped at the prefix error would not get as far as the nesting.
    const QByteArray document = "<r><q:x>" + nested(2 * outsideXmlDepthLimit) + "</q:x></r>";
    const QString depth = QStringLiteral("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit);
    EXPECT_EQ(checkOutsideXml(document, XmlNamespaces::Processed).message, depth);
    EXPECT_EQ(checkOutsideXml(document, XmlNamespaces::Ignored).message, depth);
    // Guards against a check that refuses everything when namespaces are ignored: a document
    // exactly at the limit still passes.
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
            // The answer alone is exactly at the limit, so it is too deep only because it is
            // placed inside <r>, which makes it outsideXmlDepthLimit + 1 levels.
            return name == QLatin1String("deep") ? QString::fromLatin1(nested(outsideXmlDepthLimit)) : QString();
        }
    } answer;
    const QByteArray document = "<r>&deep;</r>";
    // Without the resolver the reference brings in no elements, and the document is one level
    // deep. This shows that the refusal below comes from the resolver's answer.
    EXPECT_FALSE(checkOutsideXml(document, XmlNamespaces::Ignored).refused());
    const OutsideXmlRefusal refusal = checkOutsideXml(document, XmlNamespaces::Ignored, &answer);
    EXPECT_EQ(refusal.message, QStringLiteral("Elements are nested deeper than %1 levels.").arg(outsideXmlDepthLimit));
}

TEST(OutsideXml, ADeviceIsCheckedFromItsStartAndRewound)
{
    // One level past the limit, counting <r>.
    QByteArray document = "<r>" + nested(outsideXmlDepthLimit) + "</r>";
    QBuffer buffer(&document);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Position 5 is the '>' of the first <a>, so a check starting here would miss <r> and that
    // <a>, count fewer levels than the limit and let the document pass. The refusal therefore
    // proves that the check went back to the start.
    buffer.seek(5);
    EXPECT_TRUE(checkOutsideXml(buffer, XmlNamespaces::Processed).refused());
    // The caller can hand the device on to a reader without seeking first, even after a refusal.
    EXPECT_EQ(buffer.pos(), 0);
}

TEST(OutsideXml, TheStreamReaderNeverSeesARefusedPiece)
{
    // Counts the characters the reader hands out. Had the entity been expanded, they would run to
    // a billion (10^8 times the ten digits in e0); the refusal has to come before the first.
    OutsideXmlReader reader(expandingDocument());
    qint64 characters = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            characters += reader.text().size();
    }
    EXPECT_TRUE(reader.refused());
    EXPECT_EQ(reader.errorString(), QStringLiteral("A document type with declarations of its own is not allowed."));
    EXPECT_EQ(reader.lineNumber(), 2);
    // Column 13 is the '[' of "<!DOCTYPE r [", the byte that opens the declarations; the refusal
    // does not wait for the first <!ENTITY.
    EXPECT_EQ(reader.columnNumber(), 13);
    EXPECT_EQ(characters, 0);
}

namespace {

// Walks a document with one of the reader's moving helpers, as the stream
// readers of the code base do. Works on both readers alike.
template<typename Reader>
QString walkWith(Reader &reader, const char *helper)
{
    // Stays empty for helpers that return no text. Otherwise each element's text is followed by
    // '|', so that empty texts still count: the first document of the comparison test gives
    // "onetwo&A<d>|" with children included.
    QString texts;
    const std::string_view how(helper);
    if (how == "readNext") {
        while (!reader.atEnd())
            reader.readNext();
    } else if (how == "readNextStartElement") {
        // readNextStartElement also returns false at an end element, so its result cannot end the
        // walk; atEnd() does, at the end of the document or on an error.
        while (!reader.atEnd())
            reader.readNextStartElement();
    } else if (how == "skipCurrentElement") {
        if (reader.readNextStartElement())
            reader.skipCurrentElement();
    } else {
        // A name that matches none of those above falls through to ErrorOnUnexpectedElement, so a
        // misspelt helper would silently test that behaviour.
        const auto behaviour = how == "readElementText, include children" ? QXmlStreamReader::IncludeChildElements
            : how == "readElementText, skip children"                     ? QXmlStreamReader::SkipChildElements
                                                                          : QXmlStreamReader::ErrorOnUnexpectedElement;
        // The first start element is the root, so readElementText takes in the whole document at
        // once and the children's text is joined or skipped according to the behaviour.
        while (reader.readNextStartElement())
            texts += reader.readElementText(behaviour) + u'|';
    }
    return texts;
}

// These strings select the branches of walkWith and have to match its comparisons exactly.
constexpr const char *movingHelpers[] = {
    "readNext",
    "readNextStartElement",
    "skipCurrentElement",
    "readElementText, include children",
    "readElementText, skip children",
    "readElementText, error on children",
};

} // namespace

// The refusal must win over the helper's own error. In the deep document <t> comes before the
// excess nesting, and a reader that errors on children would complain about it, yet the depth
// message is expected there too.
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
            // A loose bound that leaves room for the little text ahead of the refused part, such
            // as the "x" in <t>, but not for expanded entities.
            EXPECT_LT(texts.size(), 100);
        }
    }
}

// The inputs include broken and empty ones on purpose: the guarded reader has to report the same
// error, text and position as the plain one, so that callers can exchange the two. The nested
// document is exactly at the limit, <r> being its first level.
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
            // The walks have to come first, as the comparisons below look at the state in which
            // each reader stopped.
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

// Covers both things a reset must clear: an earlier refusal, and the depth reached in a document
// left half read.
TEST(OutsideXmlReader, AResetStartsTheGuardAfresh)
{
    OutsideXmlReader reader(nested(outsideXmlDepthLimit + 1));
    while (!reader.atEnd())
        reader.readNext();
    ASSERT_TRUE(reader.refused());
    // Halfway through a document at the limit, then the same again.
    const QByteArray atLimit = nested(outsideXmlDepthLimit);
    reader.reset(atLimit);
    // Stops with outsideXmlDepthLimit elements open. If that depth outlived the reset, the next
    // document would be refused at its first element.
    for (int level = 0; level < outsideXmlDepthLimit; ++level)
        ASSERT_TRUE(reader.readNextStartElement());
    reader.reset(atLimit);
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_FALSE(reader.refused());
}

namespace {

// One kind of cost a document spends, in units that each spend a known
// amount: "<r>" + unit × count + "</r>".
struct Spending
{
    // The one limit that is lowered for this entry; the others keep their standard values, so a
    // refusal can only come from this cost.
    OutsideCost cost;
    // Has to be a complete piece of markup, since it is repeated inside <r> and the expected
    // totals are worked out from its length or its contents.
    QByteArray unit;
    // What the root and `count` units spend of the cost.
    qint64 (*spent)(qint64 count);
    // Where in the unit past the limit the door stops, from its '<'.
    qint64 refusedAt;
};

QByteArray documentOf(const Spending &spending, qint64 count)
{
    return "<r>" + spending.unit.repeated(count) + "</r>";
}

} // namespace

// The document's totals are spent over all of its tokens, each well within
// its own limit: a document that spends its limit exactly reads to its end;
// one unit more is refused in that unit, and the reader's error names the
// document and the limit.
TEST(OutsideXmlReader, ChargesTheDocumentsBudgetAndRefusesPastEachLimit)
{
    // With 40 units the limits become, for example, 7 + 4 * 40 = 167 bytes, the 7 being "<r>" and
    // "</r>", and 41 elements, counting the root. Comments, instructions and CDATA sections are
    // charged with their delimiters: "<!--c-->" costs 8.
    constexpr qint64 count = 40;
    const Spending spendings[] = {
        {OutsideCost::Bytes, "<e/>", [](qint64 n) { return 7 + 4 * n; }, 0},
        {OutsideCost::CommentBytes, "<!--c-->", [](qint64 n) { return 8 * n; }, 3},
        {OutsideCost::InstructionBytes, "<?p x?>", [](qint64 n) { return 7 * n; }, 2},
        {OutsideCost::CDataBytes, "<![CDATA[d]]>", [](qint64 n) { return 13 * n; }, 3},
        {OutsideCost::Elements, "<e/>", [](qint64 n) { return 1 + n; }, 1},
        {OutsideCost::Attributes, "<e a='1'/>", [](qint64 n) { return n; }, 3},
    };
    const QString name = QStringLiteral("parts/pins.xml");
    // In pieces of 16 bytes a document is spread over many pieces, while 4096 holds any of them
    // whole. Totals and refusal position must not depend on where the pieces are cut.
    for (const qsizetype pieceBytes : {qsizetype(16), qsizetype(4096)}) {
        setOutsideXmlPieceBytes(pieceBytes);
        for (const Spending &spending : spendings) {
            const QString costName = outsideCostName(spending.cost);
            SCOPED_TRACE(costName.toStdString() + ", pieces of " + std::to_string(pieceBytes));
            OutsideDocumentLimits limits = OutsideDocumentLimits::standard();
            limits[spending.cost] = spending.spent(count);

            // The reader charges this very object, which is read again after the walk. Spending
            // adds up, so the second document needs a budget of its own.
            OutsideDocumentBudget atLimit(name, limits);
            OutsideXmlReader within(documentOf(spending, count), atLimit);
            while (!within.atEnd())
                within.readNext();
            EXPECT_FALSE(within.hasError()) << within.errorString().toStdString();
            EXPECT_EQ(atLimit.spent(spending.cost), limits[spending.cost]);

            OutsideDocumentBudget pastLimit(name, limits);
            const QByteArray document = documentOf(spending, count + 1);
            OutsideXmlReader past(document, pastLimit);
            while (!past.atEnd())
                past.readNext();
            EXPECT_TRUE(past.refused());
            EXPECT_EQ(past.errorString(), QStringLiteral("parts/pins.xml is refused: It holds more %1 than the %2 allowed.")
                                              .arg(costName)
                                              .arg(limits[spending.cost]));
            // Steps back over the 4 bytes of "</r>" and one unit to the '<' of the unit too many.
            // For comments the document has 3 + 41 * 8 + 4 = 335 bytes, so that unit starts at
            // offset 323, and the refusal 3 bytes into it is at offset 326, column 327.
            const qint64 lastUnit = document.size() - 4 - spending.unit.size();
            // The byte limit is counted over the whole document, so it stops at the first byte
            // past the limit wherever that falls: offset 167, column 168.
            const qint64 refusedAt =
                spending.cost == OutsideCost::Bytes ? limits[spending.cost] : lastUnit + spending.refusedAt;
            EXPECT_EQ(past.lineNumber(), 1);
            EXPECT_EQ(past.columnNumber(), refusedAt + 1);
        }
    }
    setOutsideXmlPieceBytes(0);
}

TEST(OutsideXmlReader, NamesTheBudgetOfADocumentReadFromAFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("library.xml")));
    const QByteArray document = "<r><!--c--><e a='1'/></r>";
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(document);
    // Writing left the position at the end of the file, where the reader would find nothing.
    file.seek(0);
    OutsideXmlReader reader(&file);
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(reader.budget().documentName(), file.fileName());
    // All 25 bytes are charged, markup included, and the comment's 8 bytes count towards both
    // totals.
    EXPECT_EQ(reader.budget().spent(OutsideCost::Bytes), document.size());
    EXPECT_EQ(reader.budget().spent(OutsideCost::CommentBytes), 8);
    EXPECT_EQ(reader.budget().spent(OutsideCost::Elements), 2);
    EXPECT_EQ(reader.budget().spent(OutsideCost::Attributes), 1);
    OutsideXmlReader fromMemory(document);
    EXPECT_TRUE(fromMemory.budget().documentName().isEmpty());
}

namespace {

// Filled by recordGiven, which has no test object to write to. It keeps its contents between
// tests, so a test clears it before it sets the watcher.
std::vector<QByteArray> givenPieces;

void recordGiven(QByteArrayView given)
{
    // The view does not own its bytes, so they are copied for use after the call.
    givenPieces.emplace_back(given.toByteArray());
}

} // namespace

// The stream reader reads a token it has only part of again from its start
// each time it is given more. In pieces of 4 KiB, long tokens of every kind
// still reach it whole, each byte once: every piece it is given ends outside
// markup, and together they are the document.
TEST(OutsideXmlReader, GivesTheStreamReaderNoPieceThatEndsInsideMarkup)
{
    // About 113 KB. The attribute value, text, comment and CDATA section are each 20000 bytes
    // long, several times the piece size, so cutting simply every 4096 bytes would land inside
    // them; the 2000 short elements put many token ends near the cuts.
    const QByteArray document = "<?xml version=\"1.0\"?>\n<r a=\"" + QByteArray(20000, 'v') + "\">"
        + QByteArray(20000, 't') + "<!--" + QByteArray(20000, 'c') + "-->" + "<![CDATA[" + QByteArray(20000, 'd')
        + "]]>" + "<?p " + QByteArray(3000, 'i') + "?>" + QByteArray("<e b='1'>x</e>\n").repeated(2000) + "</r>";
    setOutsideXmlPieceBytes(4096);
    givenPieces.clear();
    setOutsideXmlFeedWatcher(recordGiven);
    QXmlStreamReader plain(document);
    OutsideXmlReader guarded(document);
    // Both readers advance in step, so a token split or repeated at a piece boundary fails at the
    // very token where the two part.
    while (!plain.atEnd()) {
        const QXmlStreamReader::TokenType token = plain.readNext();
        ASSERT_EQ(guarded.readNext(), token);
        ASSERT_EQ(guarded.text(), plain.text());
    }
    setOutsideXmlFeedWatcher(nullptr);
    setOutsideXmlPieceBytes(0);
    EXPECT_FALSE(guarded.hasError()) << guarded.errorString().toStdString();

    // Makes sure that the document really was given in pieces; a single one would pass the checks
    // below without testing any boundary.
    ASSERT_GT(givenPieces.size(), 10u);
    // One fresh door takes the pieces in their order and carries its state from each to the next,
    // which tells independently of the reader whether a piece ends inside markup.
    OutsideXmlDoor door;
    QByteArray given;
    for (std::size_t i = 0; i < givenPieces.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(door.admit(givenPieces[i]));
        EXPECT_TRUE(door.atContentBoundary()) << "a piece ends at " << given.size() + givenPieces[i].size();
        given += givenPieces[i];
    }
    // Equality with the document shows that no byte was dropped, repeated or moved between pieces.
    EXPECT_EQ(given, document);
}
