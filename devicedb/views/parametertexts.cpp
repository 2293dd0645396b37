/*
 * Classifies the text of device parameters and converts number lists. Text that fits no form gives
 * false or an empty list, not an error. parseNumberList relies on isNumberListText for its input,
 * so a change to the accepted pattern must be matched in the conversion.
 */
#include "devicedb/views/parametertexts.h"

#include <QLatin1String>
#include <QRegularExpression>
#include <QStringList>

#include <initializer_list>

namespace norda::config_toolkit::devicedb {

namespace {

bool isOneOfKeyWords(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool isTrueText(const QString &text)
{
    if (isOneOfKeyWords(text, {"Y", "YES", "TRUE"}))
        return true;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // "2" is true; "0" and "-1" are false, and so is "3000000000", which overflows int and clears
    // ok.
    return ok && value >= 1;
}

bool isBoolText(const QString &text)
{
    return isOneOfKeyWords(text, {"Y", "YES", "TRUE", "N", "NO", "FALSE"}) || isIntegerText(text);
}

bool isNotApplicableText(const QString &text)
{
    return text.compare(QLatin1String("NA"), Qt::CaseInsensitive) == 0;
}

bool isIntegerText(const QString &text)
{
    bool ok = false;
    text.toInt(&ok, 10);
    return ok;
}

bool isNumberListText(const QString &text)
{
    static const QRegularExpression numberList(
        QStringLiteral("^(([0-9]+|0[xX][0-9a-fA-F]+)(;([0-9]+|0[xX][0-9a-fA-F]+))*)$"));
    return numberList.match(text).hasMatch();
}

QList<quint32> parseNumberList(const QString &text)
{
    QList<quint32> numbers;
    if (!isNumberListText(text))
        return numbers;
    for (const QString &entry : text.split(QLatin1Char(';'))) {
        const bool hex = entry.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        // The base is chosen per entry: "0x1F;010" gives 31 and 10, as a leading zero does not
        // mean octal.
        numbers.append(quint32(hex ? entry.mid(2).toInt(nullptr, 16) : entry.toInt(nullptr, 10)));
    }
    return numbers;
}

} // namespace norda::config_toolkit::devicedb
