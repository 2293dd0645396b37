#pragma once

#include <QSize>

namespace varentek::lvx::shared_toolkit {

// The largest a tool tip is shown: a tip holds a line or a few paragraphs,
// and Qt makes its window as large as its text lays out, past the screen.
inline constexpr QSize largestToolTip{960, 960};

// Keeps every tool tip the application shows within largestToolTip; text
// past it is cut off. Called once, with the application object made.
void boundToolTips();

} // namespace varentek::lvx::shared_toolkit
