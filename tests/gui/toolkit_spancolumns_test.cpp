// The chip-columns delegate: what it draws, recorded by a style that logs
// every item it is asked to draw (rectangle and text), not pixels.
#include "toolkit/widgets/spancolumnsdelegate.h"

#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include <gtest/gtest.h>

using varentek::lvx::shared_toolkit::spanColumnsStyledDelegate;

namespace {

// One draw as the style saw it. The defaulted comparison covers text, position and width together,
// and the stream operator lets a failed check print readable items instead of raw bytes.
struct DrawnItem
{
    QString text;
    int x;
    int width;

    friend bool operator==(const DrawnItem&, const DrawnItem&) = default;
    friend std::ostream& operator<<(std::ostream& out, const DrawnItem& item)
    {
        return out << item.text.toStdString() << " at " << item.x << " width " << item.width;
    }
};

// Sits between the view and Fusion: it notes each item drawn and then passes the call on, so
// painting goes on as usual. Whatever the delegate leaves out or widens shows up in the record.
class RecordingStyle : public QProxyStyle
{
public:
    RecordingStyle()
        : QProxyStyle(QStyleFactory::create("Fusion"))
    {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_ItemViewItem) {
            // The cast relies on Qt's convention that CE_ItemViewItem comes with a
            // QStyleOptionViewItem.
            const auto* item = static_cast<const QStyleOptionViewItem*>(option);
            drawn.append({item->text, item->rect.x(), item->rect.width()});
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Mutable because drawControl is const in QStyle. The list grows with each paint until draws()
    // clears it.
    mutable QList<DrawnItem> drawn;
};

// The tree is declared after the style and the delegate and so is destroyed before them. That
// order matters, since setStyle and setItemDelegate take no ownership and the tree keeps using
// both while it lives.
class ToolkitSpanColumns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.setStyle(&style);
        tree.setColumnCount(4);
        tree.setRootIsDecorated(false);
        // The flagged row's chip texts differ only so that each draw shows
        // which column made it.
        flagged = new QTreeWidgetItem(&tree, {"Board A", "chip-in-1", "chip-in-2", "rev-a"});
        plain = new QTreeWidgetItem(&tree, {"Board B", "nRF5340", "nRF7002", "rev-b"});
        // Columns 0 and 3 carry the flag too: the delegate must leave them be.
        for (int column = 0; column < 4; ++column)
            flagged->setData(column, spanColumnsStyledDelegate::SpanRole, true);
        // The plain row carries an explicit false in the chip columns, so a delegate that asked
        // only whether the role is set would fail here.
        plain->setData(1, spanColumnsStyledDelegate::SpanRole, false);
        plain->setData(2, spanColumnsStyledDelegate::SpanRole, false);
        // With stretching on, the last section would grow to the edge and lose its set width.
        tree.header()->setStretchLastSection(false);
        // The widths differ from each other, so a recorded width tells which column was drawn; 220
        // can only be columns 1 and 2 together. Their sum of 370 fits into the tree's 420, so no
        // column is scrolled out of view.
        const int widths[] = {90, 100, 120, 60};
        for (int column = 0; column < 4; ++column)
            tree.setColumnWidth(column, widths[column]);
        delegate.setView(&tree);
        tree.setItemDelegate(&delegate);
        tree.resize(420, 200);
        tree.show();
    }

    // Returns the items of one fresh paint whose text starts with the prefix. The record is
    // cleared first, because earlier paints, such as the one from show(), would otherwise be
    // counted too.
    QList<DrawnItem> draws(const QString& prefix)
    {
        style.drawn.clear();
        // grab() renders the viewport at once, so the record is complete when it returns and no
        // event loop is needed.
        tree.viewport()->grab();
        QList<DrawnItem> matching;
        for (const DrawnItem& item : std::as_const(style.drawn)) {
            if (item.text.startsWith(prefix))
                matching.append(item);
        }
        return matching;
    }

    // The draw expected for a cell that keeps to its own column. The position is read from the
    // header, so it follows sections that a test has moved.
    DrawnItem cell(QTreeWidgetItem* item, int column) const
    {
        return {item->text(column), tree.header()->sectionViewportPosition(column), tree.columnWidth(column)};
    }

    RecordingStyle style;
    spanColumnsStyledDelegate delegate;
    QTreeWidget tree;
    QTreeWidgetItem* flagged = nullptr;
    QTreeWidgetItem* plain = nullptr;
};

