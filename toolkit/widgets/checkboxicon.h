#pragma once

#include <QIcon>

namespace varentek::lvx::shared_toolkit {

// A 16 by 16 check box drawn by the application's style in the given
// QStyle::State flags. Needs a QApplication.
QIcon checkBoxIcon(int styleState);

} // namespace varentek::lvx::shared_toolkit
