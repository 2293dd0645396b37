#pragma once

#include <QList>
#include <QString>

#include <set>

namespace norda::config_toolkit::devicedb {

// What a device is, offers and needs, by category key.
struct ZvDcCategories
{
    std::set<QString> types;
    std::set<QString> provides;
    // "requires" is a keyword.
    std::set<QString> requiredKeys;
    // Each group needs one of its keys.
    QList<std::set<QString>> oneOfGroups;

    bool hasType(const QString &type) const { return types.count(type) > 0; }
    bool isMcu() const;
    bool isCompanion() const;
    // A companion whose requirements and one-of groups the MCU's provided
    // keys all meet.
    bool isCompanionOf(const ZvDcCategories &mcu) const;

    friend bool operator==(const ZvDcCategories &, const ZvDcCategories &) = default;
};

} // namespace norda::config_toolkit::devicedb
