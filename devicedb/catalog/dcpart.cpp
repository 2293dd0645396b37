/*
 * Derives a part's availability from its parameter map, whose keys compare without regard to case.
 * The visibility check builds on the obsolescence check, which in turn asks for the replacement
 * part, so a change to the replacement rule can move all three answers.
 */
#include "devicedb/catalog/dcpart.h"

#include <optional>
#include <utility>

namespace norda::config_toolkit::devicedb {

namespace {

std::optional<QString> parameterValue(const ZvDcParameterMap &parameters, const QString &name)
{
    const auto found = parameters.find(name);
    if (found == parameters.end())
        return std::nullopt;
    return found->second;
}

const QString &partAvailabilityName()
{
    static const QString name = QStringLiteral("PartAvailability");
    return name;
}

bool equalsIgnoringCase(const QString &text, QLatin1String word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

ZvDcPart::ZvDcPart(QString name, const QDir &dir)
    : m_name(std::move(name))
    , m_dir(dir)
{}

ZvDcPart::~ZvDcPart() = default;

QString partNextBestAlternative(const ZvDcParameterMap &parameters)
{
    const std::optional<QString> alternative = parameterValue(parameters, QStringLiteral("Next_Best_Alt_Part"));
    // An entry with empty text passes this test and is returned as it is, so it reads the same as
    // an absent one.
    if (!alternative || equalsIgnoringCase(*alternative, QLatin1String("None")))
        return QString();
    return *alternative;
}

bool partIsObsolete(const ZvDcParameterMap &parameters)
{
    const std::optional<QString> availability = parameterValue(parameters, partAvailabilityName());
    if (!availability)
        return true;
    if (equalsIgnoringCase(*availability, QLatin1String("Deleted"))
        || equalsIgnoringCase(*availability, QLatin1String("Obsolete")))
        return true;
    // With PartAvailability "Production" and Next_Best_Alt_Part "ABC" the part is obsolete; with
    // "none" the replacement comes back empty and the part stays current.
    return !partNextBestAlternative(parameters).isEmpty();
}

bool partIsVisible(const ZvDcParameterMap &parameters)
{
    if (partIsObsolete(parameters))
        return false;
    const std::optional<QString> availability = parameterValue(parameters, partAvailabilityName());
    // The obsolescence check has already returned for a missing availability, so the test of the
    // optional only guards the dereference.
    return availability && !equalsIgnoringCase(*availability, QLatin1String("Hidden"));
}

} // namespace norda::config_toolkit::devicedb
