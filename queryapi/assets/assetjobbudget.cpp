/*
 * Keeps the running totals of one asset job and turns the first limit passed into a lasting
 * refusal text. Limits come from the defaults or the environment; start() sets the clock, and the
 * job then charges time, levels, submodules and tree bytes as it goes. Once a refusal exists the
 * charges return false, so a caller can stop at the first false and read refusal() for the reason.
 * Tree sizes come from a walk that ends as soon as the remaining allowance is passed.
 */
#include "queryapi/assets/assetjobbudget.h"

#include "queryapi/environmentnumber.h"
#include "queryapi/outsidetree.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <limits>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString tr(const char *text)
{
    // Texts are looked up under the context "AssetJob"; translations filed under another context
    // are not found.
    return QCoreApplication::translate("AssetJob", text);
}

// The bytes of the files of the working tree at `path`, walked without
// following links and leaving out folders that hold a repository of their
// own; the walk stops once they pass `allowed`.
qint64 treeBytesUpTo(const QString &path, qint64 allowed)
{
    static const QByteArray gitEntry = QByteArrayLiteral(".git");
    const OutsideTree tree = OutsideTree::open(path);
    qint64 bytes = 0;
    // A loop over the folders still to list: a tree from outside nests as
    // deep as it likes.
    QList<QByteArray> folders{QByteArray()};
    while (!folders.isEmpty()) {
        const QByteArray relative = folders.takeLast();
        for (const TreeEntry &entry : tree.list(relative)) {
            if (entry.name == gitEntry)
                continue;
            const QByteArray name = OutsideTree::join(relative, entry.name);
            if (entry.type == TreeEntryType::Folder) {
                // A .git entry of any type marks a nested repository, a file as well as a folder,
                // so only folders without one are walked.
                if (tree.status(OutsideTree::join(name, gitEntry)).type == TreeEntryType::Missing)
                    folders.append(name);
                continue;
            }
            if (entry.type != TreeEntryType::File)
                continue;
            // Gone since it was listed: a tree still written changes.
            bytes += std::max<qint64>(0, tree.status(name).size);
            // With 40 bytes allowed and files of 30 and 20, this returns 50: enough to show the
            // limit is passed, not the full size of the tree.
            if (bytes > allowed)
                return bytes;
        }
    }
    return bytes;
}

} // namespace

AssetJobLimits AssetJobLimits::fromEnvironment()
{
    AssetJobLimits limits;
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    // The bound is the largest int because the result is narrowed to int.
    limits.levels = int(positiveNumberFromEnvironment(assetSubmoduleLevelsVariable, limits.levels,
                                                      std::numeric_limits<int>::max()));
    limits.submodules = positiveNumberFromEnvironment(assetSubmoduleCountVariable, limits.submodules, largest);
    limits.treeBytes = positiveNumberFromEnvironment(assetTreeBytesVariable, limits.treeBytes, largest);
    limits.milliseconds = positiveNumberFromEnvironment(assetJobTimeoutVariable, limits.milliseconds, largest);
    return limits;
}

AssetJobBudget::AssetJobBudget(QString assetName, AssetJobLimits limits)
    : m_assetName(std::move(assetName)), m_limits(limits)
{
}

void AssetJobBudget::start()
{
    // A second call would restart the clock and grant the full time again.
    m_clock.start();
}

bool AssetJobBudget::refuse(const QString &reason)
{
    // Later reasons are dropped, so the text names the limit that stopped the job first. The
    // constant false lets callers return this call directly.
    if (m_refusal.isEmpty())
        m_refusal = reason;
    return false;
}

bool AssetJobBudget::chargeTime()
{
    if (refused())
        return false;
    // Past at the very millisecond its git jobs' deadline passes.
    if (!m_clock.isValid() || m_clock.elapsed() < m_limits.milliseconds)
        return true;
    // One arg() call fills all the places in a single pass, so a "%2" inside an asset name is not
    // taken for a placeholder.
    return refuse(tr("Asset '%1' was not fetched within %2 ms, the most one asset may take (set by %3)")
                      .arg(m_assetName, QString::number(m_limits.milliseconds),
                           QLatin1String(assetJobTimeoutVariable)));
}

QDeadlineTimer AssetJobBudget::deadline() const
{
    if (!m_clock.isValid())
        return QDeadlineTimer(QDeadlineTimer::Forever);
    const qint64 leftMs = std::max<qint64>(0, m_limits.milliseconds - m_clock.elapsed());
    // The timer counts in nanoseconds: a limit of centuries is none.
    constexpr qint64 largestMs = std::numeric_limits<qint64>::max() / (1000 * 1000) / 2;
    // The bound is about 4.6 * 10^12 ms, some 146 years.
    return leftMs > largestMs ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(leftMs);
}

bool AssetJobBudget::chargeLevel(int level, const QString &folder)
{
    if (refused())
        return false;
    // Compares only and adds nothing up: with the default of 3, level 3 passes and level 4 is
    // refused.
    if (level <= m_limits.levels)
        return true;
    return refuse(tr("Asset '%1': submodule '%2' lies %3 levels deep, past the most one asset may nest (%4, set by %5)")
                      .arg(m_assetName, folder, QString::number(level), QString::number(m_limits.levels),
                           QLatin1String(assetSubmoduleLevelsVariable)));
}

bool AssetJobBudget::chargeSubmodule(const QString &folder)
{
    if (refused())
        return false;
    // Counts first, then compares: with the default of 64, the 64th submodule passes and the 65th
    // is refused.
    if (++m_submodules <= m_limits.submodules)
        return true;
    return refuse(tr("Asset '%1': submodule '%2' passes the most submodules one asset may have (%3, set by %4)")
                      .arg(m_assetName, folder, QString::number(m_limits.submodules),
                           QLatin1String(assetSubmoduleCountVariable)));
}

bool AssetJobBudget::chargeTreeBytes(const QString &path, const QString &folder)
{
    if (refused())
        return false;
    m_treeBytes += treeBytesUpTo(path, m_limits.treeBytes - m_treeBytes);
    return m_treeBytes <= m_limits.treeBytes || refuseTreeBytes(folder);
}

bool AssetJobBudget::checkGrowingTreeBytes(const QString &root, const QStringList &folders)
{
    if (refused())
        return false;
    // Works on a copy, so repeated checks do not add up. With a limit of 100, 70 charged and
    // folders of 20 and 15, the sum goes to 90, then 105, and the second folder is named.
    qint64 bytes = m_treeBytes;
    for (const QString &folder : folders) {
        bytes += treeBytesUpTo(root + QLatin1Char('/') + folder, m_limits.treeBytes - bytes);
        if (bytes > m_limits.treeBytes)
            return refuseTreeBytes(folder);
    }
    return true;
}

bool AssetJobBudget::refuseTreeBytes(const QString &folder)
{
    return refuse(tr("Asset '%1': the working tree at '%2' passes the most bytes one asset may hold (%3, set by %4)")
                      .arg(m_assetName, folder, QString::number(m_limits.treeBytes),
                           QLatin1String(assetTreeBytesVariable)));
}

} // namespace varentek::lvx::lvxqueryapi
