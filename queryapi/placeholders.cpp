/*
 * Collects the positions of the placeholders first, then ranks their distinct numbers, then builds
 * the result from stretches of the pattern and the values. All positions refer to the unchanged
 * pattern, so inserted text is never scanned.
 */
#include "queryapi/placeholders.h"

#include <QList>

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

namespace {

struct Placeholder
{
    qsizetype start = 0;
    qsizetype end = 0;
    int number = 0;
};

// The placeholder at `start` ("%" then an optional "L" and one or two ASCII
// digits), or nothing.
bool placeholderAt(const QString &pattern, qsizetype start, Placeholder &found)
{
    qsizetype i = start + 1;
    if (i < pattern.size() && pattern[i] == QLatin1Char('L'))
        ++i;
    int number = 0;
    const qsizetype firstDigit = i;
    // At most two digits count: "%123" is placeholder 12 followed by a literal "3".
    while (i < pattern.size() && i < firstDigit + 2 && pattern[i] >= QLatin1Char('0')
           && pattern[i] <= QLatin1Char('9')) {
        number = number * 10 + (pattern[i].unicode() - '0');
        ++i;
    }
    if (i == firstDigit)
        return false;
    found = {start, i, number};
    return true;
}

} // namespace

QString fillPlaceholdersOnce(const QString &pattern, const QStringList &values)
{
    QList<Placeholder> placeholders;
    for (qsizetype i = pattern.indexOf(QLatin1Char('%')); i >= 0;) {
        Placeholder found;
        if (placeholderAt(pattern, i, found)) {
            placeholders.append(found);
            i = pattern.indexOf(QLatin1Char('%'), found.end);
        } else {
            // Steps over this one '%' only, so that "%%1" still yields the "%1" at its second
            // character.
            i = pattern.indexOf(QLatin1Char('%'), i + 1);
        }
    }
    // The lowest numbers, one per value, in ascending order.
    QList<int> numbers;
    for (const Placeholder &placeholder : std::as_const(placeholders))
        numbers.append(placeholder.number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // Drops the highest numbers: "%1 %2 %5" with two values keeps 1 and 2.
    if (numbers.size() > values.size())
        numbers.resize(values.size());

    QString filled;
    filled.reserve(pattern.size());
    qsizetype copied = 0;
    for (const Placeholder &placeholder : std::as_const(placeholders)) {
        const auto number = std::lower_bound(numbers.cbegin(), numbers.cend(), placeholder.number);
        // Leaves `copied` where it is, so the placeholder's own text goes out with the next
        // stretch.
        if (number == numbers.cend() || *number != placeholder.number)
            continue;
        filled += QStringView(pattern).sliced(copied, placeholder.start - copied);
        // The rank is the index of the value: "%3 %1 %3" with a, b gives "b a b".
        filled += values[number - numbers.cbegin()];
        copied = placeholder.end;
    }
    filled += QStringView(pattern).sliced(copied);
    return filled;
}

} // namespace varentek::lvx::lvxqueryapi
