// A template's read-me shown as Markdown.
#include <QTextBrowser>

void showReadMe(QTextBrowser *browser, const QString &readMe)
{
    browser->document()->setMarkdown(readMe);
}
