#pragma once

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace lvxtest {

// Clicks a browser's text where `text` first appears (a link's words), as a
// user would; false when the text is not there.
inline bool clickTextOf(QTextBrowser *browser, const QString &text)
{
    QTextCursor found = browser->document()->find(text);
    if (found.isNull())
        return false;
    QTextCursor inside(browser->document());
    inside.setPosition(found.selectionStart() + 1);
    const QPoint point = browser->cursorRect(inside).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

// Clicks a rich-text label's text where `text` first appears, laid out as the
// label lays it out (left-aligned, centred or top-aligned vertically); false
// when the text is not there.
inline bool clickTextOf(QLabel *label, const QString &text)
{
    const QRect contents = label->contentsRect();
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    document.setHtml(label->text());
    if (label->wordWrap())
        document.setTextWidth(contents.width());
    const QSizeF size = document.documentLayout()->documentSize();
    const QTextCursor found = document.find(text);
    if (found.isNull())
        return false;
    const int inBlock = found.selectionStart() - found.block().position() + 1;
    const QTextLine line = found.block().layout()->lineForTextPosition(inBlock);
    const QPointF blockAt = document.documentLayout()->blockBoundingRect(found.block()).topLeft();
    int top = contents.top();
    if (label->alignment() & Qt::AlignVCenter)
        top += (contents.height() - int(size.height())) / 2;
    else if (label->alignment() & Qt::AlignBottom)
        top += contents.height() - int(size.height());
    const QPoint point(contents.left() + int(blockAt.x() + line.cursorToX(inBlock)),
                       top + int(blockAt.y() + line.y() + line.height() / 2));
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

// Clicks a grid of points `step` apart over every visible label of
// `widget`, as a user clicking anywhere on them would: whatever link a label
// shows is clicked.
inline void clickOverLabels(QWidget *widget, int step = 5)
{
    for (QLabel *label : widget->findChildren<QLabel *>()) {
        if (!label->isVisible())
            continue;
        for (int y = step / 2; y < label->height(); y += step) {
            for (int x = step / 2; x < label->width(); x += step)
                QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        }
    }
}

} // namespace lvxtest
