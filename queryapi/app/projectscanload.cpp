#include "queryapi/app/projectscanload.h"

#include "queryapi/queryapierror.h"

#include <QCoreApplication>

namespace varentek::lvx::lvxqueryapi {

namespace {

// What the bound counts, as the refusal names it.
const char *workText(ProjectScanBudget::Work work)
{
    switch (work) {
    case ProjectScanBudget::Work::Entries:
        return "folder entries";
    case ProjectScanBudget::Work::BoardFolders:
        return "board folders";
    case ProjectScanBudget::Work::Requests:
        return "asset requests";
    case ProjectScanBudget::Work::RuleLines:
        return "ignore and addme lines";
    case ProjectScanBudget::Work::PropsBytes:
        return "bytes of props.json files";
    }
    return "";
}

} // namespace

ProjectScanBudget::Limits ProjectScanBudget::defaultLimits()
{
    return {
        .entries = 256 * 1024,
        .boardFolders = 4096,
        .requests = 4096,
        .ruleLines = 64 * 1024,
        .propsBytes = 64 * 1024 * 1024,
    };
}

ProjectScanBudget::ProjectScanBudget(const Limits &limits)
    : m_limits{limits.entries, limits.boardFolders, limits.requests, limits.ruleLines, limits.propsBytes}
{
}

bool ProjectScanBudget::take(Work work, qint64 amount, const QString &folder, QueryAPIErrorList &errors)
{
    if (m_spent)
        return false;
    qint64 &taken = m_taken[int(work)];
    const qint64 limit = m_limits.at(int(work));
    if (amount <= limit - taken) {
        taken += amount;
        return true;
    }
    m_spent = true;
    m_refusal = QCoreApplication::translate("", "The project scans of this load take more than %1 %2, the most one "
                                                "load may take; the scan of '%3' stopped there")
                    .arg(QString::number(limit), QString::fromLatin1(workText(work)), folder);
    errors.append(QueryAPIError(LoggingLevels::ERROR, m_refusal));
    return false;
}

ProjectScanLoad::ProjectScanLoad(const ProjectScanBudget::Limits &limits)
    : m_budget(limits)
{
}

} // namespace varentek::lvx::lvxqueryapi
