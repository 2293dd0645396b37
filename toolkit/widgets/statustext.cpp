#include "toolkit/widgets/statustext.h"

#include "toolkit/widgets/htmlreferences.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace varentek::lvx::shared_toolkit {

// Named: the library is built in unity sources.
namespace statustext {

const QString ellipsis = QStringLiteral("...");
const QString linkMarker = QStringLiteral("<a href =");
// The letters a measured run of the message holds at first; it doubles
// while a width takes all of them.
constexpr int firstRunLetters = 256;
// The widths whose text is kept: a drag goes through many.
constexpr qsizetype mostKeptWidths = 64;
// What a cut may hold past the letters it keeps: a cut inside a table takes
// the whole table, which a few cells may hold.
constexpr int spareLetters = 16;

std::unique_ptr<QTextDocument> emptyDocument(const QFont& font)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    return document;
}

// The positions a selection may end at: the last paragraph's end aside.
int lettersOf(const QTextDocument& document)
{
    return document.characterCount() - 1;
}

// The part of `document` a cursor selects from `begin` to `end`: the whole
// of a table that only part of lies within.
QTextCursor selected(QTextDocument& document, int begin, int end)
{
    QTextCursor cursor(&document);
    cursor.setPosition(begin);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor;
}

int selectedLetters(const QTextCursor& cursor)
{
    return cursor.selectionEnd() - cursor.selectionStart();
}

// How many letters from the start of `document` lay out within `width`
// pixels: the lines before the first that passes it, and of that one the
// letters before the point where it does.
int lettersWithin(QTextDocument& document, int width)
{
    document.size();
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const qreal blockLeft = layout->blockBoundingRect(block).left();
        const QTextLayout* lines = block.layout();
        for (int index = 0; index < lines->lineCount(); ++index) {
            const QTextLine line = lines->lineAt(index);
            const qreal left = blockLeft + line.x();
            if (left + line.naturalTextWidth() <= width)
                continue;
            const qreal room = width - left;
            const qreal start = line.cursorToX(line.textStart());
            int fits = line.textStart();
            int past = line.textStart() + line.textLength();
            while (past - fits > 1) {
                const int middle = fits + (past - fits) / 2;
                (std::abs(line.cursorToX(middle) - start) <= room ? fits : past) = middle;
            }
            return block.position() + fits;
        }
    }
    return lettersOf(document);
}

// The address that follows the link marker in the message as written, as
// Qt reads it.
std::optional<QString> markedAddress(QStringView rest)
{
    qsizetype at = 0;
    while (at < rest.size() && rest[at].isSpace())
        ++at;
    if (at >= rest.size())
        return std::nullopt;
    qsizetype end = at;
    if (rest[at] == u'"' || rest[at] == u'\'') {
        const QChar quote = rest[at++];
        end = rest.indexOf(quote, at);
        if (end < 0)
            return std::nullopt;
    } else {
        while (end < rest.size() && !rest[end].isSpace() && rest[end] != u'>')
            ++end;
    }
    return resolvedHtmlReferences(rest.mid(at, end - at));
}

// Where the link the marker starts in the message as written begins in the
// shown document: the first link to its address, else the first link; -1
// without the marker or a link. The shown text is rebuilt and never holds
// the marker itself.
int linkStart(const QTextDocument& document, const QString& ownText)
{
    const qsizetype marker = ownText.indexOf(linkMarker);
    if (marker < 0)
        return -1;
    const std::optional<QString> address = markedAddress(QStringView(ownText).mid(marker + linkMarker.size()));
    int first = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isAnchor())
                continue;
            if (address && format.anchorHref() == *address)
                return it.fragment().position();
            if (first < 0)
                first = it.fragment().position();
        }
    }
    return first;
}

void insertEllipsis(QTextCursor& cursor)
{
    // Of the text before it, a link's part of the link; no part of a
    // picture.
    QTextCharFormat format = cursor.charFormat();
    if (format.isImageFormat())
        format = QTextCharFormat();
    cursor.insertText(ellipsis, format);
}

// What one cut keeps of the message: its first `head` letters, then those
// from `tailBegin` to `tailEnd`, with an ellipsis where letters went.
struct Kept
{
    int head = 0;
    int tailBegin = 0;
    int tailEnd = 0;
    bool cutBefore = false;
    bool cutAfter = false;

    int letters() const { return head + tailEnd - tailBegin; }
};

} // namespace statustext

using namespace statustext;

// A run of the message's letters from `begin`, laid out on its own to
// measure how many of them a width takes.
struct StatusTextFit::Run
{
    int begin = 0;
    int letters = 0;
    std::unique_ptr<QTextDocument> document;
};

// The cuts of one width, by the deletions they make, and the fewest
// deletions that can fit at all: each part kept must fit alone.
struct StatusTextFit::Cut
{
    std::function<Kept(int)> keptAfter;
    int least = 0;
    int most = 0;
};

QString takeStatusLifetime(QString& text)
{
    static const QRegularExpression tag(QStringLiteral("<lifetime>(.*?)</lifetime>"));
    const QString key = tag.match(text).captured(1);
    text.remove(tag);
    return key;
}

StatusTextFit::StatusTextFit(QString ownText, QString shownText, const QFont& font)
    : m_ownText(std::move(ownText))
    , m_shownText(std::move(shownText))
    , m_font(font)
{
}

StatusTextFit::~StatusTextFit() = default;

