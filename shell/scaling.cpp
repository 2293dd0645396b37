#include "shell/scaling.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace norda::config_toolkit {
namespace {

int scaled(int value, int from, int to)
{
    // An empty image has no aspect ratio; dividing by it would be meaningless.
    if (from == 0)
        return 0;
    const double result = std::round(double(value) / from * to); // halves away from zero
    return int(std::clamp(result, double(INT_MIN), double(INT_MAX)));
}

} // namespace

int heightForWidthScaled(int value, QSize size)
{
    return scaled(value, size.width(), size.height());
}

int widthForHeightScaled(int value, QSize size)
{
    return scaled(value, size.height(), size.width());
}

} // namespace norda::config_toolkit
