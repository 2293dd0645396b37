// The design-file main window driving a real manager: against the stand-in
// server (start-up, save results, changes, device changes, close) and, for
// the device refusal the stand-in never gives, the scripted server.
#include "designfixture.h"
#include "scriptedserver.h"

#include "design/designfilemanager.h"
#include "foundation/commandlineparser.h"
#include "foundation/widgets/noticesetview.h"
#include "gui/windows/designmainwindow.h"
#include "shell/shellicons.h"
#include "support/gui/modalresponder.h"
#include "support/queryapi/eventwait.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

namespace lvxtest::design {
namespace {

using norda::config_toolkit::ShellIcon;
using norda::config_toolkit::ZvCommandLineParser;
using norda::config_toolkit::ZvDesignFileManager;
using norda::config_toolkit::ZvMainWindowWithDesignFileSupport;
namespace rpc = norda::config_hw::rpcapi;

// Makes the inherited changeDevices and save callable from the tests, which stand in for the menu
// actions that would trigger them.
class DeviceChangingWindow : public ZvMainWindowWithDesignFileSupport
{
public:
    explicit DeviceChangingWindow(ZvDesignFileManager *manager)
        : ZvMainWindowWithDesignFileSupport(manager, nullptr, true)
    {}

    using ZvMainWindowWithDesignFileSupport::changeDevices;
    using ZvMainWindowWithDesignFileSupport::save;
};

// The label is found by its object name, so renaming it in the window would give a null pointer
// here.
QString saveStatusText(QMainWindow &window)
{
    return window.statusBar()->findChild<QLabel *>("saveStatusText")->text();
}

QImage saveStatusImage(QMainWindow &window)
{
    return window.statusBar()->findChild<QLabel *>("saveStatusIcon")->pixmap().toImage();
}

// Icons are compared as images because two pixmaps have no useful equality. The 16 by 16 size has
// to match the one the status bar uses.
QImage stateIconImage(ShellIcon icon)
{
    return norda::config_toolkit::shellIcon(icon).pixmap(16, 16).toImage();
}

// Keeps the title and text of the next message box and presses OK.
struct NextBox
{
    // Create this before the call that opens the box. The call blocks while the box is open, so
    // the answer has to be arranged in advance. A test that expects no box passes a small number
    // of turns.
    explicit NextBox(int maxTurns = 1000)
        : responder(maxTurns)
    {
        // The callback keeps a pointer to this object, which is why copying is ruled out below.
        // Text and icon are stored before OK is pressed, since the box may be gone once its caller
        // continues.
        responder.answerNext([this](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            ASSERT_NE(box, nullptr);
            text = box->text();
            icon = box->icon();
            lvxtest::pressStandardButton(box, QMessageBox::Ok);
        });
    }
    // No poll may outlive the responder.
    ~NextBox()
    {
        // If no box appears, the responder's failure is the only way out of this loop.
        while (responder.answeredCount() == 0 && responder.failure().isEmpty())
            QCoreApplication::processEvents();
    }
    NextBox(const NextBox &) = delete;
    NextBox &operator=(const NextBox &) = delete;

