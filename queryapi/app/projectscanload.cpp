#include "queryapi/app/projectscanload.h"

#include "queryapi/app/ignorerules.h"
#include "queryapi/filehelpers.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonValue>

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
        // Eight times what the largest real application takes: some 500
        // requests, 8,000 ignore lines and opt entries and 4 MiB of
        // props.json over all its projects. At its cap each costs a load
        // about half a second, in an optimised build; the parsed props.json
        // files are held some three times their bytes.
        .requests = 4096,
        .ruleLines = 64 * 1024,
        .propsBytes = 32 * 1024 * 1024,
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

namespace {

// An ignore file: its folder and its name there.
using IgnoreFileKey = std::pair<FileIdentity, QString>;

} // namespace

// Each kept by the identity of the asset's folder, or of the ignore file's.
struct ProjectScanLoad::Reads
{
    QHash<FileIdentity, std::shared_ptr<const AssetFolderRead>> assetFolders;
    QHash<FileIdentity, std::shared_ptr<const OptPaths>> optPaths;
    // Read when first met, looked up when first taken.
    QHash<IgnoreFileKey, std::shared_ptr<IgnoreFileRules>> ignoreFiles;
};

ProjectScanLoad::ProjectScanLoad(const ProjectScanBudget::Limits &limits)
    : m_budget(limits)
    , m_reads(std::make_unique<Reads>())
{
}

ProjectScanLoad::~ProjectScanLoad() = default;

// A file without an identity (gone since it was found) is read, but not kept.
std::shared_ptr<const AssetFolderRead> ProjectScanLoad::assetFolder(const QString &folder,
                                                                    QueryAPIErrorList &errors)
{
    const std::optional<FileIdentity> identity = fileIdentity(folder);
    if (identity) {
        if (auto known = m_reads->assetFolders.value(*identity))
            return known;
    }
    // A file past the reader's cap is refused unread: it costs no more.
    const QFileInfo props(pathInFolder(QDir(folder), QStringLiteral("props.json")));
    if (props.isFile()
        && !m_budget.take(ProjectScanBudget::Work::PropsBytes, qMin(props.size(), readcaps::propsJson + 1), folder,
                          errors))
        return nullptr;
    auto read = std::make_shared<AssetFolderRead>();
    read->asset = makeAssetInstance(read->messages, QDir(folder));
    if (identity)
        m_reads->assetFolders.insert(*identity, read);
    return read;
}

std::shared_ptr<const OptPaths> ProjectScanLoad::takeOptPaths(const QString &folder, const QJsonValue &opt,
                                                              QueryAPIErrorList &errors)
{
    if (!m_budget.take(ProjectScanBudget::Work::RuleLines, OptPaths::entryCount(opt), folder, errors))
        return nullptr;
    const std::optional<FileIdentity> identity = fileIdentity(folder);
    if (identity) {
        if (auto known = m_reads->optPaths.value(*identity))
            return known;
    }
    auto paths = std::make_shared<const OptPaths>(OptPaths::read(opt, QDir(folder)));
    if (identity)
        m_reads->optPaths.insert(*identity, paths);
    return paths;
}

// Known by the folder, since the folder is what its lines are relative to:
// one file linked from two folders holds two sets of rules.
std::shared_ptr<IgnoreFileRules> ProjectScanLoad::ignoreFile(const QString &path)
{
    const QFileInfo file(path);
    const std::optional<FileIdentity> folder = fileIdentity(file.absolutePath());
    const IgnoreFileKey key{folder.value_or(FileIdentity{}), file.fileName()};
    if (folder) {
        if (auto known = m_reads->ignoreFiles.value(key))
            return known;
    }
    // Lines past what the load has left are counted, not held: the take
    // that follows is refused.
    const qint64 left = m_budget.limit(ProjectScanBudget::Work::RuleLines)
                        - m_budget.taken(ProjectScanBudget::Work::RuleLines);
    auto rules = std::make_shared<IgnoreFileRules>(IgnoreFileRules::read(path, qsizetype(qMax<qint64>(left, 0))));
    if (folder)
        m_reads->ignoreFiles.insert(key, rules);
    return rules;
}

bool ProjectScanLoad::takeIgnoreFile(IgnoreFileRules &rules, const QString &path, QueryAPIErrorList &errors)
{
    if (!m_budget.take(ProjectScanBudget::Work::RuleLines, rules.lineCount(), QFileInfo(path).absolutePath(), errors))
        return false;
    rules.resolvePaths();
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
