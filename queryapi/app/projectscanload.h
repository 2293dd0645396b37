#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// What the project scans of one load may take together, over every project.
// Each piece of a scan is charged here, so that a tree that multiplies two
// things each bounded on its own (many projects times many boards, many
// requests times one large props.json) is stopped as a whole. Each bound is
// about eight times what the largest real application takes.
class ProjectScanBudget
{
public:
    enum class Work : int {
        Entries, // folder entries listed by the searches
        BoardFolders, // board folders looked at
        Requests, // asset requests read
        RuleLines, // lines of ignore files and entries of opt lists
        PropsBytes, // bytes of props.json files read
    };
    static constexpr int workKinds = 5;

    struct Limits
    {
        qint64 entries;
        qint64 boardFolders;
        qint64 requests;
        qint64 ruleLines;
        qint64 propsBytes;
    };
    static Limits defaultLimits();

    explicit ProjectScanBudget(const Limits &limits = defaultLimits());

    // Takes `amount` of `work` for the scan of `folder`. False once the load
    // has taken more than the bound: the error naming the folder and the
    // bound is appended to `errors` the first time only, and every later
    // take fails too, so that the load is refused as a whole.
    bool take(Work work, qint64 amount, const QString &folder, QueryAPIErrorList &errors);

    bool isSpent() const { return m_spent; }
    // The error said when the budget was spent; empty before.
    const QString &refusal() const { return m_refusal; }
    qint64 limit(Work work) const { return m_limits.at(int(work)); }
    qint64 taken(Work work) const { return m_taken.at(int(work)); }

private:
    std::array<qint64, workKinds> m_limits{};
    std::array<qint64, workKinds> m_taken{};
    bool m_spent = false;
    QString m_refusal;
};

// The state the project scans of one load share: one budget, and what was
// read once for every project that reaches it. A load makes one and hands it
// to each project it scans; a rescan makes its own.
class ProjectScanLoad
{
public:
    explicit ProjectScanLoad(const ProjectScanBudget::Limits &limits = ProjectScanBudget::defaultLimits());

    ProjectScanBudget &budget() { return m_budget; }

private:
    ProjectScanBudget m_budget;
};

} // namespace varentek::lvx::lvxqueryapi
