#pragma once

#include "devicedb/readers/partfilereading.h"
#include "foundation/chiplocation.h"

#include <QHash>
#include <QString>

#include <optional>

namespace norda::config_toolkit::devicedb {

namespace viewstudio {

// The chip location of each memory protection controller, by MPC ID.
class ZvHwMpcLocations
{
public:
    using Location = fitter::fitlib::ZvFitChipLocation;

    std::optional<Location> location(const QString &mpcId) const;
    // An ID whose location text is exactly the text; which one, when several
    // share it, follows the hash order.
    std::optional<QString> mpcIdForLocation(const QString &locationText) const;

    // A later location of the same ID replaces the earlier one.
    void insert(const QString &mpcId, const Location &location) { m_locations.insert(mpcId, location); }
    const QHash<QString, Location> &locations() const { return m_locations; }

private:
    QHash<QString, Location> m_locations;
};

} // namespace viewstudio

// ":/dtd/zvmpclocations_v1.xsd".
const QString &mpcLocationsSchemaPath();

ZvPartFileResult<viewstudio::ZvHwMpcLocations> readMpcLocationsFile(const QString &path, bool validate);

} // namespace norda::config_toolkit::devicedb
