// The parameter editors that work in their row: the choice combo, the single
// block and signal editors, the custom-tool button, the edit button and the
// grid-line delegate.
#include "gui/paramview/editbutton.h"
#include "gui/paramview/paramchoicewidget.h"
#include "gui/paramview/paramcustomwidget.h"
#include "gui/paramview/paramdelegate.h"
#include "gui/paramview/paramsingleblockwidget.h"
#include "gui/paramview/paramsinglesignalwidget.h"
#include "gui/shellwidgets/combobox.h"
#include "shell/shellicons.h"
#include "support/gui/windowwait.h"
#include "tests/gui/paramview_choicelists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;
using namespace lvxtest::paramview;

namespace {

// Drives small parameter editors the way a user would and compares their shown entries, committed
// values and signal order with fixed tables. A test fills an editor through setValueAndChoices or
// its constructor, acts on it with keys, clicks or wheel events, and reads the result back from
// the editor, its combo box or its layout. Tests that need focus or a pop-up show the editor in an
// active window first. The two fixtures connect their logs before showing, so whatever showing
// causes lands in the log as well. The edit button is checked through its grid layout and the
// delegate through the pixels it paints.
void showEditorActive(QWidget& widget)
{
    widget.resize(240, 40);
    widget.show();
    QApplication::setActiveWindow(&widget);
    // A failed ASSERT_TRUE returns from this helper alone, which is why the helper returns void.
    // The calling test goes on, and its later key and focus checks then fail too.
    ASSERT_TRUE(lvxtest::waitForWindowActive(&widget));
}

// The list keeps the row order, so a position in it is also the combo box index that a case
// expects to be current.
QStringList entryTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Says which state icon the current entry must carry. The test maps Constrained and Valid to
// itemStateIcon and None to a null icon.
enum class IconKind { None, Constrained, Valid };

struct ChoiceCase
{
    const char* name;
    QString value;
    QList<ZvSelectableItem> choices;
    // Installs a function that answers "text of " plus the value. It matters only for a value that
    // no choice knows: "zz" shows as "text of zz", while "i2c0" keeps the text "I2C 0" of its
    // choice although that one is not offered.
    bool withTextFunction;
    // The whole list in order, including an entry put in front for a value that is not offered.
    QStringList entries;
    int current;
    IconKind currentIcon;
};

// These choices are made without a guidance state. The case that uses them expects the entry added
// for the outside value to have no icon either, so the column stays without icons.
QList<ZvSelectableItem> withoutIcons()
{
    return {offered("a", "Alpha"), offered("b", "Beta")};
}

// An offered value is selected where it stands: "uart1" is index 2 of four entries. A value that
// is not offered gets its own entry at index 0, so "zz" gives five entries. With the id "a" at
// index 0 and again at index 2, the value "a" selects index 2.
TEST(ZvParamChoiceWidget, EntriesForEveryKindOfValue)
{
    const QStringList offeredTexts{"GPIO", "UART 0", "UART 1", "SPI 0"};
    const ChoiceCase cases[] = {
        {"offered", "uart1", peripheralChoices(), false, offeredTexts, 2, IconKind::Valid},
        {"outside with icons", "zz", peripheralChoices(), false, QStringList{"zz"} + offeredTexts, 0,
         IconKind::Constrained},
        {"outside, formatted", "zz", peripheralChoices(), true, QStringList{"text of zz"} + offeredTexts, 0,
         IconKind::Constrained},
        {"outside without icons", "zz", withoutIcons(), false, {"zz", "Alpha", "Beta"}, 0, IconKind::None},
        {"empty list", "abc", {}, false, {"abc"}, 0, IconKind::None},
        {"non-offered same id", "i2c0", peripheralChoices(), true, QStringList{"I2C 0"} + offeredTexts, 0,
         IconKind::Constrained},
        {"empty value, no-value entry not offered", "", peripheralChoices(), true,
         QStringList{"(none)"} + offeredTexts, 0, IconKind::Constrained},
        {"duplicate ids, the later wins", "a",
         {offered("a", "A first", 1), offered("b", "B"), offered("a", "A second", 2)}, false,
         {"A first", "B", "A second"}, 2, IconKind::Valid},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new editor, so neither entries nor a text function carry over from the
        // case before.
        ZvParamChoiceWidget editor("param");
        if (c.withTextFunction) {
            editor.setValueTextFunction([](const QString& paramId, const QString& value) {
                EXPECT_EQ(paramId, "param");
                return "text of " + value;
            });
        }
        editor.setValueAndChoices(c.value, c.choices);
        const ZvComboBox* box = editor.comboBox();
        EXPECT_EQ(entryTexts(box), c.entries);
        EXPECT_EQ(box->currentIndex(), c.current);
        // The user role holds the id and not the shown text. An entry that reads "text of zz" must
        // still give "zz" here, from value() and from the property.
        EXPECT_EQ(box->currentData(Qt::UserRole).toString(), c.value);
        EXPECT_EQ(editor.value(), c.value);
        EXPECT_EQ(editor.property("value").toString(), c.value);
        const QIcon icon = box->itemIcon(c.current);
        switch (c.currentIcon) {
        case IconKind::None:
            EXPECT_TRUE(icon.isNull());
            break;
        case IconKind::Constrained:
            // QIcon has no equality operator. Equal cache keys mean that both icons share the same
            // data, so this holds only when the entry uses the very icon that itemStateIcon hands
            // out.
            EXPECT_EQ(icon.cacheKey(), itemStateIcon(ZvSelectableItem::GuidanceConstrained).cacheKey());
            break;
        case IconKind::Valid:
            EXPECT_EQ(icon.cacheKey(), itemStateIcon(ZvSelectableItem::GuidanceValid).cacheKey());
            break;
        }
        // The box may not shrink below what its current text and icon need, or the value would be
        // cut off in a narrow row.
        EXPECT_GE(box->minimumWidth(), comboBoxSizeFor(box, box->currentText(), icon).width());
    }
}

TEST(ZvParamChoiceWidget, ComboSetUp)
{
    ZvParamChoiceWidget editor("param");
    const ZvComboBox* box = editor.comboBox();
    EXPECT_EQ(box->objectName(), "TEST_COMBO");
    EXPECT_TRUE(box->ignoreWheel());
    // With this policy the size hint comes from the minimum contents length and not from the
    // entries, so one long entry does not widen the row.
    EXPECT_EQ(box->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Item delegates read an editor through its user property, so the notify signal of that
    // property has to be valueChanged. Normalising the literal gives it the spelling that the
    // meta-object uses.
    EXPECT_EQ(QMetaObject::normalizedSignature("valueChanged(QString)"),
              editor.metaObject()->userProperty().notifySignal().methodSignature());
}

// The editor under a user's hands, with its signals logged in order.
class ChoiceEditorInUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The editor starts at "uart0", which is index 1 of GPIO, UART 0, UART 1 and SPI 0. The
        // tests below count from there.
        editor.setValueAndChoices("uart0", peripheralChoices());
        // The three signals write to one list, so that their order can be compared as well as
        // their number.
        QObject::connect(&editor, &ZvParamChoiceWidget::userInteractionDetected,
                         [this] { log << "interaction"; });
        QObject::connect(&editor, &ZvParamChoiceWidget::valueChanged,
                         [this](const QString& v) { log << "valueChanged:" + v; });
        QObject::connect(&editor, &ZvParamChoiceWidget::editingFinished,
                         [this] { log << "editingFinished"; });
        showEditorActive(editor);
        // Showing focuses the box, which counts as an interaction.
        log.clear();
    }

