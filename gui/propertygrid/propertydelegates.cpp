/*
 * Supplies the in-cell editors of the property grid and moves values between them and the data
 * behind the cells. ZvPropertyDelegate works on the ZvProperty behind an index and picks a combo
 * box, a spin box or Qt's default editor, whereas ZvEnumDelegate takes its choices and value from
 * model roles. For either one the view creates the editor, fills it through setEditorData and
 * stores the result through setModelData; a text change in a connected combo box commits and
 * closes at once.
 */
#include "gui/propertygrid/propertydelegates.h"

#include "gui/propertygrid/propertymodel.h"
#include "gui/propertygrid/spinboxbaseswitcher.h"
#include "gui/propertygrid/spinboxes.h"
#include "gui/propertygrid/typedproperties.h"
#include "gui/shellwidgets/gridlines.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QStandardItemModel>

namespace norda::config_toolkit {

namespace {

// Asked anew when the editor is created, filled and stored, so the checked list must not turn
// empty or non-empty while an editor is open.
bool isMultipleChoice(const ZvProperty& property)
{
    return !property.checkedValues().isEmpty();
}

// A combo box starts out with a QStandardItemModel; with another kind of model this gives null,
// which the row loops test for.
QStandardItemModel* checkItemsOf(QComboBox* combo)
{
    return qobject_cast<QStandardItemModel*>(combo->model());
}

// Closes the editor that sent the signal after committing its value.
void commitAndCloseSender(QStyledItemDelegate* delegate, QObject* sender)
{
    auto* editor = qobject_cast<QWidget*>(sender);
    if (!editor)
        return;
    // The commit has to come first, because closing tells the view to give the editor up and its
    // value would be lost.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace

ZvBaseDelegate::ZvBaseDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

void ZvBaseDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    // The grid lines are drawn after the cell so that its background does not cover them.
    QStyledItemDelegate::paint(painter, option, index);
    paintCellGridLines(painter, option.rect, index);
}

ZvPropertyDelegate::ZvPropertyDelegate(QObject* parent)
    : ZvBaseDelegate(parent)
{}

QWidget* ZvPropertyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    const ZvProperty* property = ZvPropertyModel::propertyAt(index);
    if (!property)
        return ZvBaseDelegate::createEditor(parent, option, index);

    // Choices take precedence over the type: a ZvPropertyUInt with items gets a combo box, not a
    // spin box.
    if (!property->enumItems().isEmpty()) {
        auto* combo = new QComboBox(parent);
        if (isMultipleChoice(*property)) {
            combo->setStyleSheet(QStringLiteral("QComboBox {combobox-popup : 0; }"));
            // The items carry no data, because the result is read from check states and labels.
            for (const ZvEnumItem& item : property->enumItems())
                combo->addItem(item.label, QVariant());
            QStandardItemModel* items = checkItemsOf(combo);
            // Without the selectable flag a click toggles the check box instead of picking the row
            // as the current item.
            for (int row = 0; items && row < items->rowCount(); ++row)
                items->item(row)->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        } else {
            for (const ZvEnumItem& item : property->enumItems())
                combo->addItem(item.label, item.value);
            // Connected only after the items are in, because adding the first item to an empty
            // combo box already changes its current text.
            connect(combo, &QComboBox::currentTextChanged, this, &ZvPropertyDelegate::commitAndClose);
        }
        return combo;
    }

    if (const auto* uintProperty = qobject_cast<const ZvPropertyUInt*>(property)) {
        const ZvRangePropOptions& options = uintProperty->options();
        auto* spin = new LvxSpinBoxUpper(parent);
        spin->setFrame(false);
        spin->setAccelerated(true);
        spin->setRange(options.minimum, options.maximum);
        spin->setSingleStep(options.singleStep);
        spin->setStepType(static_cast<QAbstractSpinBox::StepType>(options.stepType));
        spin->setSpecialValueText(options.specialValueText);
        spin->setPrefix(options.prefix);
        spin->setSuffix(options.suffix);
        spin->setDisplayIntegerBase(options.displayIntegerBase);
        new LvxSpinBoxBaseSwitcher(spin, true);
        return spin;
    }

    if (const auto* doubleProperty = qobject_cast<const ZvPropertyDouble*>(property)) {
        auto* spin = new QDoubleSpinBox(parent);
        spin->setFrame(false);
        spin->setAccelerated(true);
        spin->setRange(doubleProperty->minimum(), doubleProperty->maximum());
        spin->setSingleStep(doubleProperty->singleStep());
        spin->setStepType(static_cast<QAbstractSpinBox::StepType>(doubleProperty->stepType()));
        spin->setSpecialValueText(doubleProperty->specialValueText());
        spin->setPrefix(doubleProperty->prefix());
        spin->setSuffix(doubleProperty->suffix());
        return spin;
    }

