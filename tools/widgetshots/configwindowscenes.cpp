// The configuration main window as a configurator derives it: its own title
// prefix, the file actions on the tool bar and the notice dock holding the
// last-saved-with notice of a file an older configurator wrote.
#include "codegen/configfilemanager.h"
#include "gui/windows/configmainwindow.h"
#include "gui/windows/configurationbase.h"
#include "tools/widgetshots/scene.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;

// A configuration file that is open and unchanged; nothing touches the disk.
class SceneConfigManager : public ZvConfigFileManagerBase
{
public:
    explicit SceneConfigManager(QObject* parent)
        : ZvConfigFileManagerBase(parent)
        , m_configuration(new ZvConfigurationBase(0, 0, 0, this, 0))
    {}

    ZvConfigurationBase* configuration() const override { return m_configuration; }
    QString fileExtension() const override { return QStringLiteral(".pincfg"); }
    ZvSaveResult save() override { return {}; }
    void newFile() override {}
    void closeFile() override {}
    bool hasFileName() const override { return true; }
    QString filePath() const override { return QStringLiteral("/home/user/boards/board-a.pincfg"); }
    ZvLastSavedWithInfo lastSavedWithInfo() const override
    {
        return {QStringLiteral("lvx-tools-3.9"), QStringLiteral("Pin Configurator"), ZvVersion{3, 9, 2, -1}};
    }
    ZvLastSavedWithInfo currentSavedWithInfo() const override
    {
        return {QStringLiteral("lvx-tools-4.1"), QStringLiteral("Pin Configurator"), ZvVersion{4, 1, 0, -1}};
    }
    QString dialogDirectory() const override { return {}; }
    QString recentFilePath() const override { return filePath(); }
    ZvStatus openFile(const QString&) override { return successStatus(); }
    ZvSaveResult saveAs(const QString&) override { return {}; }
    ZvStatus importFile(const QString&) override { return successStatus(); }
    ZvStatus exportFile(const QString&) override { return successStatus(); }
    bool isModified() const override { return false; }
    bool isConfigLoaded() const override { return true; }
    bool isFileTimestampChanged() const override { return false; }
    QByteArray configurationData() const override { return {}; }
    void loadFromData(const QByteArray&) override {}

private:
    ZvConfigurationBase* m_configuration;
};

class SceneConfigWindow : public ZvMainWindowExt
{
public:
    SceneConfigWindow()
        : ZvMainWindowExt(nullptr)
    {
        setConfigFileManager(new SceneConfigManager(this));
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
        updateUi();
    }
    ~SceneConfigWindow() override = default;

    QString titlePrefix() override { return QStringLiteral("Pins: "); }
};

void showReady(QWidget* widget)
{
    auto* window = static_cast<SceneConfigWindow*>(widget);
    window->statusBar()->showMessage(QStringLiteral("Ready"));
}

} // namespace

void registerConfigWindowScenes(SceneRegistry& registry)
{
    registry.add({QStringLiteral("configwindow-lastsavedwith"), QSize(760, 420),
                  [] { return std::unique_ptr<QWidget>(std::make_unique<SceneConfigWindow>()); }, showReady});
}

} // namespace lvx::widgetshots
