#pragma once

#include "queryapi/queryapierror.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>

class QJsonValue;

namespace varentek::lvx::lvxqueryapi {

class AssetInstance;
class IgnoreFileRules;
class OptPaths;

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

// An asset folder as one load read it, for every request and project that
// reaches it under whatever name.
struct AssetFolderRead
{
    // Null when it did not read; `messages` say why.
    std::shared_ptr<const AssetInstance> asset;
    QueryAPIErrorList messages;
};

// The state the project scans of one load share: one budget, and what was
// read once for every project that reaches it. A load makes one and hands it
// to each project it scans; a rescan makes its own, so that it reads the
// files changed since.
//
// Files are known by their identity, so that each is read once however many
// names lead to it. What a project takes is charged to the budget: a
// props.json's bytes once per load, since its projects share what was read;
// ignore lines and opt entries once per project that takes them (however
// many names it reaches them by), since each project holds them in its own
// lists. A take the budget refuses gives null, with the refusal in `errors`.
class ProjectScanLoad
{
public:
    explicit ProjectScanLoad(const ProjectScanBudget::Limits &limits = ProjectScanBudget::defaultLimits());
    ~ProjectScanLoad();

    ProjectScanBudget &budget() { return m_budget; }

    // The asset in `folder`, read when a request first reaches the folder.
    std::shared_ptr<const AssetFolderRead> assetFolder(const QString &folder, QueryAPIErrorList &errors);
    // The opt lists of the asset in `folder`, `opt` as its props.json was
    // read; charged each time.
    std::shared_ptr<const OptPaths> takeOptPaths(const QString &folder, const QJsonValue &opt,
                                                 QueryAPIErrorList &errors);
    // The ignore file `path`, known by its folder's identity and its name.
    std::shared_ptr<IgnoreFileRules> ignoreFile(const QString &path);
    // A project's take of `rules`, read from `path`: charged each time, its
    // plain lines looked up the first time. False when refused.
    bool takeIgnoreFile(IgnoreFileRules &rules, const QString &path, QueryAPIErrorList &errors);

private:
    struct Reads;

    ProjectScanBudget m_budget;
    std::unique_ptr<Reads> m_reads;
};

} // namespace varentek::lvx::lvxqueryapi
