// The choice dialog and the multi-value editors, run modally for real and
// answered through the shared responder.
#include "gui/paramview/paramchoicedialog.h"
#include "gui/paramview/parammultiwidgets.h"
#include "gui/shellwidgets/filterbox.h"
#include "shell/shellicons.h"
#include "support/gui/modalresponder.h"
#include "support/gui/windowwait.h"
#include "tests/gui/paramview_choicelists.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;
using namespace lvxtest::paramview;

namespace {

// One list row reduced to plain values, so that a whole list can be compared in a single
// expectation. A mismatch prints as text/id/check/hidden; a checked, visible row reads "UART
// 0/uart0/2/0", because the check state streams as its enum number.
struct ListedItem
{
    QString text;
    QString id;
    // A row with no check state at all also reads as Qt::Unchecked here, so this field cannot tell
    // a plain row from an unticked one.
    Qt::CheckState check;
    bool hidden;
    friend bool operator==(const ListedItem&, const ListedItem&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ListedItem& item)
    {
        return out << item.text.toStdString() << "/" << item.id.toStdString() << "/" << item.check << "/"
                   << item.hidden;
    }
};

// Copies the rows in list order, hidden ones included. Because the result holds no pointers into
// the widget, it can still be compared after the dialog has closed.
std::vector<ListedItem> listedItems(const QListWidget* list)
{
    std::vector<ListedItem> items;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        items.push_back({item->text(), item->data(Qt::UserRole).toString(), item->checkState(),
                         item->isHidden()});
    }
    return items;
}

// The choices of the multi-value tests: the no-value entry, an offered choice
// with an empty id, one that is not offered, and three offered ones.
QList<ZvSelectableItem> multiChoices()
{
    // The order matters: the usable choices come out as uart0, spi0, gpio, while the tests pass
    // their values in another order, so a result that merely echoed its input would fail.
    return {notOffered("", "(none)"),
            offered("", "Empty id", ZvSelectableItem::GuidanceValid),
            offered("uart0", "UART 0", ZvSelectableItem::GuidancePreferred),
            notOffered("i2c0", "I2C 0"),
            offered("spi0", "SPI 0", ZvSelectableItem::GuidanceConstrained),
            offered("gpio", "GPIO")};
}

TEST(ZvParamChoiceDialog, CheckableListHasOnlyOfferedChoicesWithAnId)
{
    ZvParamChoiceDialog dialog;
    // The ids are out of choice order and i2c0 is not offered, so the checked ids must come back
    // as uart0, gpio.
    dialog.setCheckableChoices(multiChoices(), {"gpio", "uart0", "i2c0"});
    EXPECT_EQ(listedItems(dialog.choiceList()),
              (std::vector<ListedItem>{{"UART 0", "uart0", Qt::Checked, false},
                                       {"SPI 0", "spi0", Qt::Unchecked, false},
                                       {"GPIO", "gpio", Qt::Checked, false}}));
    EXPECT_EQ(dialog.checkedIds(), (QStringList{"uart0", "gpio"}));
    // QIcon has no equality operator. Equal cache keys mean that the row for SPI 0 shares the very
    // icon that itemStateIcon returns; an equal-looking icon built separately would have another
    // key.
    EXPECT_EQ(dialog.choiceList()->item(1)->icon().cacheKey(),
              itemStateIcon(ZvSelectableItem::GuidanceConstrained).cacheKey());
    // The fixture below finds the list by this object name, as it sees the dialog only as a plain
    // QWidget.
    EXPECT_EQ(dialog.choiceList()->objectName(), "TEST_LIST");
}

