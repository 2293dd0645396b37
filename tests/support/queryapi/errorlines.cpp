/*
 * Flattens an error list into strings, keeping order and duplicates, so that an empty list gives
 * an empty result.
 */
#include "support/queryapi/errorlines.h"

#include "queryapi/queryapierror.h"

namespace lvxtest {

QStringList errorLines(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors)
{
    QStringList lines;
    for (const auto &error : errors)
        lines.append(varentek::lvx::lvxqueryapi::levelName(error.level()) + QLatin1Char(':')
                     + QString::fromUtf8(error.what()));
    return lines;
}

} // namespace lvxtest
