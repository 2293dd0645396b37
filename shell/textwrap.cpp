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

QString withPathBreaks(const QString& text)
{
    constexpr qsizetype longWord = 20;
    const QChar breakOpportunity(0x200B); // zero-width space
    QString result;
    result.reserve(text.size() * 2);
    qsizetype start = 0;
    while (start < text.size()) {
        if (text.at(start).isSpace()) {
            result.append(text.at(start++));
            continue;
        }
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QStringView word = QStringView(text).mid(start, end - start);
        if (word.size() > longWord || word.contains(QLatin1Char('/')) || word.contains(QLatin1Char('\\'))) {
            for (qsizetype i = 0; i < word.size(); ++i) {
                result.append(word.at(i));
                // A surrogate pair stays whole.
                if (i + 1 < word.size() && !word.at(i + 1).isLowSurrogate())
                    result.append(breakOpportunity);
            }
        } else {
            result.append(word);
        }
        start = end;
    }
    return result;
}

} // namespace norda::config_toolkit
