/*
 * Parses, checks, orders and prints versions of up to four numbers, and reads commit tags as such
 * versions. Parsing and the validity checks share one rule: the set components must come first,
 * without gaps, and be non-negative. The throwing constructor, the reporting parser and the tag
 * reader all go through fromText(), so they agree on what is a version. Comparison does not
 * validate; it merely takes -1 as zero.
 */
#include "queryapi/version.h"

#include "queryapi/placeholders.h"
#include "queryapi/queryapierror.h"

#include <QRegularExpression>

#include <array>
#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

const char invalidVersionText[] = "Invalid version";

// A value below -1 is neither present nor absent, so it fails at any position.
bool holdsLeadingComponents(const Version &v, int count)
{
    if (count < 1 || count > 4)
        return false;
    const std::array<qint64, 4> parts{v.major, v.minor, v.patch, v.build};
    for (int i = 0; i < 4; ++i) {
        const bool present = parts[size_t(i)] >= 0;
        const bool absent = parts[size_t(i)] == -1;
        if (i < count ? !present : !absent)
            return false;
    }
    return true;
}

// Compares instead of subtracting, which could overflow for large values.
int threeWay(qint64 a, qint64 b)
{
    a = a == -1 ? 0 : a;
    b = b == -1 ? 0 : b;
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

Version::Version(QStringView text)
{
    const std::optional<Version> parsed = fromText(text);
    if (!parsed)
        throw std::runtime_error(invalidVersionText);
    *this = *parsed;
}

std::optional<Version> Version::fromText(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    const QList<QStringView> parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return std::nullopt;

    std::array<qint64, 4> numbers{-1, -1, -1, -1};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const qint64 n = parts[i].toLongLong(&ok, 10);
        // Empty, non-numeric, negative and too large parts all become -1, which the check below
        // refuses: "1..2" gives 1, -1, 2 with three components required.
        numbers[size_t(i)] = ok && n >= 0 ? n : -1;
    }

    Version v;
    v.major = numbers[0];
    // A lone number gets a minor of 0, so "3" becomes 3.0 and two components are then required.
    v.minor = parts.size() == 1 ? 0 : numbers[1];
    v.patch = numbers[2];
    v.build = numbers[3];
    const int required = parts.size() == 1 ? 2 : int(parts.size());
    if (!holdsLeadingComponents(v, required))
        return std::nullopt;
    return v;
}

Version Version::parseVersionOrReport(const QString &text, QueryAPIErrorList &errors,
                                      const QString &messageTemplate,
                                      const QStringList &arguments, LoggingLevels level)
{
    if (const std::optional<Version> parsed = fromText(text))
        return *parsed;

    const QStringList values = QStringList{text, QString::fromLatin1(invalidVersionText)} + arguments;
    errors.append(QueryAPIError(level, fillPlaceholdersOnce(messageTemplate, values)));
    return Version();
}

void Version::validate(int count) const
{
    if (!holdsLeadingComponents(*this, count))
        throw std::runtime_error(invalidVersionText);
}

void Version::checkValid() const
{
    // The count alone does not reveal a gap: major 1 and patch 2 give a count of 2, and validate()
    // then refuses the absent minor. With nothing set the count is 0, which is refused too.
    const int count = int(major != -1) + int(minor != -1) + int(patch != -1) + int(build != -1);
    validate(count);
}

bool Version::isValid() const
{
    const int count = int(major != -1) + int(minor != -1) + int(patch != -1) + int(build != -1);
    return holdsLeadingComponents(*this, count);
}

int Version::compare(const Version &other) const
{
    if (int c = threeWay(major, other.major))
        return c;
    if (int c = threeWay(minor, other.minor))
        return c;
    if (int c = threeWay(patch, other.patch))
        return c;
    return threeWay(build, other.build);
}

// Stops at the first absent component, so a gap hides whatever follows it; an all-absent version
// gives an empty string.
QString Version::toString(bool full) const
{
    if (major == -1)
        return QString();
    QString result = QString::number(major);
    if (minor == -1)
        return result;
    result += QLatin1Char('.') + QString::number(minor);
    if (!full || patch == -1)
        return result;
    result += QLatin1Char('.') + QString::number(patch);
    if (build == -1)
        return result;
    return result + QLatin1Char('.') + QString::number(build);
}

TagVersion::TagVersion(const QString &commit)
    : text(commit)
{
    static const QRegularExpression latestPattern(
        QStringLiteral("^latest-v(\\d+)\\.X$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression releasePattern(
        QStringLiteral("^release-v([\\d\\.]+)$"), QRegularExpression::CaseInsensitiveOption);

    const QString trimmed = commit.trimmed();
    QRegularExpressionMatch match = latestPattern.match(trimmed);
    const bool isLatest = match.hasMatch();
    if (!isLatest) {
        match = releasePattern.match(trimmed);
        if (!match.hasMatch())
            return;
    }

    // "latest-v7.X" captures 7 and becomes 7.0 with latest set. "release-v1..2" matches its
    // pattern but does not parse, so version stays all absent and the tag counts as unversioned.
    if (const std::optional<Version> parsed = Version::fromText(match.capturedView(1))) {
        version = *parsed;
        latest = isLatest;
    } else {
        m_malformed = true;
    }
}

int TagVersion::compare(const TagVersion &other) const
{
    // Malformed tags take part here as unversioned ones and are ordered by their text.
    if (isUnversioned() != other.isUnversioned())
        return isUnversioned() ? -1 : 1;
    if (isUnversioned())
        return QString::compare(text, other.text, Qt::CaseSensitive);
    // Decided before the numbers, so "latest-v1.X" ranks above "release-v9.0".
    if (latest != other.latest)
        return latest ? 1 : -1;
    return version.compare(other.version);
}

} // namespace varentek::lvx::lvxqueryapi
