/*
 * Drives the library list dialog through its actions and its keys, and compares the paths, enabled
 * actions, marks and banners that result with expected values, mostly in tables. A subclass
 * replaces the download step with a value the test sets, so the outcome of a download is chosen
 * per case. The fixture supplies real description files in a temporary folder, because the dialog
 * treats a path that exists differently from one that does not. Where a step opens a modal dialog,
 * a responder is armed before the key or action, since that call comes back only after the dialog
 * has closed. The keyboard tests first wait for an active window, as shortcuts depend on window
 * and focus.
 */
#include "gui/shellwidgets/changelibrariesdialog.h"

#include "support/gui/modalresponder.h"
#include "support/gui/windowwait.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace norda::config_toolkit {
namespace {

// The dialog with its download answered by the test.
class TestLibrariesDialog : public ZvChangeLibrariesDialog
{
public:
    using ZvChangeLibrariesDialog::ZvChangeLibrariesDialog;

    // Starts as a failure, so a test that triggers the download without setting this field takes
    // the error path. The failed-download test relies on this default and on its exact message.
    ZvResultOrError<QDir> download = ZvResultOrError<QDir>(failureStatus("Failed to obtain latest device-db."));

    // Compares the whole text() of each action, not its toolTip(), which also carries the
    // shortcut, as in "Add a location. (Ins)". Returns null when no text is equal.
    QAction *action(const QString &tip) const
    {
        for (QAction *candidate : findChildren<QAction *>()) {
            if (candidate->text() == tip) {
                return candidate;
            }
        }
        return nullptr;
    }
    // The lookup goes by type alone, so a second list widget in the dialog could be returned in
    // place of the library list.
    QListWidget *list() const { return findChild<QListWidget *>(); }
    // Shortens each enabled action to the first and last word of its text, joined without a space:
    // "Edit the selected location." gives "Editlocation.". Both move actions give "Moveorder.", so
    // the number of such entries tells whether one or both are enabled.
    QStringList enabledActions() const
    {
        QStringList tips;
        // The banners are tool bars too, so this counts on the bar with the list actions being the
        // first one found. Separators are actions as well and have to be skipped.
        for (QAction *candidate : findChildren<QToolBar *>().first()->actions()) {
            if (!candidate->isSeparator() && candidate->isEnabled()) {
                tips.append(candidate->text().section(' ', 0, 0) + candidate->text().section(' ', -1));
            }
        }
        return tips;
    }

protected:
    // Read when the download action runs, so a test has to set the field before it triggers the
    // action.
    ZvResultOrError<QDir> obtainLatestDeviceDb() override { return download; }
};

// Gives each test a new temporary folder with the libraries a to d; the folder is deleted with the
// fixture.
class ChangeLibrariesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (const char *name : {"a", "b", "c", "d"}) {
            // The directory has to come first, since opening a file for writing creates the file
            // but not its parent folder. The files stay empty: the tests need them to exist, not
            // to hold anything.
            QDir(folder.path()).mkpath(name);
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QString path(const char *library) const { return folder.filePath(QString(library) + "/devicesupport.xml"); }

