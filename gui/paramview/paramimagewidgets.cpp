#include "gui/paramview/paramimagewidgets.h"

#include "gui/paramview/outsidepicture.h"
#include "queryapi/wholefileread.h"
#include "shell/scaling.h"
#include "shell/textwrap.h"
#include "toolkit/logcategories.h"

#include <QPalette>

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
        const LvxOutsidePicture picture = admitOutsidePicture(read.bytes);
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
    : QLabel(withPathBreaks(text), nullptr)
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
    // A path may break anywhere, so the narrowest the label can go is its
    // widest plain word: the value column keeps to the view at any width.
    setMinimumWidth(minimumSizeHint().width() + labelIconAllowance);
}

QSize LvxParamLabelWidget::sizeHint() const
{
    const QSize natural = QLabel::sizeHint();
    if (natural.width() <= width())
        return natural;
    return QSize(width(), heightForWidth(width()));
}

} // namespace norda::config_toolkit::paramview
