/*
 * Turns the platform's file-open events into the openFile signal and reports them handled; other
 * events go to QApplication, which is built before the environment owner.
 */
#include "binding/application.h"

#include <QFileOpenEvent>

namespace norda::config_toolkit {

ZvApplication::ZvApplication(int &argc, char **argv, bool keepLibraryArguments)
    : QApplication(argc, argv)
    , ZvLvxEnvOwner(argc, argv, keepLibraryArguments)
{}

ZvApplication::~ZvApplication() = default;

bool ZvApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        emit openFile(static_cast<QFileOpenEvent *>(event)->file());
        return true;
    }
    return QApplication::event(event);
}

} // namespace norda::config_toolkit
