#include "toolkit/widgets/statustext.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace varentek::lvx::shared_toolkit {

namespace {

const QString statusEllipsis = QStringLiteral("...");
const QString statusLinkMarker = QStringLiteral("<a href =");

// Deletes with `remove` while the document is wider than `budget`. The
// budget is clamped at 0, and the loop ends once nothing is left or two
// deletions in a row (one of each kind) removed nothing: an empty document
// still has a width and a character count of 1, so neither condition alone
// ends it. A single deletion may remove nothing on its way (at the start of
// the document), so one alone does not end it.
template<typename Remove>
void shrinkTo(QTextDocument& document, qreal budget, Remove remove)
{
    budget = std::max<qreal>(budget, 0);
    int idleDeletions = 0;
    while (document.size().width() > budget && document.characterCount() > 1 && idleDeletions < 2) {
        const int before = document.characterCount();
        remove();
        idleDeletions = document.characterCount() == before ? idleDeletions + 1 : 0;
    }
}

// Puts the cursor at `position` when the document has it; otherwise the
// cursor stays where it is, as QTextCursor itself would leave it.
void moveWithin(QTextCursor& cursor, const QTextDocument& document, int position)
{
    if (position >= 0 && position < document.characterCount())
        cursor.setPosition(position);
}

// Cuts the middle of a document longer than `kept` characters on each side
// in one step: a character that shows takes a pixel at least.
void cutMiddle(QTextDocument& document, int kept)
{
    const int count = document.characterCount();
    if (count - 1 <= 2 * kept)
        return;
    QTextCursor cursor(&document);
    cursor.setPosition(kept);
    cursor.setPosition(count - 1 - kept, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// Characters deleted around the middle of a document, one before, one after
// in turn; a side that has none left deletes nothing.
struct MiddleDeletion
{
    int before;
    int after;
};

MiddleDeletion middleDeletion(const QTextDocument& document, int deletions)
{
    const int middle = document.characterCount() / 2;
    const int afterMiddle = document.characterCount() - 1 - middle;
    return {std::min((deletions + 1) / 2, middle), std::min(deletions / 2, afterMiddle)};
}

// The cursor where the deleted characters were.
QTextCursor deleteMiddle(QTextDocument& document, const MiddleDeletion& deletion)
{
    const int middle = document.characterCount() / 2;
    QTextCursor cursor(&document);
    cursor.setPosition(middle - deletion.before);
    cursor.setPosition(middle + deletion.after, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return cursor;
}

// Deletes from the middle, one character before it and one after in turn,
// until the document fits `width` with an ellipsis, and puts the ellipsis
// there. The fewest deletions that fit are found by halving: each deletion
// one by one laid the whole line out again.
void elideInMiddle(QTextDocument& document, int width, const QFont& font)
{
    cutMiddle(document, std::max(width, 0));
    const qreal budget = std::max<qreal>(width - QFontMetricsF(font).horizontalAdvance(statusEllipsis), 0);
    const auto fits = [&](int deletions) {
        const std::unique_ptr<QTextDocument> trial(document.clone());
        deleteMiddle(*trial, middleDeletion(*trial, deletions));
        return trial->size().width() <= budget;
    };
    int low = 0;
    int high = 2 * document.characterCount();
    if (fits(low)) {
        high = low;
    } else {
        while (high - low > 1) {
            const int deletions = low + (high - low) / 2;
            (fits(deletions) ? high : low) = deletions;
        }
    }
    QTextCursor cursor = deleteMiddle(document, middleDeletion(document, high));
    cursor.insertText(statusEllipsis);
}

// `linkAt` counts in the message text, markup included.
void elideAroundLink(QTextDocument& document, int width, const QFont& font, int linkAt)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    const qreal ellipsisWidth = QFontMetricsF(font).horizontalAdvance(statusEllipsis);
    bool fromEnd = true;
    shrinkTo(document, width - 2 * ellipsisWidth, [&] {
        if (fromEnd || linkAt == 0) {
            cursor.movePosition(QTextCursor::End);
        } else {
            --linkAt;
            moveWithin(cursor, document, linkAt);
        }
        cursor.deletePreviousChar();
        fromEnd = !fromEnd;
    });
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(statusEllipsis);
    if (linkAt > 0) {
        moveWithin(cursor, document, linkAt - 1);
        cursor.insertText(statusEllipsis);
    }
}

} // namespace

QString takeStatusLifetime(QString& text)
{
    static const QRegularExpression tag(QStringLiteral("<lifetime>(.*?)</lifetime>"));
    const QString key = tag.match(text).captured(1);
    text.remove(tag);
    return key;
}

QString elideStatusText(const QString& text, int width, const QFont& font)
{
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setHtml(text);
    if (int(document.size().width()) <= width)
        return text;
    const int linkAt = int(text.indexOf(statusLinkMarker));
    if (linkAt < 0)
        elideInMiddle(document, width, font);
    else
        elideAroundLink(document, width, font, linkAt);
    return document.toHtml();
}

} // namespace varentek::lvx::shared_toolkit
