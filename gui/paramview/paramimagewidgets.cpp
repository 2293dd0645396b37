#include "gui/paramview/paramimagewidgets.h"

#include "queryapi/outsidexml.h"
#include "queryapi/wholefileread.h"
#include "shell/scaling.h"
#include "shell/textwrap.h"
#include "toolkit/datafilereader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPalette>

namespace norda::config_toolkit::paramview {
namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;
namespace toolkit = varentek::lvx::shared_toolkit;

// Room for a 16 px icon and its spacing beside the text.
constexpr int labelIconAllowance = 28;
constexpr int minimumImageWidth = 16;

// The bytes of a picture that may be drawn, empty when it may not. The image
// plugins read an SVG without a bound of their own, and read one packed with
// gzip however far it inflates: a packed picture is inflated here within the
// read cap, and an SVG is drawn only once it passes the outside-input check,
// read as the SVG reader reads it (namespaces ignored).
QByteArray drawablePicture(QByteArray bytes)
{
    if (bytes.startsWith("\x1f\x8b")) {
        QByteArray inflated;
        if (!toolkit::inflateData(std::move(bytes), inflated, queryapi::readcaps::parameterImage))
            return {};
        bytes = std::move(inflated);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (QImageReader::imageFormat(&buffer) == "svg"
        && queryapi::checkOutsideXml(bytes, queryapi::XmlNamespaces::Ignored).refused())
        return {};
    return bytes;
}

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
        m_pixmap.loadFromData(drawablePicture(read.bytes));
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
