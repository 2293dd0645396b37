#pragma once

// Readable GoogleTest output for the Qt and foundation values that tests compare.

#include "foundation/version.h"

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i == 0 ? "\"" : ", \"") << list[i].toStdString() << '"';
    *out << '}';
}

namespace norda::config_toolkit {

inline void PrintTo(const ZvVersion &version, std::ostream *out)
{
    *out << '{' << version.major << ", " << version.minor << ", " << version.patch << ", "
         << version.build << '}';
}

} // namespace norda::config_toolkit
