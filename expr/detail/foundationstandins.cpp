// TEMPORARY: see foundationstandins.h.
#include "expr/detail/foundationstandins.h"

#include <QRegularExpression>

#include <algorithm>

namespace norda::config_toolkit::expressions::detail {

// Every caller gets a reference to the same object, built on the first call.
const ZvStatus& successStatus()
{
    static const ZvStatus success{0, QStringLiteral("Success!")};
    return success;
}

// All failures carry code -1, so only the message tells them apart.
ZvStatus failureStatus(QString message)
{
    return ZvStatus{-1, std::move(message)};
}

QString toIdentifier(const QString& text)
{
    QString result;
    // The "_" is written only when another letter or digit follows, so "a--b" gives "a_b" and a
    // trailing "-" vanishes. Starting with it pending is what turns "9a" into "_9a".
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

std::vector<QString> parseLocationRange(const QString& text)
{
    // A range wider than this is kept as written rather than exhausting memory.
    constexpr quint64 maximumRangeSize = 65536;
    static const QRegularExpression range(QStringLiteral("^([_a-zA-Z0-9]+)\\[(\\d+):(\\d+)\\]$"));
    std::vector<QString> names;
    for (const QString& rawPart : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString part = rawPart.trimmed();
        const QRegularExpressionMatch match = range.match(part);
        if (!match.hasMatch()) {
            names.push_back(part);
            continue;
        }
        const quint64 a = match.captured(2).toULongLong();
        const quint64 b = match.captured(3).toULongLong();
        // The bounds may come in either order, and the names still ascend: "d[2:0]" gives d[0],
        // d[1], d[2].
        const quint64 low = std::min(a, b), high = std::max(a, b);
        // The difference is one less than the number of names: [0:65535] still expands, to 65536
        // names, while [0:65536] stays one entry.
        if (high - low >= maximumRangeSize) {
            names.push_back(part);
            continue;
        }
        for (quint64 i = low; i <= high; ++i)
            names.push_back(QStringLiteral("%1[%2]").arg(match.captured(1)).arg(i));
    }
    return names;
}

const QLoggingCategory& developmentLoggingCategory()
{
    // With QtFatalMsg as threshold, lesser messages stay off until a logging rule enables them.
    static const QLoggingCategory category("development", QtFatalMsg);
    return category;
}

} // namespace norda::config_toolkit::expressions::detail
