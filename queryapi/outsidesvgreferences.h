#pragma once

#include "queryapi/outsidedocumentbudget.h"

#include <QString>
#include <QStringView>

class QXmlStreamReader;

namespace varentek::lvx::lvxqueryapi {

// What a picture from outside may refer to: its own parts and embedded PNG,
// JPEG or GIF pictures, nothing else. The SVG renderer opens any other
// reference by name (a pipe or a terminal would block the window, any local
// picture would be drawn) and reads an embedded picture of another kind with
// a nested reader that no door watches. The rules read the tokens as the
// guard sees them, with references and entities already decoded.
//
// What the renderer spends on a picture's own content is charged to the
// document's budget: embedded pictures with the pixels their headers declare,
// and style sheets, whose rules the renderer matches against every element.
class OutsideSvgReferences
{
public:
    // Why the reader's current token is refused, empty when it is not.
    QString refusal(const QXmlStreamReader &reader);

    // The document's budget (the caller's); null for one of its own.
    void setBudget(OutsideDocumentBudget *budget) { m_budget = budget; }

private:
    // Reads style text in parts that may end anywhere: the text of one
    // style element arrives in several tokens.
    class StyleScanner
    {
    public:
        // Why the text so far is refused, empty when it is not.
        QString feed(QStringView text);
        // Rule blocks opened so far: each '{', in strings and comments too,
        // so that no rule is missed for a string the renderer reads apart.
        qint64 rules() const { return m_rules; }
        // Declarations so far: each ':', as each holds one (pseudo-classes
        // and strings count too, for the same reason).
        qint64 declarations() const { return m_declarations; }

    private:
        enum class State { Plain, UrlOpened };
        State m_state = State::Plain;
        int m_urlMatched = 0;
        int m_importMatched = 0;
        qint64 m_rules = 0;
        qint64 m_declarations = 0;
    };

    OutsideDocumentBudget &budget() { return m_budget ? *m_budget : m_ownBudget; }
    QString startElementRefusal(const QXmlStreamReader &reader);
    QString embeddedPictureRefusal(QStringView value, bool onImage);
    QString hrefRefusal(QStringView value, bool onImage);
    // Charges a piece of a style sheet: its text and rules, and its weight
    // times the elements already read (those read later pay as they come),
    // so that every element pays for the whole sheet, wherever it stands.
    QString chargeStyleSheet(qint64 characters, qint64 rules, qint64 declarations);
    QString chargeElement();

    // Style elements open around the current token; their text, nested
    // elements' text included, is one style sheet to the renderer.
    int m_styleDepth = 0;
    StyleScanner m_styleSheet;
    OutsideDocumentBudget *m_budget = nullptr;
    OutsideDocumentBudget m_ownBudget{{}, OutsideDocumentLimits::picture()};
    qint64 m_elements = 0;
    // What matching the style sheets costs for one element.
    qint64 m_styleWeight = 0;
};

} // namespace varentek::lvx::lvxqueryapi
