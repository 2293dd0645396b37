#pragma once

#include "gui/shellwidgets/lineeditwithbutton.h"

#include <QString>

namespace norda::config_toolkit {

// A filter field: reports every change of its text and empties itself when
// its clear button is clicked.
class ZvFilterBox : public ZvLineEditWithButton
{
    Q_OBJECT

public:
    explicit ZvFilterBox(QWidget* parent = nullptr);
    ~ZvFilterBox() override;

public slots:
    void clearFilter();

signals:
    void filterTextChanged(QString filterText);
};

} // namespace norda::config_toolkit
