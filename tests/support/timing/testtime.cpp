/*
 * Stretches time limits by a factor read from the environment on first use and then kept, so a
 * later change of the variable has no effect in this process.
 */
#include "support/timing/testtime.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace lvxtest {

namespace {

double readScale()
{
    bool ok = false;
    const double value = qEnvironmentVariable("LVX_TEST_TIME_SCALE").toDouble(&ok);
    // Text that is no number, or a factor such as 0.5 that would shorten the limits, falls back to
    // the default.
    if (ok && value >= 1 && value <= 1000)
        return value;
    return LVX_TEST_DEFAULT_TIME_SCALE;
}

} // namespace

double timeScale()
{
    static const double scale = readScale();
    return scale;
}

int scaledMs(int ms)
{
    const double value = double(ms) * timeScale();
    // Converting a double beyond int's range is undefined: 3,000,000 ms at a scale of 1000 is
    // capped at 2147483647.
    return int(std::min<double>(value, std::numeric_limits<int>::max()));
}

std::chrono::milliseconds scaled(std::chrono::milliseconds limit)
{
    const double value = double(limit.count()) * timeScale();
    return std::chrono::milliseconds(qint64(std::min<double>(value, double(std::numeric_limits<qint64>::max() / 2))));
}

} // namespace lvxtest
