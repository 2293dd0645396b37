#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

// A limit that the environment may set: the variable's value when it holds a
// positive decimal number (blanks around it allowed), at most `largest`;
// `fallback` otherwise, so that a typing mistake never removes a limit.
// Decimal only: read in C's bases, "030000" would be 12288.
inline qint64 positiveNumberFromEnvironment(const char *variable, qint64 fallback, qint64 largest)
{
    bool ok = false;
    const qint64 value = qgetenv(variable).trimmed().toLongLong(&ok, 10);
    return ok && value > 0 ? std::min(value, largest) : fallback;
}

} // namespace varentek::lvx::lvxqueryapi
