#pragma once

#include "queryapi/outsidexml.h"

#include <QXmlStreamReader>

namespace varentek::lvx::lvxqueryapi {

// A stream reader for XML from outside whose every token passes an
// OutsideXmlGuard in the same pass that reads it: a document type that
// declares entities or nesting past outsideXmlDepthLimit raises the guard's
// error on the reader at the refused token. The stream reader is a private
// base, so that no token can be read around the guard; the helpers that move
// it are rebuilt on readNext() with the stream reader's own behaviour and
// error texts.
class OutsideXmlReader : private QXmlStreamReader
{
public:
    OutsideXmlReader() = default;
    explicit OutsideXmlReader(QIODevice *device);
    explicit OutsideXmlReader(const QByteArray &data);
    explicit OutsideXmlReader(const QString &data);
    explicit OutsideXmlReader(const char *data);

    // A new document from data (the previous one is dropped).
    void reset(const QByteArray &data);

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

    using QXmlStreamReader::atEnd;
    using QXmlStreamReader::attributes;
    using QXmlStreamReader::characterOffset;
    using QXmlStreamReader::columnNumber;
    using QXmlStreamReader::device;
    using QXmlStreamReader::error;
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
    using QXmlStreamReader::lineNumber;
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
    OutsideXmlGuard m_guard;
    bool m_refused = false;
};

} // namespace varentek::lvx::lvxqueryapi
