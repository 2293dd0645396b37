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

// The run as text, with every digit written in ASCII: a digit run meets a
// text run where "0" to "9" would, whatever its script. Other scripts' digits
// lie elsewhere among the letters, so "3" and its Arabic-Indic twin, equal as
// numbers, would otherwise fall on different sides of the same letter.
QString asText(QStringView run)
{
    if (!run.front().isDigit())
        return run.toString();
    QString ascii(run.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < run.size(); ++i)
        ascii[i] = QChar(u'0' + run.at(i).digitValue());
    return ascii;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// The natural order; writingOrder receives the order of the first pair of
// digit runs equal in value but not in writing, 0 when there is none.
int compareNatural(const QString &a, const QString &b, int &writingOrder)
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
        int order = 0;
        if (runA.front().isDigit() && runB.front().isDigit()) {
            order = compareNumbers(runA, runB);
            if (order == 0 && writingOrder == 0)
                writingOrder = sign(runA.compare(runB, Qt::CaseSensitive));
        } else if (runA.front().isDigit() || runB.front().isDigit()) {
            order = QStringView(asText(runA)).compare(asText(runB), Qt::CaseInsensitive);
        } else {
            order = runA.compare(runB, Qt::CaseInsensitive);
        }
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

} // namespace

int naturalCompare(const QString &a, const QString &b)
{
    // Digit runs equal in value but not in writing ("07" and "7", "3" in two
    // scripts) decide last, by their text, so that sorting has one result.
    int writingOrder = 0;
    const int order = compareNatural(a, b, writingOrder);
    return order != 0 ? order : writingOrder;
}

bool naturalSortLess(const QString &a, const QString &b)
{
    const int order = naturalCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

int naturalCompareByValue(const QString &a, const QString &b)
{
    int writingOrder = 0;
    return compareNatural(a, b, writingOrder);
}

} // namespace norda::config_toolkit
