// The configuration window's undo history: the undo and redo buttons on the
// tool bar, and the undo history laid out flat beneath the window as it drops
// down, the pointer resting on its third item. One state cannot be restored,
// one carries warnings, and the steps show their kinds of change.
#include "codegen/configfilemanager.h"
#include "foundation/records/genericlocation.h"
#include "gui/windows/configmainwindow.h"
#include "gui/windows/configurationbase.h"
#include "gui/windows/undostack.h"
#include "tools/widgetshots/scene.h"
#include "tools/widgetshots/sceneconfigmanager.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;

// An open, unchanged file; the undo history is fed its states directly.
class UndoSceneManager : public SceneConfigManager
{
public:
    explicit UndoSceneManager(QObject* parent)
        : SceneConfigManager(parent)
    {
        lastSaved = currentSavedWithInfo();
    }

    bool isStateRestorable(const QByteArray& snapshot, const ZvConfigExtraStatePtr&) const override
    {
        return snapshot != "state 3";
    }
};

class UndoSceneWindow : public ZvMainWindowExt
{
public:
    UndoSceneWindow()
        : ZvMainWindowExt(nullptr)
    {
        setConfigFileManager(new UndoSceneManager(this));
        createEditMenu();
        m_undoStack->addToToolBarAndMenu(m_mainToolBar, m_editMenu);
        auto* central = new QLabel(QStringLiteral("Pin view"), this);
        central->setAlignment(Qt::AlignCenter);
        central->setFrameShape(QFrame::StyledPanel);
        setCentralWidget(central);
        const struct
        {
            const char* text;
            int id;
            bool warnings;
        } steps[] = {
            {"New configuration", -840, false},
            {"Set pin PA3 to UART0_TX", -20, false},
            {"Set pin PA4 to UART0_RX", -20, true},
            {"Import board-b.pincfg", -800, false},
            {"Rename signal LED1", -20, true},
            {"Paste config", -850, false},
        };
        int state = 0;
        for (const auto& step : steps) {
            m_warnings = step.warnings;
            refreshNotices();
            m_undoStack->recordChange(QString::fromLatin1(step.text), "state " + QByteArray::number(++state), step.id);
        }
        // Back at the renaming, whose warning the notice list shows.
        m_undoStack->setIndex(5);
        m_warnings = true;
        refreshNotices();
    }
    ~UndoSceneWindow() override = default;

    ZvUndoStack* undoStack() const { return m_undoStack; }
    void addNotices(ZvNotices& notices) override
    {
        if (m_warnings)
            notices.append(ZvNotice(warningNoticeType(),
                                    std::make_shared<ZvGenericLocation>(QStringLiteral("LED1"), QStringList()),
                                    QStringLiteral("Pin conflict"), {}));
    }

private:
    bool m_warnings = false;
};

std::unique_ptr<QWidget> undoHistory()
{
    auto holder = std::make_unique<QWidget>();
    auto* window = new UndoSceneWindow;
    window->setParent(holder.get(), Qt::Widget);
    ZvUndoHistoryMenu& history = window->undoStack()->undoHistory();
    QMenu& menu = history.menu();
    menu.setParent(holder.get(), Qt::Widget);
    auto* layout = new QVBoxLayout(holder.get());
    layout->addWidget(window, 1);
    layout->addWidget(&menu);
    history.items().value(2)->hover();
    return holder;
}

} // namespace

void registerUndoHistoryScenes(SceneRegistry& registry)
{
    registry.add({QStringLiteral("configwindow-undohistory"), QSize(760, 560), undoHistory});
}

} // namespace lvx::widgetshots
