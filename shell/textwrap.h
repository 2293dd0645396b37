#pragma once

#include <QFont>
#include <QStringList>
#include <QTextOption>

class QPaintDevice;
class QPainter;
class QRectF;
class QTextLayout;

namespace norda::config_toolkit {

// The lines into which the text breaks at the given width in the font.
// Underscores count as break opportunities (IO_PORT_A may break after
// "IO_") but stay in the lines. An empty text gives no lines.
QStringList wrapTextLines(const QString& text, const QFont& font, int width);

// A plain text in lines of a given width: broken between words where it
// can and, inside a word wider than the line, between the characters a
// reader sees, so that no word of it (a bare file name, a folder of a
// path) is wider than the width. The text itself stays as given.
class AnywhereWrappedText
{
public:
    // The device, if any, gives the resolution the font is measured at.
    AnywhereWrappedText(const QString& text, const QFont& font, const QPaintDevice* device = nullptr);

    int heightForWidth(int width) const;
    // The widest character: the narrowest width that shows each one whole.
    int minimumWidth() const;
    // The widest line when no line is broken but where the text breaks it.
    int naturalWidth() const;
    // The height when no line is broken but where the text breaks it.
    int naturalHeight() const;
    // Draws the lines from the rectangle's top, each aligned within its
    // width and in the direction given; the painter's pen colours them.
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, Qt::LayoutDirection direction) const;

private:
    // Lays the lines out from y = 0; returns their height.
    static qreal layOut(QTextLayout& layout, qreal width,
                        QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere);
    int widestLine(qreal width, QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere) const;

    QString m_text;
    QFont m_font;
    const QPaintDevice* m_device;
};

} // namespace norda::config_toolkit
