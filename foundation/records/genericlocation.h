#pragma once

#include "foundation/records/location.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace norda::config_toolkit {

// A location with no tie to a device resource: a name (a file name, say) and
// path segments of any number. Used for the notices a window raises itself.
class ZvGenericLocation : public ZvLocation
{
public:
    ZvGenericLocation(QString name, QStringList pathList);

    QString name() const override;
    QStringList path() const override;
    std::unique_ptr<ZvLocation> clone() const override;
    // Compares only what the other location reports, whatever its class;
    // notice equality has already required the same class.
    bool equals(const ZvLocation *other) const override;

private:
    QString m_name;
    QStringList m_pathList;
};

} // namespace norda::config_toolkit
