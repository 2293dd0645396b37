// The property model: tree shape, roles, flags, edits, and rows whose
// property went away.
#include "gui/propertygrid/properties.h"
#include "gui/propertygrid/propertymodel.h"
#include "gui/propertygrid/typedproperties.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QIcon>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

namespace {

// One group "G" holding a read-only number, an editable bool, a read-only
// bool and an editable text with help.
class PropertyModelFixture : public ::testing::Test
{
protected:
    // Builds the tree first and hands it to the model last, so the model sees the complete group.
    PropertyModelFixture()
    {
        auto* g = new ZvPropertyGroup("g", "G", &owner);
        top.addGroup(g);
        number = new ZvPropertyUInt("n", "Number", 3, &owner);
        number->setEditable(false);
        // The display text replaces the value only while the property is read-only;
        // RolesPerRowKind makes the number editable and then sees 3 again.
        number->setDisplayText("n/a");
        enabled = new ZvPropertyBool("e", "Enabled", true, &owner);
        locked = new ZvPropertyBool("l", "Locked", false, &owner);
        locked->setEditable(false);
        text = new ZvPropertyString("t", "Text", "hello", &owner);
        text->setDescription("Some help");
        // Each property goes into the group and into the top container, but the model takes its
        // rows from the groups, so this order gives rows 0 to 3.
        for (ZvProperty* p : QList<ZvProperty*>{number, enabled, locked, text}) {
            g->addProperty(p);
            top.addProperty(p);
        }
        model.setProperties(&top);
    }

    // The only group header sits at row 0 of the root, and property rows hang below its column 0.
    // Rows are 0 number, 1 enabled, 2 locked, 3 text.
    QModelIndex cell(int row, int column) const { return model.index(row, column, model.index(0, 0)); }