    // Clicks the entry of the given row in the opened pop-up.
    void pickInPopup(int row)
    {
        ZvComboBox* box = editor.comboBox();
        box->showPopup();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(view->isVisible());
        // The rectangle is in viewport coordinates, and the viewport is also the widget that takes
        // the mouse events of an item view. The click therefore has to be sent there with this
        // point.
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        ASSERT_FALSE(view->isVisible());
    }

    ZvParamChoiceWidget editor{"param"};
    QStringList log;
};

// Both calls change the current entry, the second to a value outside an empty list. A signal here
// would make a refresh by the program look like an edit by the user.
TEST_F(ChoiceEditorInUse, SettingValueAndChoicesEmitsNothing)
{
    editor.setValueAndChoices("uart1", peripheralChoices());
    editor.setValueAndChoices("zz", {});
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
}

TEST_F(ChoiceEditorInUse, KeyboardChoiceEmitsOnce)
{
    // The box already has the focus from being shown. Giving it up and taking it again produces a
    // new focus event, which must be the first thing logged.
    editor.comboBox()->clearFocus();
    log.clear();
    editor.comboBox()->setFocus();
    // One step down from index 1 reaches index 2, "uart1".
    QTest::keyClick(editor.comboBox(), Qt::Key_Down);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), "interaction");
    EXPECT_EQ(log.count("valueChanged:uart1"), 1);
    EXPECT_EQ(log.count("editingFinished"), 1);
    // The new value has to be out before editing finishes, so that a listener to editingFinished
    // finds it. The two counts above make sure that neither index is -1.
    EXPECT_LT(log.indexOf("valueChanged:uart1"), log.indexOf("editingFinished"));
    EXPECT_EQ(editor.value(), "uart1");
}

