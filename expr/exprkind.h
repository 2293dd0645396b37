#pragma once

#include <QObject>
#include <QString>

namespace norda::config_toolkit::expressions {
Q_NAMESPACE

// The kind of a value's type. The numbers are stable: messages and callers
// refer to kinds by these enumerator names.
enum class ZvExprKind : qint32 {
    BOOL = 0,
    ENUM = 1,
    ERROR = 2,
    FLOAT = 3,
    INT64 = 4,
    UINT64 = 5,
    STRING = 6,
};
Q_ENUM_NS(ZvExprKind)

// The enumerator name of a kind, or its number when it has none.
QString kindText(int kind);

} // namespace norda::config_toolkit::expressions
