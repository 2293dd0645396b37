#pragma once

#include "support/timing/testtime.h"

#include <QTest>
#include <QWidget>

namespace lvxtest {

// Qt's waits for a window, with Qt's own limit scaled like every other: a
// loaded machine takes longer to show and activate a window.
inline bool waitForWindowActive(QWidget *window)
{
    return QTest::qWaitForWindowActive(window, scaledMs(5000));
}

inline bool waitForWindowExposed(QWidget *window)
{
    return QTest::qWaitForWindowExposed(window, scaledMs(5000));
}

} // namespace lvxtest
