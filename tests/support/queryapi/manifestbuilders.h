/*
 * Describes manifest groups and their versions as structs with ready defaults, and declares the
 * functions that build the real objects from them. One GroupSpec serves boards, libraries and
 * applications, and one ItemSpec their versions; a builder ignores the fields its kind lacks. A
 * group must be made before versions are added to it, and unset optionals of a version then fall
 * back to that group's values.
 */
#pragma once

#include "queryapi/manifestdb/appgroup.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/libgroup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {
class Logger;
}

namespace lvxtest {

// The logger that built groups write to; silent unless the library's log
// variable names a file.
varentek::lvx::lvxqueryapi::Logger &manifestTestLogger();

// The values of a group of any kind; each kind reads the fields it has.
struct GroupSpec
{
    // The id and uri are the same for all default specs, so a test with several groups that must
    // stay apart has to set both.
    QString id = QStringLiteral("group-id");
    QString name = QStringLiteral("Group");
    QString uri = QStringLiteral("https://example.com/repos/group.git");
    QString description = QStringLiteral("A group");
    QString category = QStringLiteral("Category");
    // Both required fields are read for libraries and applications, not for boards.
    QString requiredCapabilities;
    QString requiredCapabilitiesV2;
    // Read for boards and libraries, not for applications.
    QString providedCapabilities;
    // Also the precedence of the group's versions, unless an ItemSpec sets its own.
    qint32 precedence = 0;
    varentek::lvx::lvxqueryapi::CapabilityDefinitions definitions;
    // Board fields.
    varentek::lvx::lvxqueryapi::BoardChips chips{QStringLiteral("MCU-1"),
                                                 QStringLiteral("RADIO-1")};
    QString documentationUrl = QStringLiteral("https://example.com/docs/group");
    QString summary = QStringLiteral("Summary");
    // Read for libraries too: it is the fallback for their versions, and board versions are handed
    // it directly.
    int defaultLocation = 1;
    // Library fields.
    QString mutexGroup;
    // This and the hidden flag are the fallbacks for versions added by addLibItem().
    int libType = 0;
    bool hidden = false;
    // Application fields.
    QStringList keywords;

    // Chainable setters: GroupSpec().withName("x").withPrecedence(1).
    GroupSpec &withId(QString value)
    {
        // The setters change this object and return a reference to it. A chain on a temporary must
        // be copied or used within the same statement; a reference bound to its result would
        // dangle.
        id = std::move(value);
        return *this;
    }
    GroupSpec &withName(QString value)
    {
        name = std::move(value);
        return *this;
    }
    GroupSpec &withUri(QString value)
    {
        uri = std::move(value);
        return *this;
    }
    GroupSpec &withDescription(QString value)
    {
        description = std::move(value);
        return *this;
    }
    GroupSpec &withCategory(QString value)
    {
        category = std::move(value);
        return *this;
    }
    GroupSpec &withRequiredCapabilities(QString value)
    {
        requiredCapabilities = std::move(value);
        return *this;
    }
    GroupSpec &withRequiredCapabilitiesV2(QString value)
    {
        requiredCapabilitiesV2 = std::move(value);
        return *this;
    }
    GroupSpec &withProvidedCapabilities(QString value)
    {
        providedCapabilities = std::move(value);
        return *this;
    }
    GroupSpec &withPrecedence(qint32 value)
    {
        precedence = value;
        return *this;
    }
    GroupSpec &withDefinitions(varentek::lvx::lvxqueryapi::CapabilityDefinitions value)
    {
        definitions = std::move(value);
        return *this;
    }
    GroupSpec &withChips(varentek::lvx::lvxqueryapi::BoardChips value)
    {
        chips = std::move(value);
        return *this;
    }
    GroupSpec &withDocumentationUrl(QString value)
    {
        documentationUrl = std::move(value);
        return *this;
    }
    GroupSpec &withSummary(QString value)
    {
        summary = std::move(value);
        return *this;
    }
    GroupSpec &withDefaultLocation(int value)
    {
        defaultLocation = value;
        return *this;
    }
    GroupSpec &withMutexGroup(QString value)
    {
        mutexGroup = std::move(value);
        return *this;
    }
    GroupSpec &withLibType(int value)
    {
        libType = value;
        return *this;
    }
    GroupSpec &withHidden(bool value)
    {
        hidden = value;
        return *this;
    }
    GroupSpec &withKeywords(QStringList value)
    {
        keywords = std::move(value);
        return *this;
    }
};

// Without an argument, a group of defaults is built. Two calls give two separate objects, even
// from the same spec.
std::shared_ptr<varentek::lvx::lvxqueryapi::BspGroup> makeBspGroup(const GroupSpec &spec = {});
std::shared_ptr<varentek::lvx::lvxqueryapi::LibGroup> makeLibGroup(const GroupSpec &spec = {});
std::shared_ptr<varentek::lvx::lvxqueryapi::AppGroup> makeAppGroup(const GroupSpec &spec = {});

// The values of one version; unset optionals take the group's value.
struct ItemSpec
{
    QString commit = QStringLiteral("release-v1.0.0");
    // Not tied to the commit above: change one and the other keeps its default.
    QString num = QStringLiteral("1.0.0");
    // Used for board and library versions.
    QString prefix;
    QString versionDescription;
    QList<qint32> flowVersions{2};
    // Version texts; empty leaves the bound absent.
    QString toolsMin;
    // The two bounds are independent, so a version can have a minimum without a maximum.
    QString toolsMax;
    // Both required fields reach library and application versions; the provided one below reaches
    // board and library versions.
    QString requiredPerVersion;
    QString requiredPerVersionV2;
    QString providedPerVersion;
    QString manifestUrl = QStringLiteral("https://example.com/manifests/manifest.xml");
    bool notForLocking = false;
    // Optional because 0 is a real precedence: unset and 0 must stay distinct.
    std::optional<qint32> precedence;
    varentek::lvx::lvxqueryapi::ManifestSource source;
    // Library versions.
    std::optional<int> libType;
    // Has no effect on a board version, which has its own field below.
    std::optional<int> defaultLocation;
    // Set to false, it shows a version of a hidden group; unset, it follows the group.
    std::optional<bool> hidden;
    // Board versions: default_location_per_version, 0 when absent.
    int versionDefaultLocation = 0;
};

// Each adds a new version to a group held by a shared pointer.
std::shared_ptr<varentek::lvx::lvxqueryapi::BspItem> addBspItem(
    const std::shared_ptr<varentek::lvx::lvxqueryapi::BspGroup> &group, const ItemSpec &spec = {});
// The one add function that reads libType, defaultLocation and hidden.
std::shared_ptr<varentek::lvx::lvxqueryapi::LibItem> addLibItem(
    const std::shared_ptr<varentek::lvx::lvxqueryapi::LibGroup> &group, const ItemSpec &spec = {});
// Ignores the prefix, provided capabilities and notForLocking along with the library and board
// fields.
std::shared_ptr<varentek::lvx::lvxqueryapi::AppItem> addAppItem(
    const std::shared_ptr<varentek::lvx::lvxqueryapi::AppGroup> &group, const ItemSpec &spec = {});

// An ItemSpec with only the commit (and flow versions) set.
ItemSpec commitSpec(const QString &commit, QList<qint32> flowVersions = {2});

} // namespace lvxtest
