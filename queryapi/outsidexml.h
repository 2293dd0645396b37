#pragma once

#include <QString>

class QByteArray;
class QIODevice;
class QXmlStreamEntityResolver;
class QXmlStreamReader;

namespace varentek::lvx::lvxqueryapi {

// Elements deeper than this are refused in documents from outside. Ours
// nest a few levels; a document object model grows in quadratic time with
// depth, so that a few megabytes of nesting would block a reader for hours.
inline constexpr int outsideXmlDepthLimit = 256;

// Why a document from outside was refused, and where. Empty when it was not:
// a document that is merely malformed passes, so that its own reader reports
// the fault in its own words (read with the same settings, that reader
// stops at the same token).
struct OutsideXmlRefusal
{
    QString message;
    qint64 line = 0;
    qint64 column = 0;

    bool refused() const { return !message.isEmpty(); }
};

// Watches a stream reader's tokens for what no document of ours holds but a
// hostile one uses to grow without bound: a document type that declares
// entities (a few declarations expand a small file to gigabytes, and the
// reader sets no overall limit) and nesting past outsideXmlDepthLimit. Feed
// it every token read (OutsideXmlReader does); on a refusal it raises the
// error on the reader, so that reading ends there.
class OutsideXmlGuard
{
public:
    // False when the current token is refused.
    bool admit(QXmlStreamReader &reader);

private:
    int m_depth = 0;
};

// Whether the reader behind a check resolves namespace prefixes. A reader
// that does not also reads on past an undeclared prefix, so the check must
// read the same way to see what it will see.
enum class XmlNamespaces { Processed, Ignored };

// For XML from outside that a reader which cannot be watched token by token
// (a document object model) builds on: reads the document once with the
// guard, with the namespace handling of that reader, and builds nothing, so
// that a refused document costs one linear pass before any costly reading.
// Stream readers use OutsideXmlReader (queryapi/outsidexmlreader.h) instead,
// which guards in the same pass. A reader that answers entity references
// through a resolver is checked with the same answers (a copy of a resolver
// that counts what it answers).
OutsideXmlRefusal checkOutsideXml(const QByteArray &document, XmlNamespaces namespaces,
                                  QXmlStreamEntityResolver *resolver = nullptr);
// The same for a seekable device, read from its start and rewound after.
OutsideXmlRefusal checkOutsideXml(QIODevice &device, XmlNamespaces namespaces);

} // namespace varentek::lvx::lvxqueryapi
