#include "gui/paramview/paramimagewidgets.h"

#include "gui/paramview/outsidepicture.h"
#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/wholefileread.h"
#include "shell/scaling.h"
#include "shell/textwrap.h"
#include "toolkit/logcategories.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace norda::config_toolkit::paramview {
namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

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
    // bounded size, so that a pipe or a device never stalls the window, and
    // drawn only through the door for outside pictures.
    const queryapi::WholeFileRead read = queryapi::readWholeFile(fileName, queryapi::readcaps::parameterImage);
    if (read.ok()) {
        queryapi::OutsideDocumentBudget budget(fileName, queryapi::OutsideDocumentLimits::picture());
        const LvxOutsidePicture picture = admitOutsidePicture(read.bytes, &budget);
        if (picture.drawable())
            m_pixmap.loadFromData(picture.bytes, picture.format.constData());
        else
            qCWarning(loggingCategoryLocal()) << "Failed to draw" << fileName << " - " << picture.refusal;
    }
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
    // Its height follows its width, as word wrap gives it: the view fits it
    // to the value column like a picture rather than widening the column.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setScaledContents(true);
    // Any word of a path breaks where it must, so the narrowest the label
    // can go is its widest character: the value column keeps to the view
    // at any width.
    setMinimumWidth(narrowestWidth());
}

int LvxParamLabelWidget::narrowestWidth() const
{
    return minimumSizeHint().width() + labelIconAllowance;
}

void LvxParamLabelWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        setMinimumWidth(narrowestWidth());
    QLabel::changeEvent(event);
}

QRect LvxParamLabelWidget::textRect() const
{
    return contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
}

QSize LvxParamLabelWidget::textSpare() const
{
    const QRect text = textRect();
    return QSize(width() - text.width(), height() - text.height());
}

int LvxParamLabelWidget::heightForWidth(int width) const
{
    const QSize spare = textSpare();
    return AnywhereWrappedText(text(), font(), this).heightForWidth(width - spare.width()) + spare.height();
}

QSize LvxParamLabelWidget::minimumSizeHint() const
{
    // As high as its lines unbroken, as a QLabel's: the view takes the
    // height to fit a row to from the height for the row's width.
    const AnywhereWrappedText wrapped(text(), font(), this);
    return QSize(wrapped.minimumWidth(), wrapped.naturalHeight()) + textSpare();
}

QSize LvxParamLabelWidget::sizeHint() const
{
    const int width = std::min(AnywhereWrappedText(text(), font(), this).naturalWidth() + textSpare().width(),
                               this->width());
    return QSize(width, heightForWidth(width));
}

void LvxParamLabelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = textRect();
    const AnywhereWrappedText wrapped(text(), font(), this);
    const int below = std::max(0, area.height() - wrapped.heightForWidth(area.width()));
    int top = area.top();
    if (alignment() & Qt::AlignBottom)
        top += below;
    else if (alignment() & Qt::AlignVCenter)
        top += below / 2;
    wrapped.draw(painter, QRectF(area.left(), top, area.width(), area.height()), alignment(), layoutDirection());
}

} // namespace norda::config_toolkit::paramview
