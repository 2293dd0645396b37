#pragma once

#include "toolkit/widgets/lineeditwithbutton.h"

#include <QIcon>
#include <QString>

namespace varentek::lvx::shared_toolkit {

// The filter field of the selection widgets: reports every change of its
// text and clears it with its button.
class FilterBox : public LineEditWithButton
{
    Q_OBJECT

public:
    explicit FilterBox(QWidget* parent = nullptr);

    void setFilterText(const QString& text);

    // The toolkit bundle's clear icon, loaded once per process.
    static QIcon clearIcon();

signals:
    void filterTextChanged(QString filterText);

public slots:
    void clearFilter();
};

// A filter box that hands the keyboard on with Down (the owner moves the
// focus into the list below it).
class KeySwitchableFilterBox : public FilterBox
{
    Q_OBJECT

public:
    explicit KeySwitchableFilterBox(QWidget* parent = nullptr);

signals:
    void downArrowKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace varentek::lvx::shared_toolkit
