#pragma once

#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

// Fills the placeholders of `pattern` from `values` in one pass, as the
// multi-argument QString::arg(a, b, ...) does for a list only known at run
// time: the lowest placeholder number ("%1", "%L1", up to "%99") takes the
// first value, the next lowest the second, and so on; placeholders beyond the
// values stay as written. A value is copied as it is, so that one holding
// "%2" (a name from a file, a manifest value) is not filled by a later value,
// as it would be by text.arg(a).arg(b) or a loop of text = text.arg(value).
QString fillPlaceholdersOnce(const QString &pattern, const QStringList &values);

} // namespace varentek::lvx::lvxqueryapi
