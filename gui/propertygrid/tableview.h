#pragma once

#include <QTableView>

namespace norda::config_toolkit {

// A table view that starts editing an editable cell on a single left click.
class ZvTableView : public QTableView
{
    Q_OBJECT

public:
    explicit ZvTableView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace norda::config_toolkit
