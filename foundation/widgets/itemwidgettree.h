#pragma once

#include <QTreeWidget>

namespace norda::config_toolkit {

// A tree widget whose item widgets are placed in one walk down the rows. Qt
// places each one by adding up the heights of the rows between it and the
// top of the view, so that with rows of different heights a view with an
// item widget on every row costs the square of its rows at every layout.
// The widgets end up where Qt would put them, hidden where their row is
// not shown.
class ZvItemWidgetTree : public QTreeWidget
{
public:
    explicit ZvItemWidgetTree(QWidget *parent = nullptr);

protected:
    void updateEditorGeometries() override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
};

} // namespace norda::config_toolkit
