#include "queryapi/changes/stagedboardfolder.h"

#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/outsidetree.h"
#include "queryapi/uniquelist.h"

#include <QCoreApplication>
#include <QFile>

#include <initializer_list>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QByteArray stagingSuffix(".staging");
const QByteArray setAsideSuffix(".replaced");
const QByteArray removedSuffix(".removed");

QByteArray hiddenName(const QString &folderName, const QByteArray &suffix)
{
    return '.' + QFile::encodeName(folderName) + suffix;
}

} // namespace

StagedBoardFolder::StagedBoardFolder(const OutsideTree &bsps, const QString &folderName, TreeRemover removeTree)
    : m_bsps(bsps)
    , m_removeTree(std::move(removeTree))
    , m_destination(QFile::encodeName(folderName))
    , m_staging(hiddenName(folderName, stagingSuffix))
    , m_setAside(hiddenName(folderName, setAsideSuffix))
    , m_removed(hiddenName(folderName, removedSuffix))
    , m_destinationPath(bsps.pathOf(m_destination))
    , m_stagingPath(bsps.pathOf(m_staging))
{
}

bool StagedBoardFolder::renameFolder(const QByteArray &from, const QByteArray &to, QString &why) const
{
    // Never onto anything: what stands at the target, a broken link
    // included, stays as it is and the rename fails.
    const TreeResult renamed = m_bsps.rename(from, to, TreeRenameMode::NoReplace);
    if (!renamed.ok())
        why = renamed.describe();
    return renamed.ok();
}

bool StagedBoardFolder::removeFolder(const QByteArray &name, QString &why) const
{
    QString text;
    if (m_removeTree(QDir(m_bsps.pathOf(name)), text) == TreeRemoved)
        return true;
    why = text.isEmpty() ? m_bsps.pathOf(name) : text;
    return false;
}

StagedBoardFolder::Recovery StagedBoardFolder::recover()
{
    Recovery recovery;
    const auto fail = [&recovery](const QString &why) {
        recovery.ok = false;
        recovery.why = why;
        return recovery;
    };
    const auto standsAt = [this](const QByteArray &name) { return m_bsps.type(name) != TreeEntryType::Missing; };
    const auto isFolder = [this](const QByteArray &name) { return m_bsps.type(name) == TreeEntryType::Folder; };
    // Whatever else stands under a hidden name is left as it is, and the
    // hidden folders beside it are taken as if it were not there.
    QString foreign;
    for (const QByteArray &name : {m_staging, m_setAside, m_removed}) {
        if (foreign.isEmpty() && standsAt(name) && !isFolder(name))
            foreign = m_bsps.pathOf(name);
    }
    const auto finish = [&]() {
        if (!foreign.isEmpty()) {
            return fail(QCoreApplication::translate("StagedBoardFolder",
                                                    "%1 is no folder a BSP change left; rename or remove it.")
                            .arg(foreign));
        }
        return recovery;
    };
    QString why;
    if (isFolder(m_removed)) {
        if (!removeFolder(m_removed, why))
            return fail(why);
        recovery.removalFinished = true;
    }
    if (isFolder(m_setAside)) {
        // The old board is set aside only once the new one is whole: a
        // staging folder beside it is a whole board.
        if (standsAt(m_destination)) {
            recovery.leftover = Leftover::ReplacedBoard;
        } else if (isFolder(m_staging)) {
            recovery.leftover = Leftover::UnfinishedSwap;
            if (!renameFolder(m_staging, m_destination, why))
                return fail(why);
        } else {
            recovery.leftover = Leftover::SetAsideBoard;
            if (!renameFolder(m_setAside, m_destination, why))
                return fail(why);
            return finish();
        }
        if (!removeFolder(m_setAside, why))
            return fail(why);
    }
    // A staging folder left beside a board that stands is no whole board of
    // this change: it goes too, so that no hidden folder stays.
    if (isFolder(m_staging)) {
        if (recovery.leftover == Leftover::None)
            recovery.leftover = Leftover::UnfinishedCopy;
        if (!removeFolder(m_staging, why))
            return fail(why);
    }
    return finish();
}

OutsideTree StagedBoardFolder::makeStaging(TreeResult &result) const
{
    result = m_bsps.makeNewFolder(m_staging);
    if (!result.ok())
        return {};
    return m_bsps.folder(m_staging, &result);
}

bool StagedBoardFolder::discard(QString &why)
{
    return removeFolder(m_staging, why);
}

void StagedBoardFolder::discard()
{
    // What stays is an unfinished copy to the next recovery.
    QString ignored;
    discard(ignored);
}

bool StagedBoardFolder::putInPlace(QString &why)
{
    const bool replacing = m_bsps.type(m_destination) != TreeEntryType::Missing;
    if (replacing && !renameFolder(m_destination, m_setAside, why))
        return false;
    if (!renameFolder(m_staging, m_destination, why)) {
        QString ignored;
        if (replacing)
            renameFolder(m_setAside, m_destination, ignored);
        return false;
    }
    return true;
}

bool StagedBoardFolder::removeReplaced(QString &why)
{
    return removeFolder(m_setAside, why);
}

bool StagedBoardFolder::putInFreePlace(QString &why)
{
    // The rename itself refuses a place that is taken, at the moment it
    // happens.
    return renameFolder(m_staging, m_destination, why);
}

bool StagedBoardFolder::setAsideForRemoval(QString &why)
{
    return renameFolder(m_destination, m_removed, why);
}

bool StagedBoardFolder::finishRemoval(QString &why)
{
    return removeFolder(m_removed, why);
}

QStringList StagedBoardFolder::interruptedFolders(const OutsideTree &bsps)
{
    UniqueList<QString> folders;
    for (const TreeEntry &entry : bsps.list({})) {
        if (!entry.name.startsWith('.'))
            continue;
        for (const QByteArray &suffix : {stagingSuffix, setAsideSuffix, removedSuffix}) {
            if (entry.name.size() > suffix.size() + 1 && entry.name.endsWith(suffix)) {
                folders.append(QFile::decodeName(entry.name.mid(1, entry.name.size() - 1 - suffix.size())));
            }
        }
    }
    return folders.values();
}

} // namespace varentek::lvx::lvxqueryapi
