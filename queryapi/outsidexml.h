#pragma once

#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/outsidesvgreferences.h"
#include "queryapi/outsidexmldoor.h"

#include <QString>

class QByteArray;
class QIODevice;
class QXmlStreamEntityResolver;
class QXmlStreamReader;

namespace varentek::lvx::lvxqueryapi {

class OutsideDocumentBudget;

// Elements deeper than this are refused in documents from outside. Ours
// nest a few levels; a document object model grows in quadratic time with
// depth, so that a few megabytes of nesting would block a reader for hours.
inline constexpr int outsideXmlDepthLimit = outsidexmllimits::depth;

// Watches the tokens a stream reader makes of a document that passed the
// door, for what the door cannot see in bytes: nesting that an entity
// resolver's answers add, and in pictures, references to anything outside
// the document. Feed it every token read (OutsideXmlReader does); on a
// refusal it raises the error on the reader, so that reading ends there.
class OutsideXmlGuard
{
public:
    explicit OutsideXmlGuard(OutsideXmlFormat format = OutsideXmlFormat::Data) : m_format(format) {}

    // False when the current token is refused.
    bool admit(QXmlStreamReader &reader);

    // What a picture's references and styles spend is charged to `budget`
    // (the document's, which stays the caller's) instead of the guard's own.
    void setBudget(OutsideDocumentBudget *budget) { m_references.setBudget(budget); }

private:
    OutsideXmlFormat m_format;
    int m_depth = 0;
    // Pictures only: data documents never pay for the rules.
    OutsideSvgReferences m_references;
};

// Whether the reader behind a check resolves namespace prefixes. A reader
// that does not also reads on past an undeclared prefix, so the check must
// read the same way to see what it will see.
enum class XmlNamespaces { Processed, Ignored };

// For XML from outside that a reader which cannot be watched token by token
// (a document object model, a picture's renderer) builds on: reads the
// document once through the door and the guard, with the namespace handling
// of that reader, and builds nothing, so that a refused document costs one
// linear pass before any costly reading. Stream readers use
// OutsideXmlReader (queryapi/outsidexmlreader.h) instead, which does the same
// in the pass that reads. A reader that answers entity references through a
// resolver is checked with the same answers (a copy of a resolver that
// counts what it answers). The check charges the document's budget when it
// is given one (a refusal then names the document), else one of its own.
// A picture's embedded pictures and style sheets are charged to it as
// well, so that the file's other pictures count against the same.
OutsideXmlRefusal checkOutsideXml(const QByteArray &document, XmlNamespaces namespaces,
                                  QXmlStreamEntityResolver *resolver = nullptr,
                                  OutsideXmlFormat format = OutsideXmlFormat::Data,
                                  OutsideDocumentBudget *budget = nullptr);
// The same for a seekable device, read from its start and rewound after; a
// file's budget is named after it.
OutsideXmlRefusal checkOutsideXml(QIODevice &device, XmlNamespaces namespaces,
                                  OutsideXmlFormat format = OutsideXmlFormat::Data,
                                  OutsideDocumentBudget *budget = nullptr);

} // namespace varentek::lvx::lvxqueryapi
