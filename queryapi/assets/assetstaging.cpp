#include "queryapi/assets/assetstaging.h"

#include "queryapi/outsidetree.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <signal.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QByteArray stagingMark = QByteArrayLiteral(".fetching-");

QByteArray stagingPrefix(const QString &targetDirName)
{
    return '.' + targetDirName.toUtf8() + stagingMark;
}

// The names this process has given its folders: one with its pid but not
// among them was left by an ended run whose pid it now has.
class HandedOutNames
{
public:
    void add(const QByteArray &name)
    {
        const std::lock_guard lock(m_mutex);
        m_names.insert(name);
    }
    bool contains(const QByteArray &name) const
    {
        const std::lock_guard lock(m_mutex);
        return m_names.contains(name);
    }

private:
    mutable std::mutex m_mutex;
    QSet<QByteArray> m_names;
};

HandedOutNames &handedOutNames()
{
    static HandedOutNames names;
    return names;
}

// Whether the process that a leftover's name holds has ended; one that
// cannot be asked (another user's) counts as running.
bool processHasEnded(const QByteArray &pidText)
{
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

bool isWholeAssetFolder(const QString &path)
{
    const OutsideTree folder = OutsideTree::open(path);
    if (!folder.isOpen())
        return false;
    TreeResult listed;
    if (folder.list({}, &listed).isEmpty() || !listed.ok())
        return false;
    if (folder.type(QByteArrayLiteral(".git")) != TreeEntryType::Folder)
        return true;
    return folder.type(QByteArrayLiteral(".git/index")) == TreeEntryType::File;
}

AssetStagingFolder::AssetStagingFolder(const QString &parentDir, const QString &targetDirName)
    : m_parentDir(parentDir)
    , m_targetDirName(targetDirName)
{
    static std::atomic<int> counter{0};
    m_name = QString::fromUtf8(stagingPrefix(targetDirName)) + QString::number(QCoreApplication::applicationPid())
             + QLatin1Char('-') + QString::number(++counter);
    handedOutNames().add(m_name.toUtf8());
}

QString AssetStagingFolder::path() const
{
    return m_parentDir + QLatin1Char('/') + m_name;
}

void AssetStagingFolder::removeLeftovers() const
{
    const OutsideTree parent = OutsideTree::open(m_parentDir);
    if (!parent.isOpen())
        return;
    const QByteArray prefix = stagingPrefix(m_targetDirName);
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray ownName = m_name.toUtf8();
    for (const TreeEntry &entry : parent.list({})) {
        if (entry.type != TreeEntryType::Folder || !entry.name.startsWith(prefix))
            continue;
        const QByteArray owner = entry.name.mid(prefix.size()).split('-').value(0);
        // This folder's own name is not made yet: what has it came before.
        const bool leftByAnEarlierRun = owner == ownPid
            ? entry.name == ownName || !handedOutNames().contains(entry.name)
            : processHasEnded(owner);
        if (leftByAnEarlierRun)
            parent.removeTree(entry.name);
    }
}

QString AssetStagingFolder::publish() const
{
    TreeResult opened;
    const OutsideTree parent = OutsideTree::open(m_parentDir, &opened);
    if (!parent.isOpen())
        return opened.describe();
    const QByteArray target = m_targetDirName.toUtf8();
    // A folder replaces only an empty folder: what stands with entries
    // stays.
    const TreeResult moved = parent.rename(m_name.toUtf8(), target, TreeRenameMode::Replace);
    if (moved.ok()) {
        parent.syncFolder();
        return {};
    }
    if (isWholeAssetFolder(parent.pathOf(target))) {
        remove();
        return {};
    }
    return moved.describe();
}

void AssetStagingFolder::remove() const
{
    const OutsideTree parent = OutsideTree::open(m_parentDir);
    if (parent.isOpen())
        parent.removeTree(m_name.toUtf8());
}

} // namespace varentek::lvx::lvxqueryapi
