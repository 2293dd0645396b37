/*
 * Frames a parameter's content widget under a fold header, with a zoom bar if the content can be
 * zoomed. Sizes start from the content's size for the inner width, are capped to the available
 * height and then multiplied by the zoom factor, so a factor of 1.0 means the fitted size. The
 * header's toggleFold hides or shows the inner frame, whose Show and Hide events ask for a resize.
 * Zoom steps resize the content widget, refresh the actions and ask for a resize too.
 */
#include "gui/paramview/framedoutsetparamwidget.h"

#include "gui/paramview/embeddedscrollarea.h"
#include "gui/paramview/foldheaderbar.h"
#include "gui/paramview/outsetparamwidgets.h"
#include "gui/paramview/zoomutils.h"
#include "shell/scaling.h"

#include <QAction>
#include <QEvent>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace norda::base_configurator {

using namespace config_toolkit;

namespace {

constexpr int headerBarHeight = 30;

} // namespace

LvxFramedOutsetParamWidget::LvxFramedOutsetParamWidget(const QString& title,
                                                       paramview::ILvxOutsetParamWidget* content, QWidget* parent)
    : QFrame(parent)
    , m_headerBar(new LvxFoldUnfoldHeaderBar(title, headerBarHeight, this))
    , m_innerFrame(new QFrame(this))
    , m_scrollArea(new LvxEmbeddedScrollArea(m_innerFrame))
    , m_content(content)
    , m_title(title)
{
    m_innerFrame->setFrameShape(QFrame::Box);
    m_innerFrame->setLineWidth(1);
    m_innerFrame->setContentsMargins(1, 1, 1, 1);
    auto* innerLayout = new QVBoxLayout(m_innerFrame);
    innerLayout->setSpacing(0);
    innerLayout->setContentsMargins(0, 0, 0, 0);

    // The frame grows in height with its content, so only surplus width is scrolled.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content keeps the fixed size that zooming gives it; a resizable area would fit it to the
    // viewport.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setContentsMargins(0, 0, 0, 0);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    if (QWidget* widget = contentWidget())
        m_scrollArea->setWidget(widget);

    // Without a zoomable content m_zoomBar stays null, and the other methods take that as having
    // no zoom.
    if (m_content && m_content->isZoomable())
        buildZoomBar();

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_headerBar);
    layout->addWidget(m_innerFrame);
    if (m_zoomBar)
        innerLayout->addWidget(m_zoomBar);
    innerLayout->addWidget(m_scrollArea);

    connect(m_headerBar, &LvxFoldUnfoldHeaderBar::toggleFold, this, &LvxFramedOutsetParamWidget::onFoldUnfoldToggled);
    m_innerFrame->installEventFilter(this);
}

void LvxFramedOutsetParamWidget::buildZoomBar()
{
    m_zoomBar = new QToolBar(m_innerFrame);
    m_zoomBar->setFocusPolicy(Qt::StrongFocus);
    m_zoomBar->setIconSize(QSize(16, 16));
    m_actionZoomIn = zoomutils::zoomInAction(m_innerFrame);
    m_actionZoomOut = zoomutils::zoomOutAction(m_innerFrame);
    m_actionZoomToFit = zoomutils::zoomToFitAction(m_innerFrame);
    connect(m_actionZoomIn, &QAction::triggered, this, &LvxFramedOutsetParamWidget::zoomInStep);
    connect(m_actionZoomOut, &QAction::triggered, this, &LvxFramedOutsetParamWidget::zoomOutStep);
    connect(m_actionZoomToFit, &QAction::triggered, this, &LvxFramedOutsetParamWidget::zoomToFit);
    m_zoomBar->addAction(m_actionZoomIn);
    m_zoomBar->addAction(m_actionZoomOut);
    m_zoomBar->addAction(m_actionZoomToFit);
    updateZoomActions();
    // Measured after the actions are added, since the hint depends on them.
    m_zoomBarHeight = m_zoomBar->sizeHint().height();
}