TEST(ZvParamChoiceDialog, SelectableList)
{
    struct Case
    {
        const char* name;
        QList<ZvSelectableItem> choices;
        QString current;
        QString selected;
        int items;
    };
    // Of the six multiChoices entries three remain: the no-value entry, the empty id and i2c0 are
    // left out. A current value without a row, such as i2c0, selects nothing and reads back as an
    // empty string.
    const Case cases[] = {
        {"offered value", multiChoices(), "spi0", "spi0", 3},
        {"not offered value", multiChoices(), "i2c0", "", 3},
        {"later equal id wins", {offered("a", "first"), offered("a", "second")}, "a", "a", 2},
        {"nothing current", multiChoices(), "", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvParamChoiceDialog dialog;
        dialog.setSelectableChoices(c.choices, c.current);
        EXPECT_EQ(dialog.selectedValue(), c.selected);
        EXPECT_EQ(dialog.choiceList()->count(), c.items);
        // An invalid variant means that the row has no check box. The role is read directly
        // because checkState() would report Qt::Unchecked for missing data too.
        EXPECT_EQ(dialog.choiceList()->item(0)->data(Qt::CheckStateRole), QVariant());
        // Both rows carry the id "a", so selectedValue() is the same for either; only the row
        // number shows that the second one was taken.
        if (QString(c.name) == "later equal id wins") {
            EXPECT_EQ(dialog.choiceList()->currentRow(), 1);
        }
    }
}

TEST(ZvParamChoiceDialog, FilterNeverHidesCheckedItems)
{
    ZvParamChoiceDialog dialog;
    dialog.setCheckableChoices({offered("u0", "UART 0"), offered("u1", "Uart 1"), offered("s0", "SPI 0"),
                                offered("g", "GPIO")},
                               {"s0"});
    QLineEdit* filter = dialog.findChild<QLineEdit*>("TEST_FILTER");
    ASSERT_NE(filter, nullptr);
    // Reads the list again at each call, so every expectation sees the state after the latest
    // filter change.
    const auto hidden = [&] {
        QStringList texts;
        for (const ListedItem& item : listedItems(dialog.choiceList())) {
            if (item.hidden) {
                texts << item.text;
            }
        }
        return texts;
    };
    // Matching ignores case, so "UART 0" and "Uart 1" both stay. "SPI 0" does not match but is
    // checked and therefore stays as well, which leaves GPIO as the only hidden row.
    QTest::keyClicks(filter, "uart");
    EXPECT_EQ(hidden(), (QStringList{"GPIO"}));
    // The keys are appended to what is already typed, making the filter "uart 1"; now UART 0 drops
    // out too.
    QTest::keyClicks(filter, " 1");
    EXPECT_EQ(hidden(), (QStringList{"UART 0", "GPIO"}));
    dialog.filterBox()->clearFilter();
    EXPECT_TRUE(hidden().isEmpty());
}

// The current choice stays among those shown, and Ok is off while the
// filter shows none.
TEST(ZvParamChoiceDialog, FilterKeepsTheCurrentChoiceShown)
{
    struct Case
    {
        const char* name;
        QString current;
        // An empty string here means typing a filter and clearing it again, not leaving the field
        // untouched.
        QString filter;
        QString selected;
        bool okEnabled;
    };
    // With s0 current, "0" still shows SPI 0 and keeps it, while "uart" hides it and moves the
    // selection to u0. With "zz" no row is left to move to, so s0 stays selected and only the Ok
    // button changes.
    const Case cases[] = {
        {"current shown", "s0", "0", "s0", true},
        {"current hidden: the first shown", "s0", "uart", "u0", true},
        {"nothing current stays so", "", "uart", "", true},
        {"nothing shown: Ok is off", "s0", "zz", "s0", false},
        {"filter cleared again", "s0", "", "s0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvParamChoiceDialog dialog;
        dialog.setSelectableChoices({offered("u0", "UART 0"), offered("u1", "Uart 1"), offered("s0", "SPI 0")},
                                    c.current);
        QLineEdit* filter = dialog.findChild<QLineEdit*>("TEST_FILTER");
        // None of the three texts contains "x", so this first hides every row; clearing the filter
        // must then leave s0 selected and Ok enabled.
        QTest::keyClicks(filter, c.filter.isEmpty() ? QString("x") : c.filter);
        if (c.filter.isEmpty())
            dialog.filterBox()->clearFilter();
        EXPECT_EQ(dialog.selectedValue(), c.selected);
        EXPECT_EQ(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled(), c.okEnabled);
    }
}

TEST(ZvParamChoiceDialog, ListAsksForItsWidestItem)
{
    impl::ZvListWidget list;
    list.addItem("short");
    const int narrow = list.sizeHint().width();
    // Sixty wide letters make this row wider than "short" in any usual font, so the hint has to
    // grow with the content.
    list.addItem(QString(60, QLatin1Char('W')));
    EXPECT_GT(list.sizeHint().width(), narrow);
    EXPECT_GE(list.sizeHint().width(), list.sizeHintForColumn(0));
    // MinimumExpanding makes the size hint the smallest size a layout may give, so the widest item
    // is not cut off when space is tight.
    EXPECT_EQ(list.sizePolicy(), QSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding));
}

// A multi-value editor with its signals logged; typed so that the same
// checks run against both editors.
template <typename Editor>
class MultiValueEditorTest : public ::testing::Test
{
protected:
    // Leaves each test with a visible editor holding gpio and uart0, the edit button focused and
    // an empty log. The values are in the reverse of choice order on purpose, so that reordering
    // by the dialog shows up.
    void SetUp() override
    {
        editor = std::make_unique<Editor>("ctx");
        editor->setValuesAndChoices({{"GPIO", QIcon()}, {"UART 0", QIcon()}}, "Pins", {"gpio", "uart0"},
                                    multiChoices());
        QObject::connect(editor.get(), &Editor::userInteractionDetected, [this] { log << "interaction"; });
        QObject::connect(editor.get(), &Editor::valueChanged,
                         [this](const QStringList& v) { log << "valueChanged:" + v.join(";"); });
        QObject::connect(editor.get(), &Editor::editingFinished, [this] { log << "editingFinished"; });
        editor->resize(200, 40);
        editor->show();
        // A fatal failure in SetUp makes the framework skip the test body, so no test clicks on a
        // window that never appeared.
        ASSERT_TRUE(lvxtest::waitForWindowExposed(editor.get()));
        // The click's focus is an interaction of its own; these tests count
        // the press.
        editor->template findChild<QWidget*>("TEST_EDIT")->setFocus();
        log.clear();
    }

    // Clicks the edit button; the answer runs inside the dialog's loop.
    // The press alone opens the dialog; pressOnly leaves out the release for
    // an editor that is gone by then.
    void clickEditWith(lvxtest::ModalResponder::Answer answer, bool pressOnly = false)
    {
        // The answer has to be queued before the click: the click does not return until the modal
        // dialog has closed.
        responder.answerNext(std::move(answer));
        QWidget* button = editor->template findChild<QWidget*>("TEST_EDIT");
        // This ends only the helper, not the calling test, whose own expectations still run.
        ASSERT_NE(button, nullptr);
        if (pressOnly) {
            QTest::mousePress(button, Qt::LeftButton);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    }

    static QListWidget* listOf(QWidget* dialog) { return dialog->findChild<QListWidget*>("TEST_LIST"); }

    // Held by pointer so that a test can destroy the editor while its dialog is open.
    std::unique_ptr<Editor> editor;
    lvxtest::ModalResponder responder;
    // Signals in the order they arrived; the tests compare the whole list, so an extra, missing or
    // swapped signal fails.
    QStringList log;
};

using MultiValueEditors = ::testing::Types<ZvParamMultiChoiceWidget, ZvParamMultiSignalWidget>;
// Each test below runs once per editor type. Fixture members need "this->" there because the base
// class depends on the type parameter.
TYPED_TEST_SUITE(MultiValueEditorTest, MultiValueEditors);

TYPED_TEST(MultiValueEditorTest, OkGivesCheckedIdsInChoiceOrder)
{
    QString title;
    std::vector<ListedItem> shown;
    // Capturing locals by reference is fine since the answer has run by the time clickEditWith
    // returns.
    this->clickEditWith([&](QWidget* dialog) {
        title = dialog->windowTitle();
        QListWidget* list = this->listOf(dialog);
        // Taken before the toggles, so it records what the dialog opened with.
        shown = listedItems(list);
        // Space toggles the current item: check SPI 0, uncheck GPIO.
        list->setFocus();
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Space);
        list->setCurrentRow(2);
        QTest::keyClick(list, Qt::Key_Space);
        lvxtest::pressStandardButton(dialog, QDialogButtonBox::Ok);
    });
    const bool signalEditor = std::is_same_v<TypeParam, ZvParamMultiSignalWidget>;
    EXPECT_EQ(title, signalEditor ? "Select signal(s)" : "Select values(s)");
    EXPECT_EQ(shown, (std::vector<ListedItem>{{"UART 0", "uart0", Qt::Checked, false},
                                              {"SPI 0", "spi0", Qt::Unchecked, false},
                                              {"GPIO", "gpio", Qt::Checked, false}}));
    // From uart0 and gpio checked, ticking SPI 0 and unticking GPIO gives uart0;spi0. The value is
    // reported before editing is finished.
    EXPECT_EQ(this->log, (QStringList{"interaction", "valueChanged:uart0;spi0", "editingFinished"}));
    // Read by property name, which also checks that the value is reachable through the meta-object
    // system.
    EXPECT_EQ(this->editor->property("value").toStringList(), (QStringList{"uart0", "spi0"}));
}

TYPED_TEST(MultiValueEditorTest, OkUnchangedStillReportsInChoiceOrderAndDropsUnknownValues)
{
    // Neither the empty id nor "nope" has a row in the dialog, so both vanish on Ok, and gpio,
    // uart0 come back as uart0, gpio.
    this->editor->setValuesAndChoices({}, "Pins", {"gpio", "", "nope", "uart0"}, multiChoices());
    QString prompt;
    this->clickEditWith([&](QWidget* dialog) {
        // The prompt is recognised as the label with word wrap.
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->wordWrap()) {
                prompt = label->text();
            }
        }
        lvxtest::pressStandardButton(dialog, QDialogButtonBox::Ok);
    });
    const bool signalEditor = std::is_same_v<TypeParam, ZvParamMultiSignalWidget>;
    EXPECT_EQ(prompt, signalEditor ? "Select any signal(s) to connect to 'Pins'."
                                   : "Select any value(s) to use for 'Pins'.");
    EXPECT_EQ(this->log, (QStringList{"interaction", "valueChanged:uart0;gpio", "editingFinished"}));
    EXPECT_EQ(this->editor->value(), (QStringList{"uart0", "gpio"}));
}

