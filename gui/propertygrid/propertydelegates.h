#pragma once

#include "gui/propertygrid/typedproperties.h"

#include <QStyledItemDelegate>

namespace norda::config_toolkit {

// Paints cells as usual, with light-grey grid lines.
class ZvBaseDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZvBaseDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Edits the value column of the property grid with an editor chosen by the
// property behind the row. On another model than ZvPropertyModel it edits as
// QStyledItemDelegate does.
class ZvPropertyDelegate : public ZvBaseDelegate
{
    Q_OBJECT

public:
    explicit ZvPropertyDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private slots:
    void commitAndClose();
};

// Edits a cell with a combo box of the ZvEnumItem list that the model gives
// under the user role.
class ZvEnumDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZvEnumDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void editingFinished();

private slots:
    void commitAndClose();
};

// A delegate that carries the range options of an unsigned property. The
// grid edits those through ZvPropertyDelegate; this class only gives its
// meta-object and its cast to the options.
class ZvRangeDelegate : public QStyledItemDelegate, public ZvRangePropOptions
{
    Q_OBJECT

public:
    explicit ZvRangeDelegate(QObject* parent);
};

} // namespace norda::config_toolkit
