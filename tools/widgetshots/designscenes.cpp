// Scenes of the design-file main window and the Create Design dialog.
#include "design/designfilemanager.h"
#include "foundation/libraryinfo.h"
#include "foundation/records/location.h"
#include "foundation/records/noticetype.h"
#include "foundation/status.h"
#include "gui/windows/designdialog.h"
#include "gui/windows/designmainwindow.h"
#include "tools/devicedbgen/libraryplan.h"
#include "tools/devicedbgen/librarywriter.h"
#include "tools/widgetshots/scene.h"

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QUndoCommand>
#include <QUndoStack>

#include <optional>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;

// The window over a manager without a server: the save result and the
// notices are fed to it directly.
class SceneDesignWindow : public ZvMainWindowWithDesignFileSupport
{
public:
    explicit SceneDesignWindow(ZvDesignFileManager* manager)
        : ZvMainWindowWithDesignFileSupport(manager, nullptr, true)
        , m_manager(manager)
    {
        // Hands the manager to the window, which deletes it as its child. designWindow() creates
        // it with a plain new and relies on this.
        manager->setParent(this);
        auto* central = new QLabel(QStringLiteral("Design view"), this);
        central->setAlignment(Qt::AlignCenter);
        central->setFrameShape(QFrame::StyledPanel);
        setCentralWidget(central);
    }

    // Stored notices replace the ones passed in rather than adding to them. Until feedNotices()
    // has run, m_notices is empty and the argument goes through unchanged.
    ZvNotices noticesToShow(const ZvNotices& notices) override { return m_notices.isEmpty() ? notices : m_notices; }

    // Fills m_notices before it emits fileModified(), so that whatever the signal makes the window
    // ask of noticesToShow() is already answered with the four notices. The other way round, the
    // window could still be given the old list.
    void feedNotices()
    {
        // Builds a location under "device0" and uses the one name for both the second and the last
        // field; the fields between stay empty.
        const auto at = [](const char* name) {
            return std::make_shared<ZvLocationInfoLocation>(QStringLiteral("device0"), QString::fromLatin1(name),
                                                            QString(), QString(), QString::fromLatin1(name));
        };
        m_notices = {
            ZvNotice(errorNoticeType(), at("UART 0"), QStringLiteral("The baud rate cannot be reached."), {}),
            ZvNotice(warningNoticeType(), at("SPI 1"), QStringLiteral("The clock is above the recommended limit."),
                     {}),
            ZvNotice(taskNoticeType(), at("Pins"), QStringLiteral("Assign a pin to the chip select."), {}),
            ZvNotice(infoNoticeType(), at("Clocks"), QStringLiteral("The PLL runs from the crystal."), {}),
        };
        emit m_manager->fileModified();
    }

private:
    ZvDesignFileManager* m_manager;
    ZvNotices m_notices;
};

// An edit that changes nothing: the inherited undo() and redo() have no child commands to run.
// Pushing it is still enough to take the undo stack out of its clean state.
class SceneEdit : public QUndoCommand
{};

enum class SaveScene { Empty, Generated, GenerationFailed, SaveFailed, Unsaved };

// Builds the window in one of its save states by emitting the manager's signal directly, so
// nothing is written to disk. An error text goes with the step that failed: the second argument
// for the save, the last one for the generation. When the save fails, no generation result exists
// and both last arguments are empty.
std::unique_ptr<QWidget> designWindow(SaveScene state)
{
    auto* manager = new ZvDesignFileManager;
    auto window = std::make_unique<SceneDesignWindow>(manager);
    // Leaves before a file name or notices are set, so this window shows its state straight after
    // construction.
    if (state == SaveScene::Empty)
        return window;
    // The path need not exist: the title shows it all the same.
    manager->setFileName(QStringLiteral("/home/user/designs/board.norda"));
    window->feedNotices();
    switch (state) {
    case SaveScene::Generated:
        emit manager->saveFileAttempted(true, std::nullopt, true, true, std::nullopt);
        break;
    case SaveScene::GenerationFailed:
        emit manager->saveFileAttempted(true, std::nullopt, true, false, QStringLiteral("template missing"));
        break;
    case SaveScene::SaveFailed:
        emit manager->saveFileAttempted(false, QStringLiteral("the design is read-only"), false, std::nullopt,
                                        std::nullopt);
        break;
    case SaveScene::Unsaved:
        emit manager->saveFileAttempted(true, std::nullopt, true, true, std::nullopt);
        // Pushed after the successful save, so the edit counts as made since then. The undo stack
        // takes ownership of the command.
        manager->undoStack()->push(new SceneEdit);
        break;
    // Already returned above; the case is listed so that the switch names every enumerator.
    case SaveScene::Empty:
        break;
    }
    return window;
}

// The dialog over the generated sample library, written to a folder that
// lives as long as the dialog.
class SceneDesignDialog : public ZvDesignDialog
{
public:
    SceneDesignDialog()
        : ZvDesignDialog(QString(), QString(), QStringList())
    {}

    // The steps build on each other: the library is written first, its description paths are
    // applied next, and only then can devices be picked from it. If writing fails, the dialog
    // stays as constructed, with no file name and no device.
    void fill()
    {
        const auto written = norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(),
                                                              m_folder.filePath(QStringLiteral("libs")));
        if (!written.hasValue())
            return;
        setFileName(QStringLiteral("/home/user/designs/board.norda"));
        applyLibraries(written.value().descriptionPaths);
        selectDevice(QStringLiteral("NR10-0100"));
        checkAdditionalDevices({QStringLiteral("NR20-RADIO")});
    }

protected:
    // Fails for every path, so the dialog gets its libraries only through applyLibraries() and the
    // scene does not depend on what is installed on the machine.
    ZvResultOrError<ZvLibraryInfo> lookUpLibraryInfo(const QString&) override
    {
        return failureStatus(QStringLiteral("no application"));
    }

private:
    // Deletes the folder with its files when the dialog goes. As a member of the derived class it
    // is destroyed before the ZvDesignDialog part, so the base destructor runs with the library
    // files already gone.
    QTemporaryDir m_folder;
};

std::unique_ptr<QWidget> designDialog(bool filled)
{
    // Unfilled, the dialog keeps the empty file name and library list from its constructor, which
    // is the "designdialog-invalid" scene.
    auto dialog = std::make_unique<SceneDesignDialog>();
    if (filled)
        dialog->fill();
    return dialog;
}

} // namespace

void registerDesignWindowScenes(SceneRegistry& registry)
{
    // The factory takes no arguments, so each lambda fixes the state its scene shows. A new
    // SaveScene value needs a case in designWindow() and an entry here.
    registry.add({QStringLiteral("designwindow-empty"), QSize(560, 360), [] { return designWindow(SaveScene::Empty); }});
    registry.add({QStringLiteral("designwindow-generated"), QSize(720, 420),
                  [] { return designWindow(SaveScene::Generated); }});
    registry.add({QStringLiteral("designwindow-generation-failed"), QSize(720, 420),
                  [] { return designWindow(SaveScene::GenerationFailed); }});
    registry.add({QStringLiteral("designwindow-save-failed"), QSize(720, 420),
                  [] { return designWindow(SaveScene::SaveFailed); }});
    registry.add({QStringLiteral("designwindow-unsaved"), QSize(720, 420),
                  [] { return designWindow(SaveScene::Unsaved); }});
    registry.add({QStringLiteral("designdialog-invalid"), QSize(620, 360), [] { return designDialog(false); }});
    registry.add({QStringLiteral("designdialog-devices"), QSize(620, 420), [] { return designDialog(true); }});
}

} // namespace lvx::widgetshots
