#pragma once

#include <QLabel>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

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
