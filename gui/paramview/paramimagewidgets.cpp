#include "gui/paramview/paramimagewidgets.h"

#include "queryapi/wholefileread.h"
#include "shell/scaling.h"

#include <QPalette>

namespace norda::config_toolkit::paramview {
namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;

// Room for a 16 px icon and its spacing beside the text.
constexpr int labelIconAllowance = 28;
constexpr int minimumImageWidth = 16;

} // namespace

QColor imageBackgroundColor()
{
    return QColor(236, 233, 216);
}

void paintImageBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    const QBrush brush(imageBackgroundColor(), Qt::SolidPattern);
    palette.setBrush(QPalette::All, widget->backgroundRole(), brush);
    palette.setBrush(QPalette::All, QPalette::Window, brush);
    widget->setAutoFillBackground(true);
    widget->setPalette(palette);
}

void applyMinimumWidthHint(QWidget* widget)
{
    widget->setMinimumWidth(widget->minimumSizeHint().width());
}

LvxParamImageWidget::LvxParamImageWidget(const QString& fileName)
    : QLabel(nullptr)
{
    paintImageBackground(this);
    // The picture comes from a device library: read as a regular file of
    // bounded size, so that a pipe or a device never stalls the window.
    const queryapi::WholeFileRead read = queryapi::readWholeFile(fileName, queryapi::readcaps::parameterImage);
    if (read.ok())
        m_pixmap.loadFromData(read.bytes);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setScaledContents(true);
    setMaximumSize(m_pixmap.size());
    setPixmap(m_pixmap);
}

bool LvxParamImageWidget::hasHeightForWidth() const
{
    return true;
}

int LvxParamImageWidget::heightForWidth(int width) const
{
    return heightForWidthScaled(width, m_pixmap.size());
}

QSize LvxParamImageWidget::minimumSizeHint() const
{
    return QSize(minimumImageWidth, heightForWidthScaled(minimumImageWidth, m_pixmap.size()));
}

QSize LvxParamImageWidget::sizeHint() const
{
    return QSize(width(), heightForWidthScaled(width(), m_pixmap.size()));
}

LvxParamLabelWidget::LvxParamLabelWidget(const QString& text)
    : QLabel(text, nullptr)
    , m_labelText(text)
{
    // The text may name a path from the device library: markup in it would
    // load whatever file it names.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setScaledContents(true);
    setMinimumWidth(sizeHint().width() + labelIconAllowance);
}

} // namespace norda::config_toolkit::paramview
