#pragma once

#include "queryapi/outsidedocumentbudget.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

// What a document from outside may be: each format admits only what ours
// hold, so that no parser behind the door ever sees a shape whose cost grows
// faster than the document.
enum class OutsideXmlFormat {
    // Device libraries, manifests, version and description files: no
    // document type with declarations of its own.
    Data,
    // A picture: as Data, and no reference to anything outside the document
    // (an href other than a fragment or an embedded picture, a style sheet's
    // url() to anything else, an import, a processing instruction).
    Svg,
    // A picture whose document type declares its variables: as Svg, with an
    // internal subset that holds only general entities with literal values.
    ParameterizedSvg,
};

// The limits of the door. Ours nest a few levels and hold about ten
// attributes per element; an outside picture holds some more, and its path
// data and embedded pictures make the long attribute values.
namespace outsidexmllimits {
inline constexpr int depth = 256;
inline constexpr int attributesPerElement = 64;
inline constexpr qsizetype nameBytes = 256;
// One tag or document type, from its '<' to its '>'. Text is not capped.
inline constexpr qsizetype markupBytes = 2 * 1024 * 1024;
// One start tag of a picture, whose long values are its path data and
// embedded pictures. A picture widget reads each tag three times (the door, the
// check, the renderer), some 1 µs a byte under the sanitizers: a tag at the
// common cap cost 2 s there; at this one it costs a quarter of a second, a
// few milliseconds in a release build.
inline constexpr qsizetype pictureMarkupBytes = 256 * 1024;
// One character data section, comment or processing instruction, from its
// '<' to its '>'. Ours hold none or a few hundred bytes; the caps keep what a
// stream reader holds of one open token small. The document's totals are
// its budget's.
inline constexpr qsizetype cdataBytes = 64 * 1024;
inline constexpr qsizetype commentBytes = 64 * 1024;
inline constexpr qsizetype instructionBytes = 4 * 1024;
// The attributes of all elements open at once: a stream reader looks every
// prefix up among the namespaces they declare.
inline constexpr int attributesInScope = 1024;
inline constexpr int entityDeclarations = 256;
inline constexpr qsizetype entityValueBytes = 1024;
// References to declared entities in a parameterized picture: with the
// value cap, what a full read expands stays a few megabytes.
inline constexpr int entityReferences = 4096;
} // namespace outsidexmllimits

// Where the door starts reading: a whole document, or a fragment of content
// that a reader is handed in the middle of one (an entity resolver's answer).
enum class OutsideXmlPart { Document, Fragment };

// Byte offsets of a span of the document, end excluded.
struct OutsideXmlSpan
{
    qint64 begin = -1;
    qint64 end = -1;

    bool isEmpty() const { return begin >= end; }
};

// Why a document from outside was refused, and where. Empty when it was not:
// a document that is merely malformed passes, so that its own reader reports
// the fault in its own words.
struct OutsideXmlRefusal
{
    QString message;
    qint64 line = 0;
    qint64 column = 0;

    bool refused() const { return !message.isEmpty(); }
};

// The byte-level door every reader of outside XML stands behind. It reads
// the document's bytes in pieces, as they come, before any parser is given
// them, and refuses at the first byte that breaks the format's rules: a
// non-ASCII-compatible encoding, a document type with declarations (Svg,
// Data), more attributes on one element, a longer name or a longer markup
// token than the limits, deeper nesting, packed bytes. It charges the
// document's budget with its bytes, elements, attributes and the bytes of
// its comments, instructions and character data sections, and refuses at the
// byte that passes a limit of the budget. Its cost is linear in the bytes
// and its memory bounded by one markup token.
class OutsideXmlDoor
{
public:
    // Without a budget the door keeps one of its own with the standard
    // limits; a budget it is given stays the caller's.
    explicit OutsideXmlDoor(OutsideXmlFormat format = OutsideXmlFormat::Data,
                            OutsideXmlPart part = OutsideXmlPart::Document, OutsideDocumentBudget *budget = nullptr);
    ~OutsideXmlDoor();
    // A moved-from door is used no more.
    OutsideXmlDoor(OutsideXmlDoor &&) noexcept;
    OutsideXmlDoor &operator=(OutsideXmlDoor &&) noexcept;

    // False once a piece broke a rule; the refusal says which and where.
    // Later pieces are refused as well.
    bool admit(QByteArrayView piece);
    const OutsideXmlRefusal &refusal() const;
    bool refused() const { return refusal().refused(); }

    OutsideXmlFormat format() const;
    // True between markup: what was admitted ends outside any tag, comment,
    // declaration or character data section.
    bool atContentBoundary() const;
    // Where the markup token left open by what was admitted starts, as a
    // byte offset of the document; -1 at a content boundary.
    qint64 openTokenStart() const;
    // True once the root element closed: what follows is the document's
    // epilogue.
    bool pastRootElement() const;
    // The document type declaration admitted so far, from its '<' through
    // its '>'; empty when there was none.
    OutsideXmlSpan documentTypeSpan() const;

private:
    class Scanner;
    std::unique_ptr<Scanner> m_scanner;
};

// Whether an encoding name is one the door admits.
bool isAdmittedOutsideEncoding(QByteArrayView name);

// Admits a whole document in one go. A fragment must also end outside
// markup.
OutsideXmlRefusal admitOutsideXml(QByteArrayView document, OutsideXmlFormat format = OutsideXmlFormat::Data,
                                  OutsideXmlPart part = OutsideXmlPart::Document,
                                  OutsideDocumentBudget *budget = nullptr);

} // namespace varentek::lvx::lvxqueryapi
