/*
 * Checks a door that judges outside XML by its bytes, and the guard and reader that go with it.
 * One table pairs a document and its format with the expected refusal and the line and column of
 * the refused byte. The first test feeds each shape whole, and the second compares that verdict
 * with the one reached in small pieces. The remaining tests cover the span of a picture's document
 * type, fragments that stand in for an entity, a guard put on a plain QXmlStreamReader, and the
 * guarded reader run in step with a plain one.
 */
#include "queryapi/outsidexmldoor.h"
#include "queryapi/outsidexmlreader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <string>

using namespace varentek::lvx::lvxqueryapi;
namespace limits = varentek::lvx::lvxqueryapi::outsidexmllimits;

namespace {

// Each attribute brings its own leading space, so the result goes straight behind a tag name, and
// the numbers keep the names distinct, since an element may not repeat an attribute. A count of 2
// gives a0="v" a1="v". The first ten attributes take 7 bytes each, which the column of the shape
// with too many open attributes counts on.
QByteArray manyAttributes(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "=\"v\"";
    return text;
}

// An opening tag takes 3 bytes, so the tag of level n ends at column 3n. The shape one level too
// deep therefore expects its refusal at 3 * (depth + 1), the closing bracket of the first tag past
// the limit.
QByteArray nestedElements(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

QByteArray entityDocument(int count, qsizetype valueBytes = 1)
{
    QByteArray subset;
    for (int i = 0; i < count; ++i)
        subset += "<!ENTITY e" + QByteArray::number(i) + " \"" + QByteArray(valueBytes, 'v') + "\">\n";
    return "<!DOCTYPE svg [\n" + subset + "]>\n<svg/>";
}

// An aggregate whose later fields have defaults, so a row that stops after an empty refusal is an
// admitted Data document. Rows are filled by position: a new field belongs at the end, or the
// existing rows shift.
struct Shape
{
    const char *name;
    // Holds bytes, not text, so a shape can carry a zero byte or a broken encoding. Such a row
    // must give its length, as a plain literal ends at its first zero.
    QByteArray document;
    QString refusal; // empty: admitted
    // Line and column count from 1 and are compared only when a refusal is expected.
    qint64 line = 0;
    qint64 column = 0;
    OutsideXmlFormat format = OutsideXmlFormat::Data;
};

// The messages are compared whole, so a change of wording in the door has to be made here too.
const QString subsetRefusal = QStringLiteral("A document type with declarations of its own is not allowed.");
const QString encodingRefusal = QStringLiteral("Only documents in UTF-8, US-ASCII or ISO-8859-1 are read.");
// The number comes from the same constant that sizes the shapes, so a changed limit moves the
// document and its expected text together.
const QString attributeRefusal = QStringLiteral("An element has more than %1 attributes.").arg(limits::attributesPerElement);
const QString nameRefusal = QStringLiteral("A name is longer than %1 bytes.").arg(limits::nameBytes);
const QString markupRefusal = QStringLiteral("A tag or declaration is longer than %1 bytes.").arg(limits::markupBytes);
// Same sentence as markupRefusal with another number: only the number shows which of the two
// limits was applied to a tag.
const QString pictureMarkupRefusal =
    QStringLiteral("A tag or declaration is longer than %1 bytes.").arg(limits::pictureMarkupBytes);
const QString commentRefusal = QStringLiteral("A comment is longer than %1 bytes.").arg(limits::commentBytes);
const QString cdataRefusal = QStringLiteral("A character data section is longer than %1 bytes.").arg(limits::cdataBytes);
const QString longInstructionRefusal =
    QStringLiteral("A processing instruction is longer than %1 bytes.").arg(limits::instructionBytes);
const QString depthRefusal = QStringLiteral("Elements are nested deeper than %1 levels.").arg(limits::depth);
// One message answers several shapes: attribute lists, parameter and external entities,
// instructions in the subset, and values that hold a reference or markup.
const QString entitiesOnly = QStringLiteral("A document type may declare only entities with plain values.");
const QString instructionRefusal = QStringLiteral("A processing instruction is not allowed in a picture.");

// Expected columns are worked out from the bytes in front of the refused one. For a long element
// name, "<" is column 1 and nameBytes letters follow, so the surplus letter is at nameBytes + 2;
// behind "<r></" it is at nameBytes + 6. An encoding is judged when the XML declaration closes:
// with "UTF-16" declared, that closing bracket is byte 39.
std::vector<Shape> shapes()
{
    // Outside the parameterized format a subset is refused at its opening bracket, column 15 after
    // "<!DOCTYPE svg ", whatever it holds, and even when it is empty.
    constexpr auto svg = OutsideXmlFormat::Svg;
    // Here the subset is read to the end of the document type and judged there. The parameter
    // entity takes 17 bytes after the 15 of the opening, so "]" is column 33 and the refusal comes
    // at 34. References in attribute values and in text share one count. In the shape with one too
    // many, 37 bytes precede the first 3-byte reference, and the refusal falls on the letter after
    // the surplus ampersand, 39 + 3 * entityReferences.
    constexpr auto parameterized = OutsideXmlFormat::ParameterizedSvg;
    // Exactly at the limit: used as it stands for the admitted shape, and with one more letter for
    // the refused ones.
    const QByteArray longName(limits::nameBytes, 'n');
    // Built ahead of the table because its own row searches it for the column. Names count from 0,
    // so the attribute numbered attributesPerElement is the first surplus one. The search finds
    // the space before it, counted from 0, and adding 2 gives the column of the name's first
    // letter, counted from 1.
    const QByteArray tooManyAttributes = "<r" + manyAttributes(limits::attributesPerElement + 1) + "/>";
    // Limits on tags, sections, comments and instructions include the delimiters. Character data
    // adds 9 bytes in front and 3 behind, hence cdataBytes - 12 at the limit; one byte more,
    // behind "<r>", ends at column cdataBytes + 4. A start tag with eight attributes is 59 bytes,
    // and the count of open attributes is refused at the closing bracket of the tag that passes
    // it. The self-closing leaf is admitted on top of a full count, as it stays open for nothing.
    return {
        // What our formats hold reads on, however large.
        {"plain", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"1\" b='2'><x>t</x><y/></r>", {}},
        {"byte order mark", "\xEF\xBB\xBF<r/>", {}},
        {"Latin-1 declared", "<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>", {}},
        {"long text", "<r>" + QByteArray(3 * limits::markupBytes, 't') + "</r>", {}},
        {"character data at the limit", "<r><![CDATA[" + QByteArray(limits::cdataBytes - 12, ']') + "]]></r>", {}},
        {"a comment at the limit", "<r><!--" + QByteArray(limits::commentBytes - 7, 'c') + "--></r>", {}},
        {"an instruction at the limit", "<r><?p " + QByteArray(limits::instructionBytes - 6, 'i') + "?></r>", {}},
        {"many siblings", "<r>" + QByteArray("<s a=\"1\"/>").repeated(100000) + "</r>", {}},
        {"markup inside comments, data and values",
         "<r a=\"<!DOCTYPE x [ >\"><!-- <a b c> ' \" [ --><![CDATA[<x y=z>]]]]><?p <x> '?></r>", {}},
        {"document type without declarations", "<!DOCTYPE r PUBLIC \"-//x//y\" \"r.dtd\"><r/>", {}},
        {"a bracket quoted in the document type", "<!DOCTYPE r SYSTEM \"a[b\"><r/>", {}},
        {"attributes at the limit", "<r" + manyAttributes(limits::attributesPerElement) + "/>", {}},
        {"name at the limit", "<" + longName + " " + longName + "=\"\"/>", {}},
        {"depth at the limit", nestedElements(limits::depth), {}},
        {"deep in total, never at once", "<r>" + nestedElements(limits::depth - 1).repeated(3) + "</r>", {}},
        {"a value at the markup limit",
         "<r v=\"" + QByteArray(limits::markupBytes - 9, 'v') + "\"/>", {}},

        // Document types that declare anything.
        {"declared attributes", "<!DOCTYPE a [<!ATTLIST a x0 CDATA \"v\">]><a/>", subsetRefusal, 1, 13},
        {"declared entity on the next line", "<?xml version=\"1.0\"?>\n<!DOCTYPE r\n[<!ENTITY e \"x\">]><r>&e;</r>",
         subsetRefusal, 3, 1},
        {"empty subset", "<!DOCTYPE r []><r/>", subsetRefusal, 1, 13},
        {"a subset in a picture", "<!DOCTYPE svg [<!ENTITY e \"x\">]><svg/>", subsetRefusal, 1, 15, svg},
        {"a second document type", "<!DOCTYPE r><!DOCTYPE r><r/>",
         QStringLiteral("A second document type declaration is not allowed."), 1, 16},

        // One token past its limits.
        {"one attribute too many", tooManyAttributes, attributeRefusal, 1,
         tooManyAttributes.indexOf(" a" + QByteArray::number(limits::attributesPerElement) + "=") + 2},
        {"namespace declarations too many", "<r" + manyAttributes(40).replace(" a", " xmlns:p") + manyAttributes(30) + "/>",
         attributeRefusal, 1, 0},
        {"attributes past the limit on a skipped element",
         "<r><s/><Connections" + manyAttributes(100000) + "/></r>", attributeRefusal, 1, 0},
        {"element name too long", "<" + longName + "n/>", nameRefusal, 1, limits::nameBytes + 2},
        {"attribute name too long", "<r " + longName + "n=\"\"/>", nameRefusal, 1, limits::nameBytes + 4},
        {"end tag name too long", "<r></" + longName + "n>", nameRefusal, 1, limits::nameBytes + 6},
        {"a value past the markup limit", "<r v=\"" + QByteArray(limits::markupBytes, 'v') + "\"/>", markupRefusal, 1,
         limits::markupBytes + 1},
        {"an open tag that never ends", "<r v=\"" + QByteArray(2 * limits::markupBytes, 'v'), markupRefusal, 1,
         limits::markupBytes + 1},
        // A picture's tags are read three times over by its widget: their
        // own limit is tighter.
        {"a picture's tag at its limit", "<svg v=\"" + QByteArray(limits::pictureMarkupBytes - 11, 'v') + "\"/>", {}, 0,
         0, OutsideXmlFormat::Svg},
        {"a picture's tag one byte past it", "<svg v=\"" + QByteArray(limits::pictureMarkupBytes - 10, 'v') + "\"/>",
         pictureMarkupRefusal, 1, limits::pictureMarkupBytes + 1, OutsideXmlFormat::Svg},
        {"a variable picture's tag past it", "<svg v=\"" + QByteArray(limits::pictureMarkupBytes, 'v') + "\"/>",
         pictureMarkupRefusal, 1, limits::pictureMarkupBytes + 1, OutsideXmlFormat::ParameterizedSvg},
        {"a data tag as long", "<svg v=\"" + QByteArray(limits::pictureMarkupBytes, 'v') + "\"/>", {}},
        // A section, comment or instruction one byte past its own limit is
        // refused at that byte; one long enough to fill the stream reader's
        // memory as well.
        {"character data one byte too long", "<r><![CDATA[" + QByteArray(limits::cdataBytes - 11, ']') + "]]></r>",
         cdataRefusal, 1, limits::cdataBytes + 4},
        {"character data far too long", "<r><![CDATA[" + QByteArray(6 * 1024 * 1024, 'd') + "]]></r>", cdataRefusal,
         1, limits::cdataBytes + 4},
        {"a comment one byte too long", "<r><!--" + QByteArray(limits::commentBytes - 6, '-') + "--></r>",
         commentRefusal, 1, limits::commentBytes + 4},
        {"an instruction one byte too long", "<r><?p " + QByteArray(limits::instructionBytes - 5, 'i') + "?></r>",
         longInstructionRefusal, 1, limits::instructionBytes + 4},
        {"attributes of open elements at the limit",
         QByteArray("<e" + manyAttributes(8) + ">").repeated(limits::attributesInScope / 8)
             + "<leaf" + manyAttributes(limits::attributesPerElement) + "/>"
             + QByteArray("</e>").repeated(limits::attributesInScope / 8),
         {}},
        {"attributes of open elements past the limit",
         QByteArray("<e" + manyAttributes(8) + ">").repeated(limits::attributesInScope / 8 + 1),
         QStringLiteral("Elements open at once hold more than %1 attributes.").arg(limits::attributesInScope), 1,
         (limits::attributesInScope / 8 + 1) * 59},
        {"one level too deep", nestedElements(limits::depth + 1), depthRefusal, 1, 3 * (limits::depth + 1)},

        // Encodings whose bytes the door would not see as the parser does.
        {"UTF-16 with its mark", QByteArray("\xFF\xFE<\0r\0/\0>\0", 10), encodingRefusal, 1, 1},
        {"UTF-16 without a mark", QByteArray("<\0r\0/\0>\0", 8), encodingRefusal, 1, 2},
        {"UTF-16 declared", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", encodingRefusal, 1, 39},
        {"another single-byte encoding declared", "<?xml version=\"1.0\" encoding='windows-1252'?><r/>",
         encodingRefusal, 1, 45},
        {"two encodings, the reader taking the last", "<?xml version=\"1.0\" encoding=\"utf-8\" encoding=\"UTF-7\"?>+ADwAcgAvAD4-",
         encodingRefusal, 1, 55},
        {"a zero byte in text", QByteArray("<r>a\0b</r>", 10), encodingRefusal, 1, 5},
        {"packed", "\x1f\x8b\x08\x00", QStringLiteral("The document is still packed after it was inflated once."), 1, 2},

        // Pictures refer to nothing outside themselves.
        {"a style sheet instruction", "<?xml-stylesheet href=\"/x.css\"?><svg/>", instructionRefusal, 1, 17, svg},
        {"the declaration in a picture", "<?xml version=\"1.0\"?><svg/>", {}, 0, 0, svg},
        {"an instruction in data", "<?xml-stylesheet href=\"/x.css\"?><r/>", {}},

        // A parameterized picture declares plain entities and nothing else.
        {"parameterized: entities and comments",
         "<!DOCTYPE svg [\n<!-- colours -->\n<!ENTITY fill \"#f00\">\n<!ENTITY label 'A \"b\" ]'>\n]>\n<svg fill=\"&fill;\"/>",
         {}, 0, 0, parameterized},
        {"parameterized: at the entity limit", entityDocument(limits::entityDeclarations, limits::entityValueBytes), {}, 0, 0,
         parameterized},
        {"parameterized: one entity too many", entityDocument(limits::entityDeclarations + 1),
         QStringLiteral("A document type declares more than %1 entities.").arg(limits::entityDeclarations),
         limits::entityDeclarations + 3, 2, parameterized},
        {"parameterized: a value too long", entityDocument(1, limits::entityValueBytes + 1),
         QStringLiteral("An entity's value is longer than %1 bytes.").arg(limits::entityValueBytes), 3, 2,
         parameterized},
        {"parameterized: declared attributes", "<!DOCTYPE svg [<!ATTLIST svg x CDATA \"v\">]><svg/>", entitiesOnly, 1,
         43, parameterized},
        {"parameterized: a parameter entity", "<!DOCTYPE svg [<!ENTITY % p \"x\">]><svg/>", entitiesOnly, 1, 34,
         parameterized},
        {"parameterized: an external entity", "<!DOCTYPE svg [<!ENTITY e SYSTEM \"/etc/passwd\">]><svg/>",
         entitiesOnly, 1, 49, parameterized},
        {"parameterized: a reference in a value", "<!DOCTYPE svg [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;\">]><svg/>",
         entitiesOnly, 1, 52, parameterized},
        {"parameterized: markup in a value", "<!DOCTYPE svg [<!ENTITY a \"<x>\">]><svg/>", entitiesOnly, 1, 34,
         parameterized},
        {"parameterized: references at the limit",
         "<!DOCTYPE svg [<!ENTITY e 'x'>]><svg a='&e;'>" + QByteArray("&e;").repeated(limits::entityReferences - 1)
             + "</svg>",
         {}, 0, 0, parameterized},
        {"parameterized: one reference too many",
         "<!DOCTYPE svg [<!ENTITY e 'x'>]><svg>" + QByteArray("&e;").repeated(limits::entityReferences + 1) + "</svg>",
         QStringLiteral("A picture refers to its entities more than %1 times.").arg(limits::entityReferences), 1,
         39 + 3 * limits::entityReferences, parameterized},
        {"references in an ordinary picture", "<svg>" + QByteArray("&amp;").repeated(2 * limits::entityReferences) + "</svg>",
         {}, 0, 0, svg},
        {"parameterized: an instruction in the subset", "<!DOCTYPE svg [<?p x?>]><svg/>", entitiesOnly, 1, 24,
         parameterized},
    };
}

// Gives the door one document through repeated admit calls and returns what it refused, if
// anything. pieceBytes must be above zero, or the loop would never move on. An empty document
// makes no call at all.
OutsideXmlRefusal admitInPieces(const QByteArray &document, OutsideXmlFormat format, qsizetype pieceBytes)
{
    OutsideXmlDoor door(format);
    for (qsizetype at = 0; at < document.size(); at += pieceBytes) {
        // The last piece is cut to what is left, since sliced must not reach past the end: 10
        // bytes in pieces of 3 go as 3, 3, 3 and 1. The first refusal ends the feeding, so later
        // bytes cannot touch the verdict.
        if (!door.admit(QByteArrayView(document).sliced(at, std::min(pieceBytes, document.size() - at))))
            break;
    }
    return door.refusal();
}

} // namespace

// Column 0 in the table: any column on the line (the refused byte is deep in
// a long token).
TEST(OutsideXmlDoor, AdmitsWhatOurFormatsHoldAndRefusesEachShapeAtItsByte)
{
    for (const Shape &shape : shapes()) {
        // Names the row in a failure, as the rows share the same assertions.
        SCOPED_TRACE(shape.name);
        const OutsideXmlRefusal refusal = admitOutsideXml(shape.document, shape.format);
        // An admitted shape has an empty message on both sides, so this line also catches a
        // document refused by mistake.
        EXPECT_EQ(refusal.message, shape.refusal);
        if (!shape.refusal.isEmpty()) {
            EXPECT_EQ(refusal.line, shape.line);
            if (shape.column) {
                EXPECT_EQ(refusal.column, shape.column);
            }
        }
    }
}

// The door sees a document in the pieces a device gives: wherever a piece
// ends, inside a name, a quote, a keyword or a comment's end, the verdict is
// the same.
TEST(OutsideXmlDoor, TheVerdictDoesNotDependOnWherePiecesEnd)
{
    for (const Shape &shape : shapes()) {
        // Pieces of one byte cost one admit call per byte, so the large shapes are covered only by
        // the test above.
        if (shape.document.size() > 20000)
            continue;
        // The verdict on the whole document is the reference, not the table. The exact column is
        // therefore compared even for rows that leave it open.
        const OutsideXmlRefusal whole = admitOutsideXml(shape.document, shape.format);
        for (const qsizetype pieceBytes : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE(std::string(shape.name) + ", pieces of " + std::to_string(pieceBytes));
            const OutsideXmlRefusal inPieces = admitInPieces(shape.document, shape.format, pieceBytes);
            EXPECT_EQ(inPieces.message, whole.message);
            EXPECT_EQ(inPieces.line, whole.line);
            EXPECT_EQ(inPieces.column, whole.column);
        }
    }
}

TEST(OutsideXmlDoor, APictureKeepsTheSpanOfItsDocumentTypeForRemoval)
{
    // Holds three false ends: a bracket pair inside a quoted value, another inside a comment, and
    // a line break between the real "]" and its ">". A search for the first "]>" would cut the
    // declaration short.
    const QByteArray declaration = "<!DOCTYPE svg [<!ENTITY a 'x>]'><!-- ]> -->]\n>";
    const QByteArray document = "<?xml version=\"1.0\"?>\n" + declaration + "\n<svg>&a;</svg>";
    OutsideXmlDoor door(OutsideXmlFormat::ParameterizedSvg);
    // The span is only worth comparing once the document was admitted, so a refusal ends the test
    // here.
    ASSERT_TRUE(door.admit(document));
    const OutsideXmlSpan span = door.documentTypeSpan();
    // The span counts bytes from the start of the document and its end is exclusive. The XML
    // declaration and its line break take 22 bytes and the document type 46, so it runs from 22 to
    // 68.
    EXPECT_EQ(document.mid(span.begin, span.end - span.begin), declaration);
    // A door that has read nothing has an empty span, so a caller can ask without knowing whether
    // there was a document type.
    EXPECT_TRUE(OutsideXmlDoor().documentTypeSpan().isEmpty());
}

// An entity resolver's answer is read as markup in the middle of a document:
// no prolog, and the same limits on what it holds.
TEST(OutsideXmlDoor, AFragmentIsHeldToTheLimitsOfContent)
{
    const auto fragment = [](const QByteArray &text) {
        return admitOutsideXml(text, OutsideXmlFormat::Svg, OutsideXmlPart::Fragment).message;
    };
    EXPECT_EQ(fragment("plain text"), QString());
    // The same two leading bytes are refused at the start of a whole document, as the "packed"
    // shape shows; in a fragment they are plain text.
    EXPECT_EQ(fragment("\x1f\x8b text that starts like a packed file"), QString());
    EXPECT_EQ(fragment("<g" + manyAttributes(limits::attributesPerElement + 1) + "/>"), attributeRefusal);
    EXPECT_EQ(fragment(nestedElements(limits::depth + 1)), depthRefusal);
    EXPECT_EQ(fragment("<?xml-stylesheet href=\"x\"?>"), instructionRefusal);
    // Balanced markup may come in an answer; markup left open would take
    // the document's own bytes that follow the reference into it.
    const QString openMarkup = QStringLiteral("An entity's text ends inside markup.");
    EXPECT_EQ(fragment("<g a=\"1\">t</g><h/>"), QString());
    // The Data format admits processing instructions, so "<?pi" is judged here for being left open
    // and not for being an instruction.
    for (const QByteArray open : {"<x", "<x a=\"1", "<!-- c", "<![CDATA[d", "</x", "<?pi"})
        EXPECT_EQ(admitOutsideXml(open, OutsideXmlFormat::Data, OutsideXmlPart::Fragment).message, openMarkup) << open.constData();
}

// A reader that takes the encoding from elsewhere than the door looked is
// stopped at the start of the document by the guard as well.
TEST(OutsideXmlGuard, RefusesADocumentTheReaderDecodesInAnotherEncoding)
{
    QXmlStreamReader reader("<?xml version=\"1.0\" encoding=\"utf-8\" encoding=\"UTF-7\"?>+ADwAcgAvAD4-");
    OutsideXmlGuard guard;
    // The encoding is known only after the XML declaration was read, so the guard is asked after
    // the first readNext.
    reader.readNext();
    EXPECT_FALSE(guard.admit(reader));
    // The guard's refusal appears as the reader's own error, in the door's words, so code that
    // checks only the reader notices it.
    EXPECT_EQ(reader.errorString(), encodingRefusal);
    QXmlStreamReader latin("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>");
    latin.readNext();
    EXPECT_TRUE(OutsideXmlGuard().admit(latin));
}

// Documents larger than one piece that the reader gives the stream reader:
// tokens cut at the piece's end read as they would in one go.
TEST(OutsideXmlReader, ReadsTokensAcrossPiecesAsTheStreamReaderDoes)
{
    constexpr qsizetype piece = 64 * 1024;
    // The shift places the start of the "a" tag relative to the end of the first piece. At -7 the
    // piece ends after the first byte of the two-byte letter in the value, at -1 between "<" and
    // the name, at 0 right before the tag, and above 0 in the spaces ahead of it.
    for (const qsizetype shift : {-7, -3, -1, 0, 1, 2, 5}) {
        SCOPED_TRACE(shift);
        QByteArray document = "<?xml version=\"1.0\"?>\n<r>";
        // The size is taken before the padding is added, so the next byte appended lands exactly
        // at offset piece + shift.
        document += QByteArray(piece + shift - document.size(), ' ');
        document += "<a x=\"\xC3\xA9t\xC3\xA9\" y='2'>t&amp;\xE2\x82\xAC<!--c--><![CDATA[d]]></a>";
        // A run as long as a whole piece makes sure that text also crosses the second boundary.
        document += QByteArray(piece, 'x') + "<b/></r>";
        QXmlStreamReader plain(document);
        OutsideXmlReader guarded(document);
        while (!plain.atEnd()) {
            const QXmlStreamReader::TokenType token = plain.readNext();
            // Fatal on purpose: once the two readers are out of step, each later comparison would
            // fail for the same cause.
            ASSERT_EQ(guarded.readNext(), token);
            ASSERT_EQ(guarded.name(), plain.name());
            ASSERT_EQ(guarded.text(), plain.text());
            ASSERT_EQ(guarded.attributes(), plain.attributes());
            ASSERT_EQ(guarded.lineNumber(), plain.lineNumber());
            ASSERT_EQ(guarded.columnNumber(), plain.columnNumber());
        }
        // The loop follows the plain reader only, so the guarded one has to be shown to end at the
        // same token.
        EXPECT_TRUE(guarded.atEnd());
        EXPECT_FALSE(guarded.hasError()) << guarded.errorString().toStdString();
    }
}
