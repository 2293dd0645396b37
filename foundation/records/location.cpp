/*
 * Implements comparison of locations through their base class, and the location kind with four
 * fixed path texts. The operator checks the class first and then leaves the content to the virtual
 * equals.
 */
#include "foundation/records/location.h"

#include <typeinfo>
#include <utility>

namespace norda::config_toolkit {

bool operator==(const ZvLocation &left, const ZvLocation &right)
{
    // The references are polymorphic, so typeid gives the class of the actual objects. Checking it
    // first keeps the result symmetric even where an equals accepts other classes.
    return typeid(left) == typeid(right) && left.equals(&right);
}

ZvLocationInfoLocation::ZvLocationInfoLocation(QString path1, QString path2, QString path3, QString path4,
                                               QString name)
    : m_path1(std::move(path1))
    , m_path2(std::move(path2))
    , m_path3(std::move(path3))
    , m_path4(std::move(path4))
    , m_name(std::move(name))
{}

ZvLocationInfoLocation::ZvLocationInfoLocation(const ZvLocationInfoLocation &other)
    : ZvLocation(other)
    , m_path1(other.m_path1)
    , m_path2(other.m_path2)
    , m_path3(other.m_path3)
    , m_path4(other.m_path4)
    , m_name(other.name())
{}

QString ZvLocationInfoLocation::name() const
{
    return m_name;
}

QStringList ZvLocationInfoLocation::path() const
{
    return {m_path1, m_path2, m_path3, m_path4};
}

std::unique_ptr<ZvLocation> ZvLocationInfoLocation::clone() const
{
    return std::make_unique<ZvLocationInfoLocation>(*this);
}

bool ZvLocationInfoLocation::equals(const ZvLocation *other) const
{
    // The cast gives null for a null pointer as well as for an unrelated class, so both compare
    // unequal.
    const auto *same = dynamic_cast<const ZvLocationInfoLocation *>(other);
    return same && name() == same->name() && path() == same->path();
}

} // namespace norda::config_toolkit
