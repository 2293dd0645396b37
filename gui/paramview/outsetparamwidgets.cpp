/*
 * Gives the label, picture and SVG widgets a height that follows from the width the panel imposes.
 * setControlledWidth stores that width and announces a new size hint; sizeHint then answers with
 * sizeForWidth at the stored width. Until a width is set, the picture and the SVG go by their
 * present width, while the label measures its text.
 */
#include "gui/paramview/outsetparamwidgets.h"

#include "shell/scaling.h"

#include <QSvgRenderer>

namespace norda::config_toolkit::paramview {
namespace {

constexpr int outsetLabelMargin = 4;

// Setting the same width again does nothing: 300 after 300 leaves the layout alone, while 320
// after 300 makes it ask for the hint again.
void applyControlledWidth(LvxWidthControlledWidget& controlled, QWidget& widget, int width)
{
    if (controlled.updateControlledWidth(width))
        widget.updateGeometry();
}

} // namespace

LvxOutsetParamImageWidget::LvxOutsetParamImageWidget(const QString& fileName)
    : LvxParamImageWidget(fileName)
{
}

void LvxOutsetParamImageWidget::setControlledWidth(int width)
{
    applyControlledWidth(*this, *this, width);
}

QSize LvxOutsetParamImageWidget::sizeForWidth(int width) const
{
    return QSize(width, heightForWidthScaled(width, naturalSize()));
}

QSize LvxOutsetParamImageWidget::sizeHint() const
{
    return sizeForWidth(controlledWidth().value_or(width()));
}

LvxOutsetParamLabelWidget::LvxOutsetParamLabelWidget(const QString& text)
    : LvxParamLabelWidget(text)
{
    // The margins come first: narrowestWidth() copies them into the label it measures, so they add
    // 4 + 4 = 8 to the minimum width set next.
    setContentsMargins(outsetLabelMargin, outsetLabelMargin, outsetLabelMargin, outsetLabelMargin);
    // A virtual call in a constructor reaches this class's narrowestWidth(), not an override in a
    // class derived from it.
    setMinimumWidth(narrowestWidth());
}

int LvxOutsetParamLabelWidget::narrowestWidth() const
{
    return unbrokenSizeHint().width();
}

void LvxOutsetParamLabelWidget::setControlledWidth(int width)
{
    applyControlledWidth(*this, *this, width);
}

QSize LvxOutsetParamLabelWidget::sizeForWidth(int width) const
{
    return QSize(width, heightForWidth(width));
}

QSize LvxOutsetParamLabelWidget::sizeHint() const
{
    if (const std::optional<int> width = controlledWidth())
        return sizeForWidth(*width);
    return unbrokenSizeHint();
}

QSize LvxOutsetParamLabelWidget::unbrokenSizeHint() const
{
    // The hint of a label that keeps the words of its text whole, and has
    // no minimum width of its own, which QLabel would take for the width to
    // wrap at.
    QLabel unbroken(labelText());
    unbroken.setTextFormat(Qt::PlainText);
    unbroken.setWordWrap(true);
    // The hint depends on font and margins, and the temporary label would otherwise measure with
    // defaults instead of this widget's own.
    unbroken.setFont(font());
    unbroken.setContentsMargins(contentsMargins());
    return unbroken.sizeHint();
}

LvxOutsetParamSvgWidget::LvxOutsetParamSvgWidget(const QString& fileName,
                                                 const QMap<QString, QString>& substitutions, QWidget* parent)
    : LvxSvgWidget(fileName, substitutions, parent)
{
}

void LvxOutsetParamSvgWidget::setControlledWidth(int width)
{
    applyControlledWidth(*this, *this, width);
}

QSize LvxOutsetParamSvgWidget::sizeForWidth(int width) const
{
    // The height is worked out from the renderer's default size, where the picture widget uses its
    // natural size.
    return QSize(width, heightForWidthScaled(width, renderer()->defaultSize()));
}

QSize LvxOutsetParamSvgWidget::sizeHint() const
{
    return sizeForWidth(controlledWidth().value_or(width()));
}

} // namespace norda::config_toolkit::paramview
