// The property grid driven through a shown, active window: editors opening,
// commits, the hexadecimal spin box, wheel handling, the table view and the
// grid lines.
#include "gui/propertygrid/properties.h"
#include "support/gui/windowwait.h"
#include "gui/propertygrid/propertydelegates.h"
#include "gui/propertygrid/propertygrid.h"
#include "gui/propertygrid/propertymodel.h"
#include "gui/propertygrid/spinboxbaseswitcher.h"
#include "gui/propertygrid/spinboxes.h"
#include "gui/propertygrid/tableview.h"
#include "gui/propertygrid/typedproperties.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QStatusTipEvent>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

namespace {

// Refuses every text that starts with "!".
class PickyProperty : public ZvPropertyString
{
public:
    using ZvPropertyString::ZvPropertyString;
    bool setFromVariant(const QVariant& value) override
    {
        // Returns before the base class is called, so a refused text leaves the stored value as it
        // was.
        if (value.toString().startsWith(QLatin1Char('!')))
            return false;
        return ZvPropertyString::setFromVariant(value);
    }
};

// An ASSERT macro returns from the function it stands in, so this helper must return void. The
// tests need an active window because Qt gives keyboard focus to a widget in the active window
// alone.
void showActive(QWidget& widget)
{
    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.activateWindow();
    ASSERT_TRUE(lvxtest::waitForWindowActive(&widget));
}

// These numbers are row positions under the group. They follow the order in which the constructor
// adds the properties, so a new row must take the same place in both.
enum Row { TextRow, ModeRow, ListRow, HexRow, FlagRow, RowCount };

// Shows one group of five properties in a real grid, one for each kind of editor the tests open.
// The tests address a row by its Row number, reach its editor through editorOf() and read the
// result from the property pointers.
class PropertyGridFixture : public ::testing::Test
{
protected:
    PropertyGridFixture()
    {
        auto* g = new ZvPropertyGroup("g", "Group", &owner);
        top.addGroup(g);
        text = new PickyProperty("text", "Text", "old", &owner);
        mode = new ZvPropertyUInt("mode", "Mode", 0, &owner);
        // The third entry carries a text where the property holds an unsigned number, so picking
        // "Broken" gives a choice that the property refuses.
        mode->setEnumItems({ZvEnumItem(0u, "low", "Low"), ZvEnumItem(1u, "high", "High"),
                            ZvEnumItem(QString("bogus"), "broken", "Broken")});
        list = new ZvPropertyStringList("list", "List", "a", &owner);
        list->setEnumItems({ZvEnumItem("a"), ZvEnumItem("b"), ZvEnumItem("c")});
        // The text is split at the comma: of the choices a, b and c, the first and third start out
        // checked.
        list->setFromVariant(QString("a,c"));
        hex = new ZvPropertyUInt("hex", "Hex", 255, &owner);
        hex->setHexadecimal();
        // The maximum sets how many digits the tips show: 255 is 0xFF, so the range reads 0x00 to
        // 0xFF.
        hex->maximum = 255;
        flag = new ZvPropertyBool("flag", "Flag", true, &owner);
        // Each property goes into both the group and the container, and the order of this list
        // must match Row.
        for (ZvProperty* p : QList<ZvProperty*>{text, mode, list, hex, flag}) {
            g->addProperty(p);
            top.addProperty(p);
        }
        grid.resize(400, 300);
        grid.setProperties(&top);
    }

    // A fatal failure in SetUp keeps the test body from running, so no test drives a grid whose
    // window never became active.
    void SetUp() override { showActive(grid); }

    QTreeView* view() const { return grid.view(); }
    // The parent is the first top-level row, which is the group. Column 0 holds the name and
    // column 1, the default, the value.
    QModelIndex cell(int row, int column = 1) const
    {
        return grid.model()->index(row, column, grid.model()->index(0, 0));
    }
    // Null when no editor is open on the value cell, which is how the tests tell that editing has
    // ended.
    QWidget* editorOf(int row) const { return view()->indexWidget(cell(row)); }
    void click(const QModelIndex& index)
    {
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the view itself.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(index).center());
    }

    // Members are destroyed in reverse order: the grid goes first, while the container it shows
    // and the owner of the properties still exist.
    QObject owner;
    ZvProperties top{"top", "Top"};
    PickyProperty* text;
    ZvPropertyUInt* mode;
    ZvPropertyStringList* list;
    ZvPropertyUInt* hex;
    ZvPropertyBool* flag;
    ZvPropertyGrid grid;
};

