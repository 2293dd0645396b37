#include "foundation/widgets/customsorttreewidgetitem.h"

#include "foundation/naturalcompare.h"
#include "foundation/records/noticeset.h"

#include <QTreeWidget>

namespace norda::config_toolkit {

ZvCustomSortTreeWidgetItem::ZvCustomSortTreeWidgetItem(const ZvNoticeSet *noticeSet, QTreeWidget *tree)
    : QTreeWidgetItem(tree, QTreeWidgetItem::Type)
    , m_noticeSet(noticeSet)
{}

ZvCustomSortTreeWidgetItem::~ZvCustomSortTreeWidgetItem() = default;

bool ZvCustomSortTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    const int row = data(column, Qt::UserRole).toInt();
    const int otherRow = other.data(column, Qt::UserRole).toInt();
    const int order = naturalCompare(m_noticeSet->data(row, column, Qt::UserRole).toString(),
                                     m_noticeSet->data(otherRow, column, Qt::UserRole).toString());
    if (order != 0)
        return order < 0;
    // Strict, so that an item never sorts before itself; rows of one fill
    // have distinct indexes, so ties keep the set's order.
    return row < otherRow;
}

} // namespace norda::config_toolkit