    lvxtest::ModalResponder responder;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Does nothing on undo or redo. Pushing it is enough to move the stack off its clean state, which
// makes the design count as modified without any server call.
class EmptyEdit : public QUndoCommand
{};

// Counts the save questions.
class CountingPrompts : public RecordingPrompts
{
public:
    // Counts first and then hands over to the base, so the prepared saveAnswer still decides the
    // reply.
    int promptUserShouldSaveModifiedFiles(bool allowDiscard) override
    {
        ++saveQuestions;
        return RecordingPrompts::promptUserShouldSaveModifiedFiles(allowDiscard);
    }
    int saveQuestions = 0;
};

using DesignWindowEndToEnd = StandinDesignTest;

// One session from start to end. The steps build on each other: the first save sets the clean
// point to which the undo returns, and the second device change starts from the devices left by
// the first.
TEST_F(DesignWindowEndToEnd, OpensFromTheCommandLineSavesChangesAndCloses)
{
    const QString path = designPath();
    writeDesign(path, {"MCU-1"});
    auto manager = makeManager();
    DeviceChangingWindow window(manager.get());

    // The command line gives only a relative name. The parser gets the design's folder as its
    // base, so the name must resolve to the full path checked below.
    ZvCommandLineParser parser("test", false, QFileInfo(path).dir());
    parser.addDesignOption(true);
    parser.process(QStringList{"prog", "design.norda"}, false);
    window.initialize(qApp, &parser, true);
    // The window opens the design from the event loop: wait for the open to
    // end either way.
    lvxtest::waitUntil([&] { return !manager->fileName().isEmpty() || !prompts->errors().isEmpty(); });
    ASSERT_EQ(manager->fileName(), path) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it unreplaced, so it
    // belongs to the expected text.
    EXPECT_EQ(window.windowTitle(), path + "[*] - " + QGuiApplication::applicationDisplayName());
    EXPECT_EQ(window.recentFiles().value(0), path);
    const auto *notices = window.findChild<norda::config_toolkit::ZvNoticeSetView *>()->findChild<QTreeWidget *>();
    EXPECT_EQ(notices->topLevelItemCount(), manager->notices().size());

    window.save();
    EXPECT_EQ(saveStatusText(window), "File saved, source code generated");
    EXPECT_EQ(saveStatusImage(window), stateIconImage(ShellIcon::PreferredState));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).dir().filePath("GeneratedSource/design_config.h")));

    // A change, and its undo back to the saved design, bring the result back.
    manager->undoStack()->push(new EmptyEdit);
    // The edit changes only the stack. Undoing it returns to the index of the last save, and with
    // it the earlier text and icon come back without another save.
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_EQ(saveStatusText(window), "Changes are not saved");
    EXPECT_EQ(saveStatusImage(window), stateIconImage(ShellIcon::ValidState));
    manager->undoStack()->undo();
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(saveStatusText(window), "File saved, source code generated");
    EXPECT_EQ(saveStatusImage(window), stateIconImage(ShellIcon::PreferredState));

    // Device changes through the server, one device and then two.
    {
        NextBox box;
        window.changeDevices({"MCU-1", "CO-2"});
        // The wording follows the number of devices before the change: one device here, although
        // two are requested. The next change starts from two and therefore says "devices have".
        EXPECT_EQ(box.text, "The device has been changed from MCU-1 to MCU-1,CO-2.\n"
                            "Select Edit/Undo to revert this change.");
        EXPECT_EQ(box.icon, QMessageBox::Information);
    }
    EXPECT_TRUE(window.isWindowModified());
    {
        NextBox box;
        window.changeDevices({"MCU-1", "CO-3"});
        EXPECT_EQ(box.text, "The devices have been changed from MCU-1,CO-2 to MCU-1,CO-3.\n"
                            "Select Edit/Undo to revert this change.");
    }
    // Saving again leaves nothing modified at the close and shows that the second device change
    // reached the file.
    window.save();
    EXPECT_TRUE(readFile(path).contains("CO-3"));

    window.show();
    // True means the close was accepted. The design and the server connection must both be gone
    // afterwards, not just the window.
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(manager->fileName().isEmpty());
    EXPECT_FALSE(manager->isConnected());
    EXPECT_TRUE(prompts->errors().isEmpty()) << prompts->lines.join('\n').toStdString();
}