TEST(ZvPropertyGrid, HintPageUntilContainerAndAfterNull)
{
    QObject owner;
    ZvProperties top("top", "Top");
    auto* g = new ZvPropertyGroup("g", "G", &owner);
    top.addGroup(g);
    g->addProperty(new ZvPropertyString("s", "S", "", &owner));

    ZvPropertyGrid grid;
    EXPECT_TRUE(grid.showsHint());
    auto* hint = grid.findChild<QLabel*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "Select a widget or electrode from the tree.");
    EXPECT_EQ(hint->alignment(), Qt::AlignCenter);
    // Editing starts when the current cell changes, whether by mouse, arrow key or code. The tests
    // below depend on this trigger.
    EXPECT_EQ(grid.view()->editTriggers(), QAbstractItemView::CurrentChanged);
    grid.setProperties(&top);
    EXPECT_FALSE(grid.showsHint());
    EXPECT_TRUE(grid.view()->isExpanded(grid.model()->index(0, 0)));
    // A null container brings the hint page back and also empties the model, so no row of the
    // earlier container stays behind.
    grid.setProperties(nullptr);
    EXPECT_TRUE(grid.showsHint());
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

TEST_F(PropertyGridFixture, ClickOrArrowOntoValueCellOpensEditor)
{
    click(cell(TextRow));
    EXPECT_NE(editorOf(TextRow), nullptr);

    view()->setCurrentIndex(cell(TextRow, 0));
    // Lets the view finish closing the editor it left before the check looks for one.
    QApplication::processEvents();
    EXPECT_EQ(editorOf(TextRow), nullptr);
    // A name cell never opens an editor.
    view()->setCurrentIndex(grid.model()->index(0, 1));
    // Down from the group's second column lands on the first child in the same column, so here the
    // key alone must open the editor.
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(view()->currentIndex(), cell(TextRow));
    EXPECT_NE(editorOf(TextRow), nullptr);
}

TEST_F(PropertyGridFixture, TypingAndEnterCommitsOnceAlsoWhenRefused)
{
    struct Case {
        QString typed;
        QString expected;
    };
    // The cases build on each other: the first leaves "new" in the property, and the second
    // expects that same text after its own is refused.
    const Case cases[] = {{"new", "new"}, {"!nope", "new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Moves to the name cell first. Editing starts on a change of the current cell, so in the
        // second round a click on a cell that was already current would open nothing.
        view()->setCurrentIndex(cell(TextRow, 0));
        click(cell(TextRow));
        auto* edit = qobject_cast<QLineEdit*>(editorOf(TextRow));
        ASSERT_NE(edit, nullptr);
        QSignalSpy edits(&grid, &ZvPropertyGrid::propertyValueChanged);
        // Selects the old text so that the typed keys replace it instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
        // The signal reports a commit, not a change: a refused text also gives exactly one.
        EXPECT_EQ(edits.size(), 1);
        EXPECT_EQ(text->value(), c.expected);
        // The model must show what the property holds, not the text that was typed.
        EXPECT_EQ(grid.model()->data(cell(TextRow)), c.expected);
    }
}

TEST_F(PropertyGridFixture, PickingComboItemCommitsAndCloses)
{
    click(cell(ModeRow));
    auto* combo = qobject_cast<QComboBox*>(editorOf(ModeRow));
    ASSERT_NE(combo, nullptr);
    // The value text "0" matches no label: it comes first.
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), "0");
    EXPECT_EQ(combo->currentIndex(), 0);
    combo->hidePopup();

    QSignalSpy edits(&grid, &ZvPropertyGrid::propertyValueChanged);
    // With "0" in first place the labels move down by one: Low is 1, High is 2 and Broken is 3.
    // Index 2 therefore commits the value 1.
    combo->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_EQ(mode->value(), 1u);
    EXPECT_EQ(edits.size(), 1);
    EXPECT_EQ(editorOf(ModeRow), nullptr);
}

