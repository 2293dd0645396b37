/*
 * Implements a location that simply stores the name and path segments it is given and copies or
 * compares them.
 */
#include "foundation/records/genericlocation.h"

#include <utility>

namespace norda::config_toolkit {

ZvGenericLocation::ZvGenericLocation(QString name, QStringList pathList)
    : m_name(std::move(name))
    , m_pathList(std::move(pathList))
{}

QString ZvGenericLocation::name() const
{
    return m_name;
}

QStringList ZvGenericLocation::path() const
{
    return m_pathList;
}

std::unique_ptr<ZvLocation> ZvGenericLocation::clone() const
{
    return std::make_unique<ZvGenericLocation>(*this);
}

bool ZvGenericLocation::equals(const ZvLocation *other) const
{
    // The null check comes first, so a missing location is unequal and is never dereferenced.
    return other && other->name() == m_name && other->path() == m_pathList;
}

} // namespace norda::config_toolkit
