/*
 * Turns dotted version text into four numeric parts and back, with -1 for a part not given. The
 * writers share one formatter, and the mask cuts a version to another's precision so that the two
 * can be compared.
 */
#include "foundation/version.h"

#include <QStringList>
#include <QTextStream>

namespace norda::config_toolkit {

ZvResultOrError<ZvVersion> parseVersion(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return failureStatus(QStringLiteral("String version is empty"));

    const QStringList pieces = trimmed.split(QLatin1Char('.'));
    qint32 parts[4] = {-1, 0, -1, -1};
    bool valid = pieces.size() <= 4;
    // "3" gives 3.0 with patch and build absent. Testing valid first keeps a fifth piece from
    // writing past the array and stops at the first bad piece, before a later good one could reset
    // the flag.
    for (qsizetype i = 0; valid && i < pieces.size(); ++i)
        parts[i] = pieces[i].toInt(&valid, 10);
    if (!valid)
        return failureStatus(QStringLiteral("Invalid version number: %1"), trimmed);
    return ZvVersion{parts[0], parts[1], parts[2], parts[3]};
}

ZvVersion maskToPattern(const ZvVersion &pattern, const ZvVersion &version)
{
    // With pattern 2.1, version 2.1.7 becomes 2.1 and so compares equal to it.
    auto mask = [](qint32 patternPart, qint32 part) { return patternPart == -1 ? -1 : part; };
    return ZvVersion{mask(pattern.major, version.major), mask(pattern.minor, version.minor),
                     mask(pattern.patch, version.patch), mask(pattern.build, version.build)};
}

QString versionToString(const ZvVersion &version, bool full)
{
    QString text;
    text.reserve(16);
    if (version.major == -1)
        return text;
    text += QString::number(version.major);
    if (version.minor == -1)
        return text;
    text += QLatin1Char('.') + QString::number(version.minor);
    // 2.1.7 gives "2.1" in short form and "2.1.7" in full.
    if (!full || version.patch == -1)
        return text;
    text += QLatin1Char('.') + QString::number(version.patch);
    if (version.build == -1)
        return text;
    text += QLatin1Char('.') + QString::number(version.build);
    return text;
}

void writeVersion(const ZvVersion &version, QTextStream &stream, bool full)
{
    stream << versionToString(version, full);
}

QTextStream &operator<<(QTextStream &stream, const ZvVersion &version)
{
    writeVersion(version, stream, true);
    return stream;
}

} // namespace norda::config_toolkit