TEST_F(PropertyGridFixture, OpeningComboOnMatchingValueCommitsNothing)
{
    // Here the labels equal the value texts, so no extra entry is put in front: two items, with
    // "1" at index 1.
    mode->setEnumItems({ZvEnumItem(0u, "zero", "0"), ZvEnumItem(1u, "one", "1")});
    mode->setValue(1);
    // The spy exists before the click, so a commit caused by filling the combo box or setting its
    // current item would be counted.
    QSignalSpy edits(&grid, &ZvPropertyGrid::propertyValueChanged);
    click(cell(ModeRow));
    QApplication::processEvents();
    auto* combo = qobject_cast<QComboBox*>(editorOf(ModeRow));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(edits.size(), 0);
    combo->hidePopup();
}

TEST_F(PropertyGridFixture, RefusedComboChoiceKeepsValue)
{
    mode->setValue(1);
    click(cell(ModeRow));
    auto* combo = qobject_cast<QComboBox*>(editorOf(ModeRow));
    ASSERT_NE(combo, nullptr);
    combo->hidePopup();
    QSignalSpy edits(&grid, &ZvPropertyGrid::propertyValueChanged);
    // Looked up by its label, because an entry for an unmatched value text shifts the positions of
    // the others.
    combo->setCurrentIndex(combo->findText("Broken"));
    QApplication::processEvents();
    EXPECT_EQ(mode->value(), 1u);
    EXPECT_EQ(edits.size(), 1);
}

