#pragma once

#include <QWheelEvent>
#include <QWidget>

namespace lvxtest {

// A window that counts the wheel events reaching it, from its children or
// sent to it directly, and takes each one.
class WheelCountingWidget : public QWidget
{
public:
    int wheelEvents = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheelEvents;
        event->accept();
    }
};

} // namespace lvxtest
