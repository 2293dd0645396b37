#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include <memory>

class QTextDocument;

namespace varentek::lvx::shared_toolkit {

// Removes every "<lifetime>key</lifetime>" tag from a status text and
// returns the first tag's key; empty when there is none. A tag does not
// span lines.
QString takeStatusLifetime(QString& text);

// One status message shortened with "..." to the widths the status line
// takes: in the middle, or, when the message as written holds a link
// written as "<a href =", alternately at its end and just before the link,
// so that the link stays readable. The shown text is read once; each
// width's text is made once and kept, laying out a few documents a line or
// two long, however long the message is.
class StatusTextFit
{
public:
    // `ownText`: the message as written; `shownText`: the rich text the
    // line shows of it.
    StatusTextFit(QString ownText, QString shownText, const QFont& font);
    ~StatusTextFit();
    StatusTextFit(const StatusTextFit&) = delete;
    StatusTextFit& operator=(const StatusTextFit&) = delete;

    // The shown text cut to `width` pixels, as the document's HTML: something
    // is cut even where the whole would fit.
    QString shortened(int width);

private:
    struct Cut;
    struct Run;

    void read();
    Cut cutFor(int width);
    // How many letters from `run`'s start lay out within `width`.
    int lettersWithin(Run& run, int width);

    QString m_ownText;
    QString m_shownText;
    QFont m_font;
    std::unique_ptr<QTextDocument> m_message;
    // Where the link starts, when the message is cut around it; -1 otherwise.
    int m_linkAt = -1;
    std::unique_ptr<Run> m_head;
    std::unique_ptr<Run> m_fromLink;
    QHash<int, QString> m_shortened;
};

// The rich status text shortened to `width` pixels in `font`, the text as
// written holding the link marker: unchanged when it fits, otherwise as
// StatusTextFit cuts it. Always ends, whatever the width.
QString elideStatusText(const QString& text, int width, const QFont& font);

} // namespace varentek::lvx::shared_toolkit