// Null if there is no content or if it is not a QWidget, so callers check before resizing it.
QWidget* LvxFramedOutsetParamWidget::contentWidget() const
{
    return dynamic_cast<QWidget*>(m_content);
}

bool LvxFramedOutsetParamWidget::isFolded() const
{
    // isHidden, not !isVisible: a frame whose window has not been shown yet still counts as
    // unfolded.
    return m_innerFrame->isHidden();
}

// Both sides of both frames: with frames 1 and 1 wide this is 4.
int LvxFramedOutsetParamWidget::frameWidthTotal() const
{
    return 2 * (m_scrollArea->frameWidth() + m_innerFrame->frameWidth());
}

// The height taken by everything but the content. Folded, that is the header alone; unfolded, the
// zoom bar is added, and above a factor of 1.0 the horizontal scroll bar as well.
int LvxFramedOutsetParamWidget::chromeHeight() const
{
    int height = m_headerBar->height();
    if (isFolded())
        return height;
    if (m_zoomBar)
        height += m_zoomBarHeight;
    // The bar may not have been shown yet; its hint is the height it takes.
    if (m_zoomFactor > 1.0)
        height += m_scrollArea->horizontalScrollBar()->sizeHint().height();
    return height;
}

// Shrinks the unzoomed content so that it and the chrome fit the available height. With 500
// available and a chrome of 60, a content 600 high is cut to 440 and its width scaled to match;
// one 440 high or less stays as it is. Until setAvailableHeight runs there is no cap, and a chrome
// higher than the space gives height 0.
QSize LvxFramedOutsetParamWidget::clampedToAvailableHeight(QSize contentSize) const
{
    const int chrome = chromeHeight();
    if (!m_availableHeight || contentSize.height() + chrome <= *m_availableHeight)
        return contentSize;
    const int height = std::max(0, *m_availableHeight - chrome);
    return QSize(widthForHeightScaled(height, contentSize), height);
}

QSize LvxFramedOutsetParamWidget::fitSize() const
{
    if (!m_content)
        return {};
    return clampedToAvailableHeight(m_content->sizeForWidth(width() - frameWidthTotal()));
}

int LvxFramedOutsetParamWidget::heightFor(QSize clampedContent) const
{
    if (isFolded())
        return chromeHeight();
    // Only the content scales: a chrome of 75 and a content 200 high at factor 1.5 give 375. The
    // cap was applied before the zoom, so a zoomed frame may exceed the available height.
    return int(chromeHeight() + clampedContent.height() * m_zoomFactor);
}

void LvxFramedOutsetParamWidget::setControlledWidth(int width)
{
    m_fixedWidth = width;
    if (m_content)
        m_content->setControlledWidth(width - frameWidthTotal());
    updateGeometry();
}

QSize LvxFramedOutsetParamWidget::sizeForWidth(int width) const
{
    if (!m_content)
        return QSize(width, chromeHeight());
    const QSize content = clampedToAvailableHeight(m_content->sizeForWidth(width - frameWidthTotal()));
    return QSize(width, heightFor(content));
}

QSize LvxFramedOutsetParamWidget::sizeHint() const
{
    if (!m_content)
        return QSize(m_fixedWidth.value_or(frameWidthTotal()), chromeHeight());
    const QSize content = clampedToAvailableHeight(m_content->sizeHint());
    // A controlled width wins over the zoom; wider content is then reached through the horizontal
    // scroll bar.
    const int width = m_fixedWidth ? *m_fixedWidth : int(frameWidthTotal() + content.width() * m_zoomFactor);
    return QSize(width, heightFor(content));
}

bool LvxFramedOutsetParamWidget::matchesFilter(const QString& text) const
{
    // Looks at the title only, not at the content; an empty text matches.
    return m_title.contains(text, Qt::CaseInsensitive);
}

void LvxFramedOutsetParamWidget::onFoldRequested()
{
    m_headerBar->onFoldRequested();
}

void LvxFramedOutsetParamWidget::onExpandRequested()
{
    m_headerBar->onExpandRequested();
}

