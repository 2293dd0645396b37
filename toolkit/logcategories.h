#pragma once

#include <QLoggingCategory>

namespace varentek::lvx::shared_toolkit {

// "LOCAL": the program's own messages; info and above are on by default.
const QLoggingCategory &loggingCategoryLocal();
// "development" and "performance" are silent unless logging rules enable them.
const QLoggingCategory &loggingCategoryDevelopment();
const QLoggingCategory &loggingCategoryPerformance();

} // namespace varentek::lvx::shared_toolkit
