#pragma once

#include <QTreeWidget>

#include <vector>

namespace norda::config_toolkit {

// A tree widget whose item widgets are placed in one walk down the rows. Qt
// places each one by adding up the heights of the rows between it and the
// top of the view, so that with rows of different heights a view with an
// item widget on every row costs the square of its rows at every layout.
// Only the widgets of rows in or near sight are shown, where Qt would put
// them: every shown child of the viewport costs each paint and each move of
// another one. Tab and Shift+Tab still stop at the widgets out of sight.
class ZvItemWidgetTree : public QTreeWidget
{
public:
    explicit ZvItemWidgetTree(QWidget *parent = nullptr);

protected:
    void updateEditorGeometries() override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct TreeRow;

    std::vector<TreeRow> rowsInOrder() const;
    // The cell widget (a child of the viewport) that is or holds the widget.
    QWidget *cellHolding(QWidget *widget) const;
    // The next cell widget of a shown row, in the rows' order, that Tab
    // stops at; from the first or the last one when none is given.
    QWidget *nextCellWithTabStops(const QWidget *from, bool next) const;

    // The cell that Tab is about to reach, shown wherever its row is.
    QWidget *m_tabTarget = nullptr;
    bool m_inGeometryUpdate = false;
};

} // namespace norda::config_toolkit
