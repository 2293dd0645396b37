#pragma once

#include <QString>

namespace norda::config_toolkit {

// Orders names that hold numbers as people expect ("item2" before
// "item10"): digit runs compare as numbers, other runs as text ignoring
// case. Negative, 0 or positive like a three-way comparison.
int naturalCompare(const QString &a, const QString &b);

} // namespace norda::config_toolkit
