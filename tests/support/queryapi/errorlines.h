#pragma once

#include "support/queryapi/qtprinters.h"

#include <QStringList>

namespace varentek::lvx::lvxqueryapi {
class QueryAPIErrorList;
}

namespace lvxtest {

// Each entry of `errors` as "LEVEL:message", in order, for comparing whole
// lists in one expectation.
QStringList errorLines(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);

} // namespace lvxtest
