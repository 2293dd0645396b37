#include "shell/textwrap.h"

#include <QFont>
#include <QTextLayout>

namespace norda::config_toolkit {

QStringList wrapTextLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;

    // Laid out with spaces in place of underscores, cut from the original.
    QString breakable = text;
    breakable.replace(QLatin1Char('_'), QLatin1Char(' '));
    QTextLayout layout(breakable, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

} // namespace norda::config_toolkit
