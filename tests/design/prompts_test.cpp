// The graphical prompts, answered by the shared modal responder.
#include "design/designfileuserprompts.h"
#include "design/keyboardfocus.h"
#include "foundation/designdata.h"
#include "gui/shellwidgets/focusouttextedit.h"
#include "support/gui/modalresponder.h"
#include "support/gui/windowwait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace lvxtest::design {
namespace {

using norda::config_toolkit::ZvDesignData;
using norda::config_toolkit::ZvDesignFileUserPrompts;

// What a dialog showed, taken before it is answered.
struct Shown
{
    // text, format, buttons and icon are filled for a QMessageBox alone; another kind of dialog
    // leaves them at these defaults.
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // True when the override cursor was an arrow while the dialog stood open. It is assigned at
    // each answer, so a reused Shown carries no old value here.
    bool arrowCursor = false;
    // Filled from dialogs that hold a QListWidget, one text per row. Rows are appended, so a Shown
    // reused for a second list would hold the rows of both.
    QStringList entries;
    QString label;
};

// Answers the next dialog with `button`, saving its picture under the
// screenshot folder when one is given.
void answerWith(ModalResponder &responder, Shown &shown, int button, const QString &picture)
{
    // Call this before the prompt: the lambda runs later, while the prompt blocks in its modal
    // dialog. It captures `shown` by reference, so that object must outlive the answer, whereas
    // button and picture are copied because this function has returned by then.
    responder.answerNext([&shown, button, picture](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            shown.text = box->text();
            shown.format = box->textFormat();
            shown.buttons = box->standardButtons();
            shown.icon = box->icon();
        }
        // The label is looked up inside this branch, so it stays empty for dialogs without a list.
        if (auto *list = dialog->findChild<QListWidget *>()) {
            for (int row = 0; row < list->count(); ++row) {
                shown.entries.append(list->item(row)->text());
            }
            shown.label = dialog->findChild<QLabel *>()->text();
        }
        // overrideCursor() returns null when no override cursor is set, so the pointer is tested
        // before its shape is read.
        shown.arrowCursor = QGuiApplication::overrideCursor()
                            && QGuiApplication::overrideCursor()->shape() == Qt::ArrowCursor;
        // An unset variable reads as an empty string, so an ordinary run writes no pictures. A
        // test passes an empty picture name to be left out even when the folder is set.
        const QString folder = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
        if (!folder.isEmpty() && !picture.isEmpty()) {
            dialog->grab().save(folder + "/" + picture + ".png");
        }
        // Pressing the button ends the dialog, so everything worth checking has to be read, and
        // the picture grabbed, before this line.
        pressStandardButton(dialog, button);
    });
}

