/*
 * Turns groups of properties into a tree of nodes that Qt views read and edit. setProperties
 * builds a complete new tree and swaps it in during a model reset. An index carries a raw pointer
 * to its node, so it must not be used after the next reset. data, setData and flags go from the
 * index to the node and on to its property, and they cope with a property that has been deleted
 * meanwhile.
 */
#include "gui/propertygrid/propertymodel.h"

#include "gui/propertygrid/properties.h"
#include "gui/propertygrid/property.h"
#include "shell/shellicons.h"
#include "toolkit/widgets/richtextresources.h"

#include <QBrush>
#include <QIcon>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::rebuiltOutsideRichText;

ZvPropertyNode::ZvPropertyNode(ZvProperty* property)
    : m_property(property)
{}

ZvPropertyNode::~ZvPropertyNode() = default;

ZvProperty* ZvPropertyNode::property() const
{
    return m_property.data();
}

ZvPropertyNode* ZvPropertyNode::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return m_children[static_cast<size_t>(row)].get();
}

void ZvPropertyNode::appendChild(std::unique_ptr<ZvPropertyNode> child)
{
    // The count before the push is the new row: the first child gets 0, the third gets 2. The
    // stored rows stay right because children are neither removed nor reordered.
    child->m_row = childCount();
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

int ZvPropertyNode::depth() const
{
    // The hidden root has depth 0, a group header 1 and a property row 2; data tells headers by
    // this number.
    return m_parent ? m_parent->depth() + 1 : 0;
}

bool ZvPropertyNode::isBool() const
{
    return m_property && m_property->variantValue().typeId() == QMetaType::Bool;
}

ZvPropertyNode* ZvPropertyNode::childById(const QString& id) const
{
    for (const auto& child : m_children) {
        // A child whose property has been deleted is skipped, as it has no id to compare.
        if (child->property() && child->property()->id() == id)
            return child.get();
    }
    return nullptr;
}

ZvPropertyModel::ZvPropertyModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // Creates an empty root, so that nodeOf has a node to return for an invalid index from the
    // start.
    setProperties(nullptr);
}

ZvPropertyModel::~ZvPropertyModel() = default;

void ZvPropertyModel::setProperties(ZvProperties* container)
{
    auto root = std::make_unique<ZvPropertyNode>();
    if (container) {
        for (ZvProperties* group : container->groups()) {
            auto header = std::make_unique<ZvPropertyNode>(group->nameProperty());
            for (ZvProperty* property : group->properties()) {
                // Visibility is read while the tree is built; a later change shows after the next
                // setProperties.
                if (property->isVisible())
                    header->appendChild(std::make_unique<ZvPropertyNode>(property));
            }
            if (header->childCount() > 0)
                root->appendChild(std::move(header));
        }
    }
    beginResetModel();
    // The old tree moves into the local pointer and is freed on return, after endResetModel, so
    // the nodes behind old indexes outlive the reset.
    m_root.swap(root);
    endResetModel();
}

ZvProperty* ZvPropertyModel::propertyAt(const QModelIndex& index)
{
    // The model is checked before the cast below, because the internal pointer of another model's
    // index is not a ZvPropertyNode.
    if (!index.isValid() || !qobject_cast<const ZvPropertyModel*>(index.model()))
        return nullptr;
    return static_cast<ZvPropertyNode*>(index.internalPointer())->property();
}

ZvPropertyNode* ZvPropertyModel::nodeOf(const QModelIndex& index) const
{
    // An invalid index stands for the hidden root, as Qt's model convention has it for the top
    // level.
    return index.isValid() ? static_cast<ZvPropertyNode*>(index.internalPointer()) : m_root.get();
}

QModelIndex ZvPropertyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    ZvPropertyNode* child = nodeOf(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex ZvPropertyModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    ZvPropertyNode* parentNode = nodeOf(index)->parent();
    // The parent of a group header is the hidden root, which views must see as an invalid index.
    if (!parentNode || parentNode == m_root.get())
        return {};
    return createIndex(parentNode->row(), 0, parentNode);
}

int ZvPropertyModel::rowCount(const QModelIndex& parent) const
{
    // Children hang below column 0 alone, which matches the column that parent() puts into its
    // index.
    if (parent.column() > 0)
        return 0;
    return nodeOf(parent)->childCount();
}

int ZvPropertyModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant ZvPropertyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const ZvPropertyNode* node = nodeOf(index);
    const ZvProperty* property = node->property();
    if (!property)
        return {};
    const bool header = node->depth() == 1;
    const bool valueColumn = index.column() == 1;
    switch (role) {
    case Qt::DisplayRole:
        if (!valueColumn)
            return property->name();
        // This test comes before the one for bool, so a read-only bool is shown as text, while an
        // editable one shows a check box and no text. The value string steps in when the display
        // text is empty.
        if (!property->isEditable())
            return property->displayText().isEmpty() ? property->valueString() : property->displayText();
        if (node->isBool())
            return {};
        return property->valueString();
    case Qt::EditRole:
        return valueColumn ? property->variantValue() : QVariant();
    case Qt::DecorationRole:
        if (!valueColumn)
            return property->description().isEmpty() ? QVariant() : QVariant(shellIcon(ShellIcon::ContextHelp));
        return !header && !property->isEditable() ? QVariant(shellIcon(ShellIcon::Locked)) : QVariant();
    case Qt::ToolTipRole:
        // The description comes from the device library; a tool tip's label loads what it names.
        return !valueColumn && !property->description().isEmpty()
                   ? QVariant(rebuiltOutsideRichText(property->description(), Qt::AutoText))
                   : QVariant();
    case Qt::BackgroundRole:
        return header ? QVariant(QBrush(Qt::lightGray)) : QVariant();
    case Qt::ForegroundRole:
        return !header && !property->isEditable() ? QVariant(QBrush(Qt::darkGray)) : QVariant();
    case Qt::CheckStateRole:
        if (valueColumn && property->isEditable() && node->isBool())
            return static_cast<int>(property->variantValue().toBool() ? Qt::Checked : Qt::Unchecked);
        return {};
    default:
        return {};
    }
}

bool ZvPropertyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    ZvProperty* property = nodeOf(index)->property();
    if (!property)
        return false;
    // A check state arrives as a number, and anything but Qt::Checked, such as a partial check,
    // sets false.
    if (role == Qt::CheckStateRole)
        property->setFromVariant(value.toInt() == Qt::Checked);
    else
        property->setFromVariant(value);
    // The indexes are invalid, so a listener cannot tell from the signal which property was edited
    // and has to read again what it needs.
    emit dataChanged(QModelIndex(), QModelIndex(), {});
    return true;
}

QVariant ZvPropertyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return tr("Name");
    if (section == 1)
        return tr("Value");
    return {};
}

Qt::ItemFlags ZvPropertyModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (!index.isValid() || index.column() != 1)
        return result;
    const ZvPropertyNode* node = nodeOf(index);
    // A bool gets the check flag instead of the edit flag, so no editor opens over its check box.
    if (node->isBool())
        result |= Qt::ItemIsUserCheckable;
    else if (node->property() && node->property()->isEditable())
        result |= Qt::ItemIsEditable;
    return result;
}

} // namespace norda::config_toolkit
