/*
 * Turns capability expressions into sets of terms and splits comma lists; it also maps a setting
 * to a quiet policy. parseCapabilityExpression() finds terms by pattern, cuts each at its commas
 * with splitCommaList() and sorts the parts into valid names and invalid tokens. The valid names
 * of a term are joined again by commas, which makes them alternatives of one entry.
 * capabilityTokenCount() works on the raw text without parsing it.
 */
#include "queryapi/manifestdb/capabilityexpression.h"

#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/uniquelist.h"

#include <QRegularExpression>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

// A run of characters that are neither brackets nor white space, or a
// bracketed group up to the next "]".
const QRegularExpression &capabilityTermPattern()
{
    static const QRegularExpression pattern(QStringLiteral("([^\\[\\]\\s]+|\\[.*?\\])"));
    return pattern;
}

// What the identifier pattern accepts, checked without a match object for
// each part: a manifest's list may hold a hundred thousand. The parts are
// trimmed, so the pattern's "$" before a last line end never applies.
bool isCapabilityIdentifier(QStringView part)
{
    // Only ASCII letters count here; QChar::isLetter() would also admit accented ones, which the
    // pattern rejects.
    const auto isLetter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    };
    if (part.isEmpty() || !isLetter(part.front()))
        return false;
    return std::all_of(part.begin() + 1, part.end(),
                       [&](QChar c) { return isLetter(c) || (c >= u'0' && c <= u'9'); });
}

} // namespace

const QRegularExpression &capabilityIdentifierPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(^[a-zA-Z_][a-zA-Z0-9_]*$)"));
    return pattern;
}

// Adds to `terms` and `invalidTokens` without clearing them, so several expressions can share one
// set. For "a [b, 2c,d]" it adds "a" and "b,d", records "2c" and returns false.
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
            if (isCapabilityIdentifier(part)) {
                tokens.append(part);
            } else {
                invalidTokens.append(part);
                valid = false;
            }
        }
        if (!tokens.isEmpty())
            collected.append(tokens.join(QLatin1Char(',')));
    }

    // Blank text has no match; it adds nothing and counts as valid.
    if (!anyMatch)
        collected = expression.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);

    for (const QString &term : std::as_const(collected))
        terms.insert(term);
    return valid;
}

// Counts the runs between separators, so "[a,b] c" gives 3. Duplicates and names the parser would
// reject count too.
qsizetype capabilityTokenCount(const QString &expression)
{
    qsizetype count = 0;
    bool inToken = false;
    for (const QChar c : expression) {
        const bool separates = c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('[')
                               || c == QLatin1Char(']');
        if (!separates && !inToken)
            ++count;
        inToken = !separates;
    }
    return count;
}

QStringList splitCommaList(const QString &text, bool dropEmpty, bool dropDuplicates)
{
    QStringList result;
    UniqueList<QString> unique;
    // SkipEmptyParts drops the gap in "a,,b", but the blank part in "a, ,b" gets past it and is
    // empty only after trimming, which is where `dropEmpty` applies.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (dropEmpty && trimmed.isEmpty())
            continue;
        if (dropDuplicates)
            unique.append(trimmed);
        else
            result.append(trimmed);
    }
    return dropDuplicates ? unique.values() : result;
}

// Missing settings and any level other than "low" or "high", compared without regard to case, give
// policy 1.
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
