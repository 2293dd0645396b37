#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <utility>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb::viewstudio {

enum class ZvProfilePurpose { Default = 0, Routing = 1, Analog = 2, Memory = 3 };

struct ZvProfileInclude
{
    bool isPublic = false;
    QString value;

    friend bool operator==(const ZvProfileInclude &, const ZvProfileInclude &) = default;
};

// Resources whose names the expression matches are drawn as type.
struct ZvProfileDiagram
{
    QRegularExpression resources;
    QString type;

    friend bool operator==(const ZvProfileDiagram &, const ZvProfileDiagram &) = default;
};

// How the configurator groups and draws a set of hardware resources.
struct ZvStudioProfile
{
    ZvProfilePurpose purpose = ZvProfilePurpose::Default;
    QString fileName;
    QString displayName;
    QString description;
    qint32 evalPriority = 0;
    qint32 displayPriority = 0;
    std::optional<QList<ZvProfileInclude>> includes;
    // The default rule from diagramType first, then the Diagram rules.
    QList<ZvProfileDiagram> diagrams;

    // The type of the last rule matching the name; empty when none does.
    QString diagramTypeFor(const QString &resourceName) const;
    // The non-empty type for the empty name, if any.
    std::optional<QString> defaultDiagramType() const;

    friend bool operator==(const ZvStudioProfile &, const ZvStudioProfile &) = default;
};

// "^<pattern>$"; an invalid pattern matches nothing.
QRegularExpression anchoredPattern(const QString &pattern);

// The profiles of one studio view in the order they were read.
class ZvStudioProfiles
{
public:
    using Entry = std::pair<ZvStudioProfile, QRegularExpression>;

    void append(ZvStudioProfile profile, QRegularExpression pattern);
    // The first profile whose pattern matches, whatever its priority; the
    // shared "Other" fallback when none does (a miss is not cached). Fills
    // the cache, so one thread at a time.
    const Entry &profileFor(const QString &resourceName) const;
    // Puts the entry before the first one equal to the entry that covers the
    // name (at the end when only the fallback does), so that it wins there.
    void insertBefore(ZvStudioProfile profile, QRegularExpression pattern, const QString &resourceName);

    const QList<Entry> &entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
    // Resource name -> index of its entry; emptied whenever an entry is added.
    mutable QHash<QString, qsizetype> m_cache;
};

// The fallback of every collection, built on first use.
const ZvStudioProfiles::Entry &otherStudioProfile();

// With the stream on a Profiles element: appends its Profile and Profile2
// children, making the collection present at the first one. Errors are
// raised on the stream; the profile being read is still appended.
void readStudioProfiles(OutsideXmlReader &reader, std::optional<ZvStudioProfiles> &profiles);

} // namespace norda::config_toolkit::devicedb::viewstudio