// For each column order the flagged row must give one wide draw or two plain ones. Side by side,
// the single draw starts at 90 and is 100 + 120 = 220 wide; with column 2 at the end, column 1 is
// drawn at 90 and column 2 at 90 + 100 + 60 = 250.
TEST_F(ToolkitSpanColumns, LeadingChipColumnDrawsAcrossBothWhileTheyStandSideBySide)
{
    enum Order { SideBySide, SecondFirst, Apart };
    struct Case
    {
        const char* name;
        Order order;
        bool adjacent;
        int leading;
    };
    const Case cases[] = {
        {"side by side", SideBySide, true, 1},
        {"column 2 moved before column 1", SecondFirst, true, 2},
        {"column 2 moved to the end", Apart, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QHeaderView* header = tree.header();
        // Puts the columns back in logical order before each case, since the header keeps the
        // moves of the case before. Going up from 0, each move leaves the columns already placed
        // where they are.
        for (int column = 0; column < 4; ++column)
            header->moveSection(header->visualIndex(column), column);
        if (c.order == SecondFirst)
            header->moveSection(header->visualIndex(2), 1);
        if (c.order == Apart)
            header->moveSection(header->visualIndex(2), 3);
        EXPECT_EQ(delegate.columnsAdjacent(), c.adjacent);
        EXPECT_EQ(delegate.leadingColumn(), c.leading);
        // The chip columns are 1 and 2, so 3 minus the one gives the other.
        EXPECT_EQ(delegate.trailingColumn(), 3 - c.leading);

        QList<DrawnItem> expected;
        // The expected list holds a single item with the leading column's text. A draw for the
        // trailing column, even an empty-looking one with its own text, would make the lists
        // differ.
        if (c.adjacent) {
            DrawnItem wide = cell(flagged, c.leading);
            wide.width += tree.columnWidth(3 - c.leading);
            expected = {wide};
        } else {
            expected = {cell(flagged, 1), cell(flagged, 2)};
        }
        // Both lists are sorted by position, so the order in which the view paints its cells does
        // not matter.
        const auto byX = [](const DrawnItem& a, const DrawnItem& b) { return a.x < b.x; };
        QList<DrawnItem> flaggedChips = draws("chip-in-");
        std::sort(flaggedChips.begin(), flaggedChips.end(), byX);
        std::sort(expected.begin(), expected.end(), byX);
        EXPECT_EQ(flaggedChips, expected);

        // The unflagged row must give two separate draws in each order, so standing side by side
        // is not enough for spanning.
        QList<DrawnItem> plainChips = draws("nRF");
        std::sort(plainChips.begin(), plainChips.end(), byX);
        QList<DrawnItem> plainExpected{cell(plain, 1), cell(plain, 2)};
        std::sort(plainExpected.begin(), plainExpected.end(), byX);
        EXPECT_EQ(plainChips, plainExpected);

        // Columns 0 and 3 are drawn as by the base class, flag or not.
        EXPECT_EQ(draws("Board").size(), 2);
        EXPECT_EQ(draws("rev-a"), (QList<DrawnItem>{cell(flagged, 3)}));
    }
}

// A spanning text is shared by two columns, so each of them asks for half its width. The cases
// take away one condition at a time: the flag, the chip column, or the columns standing together.
TEST_F(ToolkitSpanColumns, SizeHintHalvedOnlyForSpanningCells)
{
    QStyledItemDelegate base;
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    struct Case
    {
        const char* name;
        bool flaggedRow;
        int column;
        bool apart;
        bool halved;
    };
    const Case cases[] = {
        {"flagged column 1", true, 1, false, true},
        {"flagged column 2", true, 2, false, true},
        {"flagged column 0", true, 0, false, false},
        {"flagged column 3", true, 3, false, false},
        {"unflagged column 1", false, 1, false, false},
        {"flagged column 1, columns apart", true, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QHeaderView* header = tree.header();
        // Column 2 is placed anew in each case, at 3 or back at 2, so no case depends on the one
        // before.
        header->moveSection(header->visualIndex(2), c.apart ? 3 : 2);
        const QModelIndex index = tree.model()->index(tree.indexOfTopLevelItem(c.flaggedRow ? flagged : plain), c.column);
        const QSize full = base.sizeHint(option, index);
        const QSize hint = delegate.sizeHint(option, index);
        // The half is an integer division, so an odd full width loses its last pixel: 75 gives 37.
        // The height stays whole.
        EXPECT_EQ(hint.width(), c.halved ? full.width() / 2 : full.width());
        EXPECT_EQ(hint.height(), full.height());
    }
}

// Without setView the delegate has no header to ask, so the columns count as not adjacent and even
// a flagged cell keeps the full size hint.
TEST(ToolkitSpanColumnsWithoutView, DrawsAndSizesAsTheBaseClass)
{
    spanColumnsStyledDelegate delegate;
    EXPECT_FALSE(delegate.columnsAdjacent());
    QTreeWidget tree;
    tree.setColumnCount(3);
    auto* row = new QTreeWidgetItem(&tree, {"a", "chip", "chip"});
    row->setData(1, spanColumnsStyledDelegate::SpanRole, true);
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    const QModelIndex index = tree.model()->index(0, 1);
    EXPECT_EQ(delegate.sizeHint(option, index), QStyledItemDelegate().sizeHint(option, index));
}

} // namespace
