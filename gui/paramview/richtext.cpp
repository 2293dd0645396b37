/*
 * Turns text into HTML, with Qt's heuristic deciding what is escaped.
 */
#include "gui/paramview/richtext.h"

#include <QTextDocument>

namespace norda::config_toolkit::paramview {

QString toRichText(const QString& text)
{
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return text;
    // Without escaping, a plain & or < would be parsed as markup.
    return QStringLiteral("<body>") + text.toHtmlEscaped() + QStringLiteral("</body>");
}

} // namespace norda::config_toolkit::paramview
