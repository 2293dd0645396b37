// The configuration main window: its actions, recent files, drops, notices,
// title, settings and view reset, driven through a test manager over small
// configuration files.
#include "binding/widgets/application.h"
#include "codegen/configfilemanager.h"
#include "foundation/records/genericlocation.h"
#include "foundation/widgets/noticesetview.h"
#include "gui/windows/configmainwindow.h"
#include "iconimages.h"
#include "shell/windowsettings.h"
#include "support/gui/modalresponder.h"
#include "support/gui/testconfigfile.h"
#include "support/gui/windowwait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace norda::config_toolkit;
using lvxtest::TestConfigFileManager;

namespace {

// The test managers are built with this identity, and writeConfig() stamps it into files unless
// told otherwise, so such files count as saved by the running version. The trailing -1 of the
// version does not show in its text: the notice test expects "4.1.0".
const ZvLastSavedWithInfo runningConfigurator{"lvx-tools-4.1", "Pin Configurator", ZvVersion{4, 1, 0, -1}};

// Exposes the protected parts and records the developer slots.
class ConfigProbeWindow : public ZvMainWindowExt
{
public:
    ConfigProbeWindow()
        : ZvMainWindowExt(nullptr)
    {}
    ~ConfigProbeWindow() override = default;

    // Tests set the prefix field directly. The window only picks it up when the title is rebuilt,
    // so a change needs updateWindowTitle() before windowTitle() is checked.
    QString titlePrefix() override { return prefix; }
    // The three slot overrides only log a word and never call the base class, so a test can see
    // which slot a shortcut reached without running the real developer action.
    void on_actionDebugFunctionTriggered() override { slotCalls << QStringLiteral("debug"); }
    void on_actionPasteConfigTriggered() override { slotCalls << QStringLiteral("paste"); }
    void on_actionCopyConfigTriggered() const override { slotCalls << QStringLiteral("copy"); }

    using ZvMainWindowExt::closeEvent;
    using ZvMainWindowExt::createPopupMenu;
    using ZvMainWindowExt::dragEnterEvent;
    using ZvMainWindowExt::dropEvent;
    using ZvMainWindowExt::insertRecentFileSection;
    using ZvMainWindowExt::m_actionClose;
    using ZvMainWindowExt::m_actionExport;
    using ZvMainWindowExt::m_actionImport;
    using ZvMainWindowExt::m_actionOpen;
    using ZvMainWindowExt::m_actionOpenContainingFolder;
    using ZvMainWindowExt::m_actionSave;
    using ZvMainWindowExt::m_actionSaveAs;
    using ZvMainWindowExt::m_mainToolBar;
    using ZvMainWindowExt::m_noticeView;
    using ZvMainWindowExt::m_pendingFile;
    using ZvMainWindowExt::m_recentFileActions;
    using ZvMainWindowExt::m_recentFilesSeparator;

    QString prefix;
    // Mutable because the copy slot is const in the base class and still has to add to the log.
    mutable QStringList slotCalls;
};

// googletest builds a new fixture for each test, so the folder, manager and window are fresh every
// time. Only the application-wide settings and palette outlive a test, and they need explicit
// cleaning or restoring.
class ConfigMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Settings are shared by the whole process and may persist between runs. Clearing the
        // group before the window exists keeps the recent files and layout of an earlier test out
        // of this one.
        settings()->remove(QStringLiteral("ZvMainWindow"));
        m_manager = std::make_unique<TestConfigFileManager>(runningConfigurator);
        m_window = std::make_unique<ConfigProbeWindow>();
        // The window gets a raw pointer while the fixture keeps ownership, so the manager has to
        // outlive the window.
        m_window->setConfigFileManager(m_manager.get());
    }

    void TearDown() override
    {
        // The window goes first because it still points to the manager. The members' own reverse
        // destruction order would give the same result, but here it does not depend on how they
        // are declared.
        m_window.reset();
        m_manager.reset();
    }

    // Writes a configuration with the single entry clock=48 and returns its full path. A failed
    // write is reported with EXPECT, since ASSERT needs a void function, so the path comes back
    // even then.
    QString writeConfig(const QString& name, const ZvLastSavedWithInfo& savedWith = runningConfigurator)
    {
        const QString path = m_folder.filePath(name);
        EXPECT_TRUE(TestConfigFileManager::writeFile(path, {{"clock", "48"}}, savedWith));
        return path;
    }

    // Declared first and therefore destroyed last: the files stay on disk until the window and the
    // manager are gone, then the directory is removed with its content.
    QTemporaryDir m_folder;
    std::unique_ptr<TestConfigFileManager> m_manager;
    std::unique_ptr<ConfigProbeWindow> m_window;
};

