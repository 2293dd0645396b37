/*
 * Implements one application version, which requires capabilities and provides none. The
 * constructor parses the requirement texts into two consumers, one per notation, and passes the
 * names that failed to parse to addUniqueTokens(). Later queries read those consumers: the
 * generation numbers come from both, and the support check hands the whole item to
 * satisfiesItemRequirements(). Keywords start as a copy of the group's list and are searched by
 * substring.
 */
#include "queryapi/manifestdb/appitem.h"

#include "queryapi/manifestdb/appgroup.h"

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

bool keywordsMatch(const QStringList &keywords, const QStringList &terms)
{
    for (const QString &term : terms) {
        // QString::contains() finds an empty string in every keyword, so one empty term would
        // match any item that has keywords. When no other terms are given, the result is false.
        if (term.isEmpty())
            continue;
        for (const QString &keyword : keywords) {
            if (keyword.contains(term, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

AppItem::AppItem(const std::shared_ptr<AppGroup> &group, const QString &versionNum,
                 const QString &commit, const QString &description,
                 const QList<qint32> &flowVersions, const Version &toolsMinVersion,
                 const Version &toolsMaxVersion, const QString &requiredCapabilitiesPerVersion,
                 const QString &requiredCapabilitiesPerVersionV2, const QUrl &manifestUrl,
                 qint32 precedence, const ManifestSource &source)
    : ManifestItem(*group, versionNum, commit, QString(), description, flowVersions,
                   toolsMinVersion, toolsMaxVersion, requiredCapabilitiesPerVersion, QString(),
                   manifestUrl, false, precedence, source)
    , m_required(QStringList{requiredCapabilitiesText(), requiredCapabilitiesPerVersion})
    , m_requiredV2(formTwoRequirementTexts(group->reqCapabilitiesV2(), requiredCapabilitiesText(),
                                           requiredCapabilitiesPerVersionV2,
                                           requiredCapabilitiesPerVersion))
    , m_keywords(group->keywords())
    , m_requiredPerVersionV2(requiredCapabilitiesPerVersionV2)
{
    addUniqueTokens(m_required.invalidNames());
    addUniqueTokens(m_requiredV2.invalidNames());
}

AppItem::~AppItem() = default;

const CapabilitiesProvider &AppItem::providedCapabilities() const
{
    return CapabilitiesProvider::empty();
}

const CapabilitiesProvider &AppItem::providedCapabilitiesV2() const
{
    return CapabilitiesProvider::empty();
}

QList<int> AppItem::capabilityGenerations() const
{
    QList<int> numbers = m_required.bspGenVersions();
    numbers.append(m_requiredV2.bspGenVersions());
    // std::unique() drops only adjacent equals, so the joined list has to be sorted first: 2,3 and
    // 1,3 become 1,2,3,3 and then 1,2,3.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

bool AppItem::matchesKeywords(const QStringList &terms) const
{
    return keywordsMatch(m_keywords, terms);
}

bool AppItem::isSupportedBy(const CapabilitiesProvider &provider) const
{
    return satisfiesItemRequirements(provider, *this);
}

} // namespace varentek::lvx::lvxqueryapi