// Runs two prompts from one table: the plain save question and the one asked before an external
// tool starts. Allowing discard adds the No button between Yes and Cancel; the text stays the
// same.
TEST(DesignPrompts, SaveQuestionsOfferDiscardOnlyWhenAllowed)
{
    struct Case
    {
        const char *name;
        bool allowDiscard;
        QString toolName;
        // Chooses the prompt: true asks the launch question with toolName, false the plain one,
        // which takes no tool name.
        bool launch;
        QMessageBox::StandardButtons buttons;
        QString text;
    };
    // The last two rows separate a null QString from an empty one. Null gives the wording "the
    // external tool", while an empty name is inserted as it is and leaves "launching ?".
    const Case cases[] = {
        {"modified, with discard", true, QString(), false, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         "The configuration has been modified.\nDo you want to save your changes?"},
        {"modified, without discard", false, QString(), false, QMessageBox::Yes | QMessageBox::Cancel,
         "The configuration has been modified.\nDo you want to save your changes?"},
        {"launch, null tool", true, QString(), true, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         "The configuration has been modified. External tools using this configuration will not allow edits until "
         "the changes have been saved.\nDo you want to save your changes before launching the external tool?"},
        {"launch, empty tool", true, QString(""), true, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         "The configuration has been modified. External tools using this configuration will not allow edits until "
         "the changes have been saved.\nDo you want to save your changes before launching ?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZvDesignFileUserPrompts prompts;
        ModalResponder responder;
        Shown shown;
        // The two plain cases share one picture name, so with a screenshot folder set the second
        // picture replaces the first.
        answerWith(responder, shown, QMessageBox::Cancel, c.launch ? "" : "savequestion");
        const int answer = c.launch ? prompts.promptUserShouldSaveBeforeLaunch(c.allowDiscard, c.toolName)
                                    : prompts.promptUserShouldSaveModifiedFiles(c.allowDiscard);
        EXPECT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
        // The prompt returns the pressed button's own value as an int, not a yes or no, so callers
        // can tell Cancel from No.
        EXPECT_EQ(answer, QMessageBox::Cancel);
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
    }
}

// The prompts' texts carry paths and the server's messages: a link in them
// is text, never rendered (and so never opened).
TEST(DesignPrompts, MessagesAreShownAsTyped)
{
    // The first text mixes a CRLF and a lone CR with its link, so the comparison below also shows
    // that line endings come through unchanged.
    const QString cases[] = {
        "See <a href=\"file:///tmp/x.log\">the log</a>\r\nline two\rthree",
        "See <a href=\"http://x\">x</a>\nline two",
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        ZvDesignFileUserPrompts prompts;
        ModalResponder responder;
        Shown shown;
        answerWith(responder, shown, QMessageBox::Ok, text.contains("file:") ? "errorlink" : "");
        prompts.showError(text, "informative", "details");
        EXPECT_TRUE(responder.failure().isEmpty());
        // Under Qt::AutoText the anchor tag would make the box treat the message as rich text;
        // PlainText is what keeps the tag visible.
        EXPECT_EQ(shown.format, Qt::PlainText);
        EXPECT_EQ(shown.text, text);
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

// Follows the cursor through one prompt: a wait cursor before it, an arrow while it is open, the
// wait cursor again afterwards, and none once endWaitCursor has run.
TEST(DesignPrompts, DialogsShowAnArrowAndGiveTheWaitCursorBack)
{
    ZvDesignFileUserPrompts prompts;
    prompts.beginWaitCursor();
    ModalResponder responder;
    Shown shown;
    answerWith(responder, shown, QMessageBox::Yes, "askyesno");
    EXPECT_TRUE(prompts.askYesNo("Go on?", "", ""));
    EXPECT_TRUE(shown.arrowCursor);
    // An ASSERT, because the next line dereferences the pointer and a null one would crash the
    // test program instead of failing the test.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    prompts.endWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Without a wait cursor nothing is pushed.
    answerWith(responder, shown, QMessageBox::No, "");
    EXPECT_FALSE(prompts.askYesNo("Go on?", "", ""));
    EXPECT_FALSE(shown.arrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(DesignPrompts, TheForeignLockQuestionNamesTheUser)
{
    struct Case
    {
        std::string user;
        QString fragment;
        int answer;
        bool expected;
    };
    // An empty user drops the clause about who created the lock, so the sentence ends right after
    // "another user". With "kim" the clause is added after a semicolon.
    const Case cases[] = {
        {"", "might be in use by another user. Ensure that", QMessageBox::Yes, true},
        {"kim", "might be in use by another user; the lock was created by kim. Ensure", QMessageBox::No, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        ZvDesignFileUserPrompts prompts;
        // Asking through the interface pointer checks that the graphical prompt is what virtual
        // dispatch reaches from that base.
        norda::config_hw::client::IHardwareConfigClientUserPrompts *clientPrompts = &prompts;
        ModalResponder responder;
        Shown shown;
        answerWith(responder, shown, c.answer, c.user.empty() ? "" : "foreignlock");
        EXPECT_EQ(clientPrompts->confirmDeleteForeignLock("elsewhere", c.user), c.expected);
        EXPECT_TRUE(shown.text.contains(c.fragment)) << shown.text.toStdString();
        // The host name is passed in, yet the question must not repeat it; "elsewhere" is a word
        // that the expected text does not otherwise contain.
        EXPECT_FALSE(shown.text.contains("elsewhere"));
        EXPECT_EQ(shown.buttons, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST(DesignPrompts, ListDialogsReturnTheChosenIdOrNothing)
{
    ZvDesignFileUserPrompts prompts;
    // The second value is the id that comes back and the third is the text shown in the list, so
    // the checks below can tell the two apart.
    const norda::config_toolkit::ZvSelectedDevices devices{{"MCU-1", "device0", "MCU-1 (0)", "mcu"},
                                                           {"MCU-1", "device1", "MCU-1 (1)", "coprocessor"}};
    ModalResponder responder;
    Shown shown;
    answerWith(responder, shown, QDialogButtonBox::Ok, "deviceid");
    // The responder presses OK without selecting a row, so getting "device0" back shows that the
    // first row is what OK takes by default.
    EXPECT_EQ(prompts.promptForDeviceId(devices), "device0");
    EXPECT_EQ(shown.entries, QStringList({"MCU-1 (0)", "MCU-1 (1)"}));
    EXPECT_EQ(shown.label, "Select the device to edit the configuration of.");

    // A fresh Shown is needed because entries are appended; the earlier one would still hold the
    // two device rows.
    Shown cancelled;
    answerWith(responder, cancelled, QDialogButtonBox::Cancel, "");
    // Cancel gives an empty string rather than the id "t1", though the list had an entry to
    // choose.
    EXPECT_EQ(prompts.promptForItem("Pick one", {{"t1", "Template 1", true, 0, "", ""}}), QString());
    EXPECT_EQ(cancelled.entries, QStringList{"Template 1"});
    EXPECT_TRUE(responder.failure().isEmpty());
}

TEST(DesignPrompts, NewDesignDataListsTheGivenDevices)
{
    struct Case
    {
        const char *name;
        std::optional<QString> main;
        std::optional<QStringList> additional;
        QStringList expected;
    };
    // The main device comes first, then the additional ones in their given order. A missing main
    // device adds no blank entry, and with neither the list is empty.
    const Case cases[] = {
        {"both", QString("MCU"), QStringList{"CO1", "CO2"}, {"MCU", "CO1", "CO2"}},
        {"only additional", std::nullopt, QStringList{"CO1"}, {"CO1"}},
        {"neither", std::nullopt, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZvDesignFileUserPrompts prompts;
        // No responder is set up here, so the call has to return without waiting for an answer to
        // a dialog.
        const auto data = prompts.promptForNewDesignData("/d/x.norda", c.main, c.additional);
        // `data` must stay alive as long as `design`, which is a plain pointer into it. The cast
        // gives null for another type, hence the ASSERT before the fields are read.
        const auto *design = dynamic_cast<const ZvDesignData *>(data.get());
        ASSERT_NE(design, nullptr);
        EXPECT_EQ(design->result, 1);
        EXPECT_EQ(design->path, "/d/x.norda");
        EXPECT_EQ(design->devices, c.expected);
        EXPECT_TRUE(design->extra.isEmpty());
    }
}

TEST(DesignPrompts, ReachableByTheClientInterfaceName)
{
    ZvDesignFileUserPrompts prompts;
    void *cast = prompts.qt_metacast("IHardwareConfigClientUserPrompts");
    // The void pointer must be the address of the interface part of the object. With several bases
    // that can differ from &prompts, so the static_cast is needed for a true comparison.
    EXPECT_EQ(cast, static_cast<norda::config_hw::client::IHardwareConfigClientUserPrompts *>(&prompts));
    EXPECT_EQ(prompts.dialogParent(), QApplication::activeWindow());
}

TEST(DesignPrompts, TheLibraryDialogAnswersOnlyWhenAccepted)
{
    ZvDesignFileUserPrompts prompts;
    ModalResponder responder;
    Shown shown;
    answerWith(responder, shown, QDialogButtonBox::Ok, "librarydialog");
    // The path comes back as given when OK is pressed, although "/nowhere" is not meant to exist.
    // Cancel gives nullopt, which a caller can tell apart from an accepted empty list.
    EXPECT_EQ(prompts.promptForLibraries({"/nowhere/devicesupport.xml"}, {}),
              std::optional<QStringList>(QStringList{"/nowhere/devicesupport.xml"}));
    answerWith(responder, shown, QDialogButtonBox::Cancel, "");
    EXPECT_EQ(prompts.promptForLibraries({"/nowhere/devicesupport.xml"}, {}), std::nullopt);
    EXPECT_TRUE(responder.failure().isEmpty());
}

// Saving and copying first take the focus from the focused editor and give it
// back, so that the editor commits what it holds.
TEST(DesignWidgetServices, SettlingTheFocusCommitsTheFocusedEditor)
{
    QWidget window;
    // The window owns the editor as its child and deletes it when the test ends, so there is no
    // delete here.
    auto *editor = new norda::config_toolkit::ZvFocusOutTextEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt gives keyboard focus to widgets of the active window, so without this wait the hasFocus
    // check below could fail on a slow window system.
    ASSERT_TRUE(waitForWindowActive(&window));
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());

    // The spy starts after the editor has its focus, so it counts just the loss caused by
    // settling. One signal and a focused editor together show a single round trip.
    QSignalSpy lost(editor, &norda::config_toolkit::ZvFocusOutTextEdit::focusLost);
    norda::config_toolkit::settleKeyboardFocus();
    EXPECT_EQ(lost.count(), 1);
    EXPECT_TRUE(editor->hasFocus());
}

} // namespace
} // namespace lvxtest::design
