#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QTreeView;

namespace varentek::lvx::shared_toolkit {

// Draws the chip columns 1 and 2 of a row as one cell when the row is
// flagged under SpanRole (both columns name the same part), but only while
// the two columns stand side by side: the leading one draws across both,
// the trailing one draws nothing.
class spanColumnsStyledDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int SpanRole = Qt::UserRole + 2;

    explicit spanColumnsStyledDelegate(QObject* parent = nullptr);

    // The view whose header order and column widths decide the spanning.
    void setView(QTreeView* view);

    bool columnsAdjacent() const;
    // The column that stands visually first of the two; the other one.
    int leadingColumn() const;
    int trailingColumn() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool spans(const QModelIndex& index) const;

    QPointer<QTreeView> m_view;
};

} // namespace varentek::lvx::shared_toolkit
