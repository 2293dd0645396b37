/*
 * Asks the running application object, by class name, what kind it is; a QApplication passes both
 * checks, and no application passes neither.
 */
#include "foundation/widgetapplication.h"

#include <QCoreApplication>

namespace norda::config_toolkit {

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

} // namespace norda::config_toolkit
