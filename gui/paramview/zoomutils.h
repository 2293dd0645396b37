#pragma once

#include <QIcon>
#include <QObject>
#include <QSize>
#include <QString>

class QAction;
class QGraphicsView;
class QToolBar;
class QWidget;

namespace norda::config_toolkit::zoomutils {

// One zoom step.
constexpr double zoomStepIn = 1.2;
constexpr double zoomStepOut = 1.0 / 1.2;
// A zoomed picture may be at most this wide and high: the label's scaled
// pixmap grows with it.
constexpr int maxZoomedExtent = 8192;

// Each action's key (Ctrl+Alt++, Ctrl+Alt+-, Ctrl+Alt+0) works while the
// focus is inside parent and is named in the tool tip.
QAction* zoomInAction(QWidget* parent);
QAction* zoomOutAction(QWidget* parent);
QAction* zoomToFitAction(QWidget* parent);

QIcon zoomInIcon();
QIcon zoomOutIcon();
QIcon zoomToFitIcon();

// The action's name followed by how to zoom with the wheel and pan, with
// this platform's key names.
QString zoomToolTip(const QString& name);

// Zoom in, zoom out and zoom to fit, wired to the view.
QToolBar* zoomToolBar(QWidget* parent, QGraphicsView* view);

void zoomIn(QGraphicsView* view);
void zoomOut(QGraphicsView* view);
// Fits the scene with the aspect kept; scroll bars shown as needed are kept
// off while fitting, and only those policies are set back.
void zoomToFit(QGraphicsView* view);
// Fits after the events already queued (pending resizes), unless the view
// is gone by then.
void zoomToFitLater(QGraphicsView* view);

QSize scaledSceneSize(const QGraphicsView* view);

// The zoom one step from the current one, snapped to a power of 1.2.
double zoomStepFactor(QSize current, QSize natural, bool zoomIn);
// Whether the factor gives the natural size in (almost) whole pixels.
bool isCleanZoomFactor(double factor, QSize natural);
// The step factor when it is clean, else the current ratio (no change).
double nextZoomFactor(QSize current, QSize natural, bool zoomIn);

// Zoom a widget that shows a picture of the given natural size by one step
// and return the factor applied. An empty natural size, a factor that is not
// clean or a picture beyond maxZoomedExtent leaves the size as it is.
double zoomWidgetIn(QWidget* widget, QSize natural);
double zoomWidgetOut(QWidget* widget, QSize natural);
bool canZoomWidgetIn(const QWidget* widget, QSize natural);
bool canZoomWidgetOut(const QWidget* widget, QSize natural);
bool canZoomViewIn(const QGraphicsView* view, QSize natural);
bool canZoomViewOut(const QGraphicsView* view, QSize natural);

// Fits a graphics view to its scene once, when the view is first shown.
class LvxInitialZoomToFitFilter : public QObject
{
    Q_OBJECT

public:
    explicit LvxInitialZoomToFitFilter(QGraphicsView* view);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGraphicsView* m_view;
};

} // namespace norda::config_toolkit::zoomutils
