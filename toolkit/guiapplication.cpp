/*
 * Both functions check the class name, base classes included, of the one application object;
 * before that object exists they answer false.
 */
#include "toolkit/guiapplication.h"

#include <QCoreApplication>

namespace varentek::lvx::shared_toolkit {

bool isWidgetApplication()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && application->inherits("QApplication");
}

bool isGuiApplication()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && application->inherits("QGuiApplication");
}

} // namespace varentek::lvx::shared_toolkit
