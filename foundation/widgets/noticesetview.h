#pragma once

#include "foundation/records/notice.h"
#include "foundation/records/noticetype.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QResizeEvent;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace norda::config_toolkit {

class ZvNoticeSet;

// The dockable list of the open design's notices: a filter bar with one
// toggle per level, a tree with one row per notice (level icon, fix button,
// message, location), a Copy action and fix-it menus. Side effects are never
// listed. The view keeps its own copy of the notices.
class ZvNoticeSetView : public QWidget
{
    Q_OBJECT
    // The slots' item pointer gets its meta-type from the meta-object, so
    // that queued and by-name calls carry it.
    Q_MOC_INCLUDE(<QTreeWidgetItem>)

public:
    explicit ZvNoticeSetView(QWidget *parent = nullptr);
    ~ZvNoticeSetView() override;

    // One filter toggle for the type, checked; shows the filter bar.
    void addFilterAction(const ZvNoticeType &type);
    // Replaces the notices and rebuilds every row. Fix actions of earlier
    // fills no longer do anything.
    void fill(const ZvNotices &notices);
    // The filter states, sort column and order of the shell's settings store;
    // call once the filter actions exist.
    void restoreSettings();
    void saveSettings();

signals:
    void gotoNotice(const norda::config_toolkit::ZvNotice &notice);

private slots:
    void updateFilter();
    void doubleClicked(QTreeWidgetItem *item, int column);
    // Runs the fix-it of the triggering fix action on a copy of its notice's
    // location.
    void performFixup();
    void copy();
    void updateCopyActionEnabledState();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class ZvWordWrapDelegate;

    void activated(QTreeWidgetItem *item, int column);
    QString filterText(const ZvNoticeType &type) const;
    QSet<int> hiddenLevels() const;
    bool isCurrentFixAction(const QAction *action) const;
    void setMessageColumnWidth(int width);
    void refreshFixButtonIcons();

    std::unique_ptr<ZvNoticeSet> m_noticeSet;
    QToolBar *m_filterBar = nullptr;
    QTreeWidget *m_tree = nullptr;
    QList<QAction *> m_filterActions;
    QAction *m_copyAction = nullptr;
    // The row of a double-click whose activation has not come yet.
    const QTreeWidgetItem *m_doubleClickedItem = nullptr;
};

} // namespace norda::config_toolkit
