/*
 * Builds the zoom actions and tool bar of a diagram panel and does the arithmetic behind them for
 * two kinds of target. A graphics view is scaled through its transform or fitted to its scene,
 * while a widget showing a picture gets a new fixed size worked out from the picture's natural
 * size. The current zoom is not stored but read back from the widget's size or the view's
 * transform, and the canZoom functions run the same step calculation without applying it.
 */
#include "gui/paramview/zoomutils.h"

#include "gui/paramview/richtext.h"
#include "shell/imageresources.h"
#include "toolkit/widgets/scopedkeys.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QKeySequence>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <cmath>

namespace norda::config_toolkit::zoomutils {
namespace {

constexpr double cleanZoomTolerance = 0.05;

// The context must be the one named in the QT_TRANSLATE_NOOP marks below; otherwise the lookup
// misses and the source text comes back.
QString translated(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// "Ctrl+" as the platform writes a lone modifier, without the plus.
QString modifierName(Qt::KeyboardModifier modifier)
{
    static const QRegularExpression trailingPlus(QStringLiteral("\\s*\\+\\s*$"));
    QString name = QKeySequence(modifier).toString(QKeySequence::NativeText);
    name.remove(trailingPlus);
    return name;
}

// The keys hold Alt beside Ctrl: the panel sits inside the parameter view,
// whose Ctrl+- and Ctrl++ fold its groups.
QAction* makeZoomAction(QWidget* parent, const char* text, const QString& name, const char* statusTip,
                        const QIcon& icon, const QKeySequence& key)
{
    auto* action = new QAction(translated(text), parent);
    // The plain name goes in before setScopedKeys and the tip is read back after it, so that
    // zoomToolTip wraps the text as that call leaves it.
    action->setToolTip(name);
    varentek::lvx::shared_toolkit::setScopedKeys(action, parent, {key});
    action->setToolTip(zoomToolTip(action->toolTip()));
    action->setIcon(icon);
    action->setStatusTip(translated(statusTip));
    return action;
}

bool isEmptySize(QSize size)
{
    return size.width() <= 0 || size.height() <= 0;
}

// Both sides must stay within the limit. A picture 1000 pixels wide fits after eleven steps in, at
// about 7430 pixels, but not after twelve, at about 8916.
bool fitsZoomLimit(double factor, QSize natural)
{
    return natural.width() * factor <= maxZoomedExtent && natural.height() * factor <= maxZoomedExtent;
}

// Only a widget's zoom in is limited: a view draws its scene without a
// picture of the zoomed size, and zooming out always helps.
bool canZoomFrom(QSize current, QSize natural, bool zoomIn, bool limited)
{
    if (isEmptySize(natural))
        return false;
    const double factor = zoomStepFactor(current, natural, zoomIn);
    return isCleanZoomFactor(factor, natural) && (!limited || !zoomIn || fitsZoomLimit(factor, natural));
}

double zoomWidget(QWidget* widget, QSize natural, bool zoomIn)
{
    // Without a natural size the ratio would be inf or NaN.
    if (!widget || isEmptySize(natural))
        return 1.0;
    double factor = nextZoomFactor(widget->size(), natural, zoomIn);
    // Past the limit the factor falls back to the current width ratio, so the width stays put and
    // the height follows from the same ratio.
    if (zoomIn && !fitsZoomLimit(factor, natural))
        factor = double(widget->width()) / natural.width();
    // A fixed size is minimum and maximum at once, so a layout cannot stretch the picture. Both
    // sides are computed from the natural size, which keeps rounding errors from adding up over
    // many steps.
    widget->setFixedSize(int(std::round(natural.width() * factor)), int(std::round(natural.height() * factor)));
    return factor;
}

} // namespace

QIcon zoomInIcon()
{
    static const QIcon icon = themedIcon(QStringLiteral("vrk-zoom-in"), QStringLiteral(":/images/zoomin"));
    return icon;
}

QIcon zoomOutIcon()
{
    static const QIcon icon = themedIcon(QStringLiteral("vrk-zoom-out"), QStringLiteral(":/images/zoomout"));
    return icon;
}

QIcon zoomToFitIcon()
{
    static const QIcon icon = themedIcon(QStringLiteral("vrk-zoom-to-fit"), QStringLiteral(":/images/zoomtofit"));
    return icon;
}

QAction* zoomInAction(QWidget* parent)
{
    return makeZoomAction(parent, QT_TRANSLATE_NOOP("QObject", "Zoom &In"), QStringLiteral("Zoom In"),
                          QT_TRANSLATE_NOOP("QObject", "Zoom in to make the diagram bigger."), zoomInIcon(),
                          QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Plus));
}

QAction* zoomOutAction(QWidget* parent)
{
    return makeZoomAction(parent, QT_TRANSLATE_NOOP("QObject", "Zoom &Out"), QStringLiteral("Zoom Out"),
                          QT_TRANSLATE_NOOP("QObject", "Zoom out to make the diagram smaller."), zoomOutIcon(),
                          QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Minus));
}

QAction* zoomToFitAction(QWidget* parent)
{
    return makeZoomAction(parent, QT_TRANSLATE_NOOP("QObject", "Zoom To &Fit"), QStringLiteral("Zoom to Fit"),
                          QT_TRANSLATE_NOOP("QObject", "Zoom to fit the diagram into the current view."),
                          zoomToFitIcon(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0));
}

