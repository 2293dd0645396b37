#pragma once

#include <QString>

namespace norda::config_toolkit {

// Orders names that hold numbers as people expect ("item2" before
// "item10"): digit runs compare as numbers, other runs as text ignoring
// case. Digit runs equal in value but written differently ("a07" and "a7")
// are told apart by their text once all else is equal, so the order is a
// strict weak order fit for sorting and keys; names differing only in case
// still compare equal. Negative, 0 or positive like a three-way comparison.
int naturalCompare(const QString &a, const QString &b);

// The natural order made total for sorting lists people read: names it
// ranks equal (differing only in case) follow in a fixed order by their
// code points, so that a list comes out the same whatever order it was
// gathered in.
bool naturalSortLess(const QString &a, const QString &b);

// The same order without that last step: "a07" and "a7" compare equal. Also a
// strict weak order; for keys and choices that take such names as one.
int naturalCompareByValue(const QString &a, const QString &b);

} // namespace norda::config_toolkit
