#pragma once

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <optional>

namespace lvxtest {

// Where a browser's viewport shows `text` first (inside its first
// character); nothing when the text is not there.
inline std::optional<QPoint> textPointOf(QTextBrowser *browser, const QString &text)
{
    QTextCursor found = browser->document()->find(text);
    if (found.isNull())
        return std::nullopt;
    QTextCursor inside(browser->document());
    inside.setPosition(found.selectionStart() + 1);
    return browser->cursorRect(inside).center();
}

// Where a rich-text label shows `text` first, laid out as the label lays it
// out (left-aligned, centred or top-aligned vertically); nothing when the
// text is not there.
inline std::optional<QPoint> textPointOf(QLabel *label, const QString &text)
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
        return std::nullopt;
    const int inBlock = found.selectionStart() - found.block().position() + 1;
    const QTextLine line = found.block().layout()->lineForTextPosition(inBlock);
    const QPointF blockAt = document.documentLayout()->blockBoundingRect(found.block()).topLeft();
    int top = contents.top();
    if (label->alignment() & Qt::AlignVCenter)
        top += (contents.height() - int(size.height())) / 2;
    else if (label->alignment() & Qt::AlignBottom)
        top += contents.height() - int(size.height());
    return QPoint(contents.left() + int(blockAt.x() + line.cursorToX(inBlock)),
                  top + int(blockAt.y() + line.y() + line.height() / 2));
}

// Clicks a browser's text where `text` first appears (a link's words), as a
// user would; false when the text is not there.
inline bool clickTextOf(QTextBrowser *browser, const QString &text)
{
    const std::optional<QPoint> point = textPointOf(browser, text);
    if (point)
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, *point);
    return point.has_value();
}

inline bool clickTextOf(QLabel *label, const QString &text)
{
    const std::optional<QPoint> point = textPointOf(label, text);
    if (point)
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, *point);
    return point.has_value();
}

// Asks `widget` for its tool tip at `point`, as resting the mouse there does.
inline void hoverAt(QWidget *widget, QPoint point)
{
    QHelpEvent event(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QCoreApplication::sendEvent(widget, &event);
}

// Rests the mouse on a browser's or a label's text where `text` first
// appears; false when the widget is neither or the text is not there.
inline bool hoverTextOf(QWidget *widget, const QString &text)
{
    if (auto *browser = qobject_cast<QTextBrowser *>(widget)) {
        const std::optional<QPoint> point = textPointOf(browser, text);
        if (point)
            hoverAt(browser->viewport(), *point);
        return point.has_value();
    }
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        const std::optional<QPoint> point = textPointOf(label, text);
        if (point)
            hoverAt(label, *point);
        return point.has_value();
    }
    return false;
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
