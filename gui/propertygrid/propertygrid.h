#pragma once

#include <QWidget>

class QStackedLayout;
class QTreeView;

namespace norda::config_toolkit {

class ZvProperties;
class ZvPropertyModel;

// Shows one container of properties as an editable two-column tree, or a
// hint when there is none; reports every committed edit.
class ZvPropertyGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ZvPropertyGrid(QWidget* parent = nullptr);
    ~ZvPropertyGrid() override;

    // Null shows the hint page.
    void setProperties(ZvProperties* container);

    QTreeView* view() const { return m_view; }
    ZvPropertyModel* model() const { return m_model; }
    bool showsHint() const;

signals:
    void propertyValueChanged();

private slots:
    void collapseAll();
    void expandAll();

private:
    ZvPropertyModel* m_model;
    QTreeView* m_view;
    QStackedLayout* m_pages;
};

} // namespace norda::config_toolkit
