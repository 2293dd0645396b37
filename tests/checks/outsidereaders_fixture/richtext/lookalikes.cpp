// Nothing here sets rich text on a surface: a definition of setHtml, and
// names in comments (browser->setHtml(text)) and literals.
#include "richtext/lookalikes.h"

const char *const help = "browser->setHtml(text) shows rich text";

void Note::setHtml(const QString &html)
{
    m_html = html;
}
