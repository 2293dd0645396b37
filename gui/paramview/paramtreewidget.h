#pragma once

#include "foundation/widgets/itemwidgettree.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <unordered_map>

namespace norda::config_toolkit::paramview {

// The parameter view's tree. Resizing recomputes the rows' size hints, so
// that editors with height-for-width and wrapped value texts get the height
// they need.
class ZvTreeWidget : public ZvItemWidgetTree
{
public:
    explicit ZvTreeWidget(QWidget* parent = nullptr);

    // While suspended, size updates are only noted; resuming runs one when
    // any was asked for.
    void suspendSizeUpdates() { m_sizeUpdatesSuspended = true; }
    void resumeSizeUpdates();
    bool sizeUpdatesSuspended() const { return m_sizeUpdatesSuspended; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend void adjustItemSizes(ZvTreeWidget* tree);

    bool m_sizeUpdatesSuspended = false;
    bool m_sizeUpdatePending = false;
};

// A row of the parameter tree; rows order by their sort-column text in
// natural order ("2" before "10").
class ZvTreeWidgetItem : public QTreeWidgetItem
{
public:
    ZvTreeWidgetItem();

    bool operator<(const QTreeWidgetItem& other) const override;
};

// The tree's delegate; the size computation of wrapped value texts goes
// through it.
class ZvItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZvItemDelegate(QObject* parent = nullptr);

    // The style option that painting the cell would use.
    void initCellStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const;
};

// The Qt::UserRole prefix that marks a group row.
inline constexpr char groupIdPrefix[] = "GROUP: ";

bool isGroupItem(const QTreeWidgetItem* item);

// A group row with the name, carrying a parameter record of its own so that
// every row answers the same roles.
QTreeWidgetItem* createGroupItem(const QString& name, int columnCount);

// The row of the path's last group, created (with its parents) where
// missing: top-level rows go to topLevelItems, others become last children.
// None for an empty path.
QTreeWidgetItem* findOrCreateGroupItem(QList<QTreeWidgetItem*>& topLevelItems, const QStringList& groupPath,
                                       int columnCount);

// findOrCreateGroupItem for a whole rebuild: a path costs the same however
// many rows exist already. Each name is looked up among its parent's rows
// by their column-0 text (the first row of a text wins, parameter rows
// included); rows added since the last lookup are indexed on the way.
class ZvGroupRowFinder
{
public:
    ZvGroupRowFinder(QList<QTreeWidgetItem*>& topLevelItems, int columnCount);

    QTreeWidgetItem* findOrCreate(const QStringList& groupPath);

private:
    // One parent's rows by text; parent none for the top-level rows.
    struct Siblings
    {
        std::unordered_map<QString, QTreeWidgetItem*> byText;
        int indexed = 0;
    };

    QTreeWidgetItem* findOrCreateChild(QTreeWidgetItem* parent, const QString& name);

    QList<QTreeWidgetItem*>& m_topLevelItems;
    int m_columnCount;
    QHash<const QTreeWidgetItem*, Siblings> m_siblings;
};

// Stores the size hints that the cells' widgets and wrapped texts need, and
// fits column 1 to its contents when any changed. Pictures and wrapped texts
// take the width their cell leaves them (a stretching value column ends at
// the viewport's edge), so that column 1 fits the view.
void adjustItemSizes(ZvTreeWidget* tree);

} // namespace norda::config_toolkit::paramview
