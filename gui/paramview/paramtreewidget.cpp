/*
 * Builds the group rows of the parameter tree, orders rows and gives the cells size hints that fit
 * their editors and wrapped texts. A rebuild walks each group path through one ZvGroupRowFinder,
 * which remembers the rows it has seen under each parent. Every resize of the tree leads to
 * adjustItemSizes, which visits all cells and then refits column 1 if a hint changed. Between
 * suspendSizeUpdates and resumeSizeUpdates such requests collapse into one pending flag, so many
 * changes cost a single pass.
 */
#include "gui/paramview/paramtreewidget.h"

#include "foundation/naturalcompare.h"
#include "foundation/records/paramview.h"
#include "gui/paramview/paramimagewidgets.h"
#include "gui/paramview/svgwidget.h"
#include "shell/scaling.h"

#include <QDebug>
#include <QHeaderView>
#include <QSvgRenderer>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <limits>

namespace norda::config_toolkit::paramview {

ZvTreeWidget::ZvTreeWidget(QWidget* parent)
    : ZvItemWidgetTree(parent)
{}

void ZvTreeWidget::resumeSizeUpdates()
{
    // Both flags are reset before the call: while still suspended, adjustItemSizes would only note
    // the request again and measure nothing.
    m_sizeUpdatesSuspended = false;
    if (m_sizeUpdatePending) {
        m_sizeUpdatePending = false;
        adjustItemSizes(this);
    }
}

void ZvTreeWidget::resizeEvent(QResizeEvent* event)
{
    ZvItemWidgetTree::resizeEvent(event);
    // Runs after the base class has handled the resize, as the cell widths are measured from the
    // header and the viewport.
    adjustItemSizes(this);
}

ZvTreeWidgetItem::ZvTreeWidgetItem()
    : QTreeWidgetItem(Type)
{}

bool ZvTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    // A row outside a tree has no sort column to ask for and is compared by column 0.
    const auto sortColumn = [](const QTreeWidgetItem& item) {
        return item.treeWidget() ? item.treeWidget()->sortColumn() : 0;
    };
    return naturalCompare(text(sortColumn(*this)), other.text(sortColumn(other))) < 0;
}

ZvItemDelegate::ZvItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

// initStyleOption is protected in Qt's delegate; this public way in lets adjustCellSize measure a
// cell with the options that painting it would use.
void ZvItemDelegate::initCellStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    initStyleOption(option, index);
}

// Looks at the id in column 0 and accepts a null item, which is no group.
bool isGroupItem(const QTreeWidgetItem* item)
{
    return item && item->data(0, Qt::UserRole).toString().startsWith(QLatin1String(groupIdPrefix));
}