    // Declared first so that it is destroyed last: the model and the container go before the
    // properties they refer to.
    QObject owner;
    ZvProperties top{"top", "Top"};
    // These pointers are borrowed; the owner object deletes the properties, unless a test deletes
    // one earlier, which also detaches it from its parent.
    ZvPropertyUInt* number;
    ZvPropertyBool* enabled;
    ZvPropertyBool* locked;
    ZvPropertyString* text;
    // No item-model tester here: the whole-model dataChanged after an edit
    // carries invalid indexes, which the tester refuses.
    ZvPropertyModel model;
};

TEST_F(PropertyModelFixture, RolesPerRowKind)
{
    // In fatal mode a broken model rule aborts the whole test program instead of failing one
    // check.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 1);
    ASSERT_EQ(model.rowCount(model.index(0, 0)), 4);
    // Only column 0 carries children, as Qt's item models conventionally do; the value cell of a
    // header row has none.
    EXPECT_EQ(model.rowCount(model.index(0, 1)), 0);

    struct Case {
        int row; // -1: the header row
        int column;
        int role;
        QVariant expected;
    };
    // An invalid variant stands for a role the cell does not answer, which differs from the empty
    // string that the header row gives as its value text.
    const QVariant none;
    const QVariant lightGrey = QBrush(Qt::lightGray);
    const QVariant darkGrey = QBrush(Qt::darkGray);
    // The two bool rows show the split: the editable one has a check state and no text, the
    // read-only one has the text "false" and no check state. For the number, the display role
    // gives "n/a" while the edit role still gives the real value as text.
    const Case cases[] = {
        {-1, 0, Qt::DisplayRole, "G"},
        {-1, 1, Qt::DisplayRole, ""},
        {-1, 0, Qt::BackgroundRole, lightGrey},
        {-1, 1, Qt::BackgroundRole, lightGrey},
        {-1, 1, Qt::DecorationRole, none},
        {-1, 1, Qt::CheckStateRole, none},
        {-1, 1, Qt::ForegroundRole, none},
        {0, 0, Qt::DisplayRole, "Number"},
        {0, 1, Qt::DisplayRole, "n/a"},
        {0, 1, Qt::EditRole, "3"},
        {0, 0, Qt::ForegroundRole, darkGrey},
        {0, 1, Qt::ForegroundRole, darkGrey},
        {0, 1, Qt::BackgroundRole, none},
        {1, 1, Qt::DisplayRole, none},
        {1, 1, Qt::CheckStateRole, int(Qt::Checked)},
        {1, 1, Qt::ForegroundRole, none},
        {2, 1, Qt::DisplayRole, "false"},
        {2, 1, Qt::CheckStateRole, none},
        {3, 1, Qt::DisplayRole, "hello"},
        {3, 0, Qt::ToolTipRole, "Some help"},
        {3, 1, Qt::ToolTipRole, none},
        {3, 0, Qt::EditRole, none},
        {3, 1, Qt::WhatsThisRole, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " role " << c.role);
        const QModelIndex index = c.row < 0 ? model.index(0, c.column) : cell(c.row, c.column);
        EXPECT_EQ(model.data(index, c.role), c.expected);
    }
    // Icons: lock on read-only value cells, help beside a described name.
    EXPECT_TRUE(model.data(cell(0, 1), Qt::DecorationRole).canConvert<QIcon>());
    // QIcon has no equality operator, so present icons cannot be compared through the table above
    // and are tested by type.
    EXPECT_TRUE(model.data(cell(2, 1), Qt::DecorationRole).canConvert<QIcon>());
    EXPECT_FALSE(model.data(cell(3, 1), Qt::DecorationRole).isValid());
    EXPECT_TRUE(model.data(cell(3, 0), Qt::DecorationRole).canConvert<QIcon>());
    EXPECT_FALSE(model.data(cell(0, 0), Qt::DecorationRole).isValid());

    // The model reads the property at each request, so the cell loses its substitute text and grey
    // colour without a new setProperties call.
    number->setEditable(true);
    EXPECT_EQ(model.data(cell(0, 1), Qt::DisplayRole), "3");
    EXPECT_FALSE(model.data(cell(0, 1), Qt::ForegroundRole).isValid());
}

TEST_F(PropertyModelFixture, FlagsAndHeaders)
{
    EXPECT_FALSE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.flags(cell(0, 1)).testFlag(Qt::ItemIsEditable));
    // An editable bool is changed through its check box, so it is checkable but not editable; with
    // the editable flag a view would also open a text editor on it.
    EXPECT_TRUE(model.flags(cell(1, 1)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(model.flags(cell(1, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model.flags(cell(3, 1)).testFlag(Qt::ItemIsEditable));
    // The name column stays fixed even where the value beside it can be edited.
    EXPECT_FALSE(model.flags(cell(3, 0)).testFlag(Qt::ItemIsEditable));

    EXPECT_EQ(model.headerData(0, Qt::Horizontal), "Name");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal), "Value");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST_F(PropertyModelFixture, SetDataAnswersTrueAndAnnouncesWholeModel)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    struct Case {
        int row;
        QVariant value;
        int role;
        bool result;
        // Number of dataChanged signals that this one call must raise.
        int announcements;
    };
    // The cases share one model and run in order, so the checks after the loop see their combined
    // effect.
    const Case cases[] = {
        {3, QString("world"), Qt::EditRole, true, 1},
        // Refused by the property, still answered true.
        {0, QString("abc"), Qt::EditRole, true, 1},
        {1, int(Qt::Unchecked), Qt::CheckStateRole, true, 1},
        {3, QString("x"), Qt::DisplayRole, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Drops the signals of earlier cases, so that the count belongs to this call alone.
        changed.clear();
        EXPECT_EQ(model.setData(cell(c.row, 1), c.value, c.role), c.result);
        // Asserted rather than expected, because reading the first signal from an empty spy would
        // be out of range.
        ASSERT_EQ(changed.size(), c.announcements);
        if (c.announcements > 0) {
            // Both corners are invalid indexes, which marks the change as covering the whole model
            // instead of a single cell.
            EXPECT_FALSE(changed.at(0).at(0).toModelIndex().isValid());
            EXPECT_FALSE(changed.at(0).at(1).toModelIndex().isValid());
        }
    }
    EXPECT_EQ(text->value(), "world");
    // A true answer from setData means that the row and role were handled, not that the value
    // changed: "abc" leaves the number at 3.
    EXPECT_EQ(number->value(), 3u);
    EXPECT_FALSE(enabled->value());
    EXPECT_FALSE(model.setData(QModelIndex(), QString("x")));
}

TEST_F(PropertyModelFixture, DeletedPropertyLeavesEmptyReadOnlyRow)
{
    // The property is destroyed behind the model's back, with no reset, so the node must notice
    // the loss itself instead of following a dead pointer.
    delete text;
    const QModelIndex value = cell(3, 1);
    EXPECT_FALSE(model.data(value, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(cell(3, 0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.flags(value).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(value, QString("x")));
    // Callers of propertyAt must expect null even for a row that was once filled.
    EXPECT_EQ(ZvPropertyModel::propertyAt(value), nullptr);
}

TEST(ZvPropertyModel, ShapeFollowsVisibleGroupProperties)
{
    QObject owner;
    ZvProperties top("top", "Top");
    auto* hidden = new ZvPropertyGroup("h", "Hidden", &owner);
    auto* shown = new ZvPropertyGroup("s", "Shown", &owner);
    top.addGroup(hidden);
    top.addGroup(shown);
    auto* invisible = new ZvPropertyString("i", "Invisible", "", &owner);
    // Hidden before the model is attached. The property is placed in both groups: alone it gives
    // its group no row at all, and beside A it is simply skipped.
    invisible->setVisible(false);
    hidden->addProperty(invisible);
    auto* a = new ZvPropertyString("a", "A", "", &owner);
    shown->addProperty(invisible);
    shown->addProperty(a);
    // The top container's own properties are not shown.
    top.addProperty(new ZvPropertyString("own", "Own", "", &owner));

    ZvPropertyModel model;
    // Attached while the model is still empty, so the tester watches both the filling and the
    // later clearing.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    model.setProperties(&top);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data(), "Shown");
    ASSERT_EQ(model.rowCount(model.index(0, 0)), 1);
    EXPECT_EQ(model.index(0, 0, model.index(0, 0)).data(), "A");
    // Null is a valid argument and empties the model.
    model.setProperties(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ZvPropertyNode, TreeOperations)
{
    QObject owner;
    // One property may back several nodes: this one serves as the header and again as the header's
    // second child.
    auto* a = new ZvPropertyString("a", "A", "", &owner);
    auto* b = new ZvPropertyBool("b", "B", false, &owner);
    ZvPropertyNode root;
    auto header = std::make_unique<ZvPropertyNode>(a);
    // The raw pointer is taken before the move, since the root owns the node afterwards and the
    // unique_ptr is empty.
    ZvPropertyNode* headerNode = header.get();
    root.appendChild(std::move(header));
    headerNode->appendChild(std::make_unique<ZvPropertyNode>(b));
    headerNode->appendChild(std::make_unique<ZvPropertyNode>(a));
    EXPECT_EQ(headerNode->child(1)->row(), 1);
    // The root has depth 0 and the header 1, so the header's children are at 2.
    EXPECT_EQ(headerNode->child(1)->depth(), 2);
    EXPECT_TRUE(headerNode->child(0)->isBool());
    EXPECT_FALSE(headerNode->isBool());
    // The header also stands for "a", yet the search returns its child, so childById looks among
    // the children and not at the node itself.
    EXPECT_EQ(headerNode->childById("a"), headerNode->child(1));
    EXPECT_EQ(headerNode->childById("z"), nullptr);
    // A node without a parent has no position among siblings and answers -1.
    EXPECT_EQ(ZvPropertyNode().row(), -1);
}

} // namespace
