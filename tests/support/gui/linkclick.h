#pragma once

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

} // namespace lvxtest
