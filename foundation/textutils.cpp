#include "foundation/textutils.h"

#include <QByteArray>
#include <QRegularExpression>

#include <limits>
#include <string_view>

namespace norda::config_toolkit {

QStringList splitTextList(const QString &text)
{
    QStringList parts = text.split(QLatin1Char(','));
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

QString joinWithDash(const QString &first, const QString &second)
{
    // Plain concatenation: substituting markers one after the other would
    // also fill a "%N" that the first text happens to contain.
    return first + QLatin1Char('-') + second;
}

ZvResultOrError<ZvNameAndVersion> splitNameAndVersion(const QString &text)
{
    const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return failureStatus(QStringLiteral("At least 1 dash must be in the string."));
    ZvResultOrError<ZvVersion> version = parseVersion(text.mid(dash + 1));
    if (!version.hasValue())
        return version.status();
    return ZvNameAndVersion{text.left(dash), version.value()};
}

QString makeUniqueName(const std::set<QString> &used, const QString &name)
{
    static const QRegularExpression numberedName(QStringLiteral("^(.*_)([0-9]+)$"));
    QString candidate = name;
    while (used.count(candidate) != 0) {
        const QRegularExpressionMatch match = numberedName.match(candidate);
        if (!match.hasMatch()) {
            candidate += QStringLiteral("_1");
            continue;
        }
        bool fits = false;
        const int suffix = match.captured(2).toInt(&fits, 10);
        if (fits && suffix == std::numeric_limits<int>::max()) {
            // No successor in 32 bits: start a new suffix instead, which
            // keeps every candidate distinct and the search finite.
            candidate += QStringLiteral("_1");
        } else {
            // A suffix too long for 32 bits reads as 0 and restarts at 1.
            candidate = match.captured(1) + QString::number(fits ? suffix + 1 : 1);
        }
    }
    return candidate;
}

QString removeMatchingLines(const QString &text, const QString &pattern)
{
    const QRegularExpression lineStart(pattern.startsWith(QLatin1Char('^')) ? pattern
                                                                            : QLatin1Char('^') + pattern);
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeIf([&lineStart](const QString &line) { return lineStart.match(line).hasMatch(); });
    return lines.join(QLatin1Char('\n'));
}

QString removeCommentLines(const QString &text)
{
    return removeMatchingLines(text, QStringLiteral("\\s*#"));
}

void replaceMarker(QLatin1StringView name, const QString &value, QString &text)
{
    // The toolkit reads a narrow marker name as UTF-8.
    const QByteArray utf8Name = QString(name).toUtf8();
    varentek::lvx::shared_toolkit::replaceMarker(std::string_view(utf8Name.constData(), size_t(utf8Name.size())),
                                                 value, text);
}

void replaceMarkers(const std::vector<std::pair<QLatin1StringView, QString>> &markers, QString &text)
{
    for (const auto &[name, value] : markers)
        replaceMarker(name, value, text);
}

QStringList splitWithEscapedSeparator(const QString &text, QChar separator)
{
    QStringList pieces;
    QString piece;
    qsizetype run = 0;
    // A run of n separators is n/2 literal ones, and it ends the piece when n is odd.
    auto closeRun = [&] {
        piece += QString(run / 2, separator);
        if (run % 2 != 0) {
            pieces.append(piece);
            piece.clear();
        }
        run = 0;
    };
    for (const QChar character : text) {
        if (character == separator) {
            ++run;
            continue;
        }
        if (run > 0)
            closeRun();
        piece += character;
    }
    if (run > 0) {
        closeRun();
        pieces.append(piece);
    } else if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    return pieces;
}

QString stripNonPrintable(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar character : text) {
        if (character.unicode() < 127)
            kept += character;
    }
    return kept;
}

} // namespace norda::config_toolkit
