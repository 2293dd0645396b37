#pragma once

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
class OutsideSvgReferences
{
public:
    // Why the reader's current token is refused, empty when it is not.
    QString refusal(const QXmlStreamReader &reader);

private:
    // Reads style text in parts that may end anywhere: the text of one
    // style element arrives in several tokens.
    class StyleScanner
    {
    public:
        // Why the text so far is refused, empty when it is not.
        QString feed(QStringView text);

    private:
        enum class State { Plain, UrlOpened };
        State m_state = State::Plain;
        int m_urlMatched = 0;
        int m_importMatched = 0;
    };

    QString startElementRefusal(const QXmlStreamReader &reader);

    // Style elements open around the current token; their text, nested
    // elements' text included, is one style sheet to the renderer.
    int m_styleDepth = 0;
    StyleScanner m_styleSheet;
};

} // namespace varentek::lvx::lvxqueryapi