TEST_F(PropertyGridFixture, UncheckingChoiceCommitsTheRest)
{
    click(cell(ListRow));
    auto* combo = qobject_cast<QComboBox*>(editorOf(ListRow));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->styleSheet(), "QComboBox {combobox-popup : 0; }");
    auto* items = qobject_cast<QStandardItemModel*>(combo->model());
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->rowCount(), 3);
    EXPECT_EQ(items->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(items->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(items->item(2)->checkState(), Qt::Checked);
    // The flags leave out selecting and editing: an entry can be ticked, but not picked as a
    // single choice.
    EXPECT_EQ(items->item(0)->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    combo->hidePopup();

    // The list starts as "a,c", so removing the first tick must leave "c" alone after Return.
    items->item(0)->setCheckState(Qt::Unchecked);
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(list->value(), QStringList{"c"});
    EXPECT_EQ(list->checkedValues(), QStringList{"c"});
}

TEST_F(PropertyGridFixture, HexEditorSwitchesBaseWithInsert)
{
    click(cell(HexRow));
    auto* spin = qobject_cast<LvxSpinBoxUpper*>(editorOf(HexRow));
    ASSERT_NE(spin, nullptr);
    // The spin box's own accessor for its line edit is protected, so the child is searched for.
    auto* line = spin->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(spin->text(), "0xFF");
    EXPECT_EQ(spin->maximum(), 255);

    struct Step {
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString tip;
    };
    // The editor opens in hexadecimal and each Insert toggles the base: 255, 0xFF, 255. A
    // different modifier at each step shows that Shift and Control do not stop the switch.
    const Step steps[] = {
        {Qt::NoModifier, "255", "Enter value between 0 and 255. To change display base to hexadecimal press Insert"},
        {Qt::ShiftModifier, "0xFF", "Enter value between 0x00 and 0xFF. To change display base to decimal press Insert"},
        {Qt::ControlModifier, "255", "Enter value between 0 and 255. To change display base to hexadecimal press Insert"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        QTest::keyClick(spin, Qt::Key_Insert, step.modifiers);
        EXPECT_EQ(spin->text(), step.text);
        // The whole value is selected (a spin box never selects its prefix).
        EXPECT_EQ(line->selectedText(), spin->cleanText());
        // Without this check, an empty selection and an empty text would count as equal above.
        EXPECT_FALSE(spin->cleanText().isEmpty());
        EXPECT_EQ(spin->statusTip(), step.tip);
    }
}

TEST(LvxSpinBoxBaseSwitcher, TipsAndInactiveSpinBoxes)
{
    struct Case {
        int maximum;
        int base;
        bool tips;
        QString tip;
    };
    // The lower bound is padded to the digits of the upper one: 4096 is 0x1000, so zero reads
    // 0x0000. The last case starts in decimal, where there is no tip and Insert changes nothing.
    const Case cases[] = {
        {255, 16, true, "Enter value between 0x00 and 0xFF. To change display base to decimal press Insert"},
        {4096, 16, true, "Enter value between 0x0000 and 0x1000. To change display base to decimal press Insert"},
        {255, 16, false, ""},
        {255, 10, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        QSpinBox spin;
        spin.setRange(0, c.maximum);
        // Prefix and base are set before the switcher is made, since its tip is checked right
        // after construction.
        spin.setPrefix(c.base == 16 ? "0x" : "");
        spin.setDisplayIntegerBase(c.base);
        auto* switcher = new LvxSpinBoxBaseSwitcher(&spin, c.tips);
        EXPECT_EQ(spin.statusTip(), c.tip);
        QTest::keyClick(&spin, Qt::Key_Insert);
        // A base of 16 becomes 10 and a base of 10 stays, so every case ends in decimal.
        EXPECT_EQ(spin.displayIntegerBase(), c.base == 16 ? 10 : c.base);
        EXPECT_EQ(switcher->isHexBase(), false);
        if (!c.tips) {
            EXPECT_TRUE(spin.statusTip().isEmpty());
        }
    }
}

TEST(LvxSpinBoxUpper, UpperCaseAfterExactPrefixOnly)
{
    struct Case {
        QString prefix;
        QString typed;
        QString validated;
    };
    // The digits turn to upper case after the exact prefix "0x", whose x stays small. With "0X" or
    // no prefix, the typed text comes back unchanged.
    const Case cases[] = {
        {"0x", "0xab", "0xAB"},
        {"0X", "0Xab", "0Xab"},
        {"", "ab", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        LvxSpinBoxUpper spin;
        spin.setRange(0, 4095);
        spin.setDisplayIntegerBase(16);
        spin.setPrefix(c.prefix);
        QString text = c.typed;
        int pos = 0;
        // validate() is protected in QSpinBox but public in QAbstractSpinBox. The call through the
        // base is still virtual and reaches the override.
        static_cast<QAbstractSpinBox&>(spin).validate(text, pos);
        EXPECT_EQ(text, c.validated);
    }
    LvxSpinBoxUpper spin;
    spin.setRange(0, 4095);
    spin.setDisplayIntegerBase(16);
    // Text made from a value is upper case even without a prefix, unlike the typed "ab" above.
    spin.setValue(0xabc);
    EXPECT_EQ(spin.text(), "ABC");
}

TEST(ZvSpinBox, WheelNeedsFocus)
{
    QWidget window;
    auto* spin = new ZvSpinBox(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    showActive(window);
    // StrongFocus takes focus by Tab and click but not by wheel, so turning the wheel over the box
    // cannot focus it first.
    EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus);

    const auto turn = [spin] {
        const QPointF at(5, 5);
        // An angle of 120 is one notch of a usual wheel, which is one step of the value.
        QWheelEvent wheel(at, spin->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &wheel);
    };
    // Focus has to rest on another widget for the first turn to be ignored.
    other->setFocus();
    turn();
    EXPECT_EQ(spin->value(), 0);
    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus());
    turn();
    EXPECT_EQ(spin->value(), 1);
    spin->setWheelDisabled(true);
    turn();
    EXPECT_EQ(spin->value(), 1);
}

TEST(ZvTableView, OneClickEditsOnlyEditableCells)
{
    QStandardItemModel model(1, 2);
    model.setItem(0, 0, new QStandardItem("editable"));
    auto* readOnly = new QStandardItem("read-only");
    // Leaves out ItemIsEditable, while the cell can still be selected.
    readOnly->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    model.setItem(0, 1, readOnly);
    ZvTableView view;
    view.setModel(&model);
    view.resize(300, 100);
    showActive(view);

    const auto click = [&view, &model](int column) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(0, column)).center());
    };
    click(1);
    EXPECT_EQ(view.indexWidget(model.index(0, 1)), nullptr);
    EXPECT_TRUE(view.selectionModel()->isSelected(model.index(0, 1)));
    click(0);
    EXPECT_NE(view.indexWidget(model.index(0, 0)), nullptr);
}

// A paint device whose engine records the light-grey lines drawn on it.
class LineLog : public QPaintDevice
{
public:
    QList<QLineF> lines;

    // Const, yet it must hand out a pointer that can be changed, which is why the engine member is
    // mutable.
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            // The device is larger than the cell painted by the test, so the whole cell lies
            // inside it.
            return 200;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same scale, so a ratio of 1 is the scale itself. The
            // plain 1 of the default branch would make the ratio almost zero.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(LineLog* log)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_log(log)
        {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            // The pen is read when it is marked as changed and kept for the lines that follow,
            // because drawLines() is not given one.
            if (state.state() & QPaintEngine::DirtyPen)
                m_pen = state.pen();
        }
        void drawLines(const QLineF* lines, int count) override
        {
            if (m_pen.color() != QColor(Qt::lightGray))
                return;
            for (int i = 0; i < count; ++i)
                m_log->lines.append(lines[i]);
        }
        void drawLines(const QLine* lines, int count) override
        {
            for (int i = 0; i < count; ++i) {
                const QLineF line(lines[i]);
                // Passes whole-number lines through the other overload, so the same colour filter
                // applies to them.
                drawLines(&line, 1);
            }
        }
        // Pictures, polygons and text are dropped, so a cell's contents leave nothing in the log.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override {}
        Type type() const override { return User; }

    private:
        LineLog* m_log;
        QPen m_pen;
    };

    mutable Engine m_engine{this};
};

