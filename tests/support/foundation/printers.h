#pragma once

// Readable GoogleTest output for the Qt and foundation values that tests compare.

#include "foundation/version.h"

#include "support/queryapi/qtprinters.h"

#include <ostream>

namespace norda::config_toolkit {

inline void PrintTo(const ZvVersion &version, std::ostream *out)
{
    *out << '{' << version.major << ", " << version.minor << ", " << version.patch << ", "
         << version.build << '}';
}

} // namespace norda::config_toolkit