TEST_F(ChoiceEditorInUse, PopupChoiceEmitsOnce)
{
    pickInPopup(3);
    const QStringList changes{"valueChanged:spi0", "editingFinished"};
    ASSERT_FALSE(log.isEmpty());
    // Only the first record is compared, because opening the pop-up and clicking in it may report
    // more than one interaction.
    EXPECT_EQ(log.first(), "interaction");
    EXPECT_EQ(log.count(changes[0]), 1);
    EXPECT_EQ(log.count(changes[1]), 1);
    EXPECT_LT(log.indexOf(changes[0]), log.indexOf(changes[1]));
    EXPECT_EQ(editor.value(), "spi0");
}

TEST_F(ChoiceEditorInUse, ReactivatingTheCurrentEntryOnlyReportsInteraction)
{
    // Row 1 is picked while index 1 is current. Nothing changed, so neither valueChanged nor
    // editingFinished may appear.
    pickInPopup(editor.comboBox()->currentIndex());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.count("interaction"), log.size()) << log.join(", ").toStdString();
    EXPECT_EQ(editor.value(), "uart0");
}

TEST_F(ChoiceEditorInUse, WheelNeverChangesTheValue)
{
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "unfocused");
        if (focused) {
            editor.comboBox()->setFocus();
        }
        const QPointF at(5, 5);
        // An angle of -120 is one notch downwards, which would move an ordinary combo box from
        // index 1 to index 2.
        QWheelEvent wheel(at, editor.comboBox()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor.comboBox(), &wheel);
        EXPECT_EQ(editor.comboBox()->currentIndex(), 1);
        EXPECT_EQ(editor.value(), "uart0");
    }
    EXPECT_EQ(log.count("editingFinished"), 0);
}

// Three texts contain "uart", each in another letter case or position. "SPI 0" does not and serves
// as the start value. The empty choice is not offered, so the box has four entries.
QList<ZvSelectableItem> blockChoices()
{
    return {notOffered("", "(none)"), offered("uart0", "UART 0"), offered("dbg", "Uart Debug"),
            offered("lp1", "LPUART1"), offered("spi0", "SPI 0")};
}

class BlockEditorInUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.setValueAndChoices("spi0", blockChoices());
        QObject::connect(&editor, &ZvParamChoiceWidget::valueChanged,
                         [this](const QString& v) { committed << v; });
        showEditorActive(editor);
        editor.comboBox()->setFocus();
        // With the start text selected, the first key typed replaces "SPI 0" and does not add to
        // it.
        editor.comboBox()->lineEdit()->selectAll();
    }

    // Enter either in the completions' pop-up, which completes to the entry
    // that matches in any letter case, or in the field after Escape has
    // dismissed the pop-up, which commits the text as typed.
    void typeAndEnter(const QString& text, bool inPopup)
    {
        QLineEdit* line = editor.comboBox()->lineEdit();
        line->clear();
        QTest::keyClicks(line, text);
        QWidget* popup = editor.completer()->popup();
        // The pop-up shows only when the text matches an entry. For "no such block" it stays
        // hidden, and Return goes straight to the field.
        if (popup->isVisible() && !inPopup) {
            QTest::keyClick(popup, Qt::Key_Escape);
        }
        QTest::keyClick(popup->isVisible() ? popup : line, Qt::Key_Return);
    }

    ZvParamSingleBlockWidget editor{"block"};
    QStringList committed;
};

TEST_F(BlockEditorInUse, CompleterOffersEveryEntryContainingTheText)
{
    EXPECT_TRUE(editor.comboBox()->isEditable());
    // The default policy of an editable combo box appends the typed text as a new entry on Return.
    // NoInsert keeps the list to the given choices.
    EXPECT_EQ(editor.comboBox()->insertPolicy(), QComboBox::NoInsert);
    QTest::keyClicks(editor.comboBox()->lineEdit(), "uart");
    QCompleter* completer = editor.completer();
    ASSERT_TRUE(completer->popup()->isVisible());
    QStringList offeredTexts;
    // setCurrentRow returns false past the last completion, which ends the loop. Typing "uart"
    // gives three rows, and "LPUART1" among them shows that the match may lie inside a text.
    for (int row = 0; completer->setCurrentRow(row); ++row)
        offeredTexts << completer->currentCompletion();
    EXPECT_EQ(offeredTexts, (QStringList{"UART 0", "Uart Debug", "LPUART1"}));
    completer->popup()->hide();
}

