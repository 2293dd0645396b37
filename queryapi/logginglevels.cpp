/*
 * Turns a severity into its upper-case name. The enum overload casts to int and uses the same
 * switch, so both overloads agree on every value.
 */
#include "queryapi/logginglevels.h"

namespace varentek::lvx::lvxqueryapi {

QString levelName(int level)
{
    switch (level) {
    case 0: return QStringLiteral("NONE");
    case 1: return QStringLiteral("DEBUG");
    case 2: return QStringLiteral("INFO");
    case 3: return QStringLiteral("WARNING");
    case 4: return QStringLiteral("ERROR");
    case 5: return QStringLiteral("FATAL");
    default: return QStringLiteral("INVALID");
    }
}

QString levelName(LoggingLevels level)
{
    return levelName(static_cast<int>(level));
}

} // namespace varentek::lvx::lvxqueryapi
