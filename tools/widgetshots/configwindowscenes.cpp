// The configuration main window as a configurator derives it: its own title
// prefix, the file actions on the tool bar and the notice dock holding the
// last-saved-with notice of a file an older configurator wrote; the window
// after a start with a fixed file, and the boxes its save asks and reports.
#include "codegen/configfilemanager.h"
#include "foundation/commandlineparser.h"
#include "foundation/records/genericlocation.h"
#include "gui/windows/configmainwindow.h"
#include "gui/windows/configurationbase.h"
#include "tools/widgetshots/scene.h"
#include "tools/widgetshots/sceneconfigmanager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;

// A configuration with a warning and an error notice.
class SceneNoticeConfiguration : public ZvConfigurationBase
{
public:
    explicit SceneNoticeConfiguration(QObject* parent)
        : ZvConfigurationBase(0, 0, 0, parent, 0)
    {}

    // Appends to the caller's list and clears nothing, so notices already in it stay. The two
    // entries differ in type and in pin, so a check over them meets both a warning (PA4) and an
    // error (PB2).
    void getNotices(ZvNotices& notices) override
    {
        notices.append(ZvNotice(warningNoticeType(), std::make_shared<ZvGenericLocation>("PA4", QStringList()),
                                QStringLiteral("Pin PA4 has no label."), {}));
        notices.append(ZvNotice(errorNoticeType(), std::make_shared<ZvGenericLocation>("PB2", QStringList()),
                                QStringLiteral("Pin PB2 is routed to two peripherals."), {}));
    }
};

// The stand-alone main window behind the scenes here. It keeps a plain pointer to its manager, so
// that a scene can plant a save result and then trigger the real Save action.
class SceneConfigWindow : public ZvMainWindowExt
{
public:
    // The manager is created in the initializer list and receives `this` while the window is still
    // being built: the base class is ready, but the body below has not run. Without `withNotices`
    // it gets a null configuration.
    explicit SceneConfigWindow(bool withNotices = false)
        : ZvMainWindowExt(nullptr)
        , m_manager(new SceneConfigManager(this, withNotices ? new SceneNoticeConfiguration(nullptr) : nullptr))
    {
        setConfigFileManager(m_manager);
        // A QAction can sit in several places at once, so the tool bar and the insertFileAction()
        // calls below share the same objects and their enabled state. Import and Export go on the
        // tool bar alone, Save As is added only below.
        for (QAction* action : {m_actionNew, m_actionOpen, m_actionSave, m_actionImport, m_actionExport})
            m_mainToolBar->addAction(action);
        insertFileAction(m_actionNew);
        insertFileAction(m_actionOpen);
        insertFileAction(m_actionSave);
        insertFileAction(m_actionSaveAs);
        insertRecentFileSection();
        auto* central = new QLabel(QStringLiteral("Pin view"), this);
        central->setAlignment(Qt::AlignCenter);
        central->setFrameShape(QFrame::StyledPanel);
        setCentralWidget(central);
        // Comes last, once the manager, the actions and the central widget are all in place.
        updateUi();
    }
    ~SceneConfigWindow() override = default;

    QString titlePrefix() override { return QStringLiteral("Pins: "); }

    SceneConfigManager* manager() const { return m_manager; }
    QAction* saveAction() const { return m_actionSave; }

private:
    SceneConfigManager* m_manager;
};

std::unique_ptr<QWidget> fixedFileWindow()
{
    auto window = std::make_unique<SceneConfigWindow>();
    window->addRecentFile(QStringLiteral("/home/user/boards/board-b.pincfg"));
    // The option has to be added before parse(), or "--config" would be unknown to the parser. The
    // first list entry, "pins", stands where the program name goes and is not read as an argument.
    // The file opened, board-a, differs from the recent one, board-b.
    ZvCommandLineParser parser(QStringLiteral("Pin Configurator"), false, QDir(QStringLiteral("/home/user/boards")));
    parser.addConfigOption();
    parser.parser().parse({QStringLiteral("pins"), QStringLiteral("--config"), QStringLiteral("board-a.pincfg")});
    window->processCommandLine(&parser);
    return window;
}

std::unique_ptr<QWidget> noticesWarningBox()
{
    // The window is local and captured by reference: it is destroyed when this function returns,
    // so the returned box must not need it any longer.
    SceneConfigWindow window(true);
    return boxShownBy([&window] { window.checkNotices(false); });
}

std::unique_ptr<QWidget> codeGenerationWarningBox()
{
    SceneConfigWindow window;
    // Set before the trigger below, because trigger() emits its signal at once and the save would
    // otherwise run with the manager's earlier result.
    window.manager()->saveResult = {ZvSaveResult::SavedCodeGenerationFailed,
                                    ZvStatus(3, QStringLiteral("pins.c: the code generator ended with code 2"))};
    return boxShownBy([&window] { window.saveAction()->trigger(); });
}

void showReady(QWidget* widget)
{
    // The cast is unchecked, so this step may only be registered together with a factory that
    // builds a SceneConfigWindow.
    auto* window = static_cast<SceneConfigWindow*>(widget);
    window->statusBar()->showMessage(QStringLiteral("Ready"));
}

} // namespace

void registerConfigWindowScenes(SceneRegistry& registry)
{
    registry.add({QStringLiteral("configwindow-lastsavedwith"), QSize(760, 420),
                  [] { return std::unique_ptr<QWidget>(std::make_unique<SceneConfigWindow>()); }, showReady});
    // Has no step after the factory, unlike the scene above, so showReady() does not put its text
    // in this status bar.
    registry.add({QStringLiteral("configwindow-fixedfile"), QSize(760, 420), fixedFileWindow});
    // A message box sizes itself to its text: these sizes are the boxes' own.
    registry.add({QStringLiteral("configwindow-notices-question"), QSize(344, 112), noticesWarningBox});
    registry.add({QStringLiteral("configwindow-codegeneration-warning"), QSize(400, 84), codeGenerationWarningBox});
}

} // namespace lvx::widgetshots
