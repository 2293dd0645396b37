/*
 * Sets up the graphical application: QApplication takes its own options out of argc and argv
 * first, then the environment owner gets the rest. While the object lives, parse errors appear as
 * message boxes, and a file-open event becomes the openFile signal.
 */
#include "binding/widgets/application.h"

#include "foundation/commandlineparser.h"
#include "toolkit/widgets/richtextresources.h"

#include "toolkit/widgets/messageboxes.h"

#include <QFileOpenEvent>

namespace norda::config_toolkit {

namespace {

using varentek::lvx::shared_toolkit::execMessageBox;


void showParseError(const QString &title, const QString &text)
{
    execMessageBox({.icon = QMessageBox::Warning, .title = title, .text = text}, QApplication::activeWindow());
}

} // namespace

ZvApplication::ZvApplication(int &argc, char **argv, bool keepLibraryArguments)
    : QApplication(argc, argv)
    , ZvLvxEnvOwner(argc, argv, keepLibraryArguments)
{
    ZvCommandLineParser::setErrorPresenter(&showParseError);
    varentek::lvx::shared_toolkit::installRichTextResourcePolicy();
}

ZvApplication::~ZvApplication()
{
    // The presenter is static state that would outlive this object, and its message box needs a
    // QApplication, so it has to be cleared here.
    ZvCommandLineParser::setErrorPresenter(nullptr);
}

bool ZvApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        emit openFile(static_cast<QFileOpenEvent *>(event)->file());
        return true;
    }
    return QApplication::event(event);
}

} // namespace norda::config_toolkit