TEST_F(BlockEditorInUse, EnterCommitsTypedTextWithoutAddingEntries)
{
    struct Case
    {
        const char* typed;
        bool inPopup;
        // The id of the entry that the text names, or the typed text itself when it names none:
        // "Uart Debug" gives "dbg", while "uart 0x" stays as typed.
        QString value;
    };
    const Case cases[] = {
        {"no such block", false, "no such block"},
        {"UART 0", false, "uart0"},
        {"Uart Debug", false, "dbg"},
        {"uart 0", true, "uart0"},
        // The box itself selects the entry that finished text names in
        // another letter case, as its completer matches in any case.
        {"uart 0", false, "uart0"},
        {"uart 0x", false, "uart 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.inPopup ? " in the pop-up" : ""));
        // One editor runs through the table, so each case starts from the value of the one before.
        // Two cases in a row end in "uart0", and the second must report its value again.
        committed.clear();
        typeAndEnter(c.typed, c.inPopup);
        ASSERT_FALSE(committed.isEmpty());
        EXPECT_EQ(committed.last(), c.value);
        EXPECT_EQ(editor.value(), c.value);
        // Still the four offered entries: text that names no block becomes the value without
        // joining the list.
        EXPECT_EQ(editor.comboBox()->count(), 4);
    }
}

TEST(ZvParamSingleSignalWidget, ShowsSignalNames)
{
    struct Case
    {
        QString value;
        QString shown;
        // Two signals are offered. A value that is not one offered id takes a third entry, even
        // when it is empty.
        int entries;
    };
    // "s3" is not offered but still lends its name to a value that contains it, so "s3;s1" shows
    // as "Signal 3;Signal 1".
    const QList<ZvSelectableItem> signalChoices{notOffered("", ""), offered("s1", "Signal 1"),
                                               offered("s2", "Signal 2"), notOffered("s3", "Signal 3")};
    const Case cases[] = {
        {"s1;s2", "Signal 1;Signal 2", 3},
        {"s1;;x", "Signal 1;x", 3},
        {"s3;s1", "Signal 3;Signal 1", 3},
        {"", "", 3},
        {"s2", "Signal 2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        ZvParamSingleSignalWidget editor("dev", "sig");
        editor.setValueAndChoices(c.value, signalChoices);
        EXPECT_EQ(editor.comboBox()->currentText(), c.shown);
        EXPECT_EQ(editor.comboBox()->count(), c.entries);
        // Only the shown text is tidied. "s1;;x" reads "Signal 1;x", with the empty part dropped
        // and the unknown id kept, yet the value keeps both semicolons.
        EXPECT_EQ(editor.value(), c.value);
    }
}

TEST(ZvParamCustomWidget, EveryPressRequestsTheLaunch)
{
    ZvParamCustomWidget editor("Launch X");
    QStringList log;
    // The property is read inside the slot, so each record tells what launch was at the moment of
    // that signal.
    QObject::connect(&editor, &ZvParamCustomWidget::userInteractionDetected, [&] {
        log << QStringLiteral("interaction launch=%1").arg(editor.property("launch").toBool());
    });
    QObject::connect(&editor, &ZvParamCustomWidget::editingFinished, [&] {
        log << QStringLiteral("finished launch=%1").arg(editor.property("launch").toBool());
    });
    showEditorActive(editor);
    auto* button = editor.findChild<ZvEditButton*>("TEST_CUSTOM_BUTTON");
    ASSERT_NE(button, nullptr);
    button->setFocus();
    EXPECT_EQ(log, (QStringList{"interaction launch=0"}));
    log.clear();
    EXPECT_FALSE(editor.property("launch").toBool());
    // As the user property, launch is what a delegate takes from the editor when editing finishes.
    EXPECT_STREQ(editor.metaObject()->userProperty().name(), "launch");

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"interaction launch=0", "finished launch=1"}));
    log.clear();
    // launch stays true after the first press. The second press therefore changes no value and
    // must still finish the editing, or a tool could be started only once.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"interaction launch=1", "finished launch=1"}));
}

// Texts of the labels in a grid cell; "" for an empty cell.
QString cellText(const QGridLayout* grid, int row, int column)
{
    const QLayoutItem* item = grid->itemAtPosition(row, column);
    const auto* label = item ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
    if (!label)
        return {};
    return label->pixmap().isNull() ? label->text() : QStringLiteral("<icon>");
}

