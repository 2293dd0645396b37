/*
 * Maps a kind's number to its enumerator name through Qt's meta-object data; unknown numbers stay
 * digits.
 */
#include "expr/exprkind.h"

#include <QMetaEnum>

namespace norda::config_toolkit::expressions {

QString kindText(int kind)
{
    const char* key = QMetaEnum::fromType<ZvExprKind>().valueToKey(kind);
    return key ? QString::fromLatin1(key) : QString::number(kind);
}

} // namespace norda::config_toolkit::expressions
