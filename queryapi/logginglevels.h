#pragma once

#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Severity of a library log message and of a QueryAPIError. The numbers are
// stable: they travel as plain ints (log configuration, queued signals).
enum class LoggingLevels : int {
    NONE = 0,
    DEBUG = 1,
    INFO = 2,
    WARNING = 3,
    ERROR = 4,
    FATAL = 5,
};

// "NONE" .. "FATAL"; any number outside the scale gives "INVALID".
QString levelName(int level);
QString levelName(LoggingLevels level);

} // namespace varentek::lvx::lvxqueryapi
