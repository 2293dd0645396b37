#pragma once

#include <QObject>

class QAbstractItemView;
class QWidget;

namespace norda::config_toolkit::paramview {

// Scrolls an item view so that a widget in one of its cells that the Tab key
// reached is in sight. The view's own scrolling to its current item is off
// where a click must not move the rows under the mouse; the keyboard still
// needs to see where it types.
class ZvTabFocusScroll : public QObject
{
public:
    // A child of the view, watching every widget put into its cells.
    explicit ZvTabFocusScroll(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget);
    void scrollIntoSight(QWidget* widget);

    QAbstractItemView* m_view;
};

} // namespace norda::config_toolkit::paramview
