#include "shell/textwrap.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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

namespace {

// Wider than any line: QTextLayout measures in 26.6 fixed point.
constexpr qreal unboundedWidth = 1 << 24;

} // namespace

AnywhereWrappedText::AnywhereWrappedText(const QString& text, const QFont& font, const QPaintDevice* device)
    : m_text(text)
    , m_font(font)
    , m_device(device)
{
    // A line feed ends a line, as in a plain-text label; to the layout it is
    // a character like any other.
    m_text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

qreal AnywhereWrappedText::layOut(QTextLayout& layout, qreal width, QTextOption::WrapMode wrap)
{
    QTextOption option = layout.textOption();
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int AnywhereWrappedText::heightForWidth(int width) const
{
    QTextLayout layout(m_text, m_font, m_device);
    return int(std::ceil(layOut(layout, std::max(width, 0))));
}

int AnywhereWrappedText::minimumWidth() const
{
    // At no width at all each line holds a single character, whether words
    // break only where they must or anywhere; breaking anywhere costs time
    // in step with the text, where a long word would cost its square.
    return widestLine(0, QTextOption::WrapAnywhere);
}

int AnywhereWrappedText::naturalWidth() const
{
    return widestLine(unboundedWidth);
}

int AnywhereWrappedText::naturalHeight() const
{
    QTextLayout layout(m_text, m_font, m_device);
    return int(std::ceil(layOut(layout, unboundedWidth)));
}

int AnywhereWrappedText::widestLine(qreal width, QTextOption::WrapMode wrap) const
{
    QTextLayout layout(m_text, m_font, m_device);
    layOut(layout, width, wrap);
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return int(std::ceil(widest));
}

void AnywhereWrappedText::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment,
                               Qt::LayoutDirection direction) const
{
    QTextLayout layout(m_text, m_font, m_device);
    QTextOption option;
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layOut(layout, rect.width());
    layout.draw(&painter, rect.topLeft());
}

} // namespace norda::config_toolkit
