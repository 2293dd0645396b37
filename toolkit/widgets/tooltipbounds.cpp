#include "toolkit/widgets/tooltipbounds.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace varentek::lvx::shared_toolkit {

namespace {

// Qt's tip label is polished as it is made, before it sizes itself to its
// text: a maximum set then bounds the width its text is laid out at, and
// the window.
class ToolTipBounds : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType() && watched->inherits("QTipLabel"))
            static_cast<QWidget *>(watched)->setMaximumSize(largestToolTip);
        return false;
    }
};

} // namespace

void boundToolTips()
{
    // One filter for each application object; it goes with it.
    static QPointer<QObject> installed;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || installed)
        return;
    installed = new ToolTipBounds(application);
    application->installEventFilter(installed);
}

} // namespace varentek::lvx::shared_toolkit
