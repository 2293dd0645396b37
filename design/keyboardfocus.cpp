/*
 * Keeps one process-wide callback that the widget layer sets and the settling call runs.
 */
#include "design/keyboardfocus.h"

#include <utility>

namespace norda::config_toolkit {
namespace {

std::function<void()> &installedSettler()
{
    static std::function<void()> settler;
    return settler;
}

} // namespace

void settleKeyboardFocus()
{
    // Calling an empty std::function would throw, hence the test.
    if (const std::function<void()> &settler = installedSettler())
        settler();
}

void setKeyboardFocusSettler(std::function<void()> settler)
{
    installedSettler() = std::move(settler);
}

} // namespace norda::config_toolkit
