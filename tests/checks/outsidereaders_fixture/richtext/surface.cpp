// A board's description shown as rich text.
#include <QTextBrowser>

void showDescription(QTextBrowser *browser, const QString &description)
{
    browser->setHtml(description);
}
