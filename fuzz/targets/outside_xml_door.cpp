// The byte-level door of outside XML. The first byte picks the format, the
// part, the reader's namespace handling and how the readers are walked; the
// next four give the sizes of the pieces the door is fed (1 to 256 bytes, in
// turn); the rest is the document.
//
// The door gives the same refusal (message, line, column) or none, and the
// same document type span, whether it is fed the bytes whole or in pieces.
// Of a document it admits, the door's reader reads the same tokens, stops at
// the same place and fails with the same error as a plain stream reader,
// unless it refuses a token: then it read the same up to that token. Bytes
// that are no UTF-8 each reader finds where it decodes them: up to there,
// both read the same. The
// door's cost is libFuzzer's to watch: it is linear in the bytes, and so must
// be the plain reading of what it admits.

#include "fuzz/fuzzcheck.h"
#include "queryapi/outsidexmldoor.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

namespace {

constexpr std::array formats = {OutsideXmlFormat::Data, OutsideXmlFormat::Svg, OutsideXmlFormat::ParameterizedSvg};
constexpr std::array parts = {OutsideXmlPart::Document, OutsideXmlPart::Fragment};

// The ways the code base moves its stream readers; the door's reader
// rebuilds each of them.
enum class Walk {
    ReadNext,
    ReadNextStartElement,
    SkipCurrentElement,
    ElementTextIncludingChildren,
    ElementTextSkippingChildren,
    ElementTextFailingOnChildren,
};
constexpr int walkCount = 6;

constexpr std::size_t headerBytes = 5;

struct Choice
{
    OutsideXmlFormat format;
    OutsideXmlPart part;
    bool namespaces;
    Walk walk;
};

Choice choiceOf(uint8_t byte)
{
    unsigned rest = byte;
    const OutsideXmlFormat format = formats[rest % formats.size()];
    rest /= formats.size();
    const OutsideXmlPart part = parts[rest % parts.size()];
    rest /= parts.size();
    const bool namespaces = rest % 2 != 0;
    rest /= 2;
    return {format, part, namespaces, Walk(rest % walkCount)};
}

bool sameRefusal(const OutsideXmlRefusal &a, const OutsideXmlRefusal &b)
{
    return a.message == b.message && a.line == b.line && a.column == b.column;
}

void checkPiecesAsWhole(const QByteArray &document, const uint8_t *sizes, const Choice &choice)
{
    OutsideXmlDoor whole(choice.format, choice.part);
    const bool admitted = whole.admit(document);
    LVX_FUZZ_CHECK(admitted == !whole.refused());
    if (whole.refused()) {
        LVX_FUZZ_CHECK(whole.refusal().line >= 1 && whole.refusal().line <= document.count('\n') + 1);
        LVX_FUZZ_CHECK(whole.refusal().column >= 1);
    }

    OutsideXmlDoor pieces(choice.format, choice.part);
    qsizetype at = 0;
    for (int turn = 0; at < document.size(); ++turn) {
        const qsizetype size = std::min<qsizetype>(1 + sizes[turn % 4], document.size() - at);
        const bool pieceAdmitted = pieces.admit(QByteArrayView(document).sliced(at, size));
        LVX_FUZZ_CHECK(pieceAdmitted == !pieces.refused());
        at += size;
    }
    LVX_FUZZ_CHECK(sameRefusal(pieces.refusal(), whole.refusal()));
    LVX_FUZZ_CHECK(pieces.documentTypeSpan().begin == whole.documentTypeSpan().begin);
    LVX_FUZZ_CHECK(pieces.documentTypeSpan().end == whole.documentTypeSpan().end);

    // A refusal stands: nothing after it is admitted, and it does not move.
    if (whole.refused()) {
        const OutsideXmlRefusal first = whole.refusal();
        LVX_FUZZ_CHECK(!whole.admit("<r/>"));
        LVX_FUZZ_CHECK(sameRefusal(whole.refusal(), first));
    }
}

// What a reader read, one entry a token it stopped at ("T:" and the text
// for an element's text), to compare.
template<typename Reader>
void record(const Reader &reader, QStringList &log)
{
    QString entry = QString::number(reader.tokenType()) + u' ' + reader.tokenString() + u' '
        + reader.qualifiedName().toString() + u' ' + reader.namespaceUri().toString() + u'|'
        + reader.text().toString() + u'|';
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        entry += attribute.qualifiedName().toString() + u'=' + attribute.value().toString() + u' '
            + attribute.namespaceUri().toString() + u';';
    }
    log.append(entry);
}

// Moves a reader as the code base does, recording where it stops.
template<typename Reader>
QStringList walk(Reader &reader, Walk how)
{
    QStringList log;
    switch (how) {
    case Walk::ReadNext:
        while (!reader.atEnd()) {
            reader.readNext();
            record(reader, log);
        }
        break;
    case Walk::ReadNextStartElement:
        while (!reader.atEnd()) {
            reader.readNextStartElement();
            record(reader, log);
        }
        break;
    case Walk::SkipCurrentElement:
        if (reader.readNextStartElement()) {
            record(reader, log);
            reader.skipCurrentElement();
        }
        record(reader, log);
        break;
    case Walk::ElementTextIncludingChildren:
    case Walk::ElementTextSkippingChildren:
    case Walk::ElementTextFailingOnChildren: {
        const auto behaviour = how == Walk::ElementTextIncludingChildren ? QXmlStreamReader::IncludeChildElements
            : how == Walk::ElementTextSkippingChildren                  ? QXmlStreamReader::SkipChildElements
                                                                        : QXmlStreamReader::ErrorOnUnexpectedElement;
        while (reader.readNextStartElement()) {
            record(reader, log);
            log.append(QStringLiteral("T:") + reader.readElementText(behaviour));
        }
        record(reader, log);
        break;
    }
    }
    return log;
}

