// Scenes of the configurator's base main window and its about box.
#include "gui/windows/mainwindow.h"
#include "toolkit/widgets/messageboxes.h"
#include "tools/widgetshots/scene.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;
using varentek::lvx::shared_toolkit::BoxText;
using varentek::lvx::shared_toolkit::newMessageBox;

// A derived window as a configurator makes one: an extra menu between File
// and Help and its own file entries above Exit.
class SceneMainWindow : public ZvMainWindow
{
public:
    SceneMainWindow()
        : ZvMainWindow(nullptr)
    {
        QMenu* edit = insertMenu(QStringLiteral("&Edit"));
        edit->addAction(QStringLiteral("&Undo"));
        insertFileAction(createOpenAction(this));
        insertFileAction(createSaveAction(false, this));
        insertFileSeparator();
        auto* central = new QLabel(QStringLiteral("Design view"), this);
        central->setAlignment(Qt::AlignCenter);
        central->setFrameShape(QFrame::StyledPanel);
        setCentralWidget(central);
    }

    using ZvMainWindow::fileMenu;
};

// The status bar falls back to "Ready" once its message empties.
void settleStatusBar(QWidget* widget)
{
    auto* window = static_cast<SceneMainWindow*>(widget);
    window->statusBar()->showMessage(QStringLiteral("Loading..."));
    window->statusBar()->clearMessage();
}

// The File menu of that window laid out flat, as it drops down: the
// window's own entries above Exit. The window stays, hidden, inside.
std::unique_ptr<QWidget> fileMenu()
{
    auto holder = std::make_unique<QWidget>();
    auto* window = new SceneMainWindow;
    window->setParent(holder.get());
    window->hide();
    QMenu* menu = window->fileMenu();
    menu->setParent(holder.get(), Qt::Widget);
    auto* layout = new QVBoxLayout(holder.get());
    layout->addWidget(menu);
    layout->addStretch();
    return holder;
}

// The about box's body, embedded in a plain widget so that the scene keeps
// its size (a message box sizes itself when shown).
std::unique_ptr<QWidget> aboutBody()
{
    auto holder = std::make_unique<QWidget>();
    QMessageBox* box = newMessageBox(
        {.icon = QMessageBox::Information, .title = QStringLiteral("About"),
         .text = BoxText::markup(ZvMainWindow::aboutText()
                                 + ZvMainWindow::logsText({QStringLiteral("/home/user/.lumivex/logs/tool #1.log")}))},
        nullptr);
    box->setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(holder.get());
    layout->addWidget(box);
    return holder;
}

} // namespace

void registerWindowScenes(SceneRegistry& registry)
{
    registry.add({QStringLiteral("mainwindow-base"), QSize(480, 280),
                  [] { return std::unique_ptr<QWidget>(std::make_unique<SceneMainWindow>()); }, settleStatusBar});
    registry.add({QStringLiteral("mainwindow-filemenu"), QSize(240, 130), fileMenu});
    registry.add({QStringLiteral("mainwindow-about"), QSize(460, 240), aboutBody});
}

} // namespace lvx::widgetshots