void StatusTextFit::read()
{
    if (m_message)
        return;
    m_message = emptyDocument(m_font);
    m_message->setHtml(m_shownText);
    m_linkAt = linkStart(*m_message, m_ownText);
    const int letters = lettersOf(*m_message);
    m_head = std::make_unique<Run>(Run{0, std::min(firstRunLetters, letters), nullptr});
    if (m_linkAt >= 0) {
        // The letter before the link stays with it: the space that parts
        // it from the words before.
        const int from = std::max(m_linkAt - 1, 0);
        m_fromLink = std::make_unique<Run>(Run{from, std::min(firstRunLetters, letters - from), nullptr});
    }
}

int StatusTextFit::lettersWithin(Run& run, int width)
{
    // A letter that shows takes a pixel at least.
    const int most = std::min(lettersOf(*m_message) - run.begin, std::max(width, 0) + 1);
    for (;;) {
        if (!run.document) {
            run.document = emptyDocument(m_font);
            QTextCursor(run.document.get())
                .insertFragment(selected(*m_message, run.begin, run.begin + run.letters).selection());
        }
        const int fits = std::min(statustext::lettersWithin(*run.document, width), most);
        if (run.letters == 0 || run.letters >= most || fits < lettersOf(*run.document))
            return fits;
        run.letters = std::min(2 * run.letters, most);
        run.document.reset();
    }
}

StatusTextFit::Cut StatusTextFit::cutFor(int width)
{
    const int letters = lettersOf(*m_message);
    Cut cut;
    std::function<bool(const Kept&)> fitsAlone;
    if (m_linkAt < 0) {
        // From the middle, one letter before it and one after in turn.
        const int middle = (letters + 1) / 2;
        cut.keptAfter = [=](int deletions) {
            const int before = std::min((deletions + 1) / 2, middle);
            const int after = std::min(deletions / 2, letters - middle);
            return Kept{middle - before, middle + after, letters, true, false};
        };
        cut.most = 2 * std::max(middle, letters - middle);
        // As many letters are kept after the middle as before it.
        const int headFits = lettersWithin(*m_head, width);
        fitsAlone = [=](const Kept& kept) { return kept.head <= headFits && kept.tailEnd - kept.tailBegin <= headFits + 1; };
    } else {
        // From the end and from just before the link in turn, from the end
        // alone once nothing is left before the link.
        const int from = m_fromLink->begin;
        const int after = letters - from;
        cut.keptAfter = [=](int deletions) {
            const int atEnd = std::min(deletions - std::min(deletions / 2, from), after);
            const int before = std::min(deletions - atEnd, from);
            return Kept{from - before, from, letters - atEnd, before > 0 && before < from, atEnd > 0};
        };
        cut.most = from + after;
        const int headFits = lettersWithin(*m_head, width);
        const int linkFits = lettersWithin(*m_fromLink, width);
        fitsAlone = [=](const Kept& kept) { return kept.head <= headFits && kept.tailEnd - kept.tailBegin <= linkFits; };
    }
    // Something is cut, even where the whole would fit.
    int low = std::min(1, cut.most);
    int high = cut.most;
    while (low < high) {
        const int deletions = low + (high - low) / 2;
        if (fitsAlone(cut.keptAfter(deletions)))
            high = deletions;
        else
            low = deletions + 1;
    }
    cut.least = low;
    return cut;
}

QString StatusTextFit::shortened(int width)
{
    if (const auto kept = m_shortened.constFind(width); kept != m_shortened.cend())
        return *kept;
    read();
    const Cut cut = cutFor(width);
    const auto laidOut = [&](const Kept& kept) -> std::unique_ptr<QTextDocument> {
        const QTextCursor head = selected(*m_message, 0, kept.head);
        const QTextCursor tail = selected(*m_message, kept.tailBegin, kept.tailEnd);
        // A cut inside a long table would lay the table out whole.
        if (selectedLetters(head) + selectedLetters(tail) > 2 * kept.letters() + spareLetters)
            return nullptr;
        auto document = emptyDocument(m_font);
        QTextCursor cursor(document.get());
        if (head.hasSelection())
            cursor.insertFragment(head.selection());
        if (kept.cutBefore)
            insertEllipsis(cursor);
        if (tail.hasSelection())
            cursor.insertFragment(tail.selection());
        if (kept.cutAfter)
            insertEllipsis(cursor);
        return document;
    };
    // The fewest deletions that fit, found by halving: each try lays out a
    // document a line or two long.
    int low = cut.least;
    int high = cut.most;
    std::unique_ptr<QTextDocument> fitting;
    int fittingDeletions = -1;
    while (low < high) {
        const int deletions = low + (high - low) / 2;
        std::unique_ptr<QTextDocument> document = laidOut(cut.keptAfter(deletions));
        if (document && document->size().width() <= width) {
            fitting = std::move(document);
            fittingDeletions = deletions;
            high = deletions;
        } else {
            low = deletions + 1;
        }
    }
    if (fittingDeletions != low) {
        fitting = laidOut(cut.keptAfter(low));
        if (!fitting)
            fitting = laidOut(cut.keptAfter(cut.most));
    }
    const QString text = fitting ? fitting->toHtml() : ellipsis;
    if (m_shortened.size() >= mostKeptWidths)
        m_shortened.clear();
    m_shortened.insert(width, text);
    return text;
}

QString elideStatusText(const QString& text, int width, const QFont& font)
{
    {
        const std::unique_ptr<QTextDocument> whole = emptyDocument(font);
        whole->setHtml(text);
        if (int(whole->size().width()) <= width)
            return text;
    }
    return StatusTextFit(text, text, font).shortened(width);
}

} // namespace varentek::lvx::shared_toolkit