// A refusing reader stopped at the refused token, where the plain one read
// on: up to there both read the same, and an element's text cut short by the
// refusal is the start of the plain reader's.
bool readTheSameUpToTheRefusal(QStringList guarded, const QStringList &plain)
{
    guarded.removeLast();
    if (!guarded.isEmpty() && guarded.last().startsWith(u"T:")) {
        const qsizetype at = guarded.size() - 1;
        if (at >= plain.size() || !plain[at].startsWith(guarded.last()))
            return false;
        guarded.removeLast();
    }
    return guarded.size() <= plain.size() && std::equal(guarded.cbegin(), guarded.cend(), plain.cbegin());
}

// The bytes of `document` before the first that is no UTF-8, a character
// they end in the middle of left out too; all of them when there is none.
QByteArray beforeTheFirstBadUtf8(const QByteArray &document)
{
    const auto hasBadUtf8 = [&document](qsizetype size) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(QByteArrayView(document).first(size));
        return utf8.hasError();
    };
    if (!hasBadUtf8(document.size()))
        return document;
    // The shortest start holding a bad byte: a longer one holds it too.
    qsizetype good = 0;
    qsizetype bad = document.size();
    while (bad - good > 1) {
        const qsizetype middle = good + (bad - good) / 2;
        (hasBadUtf8(middle) ? bad : good) = middle;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString complete = utf8.decode(QByteArrayView(document).first(good));
    return document.first(complete.toUtf8().size());
}

void checkReadsAsThePlainReader(const QByteArray &document, const Choice &choice)
{
    OutsideXmlReader guarded(document, choice.format);
    guarded.setNamespaceProcessing(choice.namespaces);
    QXmlStreamReader plain(document);
    plain.setNamespaceProcessing(choice.namespaces);
    QStringList guardedLog = walk(guarded, choice.walk);
    QStringList plainLog = walk(plain, choice.walk);
    // Given a document whole, the stream reader decodes it whole and finds
    // bytes that are no UTF-8 before reading anything; given it in pieces,
    // as the guarded reader does (tokens once closed, the epilogue once the
    // document ends) and as the stream reader reads a file, it finds them
    // in the piece that holds them. Up to there both read what the stream
    // reader reads of the bytes before them, but for the start of the
    // document, which it tells only once it has bytes enough to know their
    // encoding.
    const bool badUtf8 = plain.hasError()
        && plain.errorString() == QCoreApplication::translate("QXmlStream", "Encountered incorrectly encoded content.");
    if (badUtf8) {
        QXmlStreamReader before(beforeTheFirstBadUtf8(document));
        before.setNamespaceProcessing(choice.namespaces);
        plainLog = walk(before, choice.walk);
        const QString startDocument = QString::number(QXmlStreamReader::StartDocument) + u' ';
        const auto isStartDocument = [&startDocument](const QString &entry) { return entry.startsWith(startDocument); };
        guardedLog.removeIf(isStartDocument);
        plainLog.removeIf(isStartDocument);
        if (!guarded.hasError()) {
            LVX_FUZZ_CHECK(guardedLog.size() <= plainLog.size()
                           && std::equal(guardedLog.cbegin(), guardedLog.cend(), plainLog.cbegin()));
            return;
        }
    }
    if (guarded.refused() || badUtf8) {
        LVX_FUZZ_CHECK(readTheSameUpToTheRefusal(guardedLog, plainLog));
        return;
    }
    LVX_FUZZ_CHECK(guardedLog == plainLog);
    LVX_FUZZ_CHECK(guarded.hasError() == plain.hasError());
    LVX_FUZZ_CHECK(guarded.error() == plain.error());
    LVX_FUZZ_CHECK(guarded.errorString() == plain.errorString());
    LVX_FUZZ_CHECK(guarded.lineNumber() == plain.lineNumber());
    LVX_FUZZ_CHECK(guarded.columnNumber() == plain.columnNumber());
    LVX_FUZZ_CHECK(guarded.characterOffset() == plain.characterOffset());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < headerBytes)
        return 0;
    const Choice choice = choiceOf(data[0]);
    const QByteArray document = lvxfuzz::bytes(data + headerBytes, size - headerBytes);
    checkPiecesAsWhole(document, data + 1, choice);
    // The reader in pieces as small as the door's: tokens held back across
    // many of them read as in one go.
    setOutsideXmlPieceBytes(1 + data[1]);
    if (choice.part == OutsideXmlPart::Document && !admitOutsideXml(document, choice.format).refused())
        checkReadsAsThePlainReader(document, choice);
    return 0;
}
