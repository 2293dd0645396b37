// TEMPORARY: see toolkitstandins.h.
#include "expr/detail/toolkitstandins.h"

namespace norda::config_toolkit::expressions::detail {

QString toIdentifier(const QString& text)
{
    QString result;
    // Separators are only noted here and written before the next kept character: "1.8 V" becomes
    // "_1_8_V", while "a." becomes "a".
    bool separatorPending = text.isEmpty() || text.front().isDigit();
    for (const QChar c : text) {
        if (!c.isLetterOrNumber()) {
            separatorPending = true;
            continue;
        }
        if (separatorPending)
            result += QLatin1Char('_');
        separatorPending = false;
        result += c;
    }
    return result.isEmpty() ? QStringLiteral("_") : result;
}

const QLoggingCategory& developmentLoggingCategory()
{
    // Debug, info, warning and critical messages are off unless a logging rule turns them on.
    static const QLoggingCategory category("development", QtFatalMsg);
    return category;
}

} // namespace norda::config_toolkit::expressions::detail