TEST(ZvBaseDelegate, GridLinesBottomEverywhereRightExceptLastColumn)
{
    QStandardItemModel model(2, 3);
    ZvBaseDelegate delegate;
    // QRect's right and bottom edges are inside the rectangle: x ends at 59 and y at 35. The
    // bottom line runs from (10, 35) to (59, 35), the right one from (59, 20) to (59, 35).
    const QRect cell(10, 20, 50, 16);
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        LineLog log;
        {
            // The block ends the painter before the log is read and before its device is
            // destroyed.
            QPainter painter(&log);
            QStyleOptionViewItem option;
            option.rect = cell;
            delegate.paint(&painter, option, model.index(1, column));
        }
        QList<QLineF> expected{QLineF(cell.bottomLeft(), cell.bottomRight())};
        // Columns 0 and 1 get a right line, column 2 is the last and gets none. The lists are
        // compared in order, so the bottom line must be drawn first.
        if (column < 2)
            expected.append(QLineF(cell.topRight(), cell.bottomRight()));
        EXPECT_EQ(log.lines, expected);
    }
}

TEST(ZvPropertyDelegate, OtherModelsEditAsStyledDelegate)
{
    // A plain item model in place of the property model: the delegate must then give an ordinary
    // line edit and move the text both ways.
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem("plain"));
    ZvPropertyDelegate delegate;
    QWidget parent;
    QWidget* editor = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0));
    auto* edit = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(edit, nullptr);
    delegate.setEditorData(edit, model.index(0, 0));
    EXPECT_EQ(edit->text(), "plain");
    edit->setText("changed");
    delegate.setModelData(edit, &model, model.index(0, 0));
    EXPECT_EQ(model.item(0, 0)->text(), "changed");
}

TEST(ZvEnumDelegate, FillsFromUserRoleAndWritesValue)
{
    QStandardItemModel model(1, 1);
    auto* item = new QStandardItem;
    item->setData(2, Qt::EditRole);
    // Entries that are no ZvEnumItem become empty default items.
    item->setData(QVariantList{QVariant::fromValue(ZvEnumItem(1, "one", "One")),
                               QVariant::fromValue(ZvEnumItem(2, "two", "Two")), QVariant(QSize(1, 1))},
                  Qt::UserRole);
    model.setItem(0, 0, item);
    ZvEnumDelegate delegate;
    QWidget parent;
    auto* combo = qobject_cast<QComboBox*>(delegate.createEditor(&parent, {}, model.index(0, 0)));
    ASSERT_NE(combo, nullptr);
    delegate.setEditorData(combo, model.index(0, 0));
    combo->hidePopup();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "One");
    EXPECT_EQ(combo->itemText(2), "");
    EXPECT_FALSE(combo->itemData(2).isValid());
    // The value 2 selects the second entry, labelled "Two": the match is made on the item's value,
    // not on its position or label.
    EXPECT_EQ(combo->currentIndex(), 1);

    // The spies start after the combo box is filled, so they count the user's choice alone.
    QSignalSpy commits(&delegate, &QAbstractItemDelegate::commitData);
    QSignalSpy closes(&delegate, &QAbstractItemDelegate::closeEditor);
    combo->setCurrentIndex(0);
    EXPECT_EQ(commits.size(), 1);
    EXPECT_EQ(closes.size(), 1);
    // No view is connected to the delegate, so its commit signal writes nothing and the test makes
    // the call a view would make.
    delegate.setModelData(combo, &model, model.index(0, 0));
    // The entry's value 1 is stored, not its label "One".
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant(1));
}

} // namespace