TEST_F(ConfigMainWindow, ActionsCarryTheirNamesAndShortcuts)
{
    struct Case
    {
        const char* objectName;
        const char* text;
        QKeySequence shortcut;
        // The expected number of chords in the shortcut: 0 for no shortcut, and -1 to skip the
        // check. Save As uses the platform's standard key, whose chord count is not fixed here.
        int chords;
    };
    const Case cases[] = {
        {"actionNew", "&New", QKeySequence("Ctrl+N"), 1},
        {"actionOpen", "&Open...", QKeySequence("Ctrl+O"), 1},
        {"actionClose", "&Close", QKeySequence("Ctrl+W"), 1},
        {"SaveConfig", "&Save", QKeySequence("Ctrl+S"), 1},
        {"SaveAsConfig", "Save &As...", QKeySequence(QKeySequence::SaveAs), -1},
        {"actionImport", "&Import...", QKeySequence("Ctrl+I"), 1},
        {"actionExport", "&Export...", QKeySequence("Ctrl+E"), 1},
        {"actionResetView", "&Reset View", QKeySequence(), 0},
        {"actionShowAppParam", "Show applications parameters",
         QKeySequence("Ctrl+Shift+A,Ctrl+Shift+R,Ctrl+Shift+G"), 3},
        {"actionCopyConfig", "Copy current config", QKeySequence("Ctrl+Shift+C,Ctrl+Shift+O,Ctrl+Shift+N,Ctrl+Shift+F"),
         4},
        {"actionPasteConfig", "Paste", QKeySequence("Ctrl+Shift+P,Ctrl+Shift+A,Ctrl+Shift+S,Ctrl+Shift+T"), 4},
        {"actionDebugFunction", "Debug", QKeySequence("Ctrl+Shift+D,Ctrl+Shift+E,Ctrl+Shift+B,Ctrl+Shift+G"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectName);
        const QList<QAction*> found = m_window->findChildren<QAction*>(c.objectName);
        // Searching for all matches rather than the first also catches a second action registered
        // under the same name. It must be an ASSERT because found[0] is read next.
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0]->text(), c.text);
        EXPECT_EQ(found[0]->shortcut(), c.shortcut);
        if (c.chords >= 0) {
            // The count guards the parsing of the long strings: a sequence read as fewer chords on
            // both sides would still compare equal above.
            EXPECT_EQ(found[0]->shortcut().count(), c.chords);
        }
    }
    // Only the developer entries and the undo stack's undo and redo belong to
    // the window itself.
    QStringList own;
    for (const QAction* action : m_window->actions())
        own << action->objectName();
    // The order matters too. Undo and redo have no object name, so they appear as the two empty
    // strings at positions 4 and 5 and are identified by their shortcuts below.
    EXPECT_EQ(own, QStringList({"actionShowAppParam", "actionCopyConfig", "actionPasteConfig", "actionDebugFunction",
                                "", ""}));
    EXPECT_EQ(m_window->actions().value(4)->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(m_window->actions().value(5)->shortcut(), QKeySequence(QKeySequence::Redo));
    ASSERT_NE(m_window->m_mainToolBar, nullptr);
    EXPECT_EQ(m_window->m_mainToolBar->objectName(), "mainToolBar");
    EXPECT_EQ(m_window->m_mainToolBar->toggleViewAction()->objectName(), "toolbar");
    EXPECT_EQ(m_window->objectName(), "MainWindow");
    auto* dock = m_window->findChild<QDockWidget*>("Notice List");
    ASSERT_NE(dock, nullptr);
    // The cast brings both sides to the same pointer type, so the comparison is about the same
    // widget object.
    EXPECT_EQ(dock->widget(), static_cast<QWidget*>(m_window->m_noticeView));
    EXPECT_EQ(dock->toggleViewAction()->text(), "&Notice List");
}

