#pragma once

#include <QPointer>
#include <QTreeWidget>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace norda::config_toolkit {

// A tree widget whose item widgets are placed in one walk down the rows. Qt
// places each one by adding up the heights of the rows between it and the
// top of the view, so that with rows of different heights a view with an
// item widget on every row costs the square of its rows at every layout.
// Only the widgets of rows in or near sight are shown, where Qt would put
// them: every shown child of the viewport costs each paint and each move of
// another one. Tab and Shift+Tab still stop at the widgets out of sight.
// A scroll shows and hides only the widgets of the rows it brings near sight
// or takes away, from where the last walk found the rows.
class ZvItemWidgetTree : public QTreeWidget
{
public:
    explicit ZvItemWidgetTree(QWidget *parent = nullptr);

protected:
    void updateEditorGeometries() override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void reset() override;
    void setRootIndex(const QModelIndex &index) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct TreeRow;
    // A shown row with widgets as the last walk found it: its top in the
    // contents and the cells of its widgets in columns shown.
    struct PlacedRow
    {
        int top;
        int height;
        int depth;
        bool spanning;
        QList<QModelIndex> cells;
    };

    std::vector<TreeRow> rowsInOrder() const;
    // The top of the view in the contents, as far as the last walk measured.
    std::optional<int> contentsOffset() const;
    // The rows of m_placedRows in or near sight at that offset: [first, last).
    std::pair<std::size_t, std::size_t> rowsNear(int offset) const;
    void placeCell(const QModelIndex &cell, int depth, bool spanning, QWidget *widget, int rowTop, int height,
                   QStyleOptionViewItem &option);
    // After a scroll: the widgets of rows come near sight shown and placed,
    // those of rows gone from it hidden; false when the rows' places are not
    // known, so that a whole walk must run.
    bool placeRowsScrolledNear();
    // Rows moved, came, went or changed their height: the next scroll walks.
    void forgetRowPlaces();
    bool staysShown(const QWidget *widget, const QWidget *focusCell) const;
    // The cell widget (a child of the viewport) that is or holds the widget.
    QWidget *cellHolding(QWidget *widget) const;
    // The next cell widget of a shown row, in the rows' order, that Tab
    // stops at; from the first or the last one when none is given.
    QWidget *nextCellWithTabStops(const QWidget *from, bool next) const;

    // The cell that Tab is about to reach, shown wherever its row is.
    QWidget *m_tabTarget = nullptr;
    bool m_inGeometryUpdate = false;

    // What the last walk found: the shown rows with widgets, their tops in
    // the contents; in scrolling by rows, the top of every shown row.
    std::vector<PlacedRow> m_placedRows;
    std::vector<int> m_shownRowTops;
    std::pair<std::size_t, std::size_t> m_rowsNear{0, 0};
    QPointer<QWidget> m_lastTabStop;
    bool m_rowPlacesKnown = false;
};

} // namespace norda::config_toolkit
