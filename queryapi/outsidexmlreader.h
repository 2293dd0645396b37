#pragma once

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
    ~OutsideXmlReader();
    OutsideXmlReader(const OutsideXmlReader &) = delete;
    OutsideXmlReader &operator=(const OutsideXmlReader &) = delete;

    // A new document from data (the previous one is dropped).
    void reset(const QByteArray &data);

    // Answers to undeclared entity references are read as part of the
    // document: each passes the door as a fragment first, and one it refuses
    // ends reading there. The resolver stays the caller's.
    void setEntityResolver(QXmlStreamEntityResolver *resolver);
    // The budget of the document, which the guard charges for a picture's
    // embedded pictures and style sheets; it stays the caller's and is kept
    // over reset(). Without one the guard keeps its own.
    void setBudget(OutsideDocumentBudget *budget);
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
    // Gives the stream reader the next piece that passed the door; false at
    // the end of the document or when the door refused the piece.
    bool feedNextPiece();
    void refuse(const OutsideXmlRefusal &refusal);

    QIODevice *m_device = nullptr;
    QByteArray m_data;
    qsizetype m_dataFed = 0;
    OutsideXmlDoor m_door;
    OutsideXmlGuard m_guard;
    std::unique_ptr<AdmittedEntityAnswers> m_answers;
    OutsideXmlRefusal m_doorRefusal;
    bool m_refused = false;
    bool m_unexpectedElement = false;
    OutsideDocumentBudget *m_budget = nullptr;
};

// How many bytes the reader takes from its source at a time. Tests make it
// small, so that documents of a few hundred KB span hundreds of pieces as
// documents of many MB do.
qsizetype outsideXmlPieceBytes();
void setOutsideXmlPieceBytes(qsizetype bytes);

} // namespace varentek::lvx::lvxqueryapi