// Sends real key presses through the window instead of triggering the actions, so the shortcut,
// the action and the connection to the overridden slot are tested together.
TEST_F(ConfigMainWindow, DeveloperShortcutSequencesReachTheirSlots)
{
    m_window->show();
    m_window->activateWindow();
    // Qt delivers window shortcuts only to the active window, and activation is asynchronous, so
    // the keys must not be sent before this wait succeeds.
    ASSERT_TRUE(lvxtest::waitForWindowActive(m_window.get()));
    struct Case
    {
        const char* sequence;
        const char* slot;
    };
    const Case cases[] = {
        {"Ctrl+Shift+C,Ctrl+Shift+O,Ctrl+Shift+N,Ctrl+Shift+F", "copy"},
        {"Ctrl+Shift+P,Ctrl+Shift+A,Ctrl+Shift+S,Ctrl+Shift+T", "paste"},
        {"Ctrl+Shift+D,Ctrl+Shift+E,Ctrl+Shift+B,Ctrl+Shift+G", "debug"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        // Emptying the log for each case makes the comparison below exact: one entry, from this
        // sequence, with nothing left from the previous one.
        m_window->slotCalls.clear();
        QTest::keySequence(m_window.get(), QKeySequence(c.sequence));
        EXPECT_EQ(m_window->slotCalls, QStringList({c.slot}));
    }

    // Three chords open the box with the program's arguments.
    QString boxText;
    lvxtest::ModalResponder responder;
    // The answer is registered before the keys are sent, because the message box is modal and the
    // code after the key sequence would not run until it closes. A failed ASSERT in here leaves
    // only the lambda, not the test.
    responder.answerNext([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        boxText = box->text();
        lvxtest::pressStandardButton(box, QMessageBox::Ok);
    });
    QTest::keySequence(m_window.get(), QKeySequence("Ctrl+Shift+A,Ctrl+Shift+R,Ctrl+Shift+G"));
    // An empty failure text shows that the responder did its work. Checking it before the text
    // separates a box that never came from one with the wrong content.
    EXPECT_EQ(responder.failure(), QString());
    EXPECT_EQ(boxText, "Program starts with command line:\n" + QCoreApplication::arguments().join('\n'));
}

TEST_F(ConfigMainWindow, RecentFilesKeepNineMostRecentFirst)
{
    m_window->insertRecentFileSection();
    QStringList paths;
    // The paths are only names and no files are created for them: the list is kept without looking
    // at the disk. Files 0 to 9 go in and nine are kept, so file9 leads and file0 is gone.
    for (int i = 0; i < 10; ++i) {
        paths << QStringLiteral("/configs/file%1.tcfg").arg(i);
        m_window->addRecentFile(paths.last());
    }
    // The tenth drops the oldest.
    ASSERT_EQ(m_window->recentFiles().size(), 9);
    EXPECT_EQ(m_window->recentFiles().first(), paths[9]);
    EXPECT_FALSE(m_window->recentFiles().contains(paths[0]));

    // Reopening moves to the front without a duplicate.
    m_window->addRecentFile(paths[4]);
    // The order is now 4, 9, 8, 7, 6, 5, 3, 2, 1: file4 moved up from the middle and the size
    // stayed at nine.
    EXPECT_EQ(m_window->recentFiles().size(), 9);
    EXPECT_EQ(m_window->recentFiles().first(), paths[4]);
    EXPECT_EQ(m_window->recentFiles().count(paths[4]), 1);

    const auto& actions = m_window->m_recentFileActions;
    // Entry i shows the number i + 1 as its mnemonic, followed by the path, and carries the bare
    // path as its data. The ninth entry therefore reads "&9 /configs/file1.tcfg".
    EXPECT_EQ(actions[0]->text(), "&1 " + paths[4]);
    EXPECT_EQ(actions[0]->statusTip(), "Open " + paths[4] + ".");
    EXPECT_EQ(actions[0]->data().toString(), paths[4]);
    EXPECT_EQ(actions[8]->text(), "&9 " + m_window->recentFiles().last());
    for (QAction* action : actions) {
        EXPECT_TRUE(action->isVisible());
    }
    EXPECT_TRUE(m_window->m_recentFilesSeparator->isVisible());

    m_window->removeRecentFile(paths[4]);
    // Eight paths are left for nine actions. The actions are reused rather than deleted, so the
    // surplus one at the end must be hidden.
    EXPECT_FALSE(actions[8]->isVisible());

    // A fixed file hides every entry and the separator.
    m_manager->setFixedFile(true);
    // The flag is set on the manager, so the test asks the window to read it again before looking
    // at the entries.
    m_window->updateRecentFileActions();
    for (QAction* action : actions) {
        EXPECT_FALSE(action->isVisible());
    }
    EXPECT_FALSE(m_window->m_recentFilesSeparator->isVisible());
}

TEST_F(ConfigMainWindow, RecentFileEntryOpensItsFile)
{
    const QString path = writeConfig("recent.tcfg");
    m_window->addRecentFile(path);
    m_window->m_recentFileActions[0]->trigger();
    // The manager is new, so its whole call log can be compared: triggering the entry led to
    // exactly one open, with the stored path unchanged.
    EXPECT_EQ(m_manager->calls(), QStringList({"open " + path}));
    EXPECT_EQ(m_manager->filePath(), path);
}

TEST_F(ConfigMainWindow, UpdateActionsFollowsLoadedFixedAndFileName)
{
    struct Case
    {
        const char* name;
        bool loaded;
        bool withFile;
        bool fixed;
        // The expected enabled states. Export and import share one column because they follow the
        // same rule in all the cases.
        bool close, save, saveAs, exportImport, containingFolder;
    };
    // A fixed file blocks what would replace or leave it, Close and Save As, while Save, Export
    // and Import stay available. The folder action needs a file on disk, so a new configuration
    // does not enable it. With nothing loaded, the fixed flag changes nothing.
    const Case cases[] = {
        {"nothing loaded", false, false, false, false, false, false, false, false},
        {"new configuration", true, false, false, true, true, true, true, false},
        {"open file", true, true, false, true, true, true, true, true},
        {"fixed file", true, true, true, false, true, false, true, true},
        {"fixed, nothing loaded", false, false, true, false, false, false, false, false},
    };
    const QString path = writeConfig("actions.tcfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a closed manager, otherwise the file of the previous case would
        // still be loaded in "fixed, nothing loaded".
        m_manager->closeFile();
        // withFile takes precedence: loaded is consulted only when no file is to be opened, to
        // choose between a new configuration and none.
        if (c.withFile) {
            ASSERT_TRUE(m_manager->openFile(path).isSuccess());
        } else if (c.loaded) {
            m_manager->newFile();
        }
        m_manager->setFixedFile(c.fixed);
        m_window->updateActions();
        EXPECT_EQ(m_window->m_actionClose->isEnabled(), c.close);
        EXPECT_EQ(m_window->m_actionSave->isEnabled(), c.save);
        EXPECT_EQ(m_window->m_actionSaveAs->isEnabled(), c.saveAs);
        EXPECT_EQ(m_window->m_actionExport->isEnabled(), c.exportImport);
        EXPECT_EQ(m_window->m_actionImport->isEnabled(), c.exportImport);
        EXPECT_EQ(m_window->m_actionOpenContainingFolder->isEnabled(), c.containingFolder);
    }
}

TEST_F(ConfigMainWindow, DropsOfConfigurationFiles)
{
    // The capital extension is deliberate: matching must ignore case, while the path handed to the
    // manager must keep it.
    const QString file = writeConfig("board.TCFG");
    const QString second = writeConfig("second.tcfg");
    // A directory that carries the right extension, so that a check on the name alone would
    // wrongly accept it.
    ASSERT_TRUE(QDir(m_folder.path()).mkdir("folder.tcfg"));
    const QString other = m_folder.filePath("notes.txt");
    // The temporary object creates an empty file and closes it at the end of the statement. The
    // file has to exist so that its refusal is due to the extension.
    QFile(other).open(QIODevice::WriteOnly);

    struct Case
    {
        const char* name;
        QList<QUrl> urls;
        QString text;
        bool openEnabled;
        // The path expected to be opened; empty means that both the drag and the drop are refused.
        QString accepted;
    };
    // URLs are tried in order and the first acceptable one wins; the text is used only when none
    // of them qualifies. With notes.txt as URL and board.TCFG as text, the text is opened, but
    // with second.tcfg as URL the text is ignored.
    const Case cases[] = {
        {"extension in capitals", {QUrl::fromLocalFile(file)}, {}, true, file},
        {"folder with the extension", {QUrl::fromLocalFile(m_folder.filePath("folder.tcfg"))}, {}, true, {}},
        {"another extension", {QUrl::fromLocalFile(other)}, {}, true, {}},
        {"first acceptable URL", {QUrl::fromLocalFile(other), QUrl::fromLocalFile(file)}, {}, true, file},
        {"text naming the file", {}, file, true, file},
        {"Open disabled", {QUrl::fromLocalFile(file)}, {}, false, {}},
        {"web URL", {QUrl("https://example.com/board.tcfg")}, {}, true, {}},
        {"refused URL, text naming the file", {QUrl::fromLocalFile(other)}, file, true, file},
        {"web URL, text naming the file", {QUrl("https://example.com/board.tcfg")}, file, true, file},
        {"accepted URL wins over the text", {QUrl::fromLocalFile(second)}, file, true, second},
        {"refused URL and refused text", {QUrl::fromLocalFile(other)}, other, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The enabled state of the Open action also decides whether drops are taken, so each case
        // sets it explicitly instead of inheriting the previous value.
        m_window->m_actionOpen->setEnabled(c.openEnabled);
        QMimeData data;
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        if (!c.text.isEmpty())
            data.setText(c.text);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        m_window->dragEnterEvent(&enter);
        EXPECT_EQ(enter.isAccepted(), !c.accepted.isEmpty());
        if (!c.accepted.isEmpty()) {
            // Both copy and move are offered, and the window must choose copy: after a move the
            // drag source may delete the file that was just opened.
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        }

        const qsizetype callsBefore = m_manager->calls().size();
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Called even when the drag was refused, so dropEvent() has to make its own check and
        // cannot rely on dragEnterEvent() having filtered the data.
        m_window->dropEvent(&drop);
        // The log grows over all cases, so only the calls added by this drop are compared.
        const QStringList newCalls = m_manager->calls().mid(callsBefore);
        EXPECT_EQ(newCalls, c.accepted.isEmpty() ? QStringList() : QStringList({"open " + c.accepted}));
    }
}

TEST_F(ConfigMainWindow, LastSavedWithNotice)
{
    struct Case
    {
        const char* name;
        // Who saved the file; no value means a new configuration without a file, which has nothing
        // to compare.
        std::optional<ZvLastSavedWithInfo> file;
        bool notice;
    };
    // Only the application and its version count. The first case differs in the tools package
    // alone, lvx-tools-3.9 against 4.1, and gives no notice, while 4.0.2 against 4.1.0 does.
    const Case cases[] = {
        {"same application and version, other tools package",
         ZvLastSavedWithInfo{"lvx-tools-3.9", "Pin Configurator", ZvVersion{4, 1, 0, -1}}, false},
        {"another version", ZvLastSavedWithInfo{QString(), "Pin Configurator", ZvVersion{4, 0, 2, -1}}, true},
        {"another application", ZvLastSavedWithInfo{QString(), "Clock Configurator", ZvVersion{4, 1, 0, -1}}, true},
        {"no file", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file) {
            ASSERT_TRUE(m_manager->openFile(writeConfig("saved.tcfg", *c.file)).isSuccess());
        } else {
            m_manager->newFile();
        }
        int updates = 0;
        // Connected after the file is opened, so refreshes caused by the opening are not counted
        // and the expected number is exactly one.
        const auto connection = QObject::connect(m_window.get(), &ZvMainWindowExt::onNoticesUpdated,
                                                 [&](ZvNotices&) { ++updates; });
        m_window->updateModifiedState();
        // The lambda refers to the counter of this loop pass, so the connection must be cut before
        // the counter goes out of scope; the window lives on into the next case.
        QObject::disconnect(connection);
        EXPECT_EQ(updates, 1);

        const ZvNotices& notices = m_window->notices();
        ASSERT_EQ(notices.size(), c.notice ? 1 : 0);
        if (c.notice) {
            EXPECT_EQ(notices[0].type(), infoNoticeType());
            EXPECT_EQ(notices[0].location()->name(), "saved.tcfg");
            // The notice concerns the file as a whole: the location has the bare file name and no
            // path inside the configuration.
            EXPECT_TRUE(notices[0].location()->path().isEmpty());
            EXPECT_EQ(notices[0].message(),
                      "The configuration file was last saved with a different version of the configurator than will "
                      "be used to perform code generation on save. Last saved with: "
                          + c.file->text() + ". Current: 'Pin Configurator 4.1.0' from 'lvx-tools-4.1'.");
            EXPECT_EQ(m_window->worstNoticeType(), infoNoticeType());
        } else {
            // Level -1 stands for no notice at all, so the worst type can be read even when the
            // list is empty.
            EXPECT_EQ(m_window->worstNoticeType().level(), -1);
        }
    }
}

TEST_F(ConfigMainWindow, ANoticeRefreshInsideARefreshDoesNothing)
{
    m_manager->newFile();
    lvxtest::TestConfiguration* config = m_manager->testConfiguration();
    config->setNotices({ZvNotice(warningNoticeType(), std::make_shared<ZvGenericLocation>("clock", QStringList()),
                                 "Clock is slow.", {})});
    // The hook sends modifiedChanged while the notices are being collected, which asks the window
    // for another refresh in the middle of the current one. Without a guard, each nested refresh
    // would run the hook again and the recursion would not end.
    config->setNoticesHook([config] { emit config->modifiedChanged(); });
    // Collections made so far are subtracted, so only those caused by setModified() count.
    const int before = config->getNoticesCalls();
    config->setModified(true);
    EXPECT_EQ(config->getNoticesCalls() - before, 1);
    // Skipping the nested refresh must not lose the outer one's result: the modified mark, the
    // notice and the worst type are all in place afterwards.
    EXPECT_TRUE(m_window->isWindowModified());
    ASSERT_EQ(m_window->notices().size(), 1);
    EXPECT_EQ(m_window->worstNoticeType(), warningNoticeType());
}

TEST_F(ConfigMainWindow, TitleShowsPrefixCleanPathAndModifiedMark)
{
    const QString display = QGuiApplication::applicationDisplayName();
    m_window->prefix = "Board A: ";

    m_manager->newFile();
    m_window->updateWindowTitle();
    // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it literally, so it
    // is part of the expected text whether or not the window is modified.
    EXPECT_EQ(m_window->windowTitle(), "Board A: Untitled[*] - " + display);

    // The directory has to exist because the path opened below goes through it, and some systems
    // resolve ".." only through a real directory.
    QDir(m_folder.path()).mkdir("sub");
    const QString path = writeConfig("title.tcfg");
    ASSERT_TRUE(m_manager->openFile(m_folder.path() + "/sub/../title.tcfg").isSuccess());
    m_window->updateWindowTitle();
    // The title shows the path with "sub/.." removed, which equals the direct path returned by
    // writeConfig().
    EXPECT_EQ(m_window->windowTitle(), "Board A: " + path + "[*] - " + display);

    EXPECT_FALSE(m_window->isWindowModified());
    m_manager->testConfiguration()->setEntry("clock", "96");
    // No update call is made here: changing an entry must reach the window through the
    // configuration's signals alone.
    EXPECT_TRUE(m_window->isWindowModified());
}

TEST_F(ConfigMainWindow, SettingsReplaceTheWindowGroup)
{
    settings()->beginGroup("ZvMainWindow");
    // A key the window does not know. It must vanish on saving, which shows that the group is
    // cleared first and not just written over.
    settings()->setValue("staleKey", 1);
    settings()->endGroup();
    const QString path = writeConfig("kept.tcfg");
    ASSERT_TRUE(m_manager->openFile(path).isSuccess());
    m_window->addRecentFile("/configs/older.tcfg");
    m_window->addRecentFile(path);

    m_window->saveWindowState();

    settings()->beginGroup("ZvMainWindow");
    EXPECT_FALSE(settings()->contains("staleKey"));
    EXPECT_EQ(settings()->value("lastFileName").toString(), path);
    EXPECT_EQ(settings()->value("recentFileList").toStringList(), QStringList({path, "/configs/older.tcfg"}));
    EXPECT_TRUE(settings()->contains("geometry"));
    settings()->endGroup();
    // The notice view keeps its sort column in a group of its own, outside the window's group, so
    // this is checked after endGroup().
    EXPECT_TRUE(settings()->contains("ZvNoticeSetView/sortColumn"));

    // A new window reads them back.
    TestConfigFileManager manager(runningConfigurator);
    // Declared after its manager so that it is destroyed first, the same order as in TearDown().
    // The restored list also keeps older.tcfg, a path for which this test creates no file.
    ConfigProbeWindow restored;
    restored.setConfigFileManager(&manager);
    restored.restoreWindowState();
    EXPECT_EQ(restored.lastFileName(), path);
    EXPECT_EQ(restored.recentFiles(), QStringList({path, "/configs/older.tcfg"}));
}

TEST_F(ConfigMainWindow, ResetViewReturnsToTheLayoutBeforeTheRestore)
{
    auto* dock = m_window->findChild<QDockWidget*>("Notice List");
    ASSERT_NE(dock, nullptr);
    // A stored layout without the notice dock.
    {
        TestConfigFileManager manager(runningConfigurator);
        ConfigProbeWindow earlier;
        earlier.setConfigFileManager(&manager);
        earlier.findChild<QDockWidget*>("Notice List")->hide();
        earlier.m_mainToolBar->hide();
        // Written to the shared settings, where the fixture's window finds it on initialize().
        // That window was created earlier and still has its default layout.
        earlier.saveWindowState();
    }
    m_window->initialize(qApp, nullptr, false, false);
    // The window is never shown, so isVisible() would be false in either state. isHidden() tells
    // whether the dock itself was hidden explicitly.
    EXPECT_TRUE(dock->isHidden());
    EXPECT_TRUE(m_window->m_mainToolBar->isHidden());

    m_window->findChild<QAction*>("actionResetView")->trigger();
    EXPECT_FALSE(dock->isHidden());
    EXPECT_FALSE(m_window->m_mainToolBar->isHidden());
}

TEST_F(ConfigMainWindow, ADarkPaletteSwapsImportAndExportIcons)
{
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    // The palette belongs to the whole application, so both images are taken at once and the
    // original is put back before the checks, leaving later tests unaffected.
    QGuiApplication::setPalette(dark);
    const QImage importImage = lvx::testing::iconImage(m_window->m_actionImport->icon(), 16);
    const QImage exportImage = lvx::testing::iconImage(m_window->m_actionExport->icon(), 16);
    QGuiApplication::setPalette(original);

    EXPECT_EQ(importImage, lvx::testing::fileImage(":/images/dark/import", 16));
    EXPECT_EQ(exportImage, lvx::testing::fileImage(":/images/dark/export", 16));
    // Guards against a false pass: if the dark and light pictures were identical, the comparisons
    // above would prove nothing.
    EXPECT_NE(importImage, lvx::testing::fileImage(":/images/import", 16));
    // The icon follows the palette back as well, so the swap is not a one-time choice.
    EXPECT_EQ(lvx::testing::iconImage(m_window->m_actionImport->icon(), 16),
              lvx::testing::fileImage(":/images/import", 16));
}

TEST_F(ConfigMainWindow, DpiChangeReportsTheScreenAgain)
{
    // The native window handle exists only once the window has been shown; before that
    // windowHandle() returns null.
    m_window->show();
    QWindow* handle = m_window->windowHandle();
    ASSERT_NE(handle, nullptr);
    // The spy starts after show(), so it sees only what handleDpiChanged() sends. The signal is
    // repeated with the same screen, which makes listeners recompute although the screen did not
    // change.
    QSignalSpy screens(handle, &QWindow::screenChanged);
    m_window->handleDpiChanged();
    ASSERT_EQ(screens.size(), 1);
    EXPECT_EQ(screens[0][0].value<QScreen*>(), handle->screen());
}

TEST_F(ConfigMainWindow, PopupMenuEndsWithResetView)
{
    // The caller owns the menu returned by createPopupMenu(), so the test has to delete it.
    std::unique_ptr<QMenu> menu(m_window->createPopupMenu());
    ASSERT_NE(menu, nullptr);
    // last() and the index size() - 2 below need entries to be there, so an empty menu must stop
    // the test here.
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().last()->objectName(), "actionResetView");
    EXPECT_TRUE(menu->actions()[menu->actions().size() - 2]->isSeparator());
}

TEST_F(ConfigMainWindow, LoadingKeepsTheRecentFilesInStep)
{
    const QString good = writeConfig("good.tcfg");
    const QString bad = writeConfig("bad.tcfg");
    m_window->addRecentFile(bad);

    // The file on disk is valid; this prepared status alone makes the next open fail. It is used
    // up by that call, so the load of good.tcfg below succeeds.
    m_manager->nextOpen = failureStatus("bad.tcfg: not a configuration file");
    EXPECT_FALSE(m_window->loadConfig(bad, false).isSuccess());
    // A path that fails to load is taken off the list, even though it was there before the
    // attempt.
    EXPECT_TRUE(m_window->recentFiles().isEmpty());

    EXPECT_TRUE(m_window->loadConfig(good, false).isSuccess());
    EXPECT_EQ(m_window->recentFiles(), QStringList({good}));
    EXPECT_EQ(m_manager->testConfiguration()->entries().size(), 1);

    // An empty path is a cancel: nothing reaches the manager.
    const qsizetype calls = m_manager->calls().size();
    EXPECT_EQ(m_window->loadConfig(QString(), false).code(), -1);
    EXPECT_EQ(m_manager->calls().size(), calls);
}

TEST_F(ConfigMainWindow, PasteTakesXmlTextOnly)
{
    m_manager->newFile();
    lvxtest::TestConfiguration* config = m_manager->testConfiguration();
    QList<QPair<QString, int>> changes;
    QObject::connect(config, &ZvConfigurationBase::configurationChanged,
                     [&](const QString& description, int id) { changes.append({description, id}); });

    // A complete document in which only the XML declaration is in capitals, so its refusal shows
    // that the start of the text is matched with regard to case.
    const QString capitals = QString::fromUtf8(TestConfigFileManager::document({{"clock", "12"}}, runningConfigurator))
                                 .replace("<?xml", "<?XML");
    EXPECT_FALSE(m_window->pasteConfig(capitals));
    EXPECT_FALSE(m_window->pasteConfig("clock=12"));
    // Refused text must leave no trace: no change signal and no modified flag.
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_FALSE(config->isModified());

    const QString text = QString::fromUtf8(TestConfigFileManager::document({{"clock", "12"}}, runningConfigurator));
    EXPECT_TRUE(m_window->pasteConfig(text));
    EXPECT_EQ(config->entries(), lvxtest::TestConfiguration::Entries({{"clock", "12"}}));
    EXPECT_TRUE(config->isModified());
    // A paste must end the loading state it may pass through, otherwise the configuration would
    // still report itself as loading.
    EXPECT_FALSE(config->isLoading());
    // The whole paste is reported as one change, not one per entry, with exactly this description
    // and id.
    EXPECT_EQ(changes, (QList<QPair<QString, int>>{{"Paste config", -850}}));
}

TEST_F(ConfigMainWindow, ApplicationFileRequestsWaitForTheStartUp)
{
    auto* app = qobject_cast<ZvApplication*>(QCoreApplication::instance());
    // The signal belongs to ZvApplication, so the test program has to run with that class and not
    // a plain QApplication.
    ASSERT_NE(app, nullptr);
    const QString first = writeConfig("first.tcfg");
    const QString second = writeConfig("second.tcfg");
    emit app->openFile(first);
    emit app->openFile(second);
    // The last one wins; nothing is opened before the start-up step.
    EXPECT_EQ(m_window->m_pendingFile, second);
    // The requests store a path in the window and go no further. The test does not call
    // initialize(), so the manager must not have been asked for anything.
    EXPECT_TRUE(m_manager->calls().isEmpty());
}

// Tests the test manager itself: the other tests rely on its refusals, so it must not accept a
// file with an incomplete header.
TEST_F(ConfigMainWindow, TheTestManagerChecksTheHeader)
{
    const QString valid = writeConfig("valid.tcfg");
    QByteArray withoutVersion = TestConfigFileManager::document({{"clock", "48"}}, runningConfigurator);
    // Removes just the one attribute and leaves well-formed XML. If the text were not found, the
    // document would stay valid and open, and the case would fail visibly.
    withoutVersion.replace("lastSavedWithVersion=\"4.1.0\"", "");
    QByteArray foreignRoot = TestConfigFileManager::document({}, runningConfigurator);
    foreignRoot.replace("zvconfigurationfile_v1", "other_v1");
    struct Case
    {
        const char* name;
        QByteArray content;
        bool opens;
    };
    const Case cases[] = {
        {"complete header", TestConfigFileManager::document({{"clock", "48"}}, runningConfigurator), true},
        {"no lastSavedWithVersion", withoutVersion, false},
        {"another namespace", foreignRoot, false},
        {"not XML", "clock=48", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(m_folder.filePath("checked.tcfg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        // Closing flushes the content to disk before the manager reads the same path.
        file.close();
        const ZvStatus status = m_manager->openFile(file.fileName());
        EXPECT_EQ(status.isSuccess(), c.opens) << status.message().toStdString();
        if (c.opens) {
            EXPECT_EQ(m_manager->lastSavedWithInfo().text(), runningConfigurator.text());
        }
    }
    // After several refusals the same manager can still open a good file.
    EXPECT_TRUE(m_manager->openFile(valid).isSuccess());
}

// A derived window that never got its manager must not reach a null one.
TEST(ConfigMainWindowWithoutManager, OperationsDoNothingAndCloseIsAccepted)
{
    // This test does not use the fixture, so it clears the stored window state itself.
    settings()->remove(QStringLiteral("ZvMainWindow"));
    auto window = std::make_unique<ConfigProbeWindow>();
    window->updateUi();
    window->updateRecentFileActions();
    window->addRecentFile("/configs/a.tcfg");
    EXPECT_FALSE(window->isAcceptableFile("/configs/a.tcfg"));
    // Without a manager there is no file name, not even "Untitled", and the prefix is empty, so
    // the title begins with the placeholder.
    EXPECT_EQ(window->windowTitle(), "[*] - " + QGuiApplication::applicationDisplayName());
    EXPECT_FALSE(window->isModified());
    EXPECT_EQ(window->newConfig().code(), -1);

    QMimeData data;
    data.setText("/configs/a.tcfg");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    window->dragEnterEvent(&enter);
    EXPECT_FALSE(enter.isAccepted());

    QCloseEvent close;
    window->closeEvent(&close);
    EXPECT_TRUE(close.isAccepted());
    settings()->beginGroup("ZvMainWindow");
    // Nothing here calls saveWindowState(): closing alone stores the state, including the path
    // added without a manager.
    EXPECT_EQ(settings()->value("recentFileList").toStringList(), QStringList({"/configs/a.tcfg"}));
    settings()->endGroup();
}

} // namespace
