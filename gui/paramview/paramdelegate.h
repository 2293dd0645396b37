#pragma once

#include <QStyledItemDelegate>

namespace norda::config_toolkit::paramview {

// Paints every cell as usual and adds light-grey grid lines.
class ZvParamDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZvParamDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace norda::config_toolkit::paramview
