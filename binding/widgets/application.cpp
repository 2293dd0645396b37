#include "binding/widgets/application.h"

#include "foundation/commandlineparser.h"
#include "toolkit/widgets/richtextresources.h"

#include <QFileOpenEvent>
#include <QMessageBox>

namespace norda::config_toolkit {

namespace {

void showParseError(const QString &title, const QString &text)
{
    QMessageBox::warning(QApplication::activeWindow(), title, text, QMessageBox::Ok);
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
