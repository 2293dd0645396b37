// The design-file main window over a manager that needs no server: the
// save status, the recent files and their settings, closing, drops, links,
// the notice refresh count, the menus and the application's open requests.
#include "binding/widgets/application.h"
#include "focussettlingprobe.h"
#include "design/designfilemanager.h"
#include "design/designfileuserprompts.h"
#include "design/keyboardfocus.h"
#include "design/promptdialogs.h"
#include "foundation/commandlineparser.h"
#include "foundation/designdata.h"
#include "foundation/records/location.h"
#include "foundation/records/noticetype.h"
#include "foundation/widgets/noticesetview.h"
#include "gui/shellwidgets/focusouttextedit.h"
#include "gui/windows/designmainwindow.h"
#include "shell/shellicons.h"
#include "shell/windowsettings.h"
#include "support/gui/urlcapture.h"
#include "support/gui/windowwait.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace norda::config_toolkit;

namespace designwindowtest {

// Answers the save question as told and records what it was asked.
class AnsweringPrompts : public ZvDesignFileUserPrompts
{
public:
    // The discard flag is ignored; the counter lets a test prove that exactly one question was
    // asked, whatever the answer was.
    int promptUserShouldSaveModifiedFiles(bool) override
    {
        ++saveQuestions;
        return saveAnswer;
    }
    // The null path stands for a dismissed dialog, so a test can see that the question came up
    // without any design being opened by it.
    QString promptForDesignFileToOpen() override
    {
        ++openQuestions;
        return QString();
    }
    void showError(const QString& text, const QString&, const QString&) override { errors << text; }

    // With No as the default, a modified design is discarded rather than saved or kept, so tests
    // that don't care about the question can still close or replace a design.
    int saveAnswer = QMessageBox::No;
    int saveQuestions = 0;
    int openQuestions = 0;
    QStringList errors;
};

// The manager's file steps without a server: an open records the path.
class OfflineManager : public ZvDesignFileManager
{
public:
    // The caller keeps its own pointer to the prompts, which is how a test changes the answers
    // after the manager has been built.
    explicit OfflineManager(AnsweringPrompts* prompts)
        : ZvDesignFileManager(std::nullopt, prompts, new QUndoStack, nullptr, false)
    {}

    // Always succeeds, so opening an existing file never fails here, and the recorded paths show
    // which designs were requested and in what order.
    bool loadFile(const QString& path) override
    {
        loaded << path;
        return true;
    }
    // The result code 0 counts as declined, so a request for a new design is recorded in the list
    // and goes no further than this step.
    std::unique_ptr<ZvOpenNewFileData> newDesignData(const QString& path) override
    {
        created << path;
        return std::make_unique<ZvOpenNewFileData>(0, path);
    }
    // Reports success without writing, so the design files on disk stay empty throughout.
    bool saveFile(bool, bool) override { return true; }

    QStringList loaded;
    QStringList created;
};

// Does nothing on undo or redo. Pushing it merely moves the undo stack off its clean index, which
// is all it takes for a design to count as modified.
class EditCommand : public QUndoCommand
{
public:
    EditCommand()
        : QUndoCommand(QStringLiteral("edit"))
    {}
};

// Makes protected members of the window callable from the tests and counts how often it fetches
// its notices, which tells a real refresh from a skipped one.
class DesignProbeWindow : public ZvMainWindowWithDesignFileSupport
{
public:
    DesignProbeWindow(ZvDesignFileManager* manager, bool undoSupport)
        : ZvMainWindowWithDesignFileSupport(manager, nullptr, undoSupport)
    {}

    // A non-empty replacement list wins over the manager's notices, so a test can control what the
    // notice list shows without a real design.
    ZvNotices noticesToShow(const ZvNotices& notices) override
    {
        ++noticeFetches;
        return shownNotices.isEmpty() ? notices : shownNotices;
    }

    using ZvMainWindowWithDesignFileSupport::createPopupMenu;
    using ZvMainWindowWithDesignFileSupport::linkActivated;
    using ZvMainWindowWithDesignFileSupport::noticeRefreshSuspended;
    using ZvMainWindowWithDesignFileSupport::resumeNoticeRefresh;
    using ZvMainWindowWithDesignFileSupport::suspendNoticeRefresh;

