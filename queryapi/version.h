#pragma once

#include "queryapi/logginglevels.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <compare>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// A numeric version of one to four components; -1 marks an absent one.
// Parsing is strict: text that is not such a version is refused, never guessed.
struct Version
{
    qint64 major = -1;
    qint64 minor = -1;
    qint64 patch = -1;
    qint64 build = -1;

    Version() = default;
    // Throws std::runtime_error("Invalid version") on malformed text.
    explicit Version(QStringView text);

    // The non-throwing form of the text constructor, for outside input.
    static std::optional<Version> fromText(QStringView text);

    // Parses like the text constructor; on failure appends one error made of
    // `messageTemplate` filled with the text, "Invalid version" and
    // `arguments`, and returns the all-absent Version.
    static Version parseVersionOrReport(const QString &text, QueryAPIErrorList &errors,
                                        const QString &messageTemplate,
                                        const QStringList &arguments = {},
                                        LoggingLevels level = LoggingLevels::WARNING);

    // Throws "Invalid version" unless exactly the first `count` components are set.
    void validate(int count) const;
    // validate() with the number of components that are set.
    void checkValid() const;

    bool isValid() const;

    // -1, 0 or 1; an absent component counts as 0, so 1.2 == 1.2.0.0.
    int compare(const Version &other) const;

    // Dotted text of the present components; at most major.minor unless `full`.
    QString toString(bool full = true) const;

    friend bool operator==(const Version &a, const Version &b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const Version &a, const Version &b)
    {
        return a.compare(b) <=> 0;
    }
};

// A git commit tag read as a version: "latest-vN.X" floats to the newest
// release of major N, "release-vX.Y.Z" names one release, anything else is
// unversioned.
struct TagVersion
{
    Version version;
    bool latest = false;
    QString text; // exactly as given, not trimmed

    // Never throws: a tag that looks like a release or latest tag but does not
    // hold a valid version (e.g. "release-v1..2", which may come from any
    // manifest or request file) is kept unversioned and marked malformed.
    explicit TagVersion(const QString &commit = QString());

    bool isUnversioned() const { return version.major < 0; }
    bool isRelease() const { return !latest && !isUnversioned(); }
    bool isMalformed() const { return m_malformed; }

    // Unversioned tags (by text, case-sensitive) < release tags (by version)
    // < latest tags (by major).
    int compare(const TagVersion &other) const;

private:
    bool m_malformed = false;
};

} // namespace varentek::lvx::lvxqueryapi
