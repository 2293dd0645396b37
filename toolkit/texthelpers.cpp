/*
 * Converts and tests short texts: booleans, numbers, identifiers, character references, filters
 * and markers. Conversions that go character by character work on code points rather than UTF-16
 * units, so a surrogate pair is treated as one character. The filter functions share a single
 * check that makes an invalid expression match nothing.
 */
#include "toolkit/texthelpers.h"

#include "queryapi/filehelpers.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTextStream>

namespace varentek::lvx::shared_toolkit {

namespace {

// Finds a match anywhere in the text; it is a whole match only because the callers pass anchored
// patterns.
bool wholeMatch(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

// Only letters and digits come here, never a surrogate on its own.
void appendCodePoint(QString &text, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        text.append(QChar(QChar::highSurrogate(codePoint)));
        text.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        text.append(QChar(codePoint));
    }
}

} // namespace

const QString &boolToText(bool value)
{
    // The texts are static because the function returns a reference, which must outlive the call.
    static const QString trueText = QStringLiteral("true");
    static const QString falseText = QStringLiteral("false");
    return value ? trueText : falseText;
}

bool isTrueText(const QString &text)
{
    return text.compare(boolToText(true), Qt::CaseInsensitive) == 0;
}

QString toIdentifier(const QString &text)
{
    QString identifier;
    identifier.reserve(text.size() + 1);
    // By code point, so that letters and digits outside the basic plane count
    // as what they are.
    const QList<uint> codePoints = text.toUcs4();
    // A pending separator is written only when a letter or digit follows. It starts out pending
    // for a leading digit: "9 lives!" becomes "_9_lives", with nothing for the final "!".
    bool separatorPending = codePoints.isEmpty() || QChar::isDigit(codePoints.front());
    for (const char32_t codePoint : codePoints) {
        if (QChar::isLetterOrNumber(codePoint)) {
            if (separatorPending)
                identifier.append(u'_');
            appendCodePoint(identifier, codePoint);
            separatorPending = false;
        } else {
            separatorPending = true;
        }
    }
    // Reached for an empty text or one without letters and digits, such as "!!"; the result is
    // never empty.
    if (identifier.isEmpty())
        identifier = QStringLiteral("_");
    return identifier;
}

void escapeNonAscii(QString &text)
{
    // The inserted reference is plain ASCII, so the loop below leaves it alone. As "&" is not
    // escaped either, a second call changes nothing more.
    text.replace(u'*', QStringLiteral("&#x2A;"));
    QString escaped;
    escaped.reserve(text.size());
    // By code point: a character outside the basic plane is one reference,
    // never two references to the halves of a surrogate pair.
    for (const char32_t codePoint : text.toUcs4()) {
        if (codePoint < 128)
            escaped.append(QChar(char16_t(codePoint)));
        else
            escaped.append(QStringLiteral("&#x%1;").arg(QString::number(codePoint, 16).toUpper()));
    }
    text = escaped;
}

QString readTextFile(const QString &path)
{
    return varentek::lvx::lvxqueryapi::readTextFile(path);
}

bool isIntegerText(const QString &text)
{
    // No sign, space or empty text is accepted, and there is no limit on the length: a match does
    // not mean that the number fits an integer type.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return wholeMatch(pattern, text);
}

bool isDecimalText(const QString &text)
{
    // Digits must follow the point: "12", "1.5" and ".5" match, "5." does not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("([0-9]*[.])?[0-9]+")));
    return wholeMatch(pattern, text);
}

bool isHexText(const QString &text)
{
    // The prefix is required: "0x1F" matches, "1F" and "0x" do not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("0[xX][0-9a-fA-F]+")));
    return wholeMatch(pattern, text);
}

bool matchesPattern(const QString &pattern, const QString &text)
{
    return pattern.isEmpty() || matchesFilter(filterExpression(pattern), text);
}

QRegularExpression filterExpression(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

bool matchesFilter(const QRegularExpression &filter, const QString &text)
{
    // Matching with an invalid expression would warn on every text.
    return filter.isValid() && filter.match(text).hasMatch();
}

bool matchesFilter(const QString &pattern, const QString &text)
{
    return matchesPattern(pattern, text);
}

QString zeroFilledDigits(quint64 value, int base, int width)
{
    // Qt has no digits for a base outside 2..36.
    if (base < 2 || base > 36)
        base = 10;
    // The width is a minimum, nothing is cut off: 255 in base 16 gives "00FF" for width 4 and "FF"
    // for width 1.
    return QString::number(value, base).rightJustified(width, u'0').toUpper();
}

QString formatUnsigned(quint32 value, int base, int width)
{
    // The width covers the digits only, and the prefix comes on top: 255 in base 16 with width 4
    // gives "0x00FF", 8 in base 8 with width 3 gives "0010". Adding "0x" after the upper-casing
    // keeps its x small.
    const QString digits = zeroFilledDigits(value, base, width);
    if (base == 8)
        return u'0' + digits;
    if (base == 16)
        return QStringLiteral("0x") + digits;
    return digits;
}

void replaceMarker(std::string_view markerName, const QString &value, QString &text)
{
    const QString marker = QStringLiteral("${ZvMark%1}")
                               .arg(QString::fromUtf8(markerName.data(), qsizetype(markerName.size())));
    // The inserted value is not searched again, so a value that contains the marker itself cannot
    // cause a loop.
    text.replace(marker, value, Qt::CaseSensitive);
}

} // namespace varentek::lvx::shared_toolkit