TEST_F(DesignWindowEndToEnd, FailedSavesAndCodeGenerationShowTheServersMessage)
{
    // The prefix is the expected status text. With withMessage set, more text must follow it;
    // otherwise the whole status has to equal it.
    struct Case
    {
        const char *faults;
        QString prefix;
        ShellIcon icon;
        bool withMessage;
    };
    const Case cases[] = {
        // The manager never passes on a code-generation message.
        {"fail-codegen", "File saved, source code generation failed", ShellIcon::ConstrainedState, false},
        {"refuse-save", "Save failed - ", ShellIcon::ConstrainedState, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        // Set before this round's server starts. The fault also names the design file, so the two
        // rounds do not share a file.
        scriptFaults(c.faults);
        const QString path = designPath(QString::fromLatin1(c.faults) + ".norda");
        writeDesign(path, {"MCU-1"});
        auto manager = makeManager();
        DeviceChangingWindow window(manager.get());
        window.initialize(qApp, nullptr, true);
        ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
        noteServerOf(path);
        window.save();
        const QString text = saveStatusText(window);
        EXPECT_TRUE(text.startsWith(c.prefix)) << text.toStdString();
        if (c.withMessage) {
            EXPECT_GT(text.size(), c.prefix.size()) << "the server's message follows";
        } else {
            EXPECT_EQ(text, c.prefix);
        }
        EXPECT_EQ(saveStatusImage(window), stateIconImage(c.icon));
        // The refused save leaves the design unsaved, so closing may ask. No lets it close without
        // a second attempt that would be refused again.
        prompts->saveAnswer = QMessageBox::No;
        EXPECT_TRUE(manager->closeFile(true, false));
    }
}

TEST_F(DesignWindowEndToEnd, TheSameDevicesInAnotherOrderOrCaseAreNoChange)
{
    const QString path = designPath();
    writeDesign(path, {"MCU-1", "CO-2"});
    auto manager = makeManager();
    DeviceChangingWindow window(manager.get());
    ASSERT_TRUE(manager->openFile(path));
    noteServerOf(path);
    for (const QStringList &same : {QStringList{"CO-2", "MCU-1"}, QStringList{"mcu-1", "co-2"}}) {
        SCOPED_TRACE(same.join(',').toStdString());
        // No box is expected. Three turns keep the wait in the destructor short, and it ends there
        // through the responder's failure.
        NextBox box(3);
        window.changeDevices(same);
        EXPECT_EQ(manager->undoStack()->count(), 0);
    }
    EXPECT_TRUE(manager->closeFile(true, false));
}

// Each part number counts as often as it occurs, letter case aside.
TEST(DesignWindowDeviceChange, ComparesCountedPartNumbers)
{
    struct Case
    {
        std::vector<std::string> design;
        QStringList requested;
        bool changes;
    };
    // The first two cases need real counting. Every part in {"A", "A"} also occurs in {"A", "B"},
    // so looking up the requested names alone would miss the change. {"A", "B"} against {"b", "a"}
    // is equal once order and case are left aside.
    const Case cases[] = {
        {{"A", "A"}, {"A", "B"}, true},
        {{"A", "B"}, {"A", "A"}, true},
        {{"A"}, {"A", "A"}, true},
        {{"A", "B"}, {"b", "a"}, false},
        {{"MCU-1"}, {"mcu-1"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested.join(',').toStdString());
        ScriptedServerFixture fixture(nullptr, [&](ScriptedHandler &server) { server.scriptDevices(c.design); });
        ASSERT_TRUE(fixture.opened);
        DeviceChangingWindow window(fixture.manager.get());
        NextBox box(c.changes ? 1000 : 3);
        window.changeDevices(c.requested);
        // The server call and the message box go together: one of each for a change, none
        // otherwise. The call count also shows that an unchanged list is recognized before the
        // server is asked.
        EXPECT_EQ(fixture.handler->callCount("applyFixits"), c.changes ? 1 : 0);
        EXPECT_EQ(box.responder.answeredCount(), c.changes ? 1 : 0);
    }
}

// The refusal: the user is told why, then the design closes with the save
// question and the program ends with 1, or the window stays on Cancel.
TEST(DesignWindowDeviceRefusal, TellsTheUserThenClosesOrStays)
{
    // exitCode also tells whether the design closed: 1 means it did and the program ends, 0 means
    // that the user cancelled and the test itself stopped the loop.
    struct Case
    {
        const char *name;
        QStringList requested;
        int saveAnswer;
        QString text;
        int exitCode;
    };
    const QString oneHint = "Please select a device that is supported by this software package.\n";
    const QString manyHint = "Please select devices that are supported by this software package.\n";
    // The hint depends on the number of requested devices: "a device" for one, "devices" for two,
    // even if only one of them is unknown.
    const Case cases[] = {
        {"one device, discard", {"NOPE"}, QMessageBox::No,
         "Error encountered changing device:\nDevice not found: NOPE\n" + oneHint + "Application will now exit.", 1},
        {"two devices, cancel", {"MCU-1", "NOPE"}, QMessageBox::Cancel,
         "Error encountered changing device:\nDevice not found: NOPE\n" + manyHint + "Application will now exit.", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *prompts = new CountingPrompts;
        prompts->saveAnswer = c.saveAnswer;
        ScriptedServerFixture fixture(prompts);
        ASSERT_TRUE(fixture.opened);
        // Set after the fixture has opened the design, so only the device change meets the error.
        fixture.handler->setReply("applyFixits", ReplyKind::Error, "Device not found: NOPE");
        DeviceChangingWindow window(fixture.manager.get());
        window.show();
        // Unsaved work: the close must ask.
        fixture.manager->undoStack()->push(new EmptyEdit);

        NextBox box;
        // The change has to run inside the event loop, because a request to exit made before
        // exec() starts has no effect. The timer therefore fires once the loop is running.
        QTimer::singleShot(0, &window, [&] {
            window.changeDevices(c.requested);
            // The design stayed open, so nothing ended the loop.
            if (!fixture.manager->fileName().isEmpty())
                QCoreApplication::exit(0);
        });
        const int exitCode = QCoreApplication::exec();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(exitCode, c.exitCode);
        // One question per refusal, whichever way it is answered.
        EXPECT_EQ(prompts->saveQuestions, 1);
        // The design is gone exactly when the exit code is 1. The window stays visible in both
        // cases, since the refusal closes the design and not the window itself.
        EXPECT_EQ(fixture.manager->fileName().isEmpty(), c.exitCode == 1);
        EXPECT_EQ(window.isVisible(), true);
    }
}

// A save the server refuses keeps the design open. At the close, the
// refusal names the way out the window offers: close again without saving.
TEST(DesignWindowCloseRefusal, NamesTheWayOut)
{
    const QString refusal = "'/x/design.norda' changed on disk since it was read; it was not saved.";
    const QString wayOut = "Your changes are still open. To close without them, close again and answer No: the "
                           "file stays as it is on disk, and opening it again shows it as it is now.";
    // The same refused save is reached in two ways. Only the one that is part of a close adds the
    // way out, which the recorded error shows after " | ".
    struct Case
    {
        const char *name;
        bool closing;
        QStringList errors;
    };
    const Case cases[] = {
        {"the close's save", true, {refusal + " | " + wayOut}},
        {"a save of its own", false, {refusal}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *prompts = new CountingPrompts;
        prompts->saveAnswer = QMessageBox::Yes;
        ScriptedServerFixture fixture(prompts);
        ASSERT_TRUE(fixture.opened);
        fixture.handler->setReply("saveFile", ReplyKind::Error, refusal.toStdString());
        DeviceChangingWindow window(fixture.manager.get());
        fixture.manager->undoStack()->push(new EmptyEdit);

        if (c.closing) {
            // Yes to the save question leads to the refused save, so the close has to stop and
            // report false. Going on would lose the changes.
            EXPECT_FALSE(fixture.manager->closeFile(true, false));
        } else {
            window.save();
        }
        EXPECT_EQ(prompts->errors(), c.errors);
        // However the save was started, the refusal must leave the design open and still modified,
        // or the advice to close again would make no sense.
        EXPECT_FALSE(fixture.manager->fileName().isEmpty());
        EXPECT_TRUE(fixture.manager->isModified());
        if (c.closing) {
            // The window's message box shows the way out under the refusal.
            lvxtest::ModalResponder responder;
            QString text;
            QString informative;
            responder.answerNext([&](QWidget *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                ASSERT_NE(box, nullptr);
                text = box->text();
                informative = box->informativeText();
                // Pictures are written only when this variable names a folder, so an ordinary run
                // leaves no files behind.
                const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
                if (!shots.isEmpty()) {
                    EXPECT_TRUE(box->grab().save(shots + "/close-refusal.png"));
                }
                lvxtest::pressStandardButton(box, QMessageBox::Ok);
            });
            // The recorder used so far shows no box, so the real prompts are called here with the
            // same texts. showError returns after the responder has pressed OK, which is why the
            // results can be read right below.
            norda::config_toolkit::ZvDesignFileUserPrompts(&window).showError(refusal, wayOut);
            EXPECT_TRUE(responder.failure().isEmpty());
            EXPECT_EQ(text, refusal);
            EXPECT_EQ(informative, wayOut);
        }
        // The way out it names.
        prompts->saveAnswer = QMessageBox::No;
        EXPECT_TRUE(fixture.manager->closeFile(true, false));
        // Still one call, the refused one: answering No must close the design without asking the
        // server to save.
        EXPECT_EQ(fixture.handler->callCount("saveFile"), 1);
    }
}

// When the history goes, because the server said the design moved under the
// window or refused to restore a step, the status line says so.
TEST(DesignWindowHistory, TheStatusLineSaysWhenTheHistoryWent)
{
    const QString text = "The undo history was cleared: the design changed outside this window (saved by another "
                         "client, or read again from its file).";
    // An empty status means that the history must survive. Otherwise the text must appear and the
    // stack must be empty.
    struct Case
    {
        const char *name;
        std::function<void(ScriptedServerFixture &)> act;
        QString status;
    };
    const Case cases[] = {
        {"the server's message",
         [](ScriptedServerFixture &fixture) {
             // The message is only queued here. The explicit poll makes the manager fetch it at
             // once, so the test does not wait for a timer.
             rpc::ServerMessage invalid;
             invalid.type = rpc::ServerMessageType::SNAPSHOTS_INVALID;
             fixture.handler->setServerMessages({invalid});
             fixture.manager->pollServerMessages();
         },
         text},
        {"an undo the server refused",
         [](ScriptedServerFixture &fixture) {
             // Only the restore of the snapshot is refused, so the step itself was recorded
             // normally before the undo failed.
             fixture.handler->setReply("restoreSnapshot snapshot", ReplyKind::Error, "changed under you");
             fixture.manager->trampolineUndo();
         },
         text},
        {"an undo the server restored", [](ScriptedServerFixture &fixture) { fixture.manager->trampolineUndo(); },
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerFixture fixture(new CountingPrompts);
        ASSERT_TRUE(fixture.opened);
        DeviceChangingWindow window(fixture.manager.get());
        // Puts one real step on the stack. Without it there would be nothing to undo and an empty
        // stack would prove nothing.
        ASSERT_TRUE(fixture.manager->setSelectedDevices(nullptr, {"A"}).isSuccess());
        ASSERT_EQ(fixture.manager->undoStack()->count(), 1);
        c.act(fixture);
        EXPECT_EQ(window.statusBar()->currentMessage(), c.status);
        const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
        if (!shots.isEmpty() && !c.status.isEmpty()) {
            window.resize(900, 400);
            window.show();
            QCoreApplication::processEvents();
            // Checked again because showing the window and handling its events could have replaced
            // the status message.
            EXPECT_EQ(window.statusBar()->currentMessage(), c.status);
            EXPECT_TRUE(window.grab().save(shots + "/window-history-cleared.png"));
        }
        // The successful undo still counts 1, because an undone step stays on the stack for redo.
        // A cleared history counts 0.
        EXPECT_EQ(fixture.manager->undoStack()->count(), c.status.isEmpty() ? 1 : 0);
    }
}

// The text of a tool tip as its label shows it: rich when it looks so.
QString shownToolTip(const QString &tip)
{
    // A tool tip guesses its format from the text. Unescaped, "<b>bold</b>" would come back from
    // here as "bold", so a comparison with the typed text would fail.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// An undo step's text names a device's item from the design; the toolbar's
// undo and redo buttons take their tool tips from it.
TEST(DesignWindowToolTips, ShowUndoTextsAsTyped)
{
    // Names that look like formatting, a link and a picture. Shown as rich text they would lose
    // their tags, and the last would keep little more than " after".
    const QString names[] = {
        "<b>bold</b>",
        "<a href=\"file:///tmp/x.desktop\">NAME</a>",
        "<img src=\"picture.png\"> after",
    };
    ScriptedServerFixture fixture(new CountingPrompts);
    ASSERT_TRUE(fixture.opened);
    DeviceChangingWindow window(fixture.manager.get());
    // Collects the tips anew at each call, since pushing and undoing change them. The search
    // covers tool buttons at any depth, so the toolbars need no names here.
    const auto shownTips = [&window] {
        QStringList tips;
        for (const QToolButton *button : window.findChildren<QToolButton *>())
            tips << shownToolTip(button->toolTip());
        return tips;
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString text = "'" + name + "' Parameters Set";
        auto *edit = new EmptyEdit;
        edit->setText(text);
        fixture.manager->undoStack()->push(edit);
        // Exactly one button may name the step: undo after the push, redo after the undo. By then
        // the undo button has moved on to the step before, whose name differs, so a tip left
        // behind would give two.
        EXPECT_TRUE(shownTips().filter(text).size() == 1) << shownTips().join('\n').toStdString();
        fixture.manager->undoStack()->undo();
        EXPECT_TRUE(shownTips().filter(text).size() == 1) << shownTips().join('\n').toStdString();
        // Redone, the step lies below the next name's edit, which gives the undo button an older
        // text to fall back on.
        fixture.manager->undoStack()->redo();
    }
}

// The text a label shows, as a user reads it.
QString shownLabelText(const QLabel *label)
{
    // Follows the label's own choice: rich text is converted, automatic format is converted only
    // if the text looks rich, and other formats are returned as they are. Testing the text alone
    // would misjudge a label set to plain text.
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// The save status line carries the server's messages, which name files and
// devices from outside.
TEST(DesignWindowSaveStatus, ShowsTheServersMessageAsTyped)
{
    const QString messages[] = {
        "<b>bold</b>",
        "<a href=\"file:///tmp/x.desktop\">NAME</a>",
        "<img src=\"picture.png\"> after",
    };
    ScriptedServerFixture fixture(new CountingPrompts);
    ASSERT_TRUE(fixture.opened);
    DeviceChangingWindow window(fixture.manager.get());
    const QLabel *status = window.statusBar()->findChild<QLabel *>("saveStatusText");
    ASSERT_NE(status, nullptr);
    for (const QString &message : messages) {
        SCOPED_TRACE(message.toStdString());
        // The signal is sent by hand, so no save takes place and the message reaches the label
        // exactly as written. This first form is a failed save; the second is a successful save
        // whose code generation failed, with the message as its last argument.
        emit fixture.manager->saveFileAttempted(false, message, false, std::nullopt, std::nullopt);
        // Compared as std::string so that a failure prints readable text. Both forms write to the
        // same label, so each check also shows that the previous text was replaced.
        EXPECT_EQ(shownLabelText(status).toStdString(), ("Save failed - " + message).toStdString());
        emit fixture.manager->saveFileAttempted(true, std::nullopt, true, false, message);
        EXPECT_EQ(shownLabelText(status).toStdString(),
                  ("File saved, source code generation failed - " + message).toStdString());
    }
}

} // namespace
} // namespace lvxtest::design
