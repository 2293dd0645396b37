#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace varentek::lvx::lvxqueryapi {

// Set the limits of one asset job; tests make them small. A value that is no
// positive decimal number keeps the default: a typing mistake never removes
// a limit.
inline constexpr char assetSubmoduleLevelsVariable[] = "LVX_ASSET_SUBMODULE_LEVELS";
inline constexpr char assetSubmoduleCountVariable[] = "LVX_ASSET_SUBMODULE_COUNT";
inline constexpr char assetTreeBytesVariable[] = "LVX_ASSET_TREE_BYTES";
inline constexpr char assetJobTimeoutVariable[] = "LVX_ASSET_JOB_TIMEOUT";

// The most one asset job may take, its submodules and theirs all together.
// Real assets nest two or three levels, hold a few dozen submodules and a few
// GB; a repository that names itself as its own submodule nests without end.
// Each submodule costs a clone (about half a second for a tiny one), each
// level a round of them: the caps keep a job at them to a minute or so.
struct AssetJobLimits
{
    int levels = 3;
    qint64 submodules = 64;
    qint64 treeBytes = qint64(32) * 1024 * 1024 * 1024;
    // A few GB over a slow link.
    qint64 milliseconds = qint64(4) * 60 * 60 * 1000;

    // The defaults, each replaced by its environment variable when that holds
    // a positive decimal number.
    static AssetJobLimits fromEnvironment();
};

// The one budget of an asset job, charged at every step of its walk: the
// submodule level of each folder, each submodule found, the bytes of each
// working tree, and the time since the job started. The first refusal stays,
// names the asset and the limit, and every later charge fails too.
class AssetJobBudget
{
public:
    explicit AssetJobBudget(QString assetName, AssetJobLimits limits = AssetJobLimits::fromEnvironment());

    // Starts the clock.
    void start();

    // Whether the job is still within its time.
    bool chargeTime();
    // When its time runs out, for the git jobs it runs; none before start().
    QDeadlineTimer deadline() const;
    // A folder of submodules `level` levels below the asset (the asset's own
    // submodules are at level 1); `folder` is shown in the refusal.
    bool chargeLevel(int level, const QString &folder);
    // One more submodule, at `folder`.
    bool chargeSubmodule(const QString &folder);
    // The bytes of the files of the working tree at `path`, walked without
    // following links. Folders that hold a repository of their own (a
    // submodule) are left to their own charge; `folder` is shown in the
    // refusal. Stops walking once the limit is passed.
    bool chargeTreeBytes(const QString &path, const QString &folder);
    // Whether the working trees at `folders` below `root`, which a running
    // command still writes, stay within the limit together with the bytes
    // charged so far; past it, refuses naming the folder that passed it.
    // Charges nothing: each tree is charged whole once written.
    bool checkGrowingTreeBytes(const QString &root, const QStringList &folders);

    bool refused() const { return !m_refusal.isEmpty(); }
    // Why the job was refused, empty while it was not.
    const QString &refusal() const { return m_refusal; }

    const AssetJobLimits &limits() const { return m_limits; }
    qint64 submodules() const { return m_submodules; }
    qint64 treeBytes() const { return m_treeBytes; }

private:
    bool refuse(const QString &reason);
    bool refuseTreeBytes(const QString &folder);

    QString m_assetName;
    AssetJobLimits m_limits;
    QElapsedTimer m_clock;
    qint64 m_submodules = 0;
    qint64 m_treeBytes = 0;
    QString m_refusal;
};

} // namespace varentek::lvx::lvxqueryapi
