// The modifier's search for locations by personality family, and the
// notices of the device and of the locations found.
#include "design/devicemodifier.h"

#include "design/designfilemanager.h"
#include "design/designfileuserprompts.h"
#include "design/modifierreads.h"
#include "foundation/records/location.h"
#include "protocol/configurator_server_types.h"

#include <QHash>

#include <deque>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

// Device id, then location id, to the notices there, in list order.
using ZvGroupedNotices = QHash<QString, QHash<QString, ZvNotices>>;

// The first two parts of a notice's path are taken as device id and location id. Deeper parts are
// ignored, so a notice on something inside a location is filed under that location. Paths with
// fewer than two parts are left out.
ZvGroupedNotices groupNoticesByLocation(const ZvNotices &notices)
{
    ZvGroupedNotices grouped;
    for (const ZvNotice &notice : notices) {
        const QStringList path = notice.location()->path();
        if (path.size() >= 2)
            grouped[path.at(0)][path.at(1)].append(notice);
    }
    return grouped;
}

// value() gives an empty result for an unknown id and adds no entry, which lets the grouping stay
// const.
ZvNotices groupedAt(const ZvGroupedNotices &grouped, const QString &deviceId, const QString &locationId)
{
    return grouped.value(deviceId).value(locationId);
}

QStringList upperCased(const QStringList &texts)
{
    QStringList upper;
    for (const QString &text : texts)
        upper.append(text.toUpper());
    return upper;
}

} // namespace

// Joins the texts of one lock kind with a blank line between them, each text once and in order of
// first appearance. The list is copied first, so the caller's reasons keep their duplicates. Empty
// means there is no lock of that kind.
QString ZvDesignFileDeviceModifier::lockReasonText(const ZvLockReasons &reasons, int lockType)
{
    const auto found = reasons.find(lockType);
    if (found == reasons.end())
        return {};
    QStringList unique = found->second;
    unique.removeDuplicates();
    return unique.join("\n\n");
}

// Walks the location tree level by level and appends to out each location that has a template of a
// wanted family, compared without regard to case. With checkLocks, locked matches are held back
// and only their reasons collected.
void ZvDesignFileDeviceModifier::findLocations(const QStringList &families, std::vector<ZvLocationRecord> &out,
                                               bool checkLocks)
{
    const QStringList wanted = upperCased(families);
    // The caller's vector may already hold records, so success is judged by growth. If it enters
    // with two and every match is locked, it still has two and the message is shown; one free
    // match makes three and no message appears.
    const std::size_t before = out.size();
    std::deque<ZvLocationRecord> queue;
    // The list is returned by value, so moving its records into the queue does not empty the
    // modifier's cached list.
    for (ZvLocationRecord &location : getAvailableLocations())
        queue.push_back(std::move(location));
    QStringList reasons;
    while (!queue.empty()) {
        const ZvLocationRecord location = std::move(queue.front());
        queue.pop_front();
        const std::vector<ZvPersonalityTemplate> templates = getPersonalityTemplates(location.id());
        const bool matches = std::any_of(templates.begin(), templates.end(), [&](const ZvPersonalityTemplate &t) {
            return wanted.contains(t.baseName().toUpper());
        });
        if (matches) {
            if (!checkLocks) {
                out.push_back(location);
            } else {
                const ZvLockReasons locks = getLockReason(location.id());
                const QString contents = lockReasonText(locks, rpc::LockType::CONTENTS);
                const QString disabled = lockReasonText(locks, rpc::LockType::DISABLED);
                // Read-only contents take precedence, so a location locked both ways contributes
                // just that reason. Other lock kinds do not keep a location out.
                if (!contents.isEmpty())
                    reasons.append(contents);
                else if (!disabled.isEmpty())
                    reasons.append(disabled);
                else
                    out.push_back(location);
            }
        }
        // Children are queued whether or not the parent matched or was locked, so a usable
        // location below a locked one is still found.
        for (ZvLocationRecord &child : location.children())
            queue.push_back(std::move(child));
    }
    if (out.size() == before && !reasons.isEmpty()) {
        reasons.removeDuplicates();
        prompts()->showError(
            modifierText("The only resources found to configure have read-only contents or cannot be enabled."),
            reasons.join("\n\n"));
    }
}

// The forms without checkLocks do check, so they can show the error message.
void ZvDesignFileDeviceModifier::findLocations(const QStringList &families, std::vector<ZvLocationRecord> &out)
{
    findLocations(families, out, true);
}

void ZvDesignFileDeviceModifier::findLocations(const QString &family, std::vector<ZvLocationRecord> &out)
{
    findLocations(QStringList{family}, out, true);
}

void ZvDesignFileDeviceModifier::findLocations(const QString &family, std::vector<ZvLocationRecord> &out,
                                               bool checkLocks)
{
    findLocations(QStringList{family}, out, checkLocks);
}

// If an id is found more than once, the first record stays. The search checks locks, so locked
// locations are missing from the map.
std::map<QString, ZvLocationRecord> ZvDesignFileDeviceModifier::locationsById(const QStringList &families)
{
    std::vector<ZvLocationRecord> locations;
    findLocations(families, locations);
    std::map<QString, ZvLocationRecord> byId;
    for (const ZvLocationRecord &location : locations)
        byId.try_emplace(location.id(), location);
    return byId;
}

// Device notices are those with an empty location id: first the ones with an empty device id as
// well, then the ones for this device.
ZvNotices ZvDesignFileDeviceModifier::getDeviceNotices(const ZvNotices &notices)
{
    const ZvGroupedNotices grouped = groupNoticesByLocation(notices);
    return groupedAt(grouped, QString(), QString()) + groupedAt(grouped, m_device.deviceId, QString());
}

ZvNotices ZvDesignFileDeviceModifier::getDeviceNotices()
{
    return getDeviceNotices(m_manager->notices());
}

// Locks are not checked, so locked locations bring their notices too and no message appears. The
// result follows the order in which the locations were found, and the order of the given list only
// within one location.
ZvNotices ZvDesignFileDeviceModifier::getLocationNotices(const ZvNotices &notices, const QStringList &families)
{
    std::vector<ZvLocationRecord> locations;
    findLocations(families, locations, false);
    const ZvGroupedNotices grouped = groupNoticesByLocation(notices);
    ZvNotices found;
    for (const ZvLocationRecord &location : locations)
        found += groupedAt(grouped, m_device.deviceId, location.id());
    return found;
}

ZvNotices ZvDesignFileDeviceModifier::getLocationNotices(const ZvNotices &notices, const QString &family)
{
    return getLocationNotices(notices, QStringList{family});
}

ZvNotices ZvDesignFileDeviceModifier::getLocationNotices(const QString &family)
{
    return getLocationNotices(m_manager->notices(), QStringList{family});
}

} // namespace norda::config_toolkit