    QTemporaryDir folder;
};

// The first row cannot move up and the last cannot move down, so rows 0 and 2 have one move action
// enabled and row 1 has two. Without a selection only Download and Add remain.
TEST_F(ChangeLibrariesDialogTest, ActionsFollowTheSelection)
{
    TestLibrariesDialog dialog({path("a"), path("b"), path("c")}, {}, {});
    QListWidget *list = dialog.list();
    struct Case
    {
        int row;
        QStringList enabled;
    };
    const Case cases[] = {
        {-1, {"Download", "Add"}},
        {0, {"Download", "Add", "Editlocation.", "Deletelocation.", "Moveorder."}},
        {1, {"Download", "Add", "Editlocation.", "Deletelocation.", "Moveorder.", "Moveorder."}},
        {2, {"Download", "Add", "Editlocation.", "Deletelocation.", "Moveorder."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        list->clearSelection();
        // Setting the current row also selects it, so the case -1 is made by the cleared selection
        // alone.
        if (c.row >= 0) {
            list->setCurrentRow(c.row);
        }
        QStringList got = dialog.enabledActions();
        // Download and Add are cut to one word to match the table: "Addlocation." becomes "Add".
        // The other entries keep both words.
        for (QString &tip : got) {
            tip = tip.startsWith("Download") ? "Download" : tip.startsWith("Add") ? "Add" : tip;
        }
        EXPECT_EQ(got, c.enabled);
    }
    // Both move actions shorten to the same entry, so the table cannot tell which of them is
    // enabled. On row 0 the full texts show that it is the one for moving down.
    list->setCurrentRow(0);
    EXPECT_FALSE(dialog.action("Move the selected location up in the order.")->isEnabled());
    EXPECT_TRUE(dialog.action("Move the selected location down in the order.")->isEnabled());
}

// The steps build on each other: a, b, c becomes b, a, c with the current row following a to 1,
// then goes back, and then a is deleted. After the delete no row is current, so Edit is disabled
// again.
TEST_F(ChangeLibrariesDialogTest, MovesAndDeleteChangeTheOrder)
{
    TestLibrariesDialog dialog({path("a"), path("b"), path("c")}, {}, {});
    dialog.list()->setCurrentRow(0);
    dialog.action("Move the selected location down in the order.")->trigger();
    EXPECT_EQ(dialog.libraries(), QStringList({path("b"), path("a"), path("c")}));
    EXPECT_EQ(dialog.list()->currentRow(), 1);
    dialog.action("Move the selected location up in the order.")->trigger();
    EXPECT_EQ(dialog.libraries(), QStringList({path("a"), path("b"), path("c")}));
    dialog.action("Delete the selected location.")->trigger();
    EXPECT_EQ(dialog.libraries(), QStringList({path("b"), path("c")}));
    EXPECT_EQ(dialog.list()->currentItem(), nullptr);
    EXPECT_FALSE(dialog.action("Edit the selected location.")->isEnabled());
}

// A path without a file stays in the list and is still returned by libraries(); only its tool tip
// and icon show that it is missing.
TEST_F(ChangeLibrariesDialogTest, MissingHintsAreMarkedNotFound)
{
    const QString gone = folder.filePath("gone/props.json");
    TestLibrariesDialog dialog({path("a"), gone}, {}, {});
    EXPECT_EQ(dialog.libraries(), QStringList({path("a"), gone}));
    EXPECT_TRUE(dialog.list()->item(0)->toolTip().isEmpty());
    EXPECT_EQ(dialog.list()->item(1)->toolTip(), "Not found on disk.");
    EXPECT_FALSE(dialog.list()->item(1)->icon().isNull());
}

// The downloaded folder is searched for devicesupport.xml before props.json, and only the first
// one found is added. A path that is already listed is not added a second time, and a folder with
// neither file leaves the list as it was.
TEST_F(ChangeLibrariesDialogTest, DownloadAddsTheFirstExistingDescriptionOnce)
{
    const QString db = folder.filePath("db");
    QDir(folder.path()).mkpath("db");
    struct Case
    {
        const char *name;
        QStringList files;
        QStringList hints;
        QStringList expected;
        // Says whether row 0 must have lost its tool tip and icon, because the download brought
        // the file its hint was missing.
        bool markCleared;
    };
    const QString dsx = db + "/devicesupport.xml";
    const QString props = db + "/props.json";
    const Case cases[] = {
        {"only props.json", {"props.json"}, {}, {props}, false},
        {"devicesupport.xml first", {"props.json", "devicesupport.xml"}, {}, {dsx}, false},
        {"already listed and marked", {"devicesupport.xml"}, {dsx}, {dsx}, true},
        {"neither", {}, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one db folder. Without the removal, the third case would find its hint
        // on disk from the start, and the fourth would find a description where it expects none.
        QFile::remove(dsx);
        QFile::remove(props);
        // The hint is marked while its file is missing, then the download
        // brings it.
        TestLibrariesDialog dialog(c.hints, {}, {});
        for (const QString &name : c.files) {
            QFile file(db + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        dialog.download = ZvResultOrError<QDir>(QDir(db));
        dialog.action("Download and include the latest default device-db.")->trigger();
        EXPECT_EQ(dialog.libraries(), c.expected);
        if (c.markCleared) {
            EXPECT_TRUE(dialog.list()->item(0)->toolTip().isEmpty());
            EXPECT_TRUE(dialog.list()->item(0)->icon().isNull());
        }
    }
}

TEST_F(ChangeLibrariesDialogTest, AFailedDownloadShowsTheMessageAndChangesNothing)
{
    TestLibrariesDialog dialog({path("a")}, {}, {});
    lvxtest::ModalResponder responder;
    QString shown;
    // Armed before the trigger because the message box holds up that call. The text is copied out
    // while the box is still open, as it cannot be read from the box afterwards.
    responder.answerNext([&](QWidget *box) {
        shown = qobject_cast<QMessageBox *>(box)->text();
        lvxtest::pressStandardButton(box, QMessageBox::Ok);
    });
    dialog.action("Download and include the latest default device-db.")->trigger();
    EXPECT_TRUE(responder.failure().isEmpty());
    EXPECT_EQ(shown, "Failed to obtain latest device-db.");
    EXPECT_EQ(dialog.libraries(), QStringList{path("a")});
}

// The second list and the text are both empty in the first dialog and both given in the second, so
// no banner is expected there and two here.
TEST_F(ChangeLibrariesDialogTest, BannersShowOnlyWithTheirText)
{
    TestLibrariesDialog plain({}, {}, {});
    TestLibrariesDialog full({path("a")}, {path("b")}, "Unable to find libraries. Manually enter them to proceed.");
    // A banner is recognised as a tool bar with exactly two actions, which keeps out the bar with
    // the list actions. The test uses isHidden() because isVisible() is false for every child
    // while the dialog itself has not been shown.
    const auto visibleBanners = [](const TestLibrariesDialog &dialog) {
        int count = 0;
        for (QToolBar *bar : dialog.findChildren<QToolBar *>()) {
            if (!bar->isHidden() && bar->actions().size() == 2) {
                ++count;
            }
        }
        return count;
    };
    EXPECT_EQ(visibleBanners(plain), 0);
    EXPECT_EQ(visibleBanners(full), 2);
    EXPECT_EQ(full.windowTitle(), "Manually Enter Libraries");

    full.resize(full.sizeHint());
    full.show();
    const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
    // The picture is written only when the environment variable names a folder; otherwise the test
    // just checks that the dialog can be drawn.
    if (!shots.isEmpty()) {
        EXPECT_TRUE(full.grab().save(shots + "/changelibrariesdialog.png"));
    }
    EXPECT_FALSE(full.grab().isNull());
}

// Each case starts from the list and current row the one before it left, so the rows of the table
// cannot be reordered or dropped alone. For example, c is inserted last at row 2, and two Alt+Up
// bring it to row 0.
TEST_F(ChangeLibrariesDialogTest, KeysAloneAddEditDeleteAndReorderALibrary)
{
    TestLibrariesDialog dialog({path("a"), path("b")}, {}, "Unable to find libraries. Manually enter them to proceed.");
    dialog.resize(dialog.sizeHint());
    dialog.show();
    QListWidget *list = dialog.list();
    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString chosen; // answers the file dialog; null: none opens
        QStringList expected;
        int currentRow;
    };
    const Case cases[] = {
        {"Insert adds", Qt::Key_Insert, {}, path("c"), {path("a"), path("b"), path("c")}, 2},
        {"Alt+Up moves up", Qt::Key_Up, Qt::AltModifier, {}, {path("a"), path("c"), path("b")}, 1},
        {"Alt+Up again", Qt::Key_Up, Qt::AltModifier, {}, {path("c"), path("a"), path("b")}, 0},
        {"Alt+Down moves down", Qt::Key_Down, Qt::AltModifier, {}, {path("a"), path("c"), path("b")}, 1},
        {"F2 edits", Qt::Key_F2, {}, path("d"), {path("a"), path("d"), path("b")}, 1},
        {"Delete deletes", Qt::Key_Delete, {}, {}, {path("a"), path("b")}, -1},
    };
    const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file dialog of an earlier case can have taken the activation, so the window is
        // activated again before each key.
        dialog.activateWindow();
        ASSERT_TRUE(lvxtest::waitForWindowActive(&dialog));
        // The shortcuts work only while the focus is in their widget or one of its children, so
        // the list needs the focus before the key is sent.
        list->setFocus();
        lvxtest::ModalResponder responder;
        if (!c.chosen.isNull()) {
            responder.answerNext([&](QWidget *files) { lvxtest::fillFileDialog(files, c.chosen); });
        }
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_TRUE(responder.failure().isEmpty());
        // A count of 0 also shows that the delete and move keys ask nothing.
        EXPECT_EQ(responder.answeredCount(), c.chosen.isNull() ? 0 : 1);
        EXPECT_EQ(dialog.libraries(), c.expected);
        EXPECT_EQ(list->currentRow(), c.currentRow);
        if (!shots.isEmpty() && c.key == Qt::Key_F2) {
            EXPECT_TRUE(dialog.grab().save(shots + "/changelibrariesdialog-keys.png"));
        }
    }
}

// The list's keys work from the moment the dialog opens: the focus, come by
// keyboard, selects the current row, or the first when none is current.
TEST_F(ChangeLibrariesDialogTest, FocusSelectsTheCurrentRowForTheKeys)
{
    struct Case
    {
        const char *name;
        int currentRow; // before the dialog opens; -1: none
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString chosen; // answers the file dialog; null: none opens
        QStringList expected;
    };
    // Every case opens a new dialog with a, b, c. With -1 the first row gets selected, so Alt+Down
    // moves a behind b and gives b, a, c; with 2, Alt+Up moves c in front of b.
    const Case cases[] = {
        {"Delete as it opens", -1, Qt::Key_Delete, {}, {}, {path("b"), path("c")}},
        {"F2 as it opens", -1, Qt::Key_F2, {}, path("d"), {path("d"), path("b"), path("c")}},
        {"Alt+Down as it opens", -1, Qt::Key_Down, Qt::AltModifier, {}, {path("b"), path("a"), path("c")}},
        {"Alt+Up on the current row", 2, Qt::Key_Up, Qt::AltModifier, {}, {path("a"), path("c"), path("b")}},
        {"Delete on the current row", 1, Qt::Key_Delete, {}, {}, {path("a"), path("c")}},
    };
    const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestLibrariesDialog dialog({path("a"), path("b"), path("c")}, {}, {});
        QListWidget *list = dialog.list();
        if (c.currentRow >= 0) {
            // NoUpdate makes the row current without selecting it, so that the selection seen
            // later can only come from the focus. The assertion below holds this starting point.
            list->setCurrentRow(c.currentRow, QItemSelectionModel::NoUpdate);
        }
        ASSERT_TRUE(list->selectedItems().isEmpty());
        dialog.resize(dialog.sizeHint());
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(lvxtest::waitForWindowActive(&dialog));
        // The test never sets the focus itself; the dialog has to give it to the list on opening.
        ASSERT_TRUE(list->hasFocus());
        ASSERT_EQ(list->selectedItems().size(), 1);
        // With no current row, -1 becomes 0, the first row; a current row such as 2 is expected
        // unchanged.
        EXPECT_EQ(list->row(list->selectedItems().first()), std::max(c.currentRow, 0));
        if (!shots.isEmpty() && c.currentRow < 0 && c.key == Qt::Key_Delete) {
            EXPECT_TRUE(dialog.grab().save(shots + "/changelibrariesdialog-opened.png"));
        }
        lvxtest::ModalResponder responder;
        if (!c.chosen.isNull()) {
            responder.answerNext([&](QWidget *files) { lvxtest::fillFileDialog(files, c.chosen); });
        }
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_TRUE(responder.failure().isEmpty());
        EXPECT_EQ(responder.answeredCount(), c.chosen.isNull() ? 0 : 1);
        EXPECT_EQ(dialog.libraries(), c.expected);
    }
}

// The key is appended to the tool tip only and the text stays without it, which action() and the
// other tests depend on for finding actions.
TEST_F(ChangeLibrariesDialogTest, ToolTipsNameTheKeys)
{
    TestLibrariesDialog dialog({path("a")}, {}, {});
    struct Case
    {
        const char *text;
        const char *toolTip;
    };
    const Case cases[] = {
        {"Download and include the latest default device-db.",
         "Download and include the latest default device-db. (Ctrl+D)"},
        {"Add a location.", "Add a location. (Ins)"},
        {"Edit the selected location.", "Edit the selected location. (F2)"},
        {"Delete the selected location.", "Delete the selected location. (Del)"},
        {"Move the selected location up in the order.", "Move the selected location up in the order. (Alt+Up)"},
        {"Move the selected location down in the order.",
         "Move the selected location down in the order. (Alt+Down)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QAction *action = dialog.action(c.text);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->toolTip(), c.toolTip);
        EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    }
}

} // namespace
} // namespace norda::config_toolkit