QTreeWidgetItem* createGroupItem(const QString& name, int columnCount)
{
    auto* item = new ZvTreeWidgetItem();
    // The id is built from the name alone, so groups of the same name under different parents
    // share it: "Motor" gives "GROUP: Motor" in both places. It marks the kind of row and does not
    // identify one.
    const QString id = QLatin1String(groupIdPrefix) + name;
    const LvxParamView groupParam(id, name, {}, {}, {}, true, false, LvxParamView::String, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
    const QVariant paramData = QVariant::fromValue(groupParam);
    for (int column = 0; column < columnCount; ++column) {
        item->setData(column, Qt::UserRole, id);
        item->setData(column, Qt::UserRole + 1, paramData);
    }
    item->setData(0, Qt::DisplayRole, name);
    // Parameter rows keep their value text under this role in column 1; a group answers with its
    // name. A tree with one column has no such cell.
    if (columnCount > 1)
        item->setData(1, Qt::UserRole + 2, name);
    return item;
}

QTreeWidgetItem* findOrCreateGroupItem(QList<QTreeWidgetItem*>& topLevelItems, const QStringList& groupPath,
                                       int columnCount)
{
    // The finder lives for this one call, so the rows are indexed afresh each time. Code that
    // places many rows should keep a finder instead.
    return ZvGroupRowFinder(topLevelItems, columnCount).findOrCreate(groupPath);
}

ZvGroupRowFinder::ZvGroupRowFinder(QList<QTreeWidgetItem*>& topLevelItems, int columnCount)
    : m_topLevelItems(topLevelItems)
    , m_columnCount(columnCount)
{}

// Each row found becomes the parent of the next lookup: for the path A, B, A is sought among the
// top-level rows and B among the children of A. An empty path leaves the result null.
QTreeWidgetItem* ZvGroupRowFinder::findOrCreate(const QStringList& groupPath)
{
    QTreeWidgetItem* current = nullptr;
    for (const QString& name : groupPath)
        current = findOrCreateChild(current, name);
    return current;
}

QTreeWidgetItem* ZvGroupRowFinder::findOrCreateChild(QTreeWidgetItem* parent, const QString& name)
{
    // The first lookup under a parent creates its empty index; the null key stands for the
    // top-level rows.
    Siblings& siblings = m_siblings[parent];
    const int count = parent ? parent->childCount() : int(m_topLevelItems.size());
    // Reads only the rows added since the last lookup: with 3 indexed and 5 present, rows 3 and 4.
    // This relies on rows being appended and staying where they are while the finder is in use; a
    // row inserted further up would be missed, and a deleted one would leave a dangling pointer in
    // byText.
    for (; siblings.indexed < count; ++siblings.indexed) {
        QTreeWidgetItem* row = parent ? parent->child(siblings.indexed) : m_topLevelItems.at(siblings.indexed);
        // try_emplace keeps an existing entry, which is how the first row of a text wins.
        siblings.byText.try_emplace(row->text(0), row);
    }
    if (const auto found = siblings.byText.find(name); found != siblings.byText.end())
        return found->second;
    // The new row is not entered in byText here. It raises the count, so the next lookup under
    // this parent indexes it.
    QTreeWidgetItem* created = createGroupItem(name, m_columnCount);
    if (parent)
        parent->addChild(created);
    else
        m_topLevelItems.append(created);
    return created;
}

namespace {

// Decides only which sizes are logged; the sizes themselves depend on scalesWithWidth.
bool isPictureWidget(const QWidget* widget)
{
    return qobject_cast<const LvxParamImageWidget*>(widget) || dynamic_cast<const LvxSvgWidget*>(widget);
}

bool hasDecoration(const QTreeWidgetItem* item, int column)
{
    const QVariant decoration = item->data(column, Qt::DecorationRole);
    return decoration.isValid() && !decoration.isNull();
}

// A decorated root adds one level for the expand marks. With that and an indentation of 20, a row
// with one parent counts two levels, so its column 0 contents start 40 pixels in.
int indentationOf(const ZvTreeWidget* tree, const QTreeWidgetItem* item)
{
    int levels = tree->rootIsDecorated() ? 1 : 0;
    for (const QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        ++levels;
    return levels * tree->indentation();
}

// The width the cell's contents may take. Cells that reach a stretching last
// column end at the viewport's edge, as that column is as wide as the view
// leaves it. Its current width will not do: it is what the contents last
// asked for (column 1 is resized to its contents, which Qt keeps as the
// stretching column's least width) and would never let the column shrink
// back into the view.
int cellWidth(const ZvTreeWidget* tree, const QTreeWidgetItem* item, int column)
{
    const QHeaderView* header = tree->header();
    const int lastColumn = tree->columnCount() - 1;
    int left = header->sectionPosition(column);
    if (column == 0)
        left += indentationOf(tree, item);
    // A spanned row draws its column 0 across all columns, so its contents end where the last
    // column ends.
    const bool reachesLastColumn = column == lastColumn || (column == 0 && item->isFirstColumnSpanned());
    int right = header->sectionPosition(column) + header->sectionSize(column);
    if (reachesLastColumn) {
        const bool stretches = header->sectionResizeMode(lastColumn) == QHeaderView::Stretch;
        // With a stretching last column, a viewport 500 wide and column 1 starting at 150, the
        // cell gets 350, whatever width the column has at the moment. Without stretching, the end
        // is the sum of all section widths.
        right = stretches ? tree->viewport()->width() : header->length();
    }
    // Once the view is narrower than the column's start, the difference turns negative; the
    // minimum section size keeps the width usable.
    return std::max(right - left, header->minimumSectionSize());
}

// An SVG picture scales with its width like a raster one, but the widget
// does not say so.
bool scalesWithWidth(const QWidget* widget)
{
    return widget->hasHeightForWidth() || dynamic_cast<const LvxSvgWidget*>(widget);
}

int heightForWidth(const QWidget* widget, int width)
{
    if (const auto* svg = dynamic_cast<const LvxSvgWidget*>(widget))
        return heightForWidthScaled(width, svg->renderer()->defaultSize());
    return widget->heightForWidth(width);
}

// The widget is fitted to the width too: the view sizes the value column
// from its widgets' size hints as well as from the cells' ones.
QSize fitToWidth(QWidget* widget, int width)
{
    const int minimumWidth = std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
    // The minimum is applied last and so wins over a smaller maximum. With limits of 50 and 300, a
    // width of 500 becomes 300 and one of 20 becomes 50.
    width = std::max(std::min(width, widget->maximumWidth()), minimumWidth);
    const QSize size(width, heightForWidth(widget, width));
    widget->resize(size);
    return size;
}

// True when the cell's size hint changed.
bool adjustCellSize(ZvTreeWidget* tree, QTreeWidgetItem* item, int column, ZvItemDelegate* delegate)
{
    const QSize iconSize = tree->iconSize();
    const QString id = item->data(0, Qt::UserRole).toString();
    const QSize current = item->data(column, Qt::SizeHintRole).toSize();
    if (QWidget* widget = tree->itemWidget(item, column)) {
        QSize size;
        if (scalesWithWidth(widget)) {
            const bool decorated = hasDecoration(item, column);
            const int decorationWidth = decorated ? iconSize.width() + 2 : 0;
            // The icon's share is taken off before fitting and added back to the hint afterwards.
            // With a cell of 300 and an icon 16 wide, 18 are set aside, the widget is fitted to
            // 282 and the hint is 300 wide again, so the column does not creep wider with each
            // pass.
            const QSize fitted = fitToWidth(widget, cellWidth(tree, item, column) - decorationWidth);
            int width = fitted.width();
            int height = fitted.height();
            const bool picture = isPictureWidget(widget);
            if (picture)
                qDebug() << id << "widget (that hasHeightForWidth) size:" << width << "x" << height;
            if (decorated) {
                width += decorationWidth;
                height = std::max(height, iconSize.height() + 2);
                if (picture) {
                    qDebug() << id << "widget (that hasHeightForWidth) size after decoration adjustment:" << width
                             << "x" << height;
                }
            }
            size = QSize(width, height);
        } else {
            int width = widget->sizeHint().width();
            if (hasDecoration(item, column))
                width += iconSize.width() + 8;
            // Only the width follows the widget here; the height is taken over from the stored
            // hint, which is -1 while there is none.
            const int height = current.height();
            qDebug() << id << "widget (that does not hasHeightForWidth) size:" << width << "x" << height;
            size = QSize(width, height);
        }
        // An equal size is not written again, so cells that already fit do not cause column 1 to
        // be refitted.
        if (size == current)
            return false;
        item->setData(column, Qt::SizeHintRole, size);
        return true;
    }
    // From here on only value texts are measured, and that needs the tree's own delegate; other
    // cells without a widget keep their hints.
    if (column != 1 || item->text(1).isEmpty() || !delegate)
        return false;
    int width = cellWidth(tree, item, column);
    if (hasDecoration(item, column))
        width -= iconSize.width() - 2;
    // The delegate returns a stored size hint without measuring, so the old one has to be cleared
    // before asking, or the text would keep the height of an earlier width.
    item->setData(column, Qt::SizeHintRole, QVariant());
    const QModelIndex index = tree->indexFromItem(item, column);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.font = tree->font();
    delegate->initCellStyleOption(&option, index);
    option.features |= QStyleOptionViewItem::WrapText;
    // The width is bounded and the height practically open, so the text wraps at the cell's width
    // and the hint reports the height that takes.
    option.rect = QRect(0, 0, width, std::numeric_limits<int>::max());
    item->setData(column, Qt::SizeHintRole, delegate->sizeHint(option, index));
    // Reported as a change without comparing, so a tree with at least one measured value text
    // refits column 1 on each pass.
    return true;
}

} // namespace

void adjustItemSizes(ZvTreeWidget* tree)
{
    if (tree->m_sizeUpdatesSuspended) {
        // The flag holds no count: any number of requests while suspended lead to one pass on
        // resuming.
        tree->m_sizeUpdatePending = true;
        return;
    }
    // Null when the tree uses another delegate; widgets are then still fitted, but texts are not
    // measured.
    auto* delegate = qobject_cast<ZvItemDelegate*>(tree->itemDelegate());
    bool changed = false;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // The call stands left of the || on purpose: the other way round, the first change would
        // short-circuit the rest and leave the remaining cells unmeasured.
        for (int column = 0; column < tree->columnCount(); ++column)
            changed = adjustCellSize(tree, *it, column, delegate) || changed;
    }
    if (changed)
        tree->resizeColumnToContents(1);
}

} // namespace norda::config_toolkit::paramview
