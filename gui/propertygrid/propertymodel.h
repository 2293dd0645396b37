#pragma once

#include <QAbstractItemModel>
#include <QPointer>

#include <memory>
#include <vector>

namespace norda::config_toolkit {

class ZvProperty;
class ZvProperties;

// One row of the property tree. The property is watched: a property deleted
// before the tree is rebuilt leaves an empty, read-only row.
class ZvPropertyNode
{
public:
    explicit ZvPropertyNode(ZvProperty* property = nullptr);
    ~ZvPropertyNode();
    ZvPropertyNode(const ZvPropertyNode&) = delete;
    ZvPropertyNode& operator=(const ZvPropertyNode&) = delete;

    ZvProperty* property() const;
    ZvPropertyNode* parent() const { return m_parent; }
    int row() const { return m_row; }
    int childCount() const { return static_cast<int>(m_children.size()); }
    ZvPropertyNode* child(int row) const;

    void appendChild(std::unique_ptr<ZvPropertyNode> child);
    int depth() const;
    bool isBool() const;
    ZvPropertyNode* childById(const QString& id) const;

private:
    QPointer<ZvProperty> m_property;
    std::vector<std::unique_ptr<ZvPropertyNode>> m_children;
    ZvPropertyNode* m_parent = nullptr;
    int m_row = -1;
};

// The two-level tree behind the property grid: a header row per group with
// visible properties, below it one row per visible property.
class ZvPropertyModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit ZvPropertyModel(QObject* parent = nullptr);
    ~ZvPropertyModel() override;

    void setProperties(ZvProperties* container);

    // The property of an index of a ZvPropertyModel; null for any other
    // model's index and for a deleted property.
    static ZvProperty* propertyAt(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Answers true also when the property refused the value; the view then
    // repaints the unchanged value.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    ZvPropertyNode* nodeOf(const QModelIndex& index) const;

    std::unique_ptr<ZvPropertyNode> m_root;
};

} // namespace norda::config_toolkit