void LvxFramedOutsetParamWidget::onFoldUnfoldToggled(bool fold)
{
    m_innerFrame->setVisible(!fold);
}

// Multiplies the widget's current size, so the widget must be at its fitted size first, as
// reapplyZoom sees to. From 300x200 a factor of 2 gives 600x400; applied again it would give
// 1200x800 with the factor still recorded as 2.
void LvxFramedOutsetParamWidget::setZoomFactor(double factor)
{
    if (QWidget* widget = contentWidget())
        widget->setFixedSize(int(widget->width() * factor), int(widget->height() * factor));
    m_zoomFactor = factor;
    updateZoomActions();
}

std::shared_ptr<ILvxVerticalContainerMemberWidget::DisplayState> LvxFramedOutsetParamWidget::saveDisplayState() const
{
    return std::make_shared<DisplayState>(isFolded(), m_zoomFactor);
}

void LvxFramedOutsetParamWidget::restoreDisplayState(
    const std::shared_ptr<ILvxVerticalContainerMemberWidget::DisplayState>& state)
{
    // A null state or one of another widget's type changes nothing.
    const auto* own = dynamic_cast<const DisplayState*>(state.get());
    if (!own)
        return;
    // Folding goes first because the chrome height, and with it the fitted size, depends on it.
    // The factor is stored next, since reapplyZoom reads it from the member.
    if (own->folded)
        onFoldRequested();
    else
        onExpandRequested();
    m_zoomFactor = own->zoomFactor;
    reapplyZoom();
    updateZoomActions();
    requestResize();
}

void LvxFramedOutsetParamWidget::setAvailableHeight(int height)
{
    // Only stored: it counts from the next size calculation on.
    m_availableHeight = height;
}

void LvxFramedOutsetParamWidget::resetZoom()
{
    if (QWidget* widget = contentWidget())
        widget->setFixedSize(fitSize());
    m_zoomFactor = 1.0;
}

void LvxFramedOutsetParamWidget::reapplyZoom()
{
    // Kept aside because resetZoom sets the member to 1.0.
    const double factor = m_zoomFactor;
    resetZoom();
    setZoomFactor(factor);
}

void LvxFramedOutsetParamWidget::zoomInStep()
{
    // The fitted size goes along as the base that the returned factor refers to.
    m_zoomFactor = zoomutils::zoomWidgetIn(contentWidget(), fitSize());
    updateZoomActions();
    requestResize();
}

void LvxFramedOutsetParamWidget::zoomOutStep()
{
    m_zoomFactor = zoomutils::zoomWidgetOut(contentWidget(), fitSize());
    updateZoomActions();
    requestResize();
}

void LvxFramedOutsetParamWidget::zoomToFit()
{
    resetZoom();
    updateZoomActions();
    requestResize();
}

void LvxFramedOutsetParamWidget::updateZoomActions()
{
    if (!m_zoomBar)
        return;
    const QWidget* widget = contentWidget();
    const QSize fit = fitSize();
    m_actionZoomOut->setEnabled(zoomutils::canZoomWidgetOut(widget, fit));
    m_actionZoomIn->setEnabled(zoomutils::canZoomWidgetIn(widget, fit));
    // Offered only while the content differs from its fitted size.
    m_actionZoomToFit->setEnabled(widget && widget->size() != fit);
}

void LvxFramedOutsetParamWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The picture follows the new width.
    if (m_zoomBar && !isFolded())
        reapplyZoom();
}

void LvxFramedOutsetParamWidget::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A turn with no vertical part, such as a sideways one, is left to QFrame even with Ctrl held.
    if (m_zoomBar && event->modifiers().testFlag(Qt::ControlModifier) && delta != 0) {
        if (delta > 0)
            zoomInStep();
        else
            zoomOutStep();
        event->accept();
        return;
    }
    QFrame::wheelEvent(event);
}

bool LvxFramedOutsetParamWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Catches every fold change, whether from the glyph, a request or a restored state.
    if (watched == m_innerFrame && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        requestResize();
    return QFrame::eventFilter(watched, event);
}

} // namespace norda::base_configurator
