#include "foundation/naturalcompare.h"

#include <QStringView>

namespace norda::config_toolkit {

namespace {

// The longest stretch from `position` whose characters are all digits or
// all non-digits; `position` moves past it.
QStringView takeRun(const QString &text, qsizetype &position)
{
    const qsizetype start = position;
    const bool digits = text.at(start).isDigit();
    while (position < text.size() && text.at(position).isDigit() == digits)
        ++position;
    return QStringView(text).sliced(start, position - start);
}

QStringView withoutLeadingZeros(QStringView digits)
{
    qsizetype first = 0;
    while (first < digits.size() && digits.at(first).digitValue() == 0)
        ++first;
    return digits.sliced(first);
}

int compareNumbers(QStringView a, QStringView b)
{
    a = withoutLeadingZeros(a);
    b = withoutLeadingZeros(b);
    if (a.size() != b.size())
        return a.size() > b.size() ? 1 : -1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int digitA = a.at(i).digitValue();
        const int digitB = b.at(i).digitValue();
        if (digitA != digitB)
            return digitA > digitB ? 1 : -1;
    }
    return 0;
}

} // namespace

int naturalCompare(const QString &a, const QString &b)
{
    if (&a == &b)
        return 0;
    const qsizetype lengthA = a.size();
    const qsizetype lengthB = b.size();
    if (lengthA == 0)
        return lengthB == 0 ? 0 : -1;
    if (lengthB == 0)
        return 1;

    qsizetype i = 0;
    qsizetype j = 0;
    while (j < lengthB) {
        const QStringView runA = takeRun(a, i);
        const QStringView runB = takeRun(b, j);
        const bool bothNumbers = runA.front().isDigit() && runB.front().isDigit();
        const int order = bothNumbers ? compareNumbers(runA, runB)
                                      : runA.compare(runB, Qt::CaseInsensitive);
        if (order != 0)
            return order;
        if (i >= lengthA)
            break;
    }
    if (i < lengthA)
        return 1;
    if (j < lengthB)
        return -1;
    return 0;
}

} // namespace norda::config_toolkit
