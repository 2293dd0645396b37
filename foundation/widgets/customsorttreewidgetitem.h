#pragma once

#include <QTreeWidgetItem>

namespace norda::config_toolkit {

class ZvNoticeSet;

// A row of the notice list. Rows compare by the notice set's sort key of the
// tree's sort column, in natural order; equal keys keep the order of the set.
class ZvCustomSortTreeWidgetItem : public QTreeWidgetItem
{
public:
    // The set must outlive the item. Each column holds its notice's index in
    // the set under Qt::UserRole.
    explicit ZvCustomSortTreeWidgetItem(const ZvNoticeSet *noticeSet, QTreeWidget *tree = nullptr);
    ~ZvCustomSortTreeWidgetItem() override;

    bool operator<(const QTreeWidgetItem &other) const override;

private:
    const ZvNoticeSet *m_noticeSet;
};

} // namespace norda::config_toolkit