    ZvNotices shownNotices;
    int noticeFetches = 0;
};

// Flattens a menu into its texts with "|" for each separator, so one list comparison checks
// entries, grouping and order together. Texts keep their mnemonic ampersands. With visibleOnly,
// hidden actions drop out, separators included.
QStringList designActionTexts(const QList<QAction*>& actions, bool visibleOnly = false)
{
    QStringList texts;
    for (const QAction* action : actions) {
        if (visibleOnly && !action->isVisible())
            continue;
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return texts;
}

// 0: the state icon, 1: the text.
QLabel* statusLabel(QMainWindow& window, int index)
{
    // Looks the labels up by object name, so renaming them in the window makes this return null.
    return window.statusBar()->findChild<QLabel*>(index == 0 ? QStringLiteral("saveStatusIcon")
                                                             : QStringLiteral("saveStatusText"));
}

// Pixmaps have no content comparison, so icons are compared as images. Both sides must have the
// same size, hence the 16 by 16 rendering here has to match the size used in the status bar.
QImage stateImage(ShellIcon icon)
{
    return shellIcon(icon).pixmap(16, 16).toImage();
}

QStringList storedRecentFiles()
{
    // A group stays in force on the settings object until it is ended; without the matching
    // endGroup, later keys would be read below this group.
    settings()->beginGroup(QStringLiteral("ZvMainWindowWithDesignFileSupport"));
    const QStringList stored = settings()->value(QStringLiteral("recentFiles")).toStringList();
    settings()->endGroup();
    return stored;
}

void forgetDesignWindowSettings()
{
    // Removing a group name drops every key below it, so no test sees a recent list or a layout
    // stored by another.
    settings()->remove(QStringLiteral("ZvMainWindowWithDesignFileSupport"));
    settings()->remove(QStringLiteral("ZvMainWindow"));
}

// A window over an offline manager with a design folder.
class DesignWindowTest : public ::testing::Test
{
protected:
    // The member initialisers run before this body, so the window is already built when the
    // settings are removed. The destructor body in turn runs while the window still exists.
    DesignWindowTest() { forgetDesignWindowSettings(); }
    ~DesignWindowTest() override { forgetDesignWindowSettings(); }

    // The file has to exist, since opening a missing path takes the new-design route, which this
    // manager declines. An empty file is enough because loading never reads it. The check is an
    // EXPECT because ASSERT can't be used in a function that returns a value.
    QString makeDesign(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    void markModified() { manager->undoStack()->push(new EditCommand); }

    // The order of these members matters: the manager's initialiser needs the prompts and the
    // window's needs the manager. Destruction runs in reverse, so the window goes before the
    // manager it points to.
    QTemporaryDir folder;
    AnsweringPrompts* prompts = new AnsweringPrompts;
    std::unique_ptr<OfflineManager> manager = std::make_unique<OfflineManager>(prompts);
    std::unique_ptr<DesignProbeWindow> window = std::make_unique<DesignProbeWindow>(manager.get(), true);
};

} // namespace designwindowtest

using namespace designwindowtest;

TEST_F(DesignWindowTest, SaveResultTextAndIcon)
{
    // An empty optional means that there is no message or that the step didn't run, which differs
    // from a step that ran and failed.
    struct Case
    {
        const char* name;
        bool saved;
        std::optional<QString> saveError;
        bool codeGenAttempted;
        std::optional<bool> codeGenSucceeded;
        std::optional<QString> codeGenError;
        QString text;
        ShellIcon icon;
    };
    // The second case has both steps failing: the text is just "Save failed", so a failed save
    // hides the outcome of the code generation. A message is appended after " - " only where there
    // is one, and any failure selects the constrained icon.
    const Case cases[] = {
        {"save failed with message", false, QStringLiteral("disk full"), false, std::nullopt, std::nullopt,
         "Save failed - disk full", ShellIcon::ConstrainedState},
        {"save failed without message", false, std::nullopt, true, false, std::nullopt, "Save failed",
         ShellIcon::ConstrainedState},
        {"saved, no code generation", true, std::nullopt, false, std::nullopt, std::nullopt, "File saved",
         ShellIcon::PreferredState},
        {"saved and generated", true, std::nullopt, true, true, std::nullopt, "File saved, source code generated",
         ShellIcon::PreferredState},
        {"generation failed with message", true, std::nullopt, true, false, QStringLiteral("no template"),
         "File saved, source code generation failed - no template", ShellIcon::ConstrainedState},
        {"generation failed without message", true, std::nullopt, true, false, std::nullopt,
         "File saved, source code generation failed", ShellIcon::ConstrainedState},
    };
    QLabel* icon = statusLabel(*window, 0);
    QLabel* text = statusLabel(*window, 1);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(text, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emitting the signal directly tests the display without a save. The slot runs within the
        // emit, so the labels can be read straight after. All cases share one window, so each
        // result must fully replace the one before.
        emit manager->saveFileAttempted(c.saved, c.saveError, c.codeGenAttempted, c.codeGenSucceeded,
                                        c.codeGenError);
        EXPECT_EQ(text->text(), c.text);
        EXPECT_EQ(icon->pixmap().toImage(), stateImage(c.icon));
    }
}

TEST_F(DesignWindowTest, AChangeShowsUnsavedAndItsUndoBringsTheResultBack)
{
    // Only sets the name, so the window has an open design without a load.
    manager->setFileName(makeDesign("a.norda"));
    emit manager->saveFileAttempted(true, std::nullopt, true, false, QStringLiteral("no template"));
    // The pushed command makes the stack dirty, and the unsaved state covers the failed generation
    // shown until now.
    markModified();
    EXPECT_EQ(statusLabel(*window, 1)->text(), "Changes are not saved");
    EXPECT_EQ(statusLabel(*window, 0)->pixmap().toImage(), stateImage(ShellIcon::ValidState));
    EXPECT_TRUE(window->isWindowModified());
    // Undoing the only command brings the stack back to its clean index. The window must have kept
    // the last save result to show it again, including its message.
    manager->undoStack()->undo();
    EXPECT_EQ(statusLabel(*window, 1)->text(), "File saved, source code generation failed - no template");
    EXPECT_EQ(statusLabel(*window, 0)->pixmap().toImage(), stateImage(ShellIcon::ConstrainedState));
    EXPECT_FALSE(window->isWindowModified());
    // A close (a complete refresh) clears the result.
    bool closed = false;
    // Called by name through the meta-object, so the method has to stay invokable and keep its
    // bool result. The stack is clean by now, so no save question interrupts the close.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "closeCurrentFile", Q_RETURN_ARG(bool, closed)));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(statusLabel(*window, 1)->text().isEmpty());
    EXPECT_TRUE(statusLabel(*window, 0)->pixmap().isNull());
}

TEST_F(DesignWindowTest, TitleAndFileActionsFollowTheDesign)
{
    const QString display = QGuiApplication::applicationDisplayName();
    const QString path = makeDesign("a.norda");
    // Relies on File being the first menu in the bar.
    QMenu* file = window->menuBar()->actions().first()->menu();
    // Matches the whole text with its ampersand, so "&Save" can't be mistaken for a longer entry
    // that starts alike.
    const auto fileAction = [&](const char* text) {
        for (QAction* action : file->actions()) {
            if (action->text() == QLatin1String(text))
                return action;
        }
        return static_cast<QAction*>(nullptr);
    };
    for (const char* text : {"&Save", "&Close", "Open in S&ystem Explorer"}) {
        EXPECT_FALSE(fileAction(text)->isEnabled()) << text;
    }

    ASSERT_TRUE(manager->openFile(path));
    // "[*]" is Qt's placeholder for the modified marker; windowTitle() returns it unexpanded, and
    // it must be in the title for setWindowModified to have a visible effect.
    EXPECT_EQ(window->windowTitle(), path + "[*] - " + display);
    for (const char* text : {"&Save", "&Close", "Open in S&ystem Explorer"}) {
        EXPECT_TRUE(fileAction(text)->isEnabled()) << text;
    }

    // Has to exist before the trigger so that the URL lands here. What is expected is the folder
    // that holds the design, not the design file itself.
    lvxtest::UrlCapture capture;
    fileAction("Open in S&ystem Explorer")->trigger();
    EXPECT_EQ(capture.urls(), QList<QUrl>{QUrl::fromLocalFile(folder.path())});

    fileAction("&Close")->trigger();
    // With no design open, the title falls back to the application's name alone, without a
    // placeholder or a separator.
    EXPECT_EQ(window->windowTitle(), display);
    EXPECT_FALSE(fileAction("&Save")->isEnabled());
}

TEST_F(DesignWindowTest, ElevenDesignsListTenAndStoreEleven)
{
    // One more design than the menu shows, so the limit of the menu and the longer stored list can
    // be told apart.
    QStringList paths;
    for (int i = 0; i < 11; ++i)
        paths << makeDesign(QStringLiteral("design%1.norda").arg(i));
    for (const QString& path : paths) {
        ASSERT_TRUE(manager->openFile(path));
    }
    // The same design again stays at the front once.
    ASSERT_TRUE(manager->openFile(paths.last()));

    QMenu* file = window->menuBar()->actions().first()->menu();
    QStringList expected;
    // The newest design comes first: i = 0 gives "&0" with paths[10] and i = 9 gives "&9" with
    // paths[1]. The oldest, paths[0], has no entry but still counts in recentFiles().
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("&%1 %2").arg(i).arg(paths[10 - i]);
    const QStringList shown = designActionTexts(file->actions(), true);
    const qsizetype first = shown.indexOf(expected.first());
    // indexOf gives -1 for a missing entry, and the next check reads the position before the first
    // one, so at least 1 is needed.
    ASSERT_GE(first, 1);
    EXPECT_EQ(shown[first - 1], "|");
    EXPECT_EQ(shown.mid(first, 10), expected);
    EXPECT_EQ(window->recentFiles().size(), 11);


    // Closing is what writes the list to the settings. Nothing is modified, so no question comes
    // up.
    window->close();
    QStringList newestFirst = paths;
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(storedRecentFiles(), newestFirst);

    // A design deleted since is gone from the next window's list.
    ASSERT_TRUE(QFile::remove(paths[5]));
    // A second window on the same manager reads the list back in restoreWindowState(); the
    // constructor alone isn't relied on for that. Ten of the eleven paths should remain, in
    // unchanged order.
    DesignProbeWindow next(manager.get(), false);
    next.restoreWindowState();
    newestFirst.removeAll(paths[5]);
    EXPECT_EQ(next.recentFiles(), newestFirst);
    EXPECT_FALSE(designActionTexts(next.menuBar()->actions().first()->menu()->actions(), true)
                     .join('\n')
                     .contains(paths[5]));

    // An entry opens its design and moves it to the front.
    manager->loaded.clear();
    // The first window was closed but not destroyed, so its menu still works. expected[3] is the
    // entry "&3" with paths[10 - 3], which is paths[7].
    for (QAction* action : file->actions()) {
        if (action->text() == expected[3])
            action->trigger();
    }
    EXPECT_EQ(manager->loaded, QStringList{paths[7]});
    EXPECT_EQ(window->recentFiles().first(), paths[7]);
}

TEST_F(DesignWindowTest, CancelledCloseKeepsTheWindowAndTheSettings)
{
    struct Case
    {
        const char* name;
        int answer;
        bool closes;
    };
    for (const Case& c : {Case{"cancel", QMessageBox::Cancel, false}, Case{"discard", QMessageBox::No, true}}) {
        SCOPED_TRACE(c.name);
        // Starts each case without stored groups, so finding them afterwards proves that this very
        // close wrote them.
        forgetDesignWindowSettings();
        ASSERT_TRUE(manager->openFile(makeDesign("a.norda")));
        markModified();
        window->show();
        prompts->saveAnswer = c.answer;
        // Taken after the design is open, so only the question raised by close() is counted.
        const int questions = prompts->saveQuestions;
        EXPECT_EQ(window->close(), c.closes);
        EXPECT_EQ(prompts->saveQuestions, questions + 1);
        EXPECT_EQ(window->isVisible(), !c.closes);
        // The settings may be written only once the close is certain; a cancelled close must leave
        // neither group behind.
        EXPECT_EQ(settings()->childGroups().contains("ZvMainWindowWithDesignFileSupport"), c.closes);
        EXPECT_EQ(settings()->childGroups().contains("ZvMainWindow"), c.closes);
        // The cancelled case leaves the design modified and the answer at Cancel. Without this
        // reset, opening the design in the next case would ask again and be refused.
        manager->clearUndoStack();
    }
}

TEST_F(DesignWindowTest, DropsOpenTheFirstLocalFileOnly)
{
    const QString open = makeDesign("open.norda");
    const QString first = makeDesign("first.norda");
    const QString second = makeDesign("second.norda");
    struct Case
    {
        const char* name;
        QList<QUrl> urls;
        bool accepted;
        QStringList loaded;
    };
    // The first URL alone decides. Two local files load just the first, and a web address in front
    // makes the whole drop refused even though a local file follows.
    const Case cases[] = {
        {"two files", {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}, true, {first}},
        {"a web address", {QUrl(QStringLiteral("https://example.org/a.norda"))}, false, {}},
        {"a web address before a file", {QUrl(QStringLiteral("https://example.org/")), QUrl::fromLocalFile(first)},
         false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives every case an open design to lose, then forgets that load so the list holds only
        // what the drop caused.
        ASSERT_TRUE(manager->openFile(open));
        manager->loaded.clear();
        QMimeData data;
        data.setUrls(c.urls);

        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starting as not accepted means that an accepted event can only be the work of the
        // window's handling.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(window.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);

        // Sent even where the drag was refused, so the drop handling has to check the URLs itself
        // and can't lean on the earlier event.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QCoreApplication::sendEvent(window.get(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        EXPECT_EQ(manager->loaded, c.loaded);
        // A refused drop leaves the open design alone: nothing is created.
        EXPECT_TRUE(manager->created.isEmpty());
        // An accepted drop replaces the open design. The expected list is empty for refused drops,
        // so its first element is read only in the accepted cases.
        EXPECT_EQ(manager->fileName(), c.accepted ? c.loaded.first() : open);
    }
}

TEST_F(DesignWindowTest, LinksAreComparedExactly)
{
    struct Case
    {
        const char* link;
        int opens;
        int creates;
    };
    // Both the leading "#" and the lower case count: "#open" asks for a file, while "#Open" and
    // "open" do nothing. The help links neither ask nor create.
    const Case cases[] = {{"#open", 1, 0}, {"#new", 0, 1}, {"#Open", 0, 0}, {"#NEW", 0, 0},
                          {"#help", 0, 0}, {"#Help", 0, 0}, {"open", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The window and its manager serve all cases, so both records are reset to count one link
        // at a time.
        prompts->openQuestions = 0;
        manager->created.clear();
        window->linkActivated(QString::fromLatin1(c.link));
        EXPECT_EQ(prompts->openQuestions, c.opens);
        EXPECT_EQ(manager->created.size(), c.creates);
    }
}

TEST_F(DesignWindowTest, SuspendedNoticeRefreshCountsAndCatchesUp)
{
    const ZvNotice notice(errorNoticeType(),
                          std::make_shared<ZvLocationInfoLocation>("dev", "uart[0]", "", "", "UART 0"),
                          QStringLiteral("broken"), {});
    // From here on, each refresh that really runs puts exactly one entry in the tree, so an empty
    // tree means that no refresh has happened.
    window->shownNotices = {notice};
    auto* tree = window->findChild<ZvNoticeSetView*>()->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);

    // A resume without a suspend must not push the count below zero, or the next suspend would
    // have no effect.
    window->resumeNoticeRefresh();
    EXPECT_EQ(window->noticeRefreshSuspended(), 0);
    window->suspendNoticeRefresh();
    window->suspendNoticeRefresh();
    // Arrives with the count at 2, so the refresh is only noted as pending. The first resume
    // lowers the count to 1 and must still fetch nothing.
    emit manager->fileModified();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    window->resumeNoticeRefresh();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    const int fetches = window->noticeFetches;
    // The count reaches 0 here and the pending refresh is made up for with a single fetch.
    window->resumeNoticeRefresh();
    EXPECT_EQ(window->noticeFetches, fetches + 1);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    window->resumeNoticeRefresh();
    window->resumeNoticeRefresh();
    EXPECT_EQ(window->noticeRefreshSuspended(), 0);
    // Nothing pending: no second fetch.
    EXPECT_EQ(window->noticeFetches, fetches + 1);
}

// The manager's prompts show their dialogs, and saving commits the focused
// editor, once a design window exists.
TEST(DesignWindowServices, TheWindowInstallsTheDialogsAndTheFocusSettling)
{
    // An earlier test in the same process may have installed the services already; removing them
    // first ties the checks below to this window's constructor.
    uninstallDesignWidgetServices();
    OfflineManager manager(new AnsweringPrompts);
    DesignProbeWindow window(&manager, false);
    EXPECT_NE(promptDialogs(), nullptr);
    EXPECT_EQ(focusLossesWhenSettling(window), 1);
}

TEST(DesignWindowMenus, UndoSupportDecidesTheEditMenuAndTheUndoButtons)
{
    struct Case
    {
        bool undoSupport;
        QStringList menus;
        int toolBarActions;
    };
    // The binding's environment fills the Settings menu.
    for (const Case& c : {Case{true, {"&File", "&Edit", "&Settings", "&View", "&Help"}, 5},
                          Case{false, {"&File", "&Settings", "&View", "&Help"}, 2}}) {
        SCOPED_TRACE(c.undoSupport);
        auto* prompts = new AnsweringPrompts;
        OfflineManager manager(prompts);
        DesignProbeWindow window(&manager, c.undoSupport);
        QStringList menus;
        for (QAction* action : window.menuBar()->actions()) {
            // Hidden menus stay in the bar's action list, so they have to be filtered out here.
            if (action->menu() && action->isVisible())
                menus << action->text();
        }
        EXPECT_EQ(menus, c.menus);
        auto* toolBar = window.findChild<QToolBar*>(QStringLiteral("File Toolbar"));
        ASSERT_NE(toolBar, nullptr);
        EXPECT_EQ(toolBar->actions().size(), c.toolBarActions);
        // The window is never shown, so isVisible() would be false in any case; isHidden() tells
        // that the tool bar itself is hidden.
        EXPECT_TRUE(toolBar->isHidden());
        // Undo is off in a fresh manager, so it is the window that turns it on, and only when
        // built with undo support.
        EXPECT_EQ(manager.isUndoEnabled(), c.undoSupport);

        QMenu* view = nullptr;
        for (QAction* action : window.menuBar()->actions()) {
            if (action->text() == "&View")
                view = action->menu();
        }
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(designActionTexts(view->actions()),
                  (QStringList{"&Notice List", "|", "&Toolbar", "|", "&Reset View"}));
    }
}

TEST_F(DesignWindowTest, OpenRequestsAndTheCommandLineLoadTheDesign)
{
    const QString fromApplication = makeDesign("requested.norda");
    const QString fromCommandLine = makeDesign("started.norda");
    // The parser gets the test folder as its base, so the relative "started.norda" below resolves
    // to the full path in fromCommandLine.
    ZvCommandLineParser parser(QStringLiteral("test"), false, QDir(folder.path()));
    parser.addDesignOption(true);
    parser.process(QStringList{"prog", "started.norda"}, false);

    // The test program must run with this application class, since its openFile signal is used
    // below.
    auto* application = qobject_cast<ZvApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    window->initialize(application, &parser, true);
    // The command-line design may load only once the event loop runs. The loop ends as soon as a
    // load is recorded, and the limit of 100 turns keeps a failure from hanging the test.
    for (int turn = 0; turn < 100 && manager->loaded.isEmpty(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(manager->loaded, QStringList{fromCommandLine});

    // Unlike the start-up load, this one is expected to finish within the emit, with no event
    // processing in between.
    emit application->openFile(fromApplication);
    EXPECT_EQ(manager->loaded, (QStringList{fromCommandLine, fromApplication}));
    EXPECT_EQ(window->recentFiles().first(), fromApplication);
}

// The hooks are virtual: a meta-call reaches the derived window's override.
TEST(DesignWindowMetaCalls, RunTheMostDerivedOverride)
{
    // Each override records a call and does nothing else, so the list shows whether the derived
    // version ran.
    class HookWindow : public ZvMainWindowWithDesignFileSupport
    {
    public:
        explicit HookWindow(ZvDesignFileManager* manager)
            : ZvMainWindowWithDesignFileSupport(manager, nullptr, false)
        {}
        void gotoLocation(const ZvLocation*, bool) override { calls << "gotoLocation"; }
        void contentsModified(const ZvNotices&, bool) override { calls << "contentsModified"; }
        void save() override { calls << "save"; }
        void linkActivated(const QString& link) override { calls << link; }
        QStringList calls;
    };
    auto* prompts = new AnsweringPrompts;
    OfflineManager manager(prompts);
    HookWindow window(&manager);
    // Drops whatever was recorded during set-up, so only the four calls below count.
    window.calls.clear();
    // invokeMethod finds the method by its name and argument types and returns false when none
    // fits, so a changed signature shows up in the ASSERT rather than as a missing call.
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "gotoLocation", Q_ARG(const norda::config_toolkit::ZvLocation*, nullptr),
                                          Q_ARG(bool, true)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "contentsModified", Q_ARG(ZvNotices, ZvNotices()), Q_ARG(bool, false)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "save"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "linkActivated", Q_ARG(QString, "#x")));
    EXPECT_EQ(window.calls, (QStringList{"gotoLocation", "contentsModified", "save", "#x"}));
}

TEST_F(DesignWindowTest, ResetViewReturnsToTheStartUpLayout)
{
    // Runs before any change to the layout, which makes the hidden tool bar and the shown notice
    // list the state to return to.
    window->initialize(qApp, nullptr, true);
    window->show();
    auto* toolBar = window->findChild<QToolBar*>(QStringLiteral("File Toolbar"));
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("Notice List"));
    ASSERT_NE(toolBar, nullptr);
    ASSERT_NE(dock, nullptr);
    // Both are set to the opposite of their start-up state, so a reset that misses one of them is
    // noticed.
    toolBar->show();
    dock->hide();
    window->findChild<QAction*>(QStringLiteral("actionResetView"))->trigger();
    EXPECT_TRUE(toolBar->isHidden());
    EXPECT_FALSE(dock->isHidden());
    // The dock and tool-bar menu ends with the same entry.
    std::unique_ptr<QMenu> popup(window->createPopupMenu());
    // createPopupMenu() hands the menu to its caller, hence the unique_ptr. The check protects the
    // access to the last entry.
    ASSERT_FALSE(popup->actions().isEmpty());
    EXPECT_EQ(popup->actions().last()->objectName(), "actionResetView");
    EXPECT_TRUE(popup->actions()[popup->actions().size() - 2]->isSeparator());
}

TEST_F(DesignWindowTest, SettingsMenuAppearsWithTheBindingsEnvironment)
{
    // The Settings menu depends on this environment, so its absence is reported here rather than
    // as a missing menu.
    ASSERT_NE(ZvLvxEnv::queryEnvironment(), nullptr);
    // This local hides the settings() function for the rest of the test.
    QMenu* settings = nullptr;
    for (QAction* action : window->menuBar()->actions()) {
        if (action->text() == "&Settings")
            settings = action->menu();
    }
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->actions().size(), 1);
    EXPECT_EQ(settings->actions().first()->text(), "&Lumivex Settings...");
    EXPECT_TRUE(settings->menuAction()->isVisible());
}