TYPED_TEST(MultiValueEditorTest, CancelOrCloseGivesNothing)
{
    const std::function<void(QWidget*)> answers[] = {
        [](QWidget* dialog) { lvxtest::pressStandardButton(dialog, QDialogButtonBox::Cancel); },
        [](QWidget* dialog) { dialog->close(); },
        [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
    };
    for (const auto& answer : answers) {
        // One editor serves all three ways of leaving the dialog, so the log is emptied for each
        // round.
        this->log.clear();
        this->clickEditWith([&](QWidget* dialog) {
            QListWidget* list = this->listOf(dialog);
            // Ticks SPI 0 first, so that a cancelled dialog that still passed on its state would
            // show up in the log and the value.
            list->item(1)->setCheckState(Qt::Checked);
            answer(dialog);
        });
        EXPECT_EQ(this->log, (QStringList{"interaction"}));
        EXPECT_EQ(this->editor->value(), (QStringList{"gpio", "uart0"}));
    }
}

TYPED_TEST(MultiValueEditorTest, DeletingTheEditorWhileTheDialogIsOpenEndsCleanly)
{
    // Turns null by itself when the dialog is destroyed, which is how the test learns of it
    // without touching a dead object.
    QPointer<QWidget> dialogSeen;
    this->clickEditWith([&](QWidget* dialog) {
        dialogSeen = dialog;
        // The owner rebuilds its rows from an event handled in the dialog's
        // loop: the editor, and with it the dialog, goes away.
        this->editor.reset();
    }, true);
    EXPECT_EQ(this->log, (QStringList{"interaction"}));
    EXPECT_TRUE(dialogSeen.isNull());
    // Lets events still queued after the deletion run inside this test, so that trouble from them
    // shows here and not in a later one.
    QApplication::processEvents();
}

TYPED_TEST(MultiValueEditorTest, FocusEnteringTheButtonIsAnInteraction)
{
    QWidget* button = this->editor->template findChild<QWidget*>("TEST_EDIT");
    // Qt delivers focus events only within the active window, so the editor must be active before
    // focus is moved.
    QApplication::setActiveWindow(this->editor.get());
    ASSERT_TRUE(lvxtest::waitForWindowActive(this->editor.get()));
    // SetUp left the focus on this button, and focusing it again would send no event; it has to
    // lose focus first.
    button->clearFocus();
    EXPECT_TRUE(this->log.isEmpty()) << "leaving is none";
    button->setFocus();
    EXPECT_EQ(this->log, (QStringList{"interaction"}));
}

TYPED_TEST(MultiValueEditorTest, UnsetEditorOpensAnEmptyDialog)
{
    TypeParam fresh("ctx");
    // Starts non-empty so that an empty list at the end proves valueChanged was emitted with no
    // values.
    QStringList values{"unchanged"};
    QObject::connect(&fresh, &TypeParam::valueChanged, [&](const QStringList& v) { values = v; });
    fresh.show();
    // Stays at -1 if the answer never runs, which keeps that case apart from an empty list.
    int items = -1;
    // Uses the responder directly because clickEditWith would click the fixture's own editor.
    this->responder.answerNext([&](QWidget* dialog) {
        items = this->listOf(dialog)->count();
        lvxtest::pressStandardButton(dialog, QDialogButtonBox::Ok);
    });
    QTest::mouseClick(fresh.template findChild<QWidget*>("TEST_EDIT"), Qt::LeftButton);
    EXPECT_EQ(items, 0);
    EXPECT_TRUE(values.isEmpty());
}

TEST(SelectedChoiceItems, OneItemPerIdThenUnknownValues)
{
    struct Case
    {
        const char* name;
        QStringList values;
        QList<ZvSelectableItem> choices;
        QList<ZvSelectableItem> expected;
    };
    ZvSelectableItem located = notOffered("a", "Alpha");
    located.deviceId = "dev";
    located.locationId = "P1";
    // A chosen item is expected in its available form even though the choice is not offered, with
    // its device and location kept.
    ZvSelectableItem locatedOffered = located.asAvailable();
    // For a, x, a the known id appears once, and x follows as an item using its id as text. With
    // two choices of one id the first wins, guidance 1 here, unlike the dialog's selectable list,
    // where the later one is selected.
    const Case cases[] = {
        {"repeated value, unknown value", {"a", "x", "a"}, {located, offered("b", "Beta")},
         {locatedOffered, offered("x", "x")}},
        {"two choices with one id", {"a"}, {offered("a", "first", 1), offered("a", "second", 2)},
         {offered("a", "first", 1)}},
        {"choice order, not value order", {"b", "a"}, {offered("a", "A"), offered("b", "B")},
         {offered("a", "A"), offered("b", "B")}},
        {"no values", {}, {offered("a", "A")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectedChoiceItems(c.values, c.choices), c.expected);
    }
}

} // namespace