QString zoomToolTip(const QString& name)
{
    // The three-argument arg fills all places in one pass, so a percent sign and digit inside the
    // name would not be taken for a place.
    const QString key = QStringLiteral("[<b>%1</b>]");
    const QString text =
        translated("%1<br><br>You can also press and hold the %2 key and use the mouse scroll wheel to zoom in and "
                   "out.<br><br>If you zoom the image larger than the frame area, you can also press and hold the "
                   "%3 key with the mouse button to use the pan tool.")
            .arg(name, key.arg(modifierName(Qt::ControlModifier)), key.arg(modifierName(Qt::AltModifier)));
    return paramview::toRichText(text);
}

// The actions are children of parent, not of the tool bar. A null view is allowed, since each
// operation checks for it.
QToolBar* zoomToolBar(QWidget* parent, QGraphicsView* view)
{
    auto* toolBar = new QToolBar(parent);
    toolBar->setFocusPolicy(Qt::StrongFocus);
    toolBar->setIconSize(QSize(16, 16));
    const std::pair<QAction*, void (*)(QGraphicsView*)> actions[] = {
        {zoomInAction(parent), zoomIn}, {zoomOutAction(parent), zoomOut}, {zoomToFitAction(parent), zoomToFitLater}};
    for (const auto& [action, operation] : actions) {
        QObject::connect(
            action, &QAction::triggered, action, [view, operation = operation] { operation(view); },
            Qt::DirectConnection);
        toolBar->addAction(action);
    }
    return toolBar;
}

void zoomIn(QGraphicsView* view)
{
    if (view)
        view->scale(zoomStepIn, zoomStepIn);
}

void zoomOut(QGraphicsView* view)
{
    if (view)
        view->scale(zoomStepOut, zoomStepOut);
}

void zoomToFit(QGraphicsView* view)
{
    if (!view)
        return;
    // A scroll bar appearing while fitting would shrink the viewport.
    const bool horizontalAsNeeded = view->horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    const bool verticalAsNeeded = view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    // Only bars shown as needed can appear or vanish during the fit; the other policies are left
    // alone.
    if (horizontalAsNeeded)
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (verticalAsNeeded)
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // fitInView measures the viewport as it is at the call, so the policies may go back only
    // afterwards.
    view->fitInView(view->sceneRect(), Qt::KeepAspectRatio);
    if (horizontalAsNeeded)
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (verticalAsNeeded)
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void zoomToFitLater(QGraphicsView* view)
{
    if (view)
        QTimer::singleShot(0, view, [view] { zoomToFit(view); });
}

QSize scaledSceneSize(const QGraphicsView* view)
{
    const QRectF scaled = view->transform().mapRect(view->sceneRect());
    return QSize(int(scaled.width()), int(scaled.height()));
}

double zoomStepFactor(QSize current, QSize natural, bool zoomIn)
{
    // A zero width would break the division or the logarithm below; 1.0 stands for the natural
    // size.
    if (current.width() == 0 || current.height() == 0 || natural.width() == 0 || natural.height() == 0)
        return 1.0;
    const double ratio = double(current.width()) / natural.width();
    // Counts the whole steps between natural and current width, so a size set by other means
    // returns to the powers of 1.2. For a width of 150 on a natural 100, log 1.5 / log 1.2 is
    // about 2.22 and rounds to 2: zooming in gives 1.2^3 = 1.728, zooming out gives 1.2.
    const double steps = std::round(std::log(ratio) / std::log(zoomStepIn));
    return std::pow(zoomStepIn, zoomIn ? steps + 1 : steps - 1);
}

// The fraction cut off is compared with the whole side, so only small pictures fail. A side of 8
// zoomed out once becomes 6.67 and loses 10 percent, while a side of 20 pixels or more always
// loses less than 5.
bool isCleanZoomFactor(double factor, QSize natural)
{
    const double height = natural.height() * factor;
    const double width = natural.width() * factor;
    return std::abs(height - std::trunc(height)) / height <= cleanZoomTolerance
        && std::abs(width - std::trunc(width)) / width <= cleanZoomTolerance;
}

double nextZoomFactor(QSize current, QSize natural, bool zoomIn)
{
    const double factor = zoomStepFactor(current, natural, zoomIn);
    if (isCleanZoomFactor(factor, natural))
        return factor;
    return double(current.width()) / natural.width();
}

double zoomWidgetIn(QWidget* widget, QSize natural)
{
    return zoomWidget(widget, natural, true);
}

double zoomWidgetOut(QWidget* widget, QSize natural)
{
    return zoomWidget(widget, natural, false);
}

bool canZoomWidgetIn(const QWidget* widget, QSize natural)
{
    return widget && canZoomFrom(widget->size(), natural, true, true);
}

bool canZoomWidgetOut(const QWidget* widget, QSize natural)
{
    return widget && canZoomFrom(widget->size(), natural, false, true);
}

// The view variants measure the transformed scene, not the view widget, and apply no size limit.
bool canZoomViewIn(const QGraphicsView* view, QSize natural)
{
    return view && canZoomFrom(scaledSceneSize(view), natural, true, false);
}

bool canZoomViewOut(const QGraphicsView* view, QSize natural)
{
    return view && canZoomFrom(scaledSceneSize(view), natural, false, false);
}

LvxInitialZoomToFitFilter::LvxInitialZoomToFitFilter(QGraphicsView* view)
    : QObject(view)
    , m_view(view)
{
    view->installEventFilter(this);
}

bool LvxInitialZoomToFitFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Show) {
        // Taking the filter off at the first show keeps a later hide and show from undoing the
        // user's zoom.
        m_view->removeEventFilter(this);
        zoomToFitLater(m_view);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norda::config_toolkit::zoomutils