    // Other types get the editor that Qt chooses by the type of the cell's edit data.
    return ZvBaseDelegate::createEditor(parent, option, index);
}

void ZvPropertyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const ZvProperty* property = ZvPropertyModel::propertyAt(index);
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!property || property->enumItems().isEmpty() || !combo) {
        // The cast also accepts a null property, so an index without one ends up in the base
        // class.
        const auto* uintProperty = qobject_cast<const ZvPropertyUInt*>(property);
        auto* spin = qobject_cast<QSpinBox*>(editor);
        if (uintProperty && spin)
            spin->setValue(static_cast<int>(uintProperty->value()));
        else
            ZvBaseDelegate::setEditorData(editor, index);
        return;
    }

    const QString valueText = property->valueString();
    // A multiple choice keeps -1, so no single label is shown as the current one.
    int current = -1;
    if (isMultipleChoice(*property)) {
        QStandardItemModel* items = checkItemsOf(combo);
        for (int row = 0; items && row < items->rowCount(); ++row) {
            QStandardItem* item = items->item(row);
            item->setCheckState(property->checkedValues().contains(item->text()) ? Qt::Checked
                                                                                : Qt::Unchecked);
        }
    } else {
        // The value text is compared with the item labels, not with their stored values.
        current = combo->findText(valueText, Qt::MatchExactly);
        if (current < 0) {
            // A value outside the choices stays choosable as the first item.
            combo->insertItem(0, valueText, valueText);
            // With choices 1 and 2 and the value 7, the list becomes 7, 1, 2 and row 0 is current.
            // The inserted row holds the text as its data too, so choosing it hands that text to
            // setFromVariant.
            current = 0;
        }
    }
    combo->setCurrentIndex(current);
    combo->showPopup();
}

void ZvPropertyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const
{
    ZvProperty* property = ZvPropertyModel::propertyAt(index);
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!property || property->enumItems().isEmpty() || !combo) {
        // Spin boxes come through here as well: the base class reads the editor's value and stores
        // it through the model.
        ZvBaseDelegate::setModelData(editor, model, index);
        return;
    }
    if (isMultipleChoice(*property)) {
        QStringList checked;
        QStandardItemModel* items = checkItemsOf(combo);
        for (int row = 0; items && row < items->rowCount(); ++row) {
            if (items->item(row)->checkState() == Qt::Checked)
                checked.append(items->item(row)->text());
        }
        // Checked labels A and C are handed over as the one text "A,C", in item order; with
        // nothing checked the text is empty.
        property->setFromVariant(checked.join(QLatin1Char(',')));
    } else {
        property->setFromVariant(combo->currentData());
    }
    combo->hidePopup();
    // The value went straight into the property, past the model's setData, so the change has to be
    // announced here.
    emit model->dataChanged(QModelIndex(), QModelIndex(), {});
}

void ZvPropertyDelegate::commitAndClose()
{
    // sender() is valid only while a slot runs from a signal, so it is fetched here and passed on.
    commitAndCloseSender(this, sender());
}

ZvEnumDelegate::ZvEnumDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

QWidget* ZvEnumDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    connect(combo, &QComboBox::currentTextChanged, this, &ZvEnumDelegate::commitAndClose);
    return combo;
}

void ZvEnumDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const QVariant current = index.data(Qt::EditRole);
    const QVariantList items = index.data(Qt::UserRole).toList();
    // The view may fill the same editor again, and without clearing the choices would pile up.
    combo->clear();
    for (const QVariant& entry : items) {
        ZvEnumItem item;
        QVariant converted = entry;
        // An entry that cannot be converted still gets a row, with an empty label and no value, so
        // the rows match the list from the model.
        if (converted.convert(QMetaType::fromType<ZvEnumItem>()))
            item = converted.value<ZvEnumItem>();
        combo->addItem(item.label, item.value);
    }
    // The current value is looked up among the item values; without a match the index is -1 and
    // nothing is selected.
    combo->setCurrentIndex(combo->findData(current));
    combo->showPopup();
}

void ZvEnumDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Unlike ZvPropertyDelegate, this stores the chosen item's value through the model, which then
    // has to announce the change itself.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentData(), Qt::EditRole);
}

void ZvEnumDelegate::commitAndClose()
{
    commitAndCloseSender(this, sender());
}

ZvRangeDelegate::ZvRangeDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

} // namespace norda::config_toolkit
