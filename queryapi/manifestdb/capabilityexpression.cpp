#include "queryapi/manifestdb/capabilityexpression.h"

#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"

#include <QRegularExpression>

namespace varentek::lvx::lvxqueryapi {

namespace {

// A run of characters that are neither brackets nor white space, or a
// bracketed group up to the next "]".
const QRegularExpression &capabilityTermPattern()
{
    static const QRegularExpression pattern(QStringLiteral("([^\\[\\]\\s]+|\\[.*?\\])"));
    return pattern;
}

} // namespace

const QRegularExpression &capabilityIdentifierPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(^[a-zA-Z_][a-zA-Z0-9_]*$)"));
    return pattern;
}

bool parseCapabilityExpression(const QString &expression, QSet<QString> &terms,
                               QStringList &invalidTokens)
{
    QStringList collected;
    bool valid = true;
    bool anyMatch = false;

    QRegularExpressionMatchIterator it = capabilityTermPattern().globalMatch(expression);
    while (it.hasNext()) {
        anyMatch = true;
        QString captured = it.next().captured(1);
        captured.remove(QLatin1Char('[')).remove(QLatin1Char(']'));

        QStringList tokens;
        for (const QString &part : splitCommaList(captured, true, true)) {
            if (capabilityIdentifierPattern().match(part).hasMatch()) {
                tokens.append(part);
            } else {
                invalidTokens.append(part);
                valid = false;
            }
        }
        if (!tokens.isEmpty())
            collected.append(tokens.join(QLatin1Char(',')));
    }

    if (!anyMatch)
        collected = expression.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);

    for (const QString &term : std::as_const(collected))
        terms.insert(term);
    return valid;
}

QStringList splitCommaList(const QString &text, bool dropEmpty, bool dropDuplicates)
{
    QStringList result;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (dropEmpty && trimmed.isEmpty())
            continue;
        if (dropDuplicates && result.contains(trimmed))
            continue;
        result.append(trimmed);
    }
    return result;
}

GitQuietPolicy gitQuietPolicyFromSettings(const std::shared_ptr<ISettings> &settings)
{
    if (!settings)
        return GitQuietPolicy(1);
    const QString level = settings->value(settingid::InformationLevel).toString();
    if (level.compare(QLatin1String("low"), Qt::CaseInsensitive) == 0)
        return GitQuietPolicy(0);
    if (level.compare(QLatin1String("high"), Qt::CaseInsensitive) == 0)
        return GitQuietPolicy(2);
    return GitQuietPolicy(1);
}

} // namespace varentek::lvx::lvxqueryapi
