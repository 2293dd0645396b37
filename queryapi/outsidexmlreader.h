#pragma once

#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/outsidexml.h"
#include "queryapi/outsidexmldoor.h"

#include <QXmlStreamReader>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AdmittedEntityAnswers;

// A stream reader for XML from outside. The stream reader is given the
// document's bytes only in pieces that passed an OutsideXmlDoor, so that no
// shape the door refuses ever reaches it, and every token it reads passes an
// OutsideXmlGuard in the same pass. A refusal is raised as the reader's error.
// The door charges the document's budget: one the reader makes where the
// document comes in (named after the file when the device is one), or one a
// caller that already has it hands over.
// The stream reader is a private base, so that nothing is read around the
// door; the helpers that move it are rebuilt on readNext() with the stream
// reader's own behaviour and error texts.
class OutsideXmlReader : private QXmlStreamReader
{
public:
    explicit OutsideXmlReader(OutsideXmlFormat format = OutsideXmlFormat::Data);
    // The device is read from its current position, in pieces, as tokens
    // are asked for; it stays the caller's.
    explicit OutsideXmlReader(QIODevice *device, OutsideXmlFormat format = OutsideXmlFormat::Data);
    explicit OutsideXmlReader(const QByteArray &data, OutsideXmlFormat format = OutsideXmlFormat::Data);
    explicit OutsideXmlReader(const char *data, OutsideXmlFormat format = OutsideXmlFormat::Data);
    // The same, charging a budget that stays the caller's.
    OutsideXmlReader(QIODevice *device, OutsideDocumentBudget &budget,
                     OutsideXmlFormat format = OutsideXmlFormat::Data);
    OutsideXmlReader(const QByteArray &data, OutsideDocumentBudget &budget,
                     OutsideXmlFormat format = OutsideXmlFormat::Data);
    ~OutsideXmlReader();
    OutsideXmlReader(const OutsideXmlReader &) = delete;
    OutsideXmlReader &operator=(const OutsideXmlReader &) = delete;

    // A new document from data (the previous one is dropped), with a
    // budget of its own.
    void reset(const QByteArray &data);

    // What reading the document has spent; a caller names the document in
    // it when the reader could not (a document read from memory).
    OutsideDocumentBudget &budget() { return *m_budget; }
    const OutsideDocumentBudget &budget() const { return *m_budget; }

    // Answers to undeclared entity references are read as part of the
    // document: each passes the door as a fragment first, and one it refuses
    // ends reading there. The resolver stays the caller's.
    void setEntityResolver(QXmlStreamEntityResolver *resolver);
    using QXmlStreamReader::setNamespaceProcessing;

    TokenType readNext();
    bool readNextStartElement();
    void skipCurrentElement();
    QString readElementText(ReadElementTextBehaviour behaviour = ErrorOnUnexpectedElement);

    // True once the guard refused a token (the reader's error is its
    // refusal): callers that keep what they read before a malformed part
    // drop all of a refused document.
    bool refused() const { return m_refused; }

    // For helpers that only look: a constant stream reader cannot advance.
    const QXmlStreamReader &stream() const { return *this; }

    // The stream reader's code for the error, and for a child element where
    // readElementText() expected text its own UnexpectedElementError, which
    // the stream reader's public interface cannot raise.
    Error error() const;

    // Where reading stopped: at the refused byte when the door refused one.
    qint64 lineNumber() const;
    qint64 columnNumber() const;
    // The device the document is read from, null for data.
    QIODevice *device() const { return m_device; }

    using QXmlStreamReader::atEnd;
    using QXmlStreamReader::attributes;
    using QXmlStreamReader::characterOffset;
    using QXmlStreamReader::errorString;
    using QXmlStreamReader::hasError;
    using QXmlStreamReader::isCDATA;
    using QXmlStreamReader::isCharacters;
    using QXmlStreamReader::isComment;
    using QXmlStreamReader::isDTD;
    using QXmlStreamReader::isEndDocument;
    using QXmlStreamReader::isEndElement;
    using QXmlStreamReader::isProcessingInstruction;
    using QXmlStreamReader::isStartDocument;
    using QXmlStreamReader::isStartElement;
    using QXmlStreamReader::isWhitespace;
    using QXmlStreamReader::name;
    using QXmlStreamReader::namespaceDeclarations;
    using QXmlStreamReader::namespaceUri;
    using QXmlStreamReader::prefix;
    using QXmlStreamReader::qualifiedName;
    using QXmlStreamReader::raiseError;
    using QXmlStreamReader::text;
    using QXmlStreamReader::tokenString;
    using QXmlStreamReader::tokenType;

private:
    OutsideXmlReader(QIODevice *device, const QByteArray &data, OutsideDocumentBudget *budget,
                     OutsideXmlFormat format);

    // Gives the stream reader the next bytes that passed the door, up to
    // the start of a token still open; false at the end of the document or
    // when the door refused a piece.
    bool feedNextPiece();
    QByteArray takeNextPiece();
    void hold(const QByteArray &piece);
    QByteArray takeHeld(qsizetype bytes);
    void give(const QByteArray &bytes);
    void refuse(const OutsideXmlRefusal &refusal);

    QIODevice *m_device = nullptr;
    QByteArray m_data;
    qsizetype m_dataFed = 0;
    std::unique_ptr<OutsideDocumentBudget> m_ownBudget;
    OutsideDocumentBudget *m_budget = nullptr;
    OutsideXmlDoor m_door;
    // Admitted bytes of a token the door saw open, held back until it
    // closes (from a device, a copy; from data, the span after what was
    // given, copied once when it goes); and how many bytes the stream reader
    // was given before them.
    QByteArray m_held;
    qsizetype m_heldSize = 0;
    qint64 m_given = 0;
    OutsideXmlGuard m_guard;
    std::unique_ptr<AdmittedEntityAnswers> m_answers;
    OutsideXmlRefusal m_doorRefusal;
    bool m_refused = false;
    bool m_unexpectedElement = false;
};

// How many bytes the reader takes from its source at a time. Tests make it
// small, so that documents of a few hundred KB span hundreds of pieces as
// documents of many MB do.
qsizetype outsideXmlPieceBytes();
void setOutsideXmlPieceBytes(qsizetype bytes);

// Tests watch what every reader gives the stream reader, in the order given;
// null: nothing watches.
using OutsideXmlFeedWatcher = void (*)(QByteArrayView given);
void setOutsideXmlFeedWatcher(OutsideXmlFeedWatcher watcher);

} // namespace varentek::lvx::lvxqueryapi
