// Nothing here sets rich text on a surface: definitions of setHtml and
// setMarkdown, and names in comments (browser->setHtml(text),
// document->setMarkdown(text)) and literals.
#include "richtext/lookalikes.h"

const char *const help = "browser->setHtml(text) and browser->setMarkdown(text) show rich text";

void Note::setHtml(const QString &html)
{
    m_html = html;
}

void Note::setMarkdown(const QString &markdown)
{
    m_html = markdown;
}
