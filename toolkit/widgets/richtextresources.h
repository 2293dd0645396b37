#pragma once

#include "queryapi/outsidedocumentbudget.h"

#include <QString>
#include <QTextDocument>
#include <QtGlobal>

#include <functional>

class QTextEdit;
class QUrl;
class QVariant;

namespace varentek::lvx::shared_toolkit {

// The largest data: payload that rich text shows. Descriptions carry small
// icons at most; the cap keeps a description from making a pane decode and
// hold a picture of hundreds of megabytes.
inline constexpr qsizetype maxRichTextDataBytes = 256 * 1024;

// The most pixels a data: picture of rich text unpacks to (16 MiB of ARGB).
inline constexpr qint64 maxRichTextImagePixels = 2048 * 2048;

// Whether rich text may load `url`: the system's own Qt resources (qrc: URLs,
// ":/" paths) and data: URLs whose payload is within maxRichTextDataBytes
// and, when it is a picture, a PNG, JPEG, GIF or BMP of at most
// maxRichTextImagePixels.
// Local files, relative names, the network and other schemes may not.
bool isRichTextResourceAllowed(const QUrl &url);

// What rich text gets for a resource it names. An allowed resource is loaded;
// any other gets an answer that reads nothing: an image a blank 1x1 image
// (with an empty answer Qt's image handler loads the name itself), any other
// resource an empty QByteArray. Images always answer a valid image, so that
// an allowed one that does not decode is blank too.
QVariant richTextResource(int type, const QUrl &url);

// A document that asks the policy alone. Qt's own loaders (the document's and
// QTextBrowser's) read a local file before any resource provider is asked.
class PolicyTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    using QTextDocument::QTextDocument;

    // Whether a resource was refused since the document was made.
    bool refusedAny() const { return m_refusedAny; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    bool m_refusedAny = false;
};

// Gives a browser or editor a PolicyTextDocument, keeping its default font,
// style sheet and margin. Call it before the widget gets its text; outside
// text still goes through rebuiltOutsideRichText() on its way to it.
void useRichTextResourcePolicy(QTextEdit *edit);

// Outside text rebuilt for a surface that shows it: labels, tool tips,
// message boxes, browsers and the status line. `format` is how the surface
// reads the text: Qt::PlainText and Qt::AutoText text that Qt takes for
// plain (Qt::mightBeRichText) are returned as they are, their marks and
// bidirectional controls bounded, cut after mostRichTextLetters letters with
// a note (plainTextWithinLetters()); words alone
// (isWithoutMarkupWithinBudget()) as they are; rich text is read as Qt
// reads it and written again as HTML, where
//  - no character has a tool tip (Qt shows a `title` as rich text of its
//    own, which would load what it names);
//  - links stay for http and https and those `isOwnLink` names (the
//    system's own links that a message or a box carries beside outside
//    text); others become plain text;
//  - a picture or background picture stays only when it is one of the
//    program's own resources or an admitted data: picture that decodes,
//    within the document's budget of pictures and pixels
//    (OutsideDocumentLimits::richText()), charged for each showing; the
//    first ones stay, those past it go (picture elements past its count
//    before Qt reads the text at all: its import costs their square);
//  - Qt reads only the subset richTextSubset() writes: structure nested
//    a few levels, the look of text with its lengths bounded, lines that
//    wrap, its letters within mostRichTextLetters.
// The text comes out as HTML even where nothing was refused, so that every
// surface shows what was rebuilt, not what came in.
QString rebuiltOutsideRichText(const QString &text, Qt::TextFormat format,
                               const std::function<bool(const QUrl &)> &isOwnLink = {});

// Makes the policy the default resource provider, for documents whose own
// loader finds nothing, and keeps tool tips within their bounds
// (boundToolTips()). Every application object calls it once.
void installRichTextResourcePolicy();

} // namespace varentek::lvx::shared_toolkit