struct EllipsisPlace
{
    // Stays -1, with a row span of 0, when the button has no "..." label.
    int row = -1;
    int rowSpan = 0;
    int labels = 0;
};

EllipsisPlace ellipsisOf(const ZvEditButton& button)
{
    EllipsisPlace place;
    auto* grid = static_cast<QGridLayout*>(button.layout());
    for (int i = 0; i < grid->count(); ++i) {
        const auto* label = qobject_cast<const QLabel*>(grid->itemAt(i)->widget());
        if (label && label->text() == "...") {
            int column = 0;
            int columnSpan = 0;
            grid->getItemPosition(i, &place.row, &column, &place.rowSpan, &columnSpan);
            EXPECT_EQ(column, 2);
            EXPECT_EQ(columnSpan, 1);
        }
    }
    // findChildren also sees labels that are no longer in the layout, so labels left behind by an
    // earlier setItems would raise this count.
    place.labels = button.findChildren<QLabel*>().size();
    return place;
}

// Column 0 holds the icon, column 1 the text and column 2 one "..." that spans the rows. A button
// made with empty text has no labels at all.
TEST(ZvEditButton, RowsInTheGrid)
{
    ZvEditButton text("COM3");
    auto* grid = static_cast<QGridLayout*>(text.layout());
    EXPECT_EQ(cellText(grid, 0, 1), "COM3");
    EXPECT_EQ(ellipsisOf(text).rowSpan, 1);
    EXPECT_EQ(ellipsisOf(text).labels, 2);

    ZvEditButton empty("");
    EXPECT_EQ(ellipsisOf(empty).labels, 0);
    EXPECT_TRUE(empty.findChildren<QLabel*>().isEmpty());

    ZvEditButton rows("");
    const QIcon icon = itemStateIcon(ZvSelectableItem::GuidancePreferred);
    // Four rows are replaced by three, with the icon moved to another row, so that leftovers of
    // the first set would show.
    rows.setItems({{"old 1", icon}, {"old 2", QIcon()}, {"old 3", QIcon()}, {"old 4", QIcon()}});
    rows.setItems({{"first", QIcon()}, {"second", icon}, {"third", QIcon()}});
    grid = static_cast<QGridLayout*>(rows.layout());
    const QStringList expected[] = {{"", "first"}, {"<icon>", "second"}, {"", "third"}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ((QStringList{cellText(grid, row, 0), cellText(grid, row, 1)}), expected[row]);
    }
    const EllipsisPlace place = ellipsisOf(rows);
    EXPECT_EQ(place.row, 0);
    EXPECT_EQ(place.rowSpan, 3);
    // Three texts, one icon and the "..." make five. A row without an icon gets no label in column
    // 0.
    EXPECT_EQ(place.labels, 5);

    // An empty list leaves the "..." alone in one row, unlike the empty text given to the
    // constructor.
    rows.setItems({});
    EXPECT_EQ(ellipsisOf(rows).labels, 1);
    EXPECT_EQ(ellipsisOf(rows).rowSpan, 1);
}

TEST(ZvEditButton, SizeHintFollowsTheRows)
{
    ZvEditButton button("");
    button.setItems({{"one", QIcon()}});
    const QSize one = button.sizeHint();
    button.setItems({{"one", QIcon()}, {"two", QIcon()}, {"three", QIcon()}});
    const QSize three = button.sizeHint();
    button.setItems({{"one with a much longer text", QIcon()}});
    const QSize wide = button.sizeHint();
    EXPECT_GT(three.height(), one.height());
    EXPECT_GT(wide.width(), one.width());
    // A longer text makes the button wider but not higher, so a row does not wrap.
    EXPECT_EQ(wide.height(), one.height());
}

TEST(ZvParamDelegate, PaintsGridLinesButNoRightEdgeInTheLastColumn)
{
    QStandardItemModel model(1, 3);
    ZvParamDelegate delegate;
    const QRgb lightGray = QColor(Qt::lightGray).rgb();
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block because it must have ended before the pixels are
            // read.
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 40, 20);
            delegate.paint(&painter, option, model.index(0, column));
        }
        EXPECT_EQ(image.pixel(10, 19), lightGray);
        // x 39 is the last pixel column, and y 5 lies well above the bottom line. Columns 0 and 1
        // of three have the right edge, column 2 has not.
        EXPECT_EQ(image.pixel(39, 5) == lightGray, column < 2);
    }
}

} // namespace
