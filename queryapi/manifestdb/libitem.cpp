/*
 * Builds one library version from its group and its own texts, and describes its capabilities. The
 * constructor combines group-wide and per-version texts into required, second-form required and
 * provided capabilities. The description methods and the generation list read only these three, so
 * they do not need the group again.
 */
#include "queryapi/manifestdb/libitem.h"

#include "queryapi/manifestdb/libgroup.h"

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

// `group` must not be empty, as it is dereferenced for the base class. The base is built first, so
// its capability texts can be used to initialise the members here.
LibItem::LibItem(const std::shared_ptr<LibGroup> &group, const QString &versionNum,
                 const QString &commit, const QString &prefix, const QString &versionDescription,
                 const QList<qint32> &flowVersions, const Version &toolsMinVersion,
                 const Version &toolsMaxVersion, const QString &requiredCapabilitiesPerVersion,
                 const QString &requiredCapabilitiesPerVersionV2,
                 const QString &providedCapabilitiesPerVersion, const QUrl &manifestUrl,
                 bool notForLocking, int libType, int defaultLocation, bool hidden,
                 qint32 precedence, const ManifestSource &source)
    : ManifestItem(*group, versionNum, commit, prefix, versionDescription, flowVersions,
                   toolsMinVersion, toolsMaxVersion, requiredCapabilitiesPerVersion,
                   providedCapabilitiesPerVersion, manifestUrl, notForLocking, precedence, source)
    , m_required(QStringList{requiredCapabilitiesText(), requiredCapabilitiesPerVersion})
    , m_requiredV2(formTwoRequirementTexts(group->requiredCapabilitiesV2(),
                                           requiredCapabilitiesText(),
                                           requiredCapabilitiesPerVersionV2,
                                           requiredCapabilitiesPerVersion))
    , m_provided(QStringList{providedCapabilitiesText(), providedCapabilitiesPerVersion})
    , m_category(group->category())
    , m_mutexGroup(group->mutexGroup())
    , m_requiredPerVersionV2(requiredCapabilitiesPerVersionV2)
    , m_libType(libType)
    , m_defaultLocation(defaultLocation)
    , m_hidden(hidden)
{
    // Names that any of the three expressions could not accept are gathered in one place, the
    // item's token list.
    addUniqueTokens(m_required.invalidNames());
    addUniqueTokens(m_requiredV2.invalidNames());
    addUniqueTokens(m_provided.invalidNames());
}

LibItem::LibItem() = default;

LibItem::~LibItem() = default;

QString LibItem::capabilitiesDescription() const
{
    QString text;
    if (m_provided.hasEntries())
        text += m_provided.toString() + QLatin1Char('\n');
    if (m_required.hasEntries())
        text += m_required.toString();
    // Trimming removes the line break left over when nothing is required: "P" alone gives "P",
    // with "R" it gives "P", a line break and "R".
    return text.trimmed();
}

QString LibItem::capabilitiesDescriptionV2() const
{
    QString text;
    if (m_provided.hasEntries())
        text += m_provided.toString() + QLatin1Char('\n');
    // The extra line break puts an empty line between provided and required; without provided
    // entries the trim removes it.
    if (m_requiredV2.hasEntries())
        text += QLatin1Char('\n') + m_requiredV2.toString();
    return text.trimmed();
}

QList<int> LibItem::capabilityGenerations() const
{
    QList<int> numbers = m_required.bspGenVersions();
    numbers.append(m_requiredV2.bspGenVersions());
    numbers.append(m_provided.bspGenVersions());
    // std::unique drops only neighbouring repeats, so the sort must come first: 12, 9, 12 becomes
    // 9, 12, 12 and then 9, 12.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

} // namespace varentek::lvx::lvxqueryapi
