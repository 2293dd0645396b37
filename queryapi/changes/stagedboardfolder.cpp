#include "queryapi/changes/stagedboardfolder.h"

#include "queryapi/app/directorytreeremoval.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString stagingSuffix = QStringLiteral(".staging");
const QString setAsideSuffix = QStringLiteral(".replaced");

// Anything standing at the path, a broken link included.
bool standsAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What a run makes under a hidden name: a folder, never a link or a file.
bool isFolderItself(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

bool renameFolder(const QString &from, const QString &to, QString &why)
{
    QFile folder(from);
    if (folder.rename(to))
        return true;
    why = folder.errorString();
    return false;
}

} // namespace

StagedBoardFolder::StagedBoardFolder(const QDir &bspsDir, const QString &folderName, TreeRemover removeTree)
    : m_removeTree(std::move(removeTree))
    , m_destination(bspsDir.absoluteFilePath(folderName))
    , m_staging(bspsDir.absoluteFilePath(QLatin1Char('.') + folderName + stagingSuffix))
    , m_setAside(bspsDir.absoluteFilePath(QLatin1Char('.') + folderName + setAsideSuffix))
{
}

StagedBoardFolder::Recovery StagedBoardFolder::recover()
{
    Recovery recovery;
    const auto fail = [&recovery](const QString &why) {
        recovery.ok = false;
        recovery.why = why;
        return recovery;
    };
    // Whatever else stands under a hidden name is left as it is, and the
    // hidden folders beside it are taken as if it were not there.
    QString foreign;
    for (const QString &path : {m_staging, m_setAside}) {
        if (foreign.isEmpty() && standsAt(path) && !isFolderItself(path))
            foreign = path;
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
    if (isFolderItself(m_setAside)) {
        // The old board is set aside only once the new one is whole: a
        // staging folder beside it is a whole board.
        if (standsAt(m_destination)) {
            recovery.leftover = Leftover::ReplacedBoard;
        } else if (isFolderItself(m_staging)) {
            recovery.leftover = Leftover::UnfinishedSwap;
            if (!renameFolder(m_staging, m_destination, why))
                return fail(why);
        } else {
            recovery.leftover = Leftover::SetAsideBoard;
            if (!renameFolder(m_setAside, m_destination, why))
                return fail(why);
            return finish();
        }
        if (m_removeTree(QDir(m_setAside), why) != TreeRemoved)
            return fail(why);
        return finish();
    }
    if (isFolderItself(m_staging)) {
        recovery.leftover = Leftover::UnfinishedCopy;
        if (m_removeTree(QDir(m_staging), why) != TreeRemoved)
            return fail(why);
    }
    return finish();
}

void StagedBoardFolder::discard()
{
    QString why;
    m_removeTree(QDir(m_staging), why);
}

bool StagedBoardFolder::putInPlace(QString &why)
{
    const bool replacing = standsAt(m_destination);
    if (replacing && !renameFolder(m_destination, m_setAside, why))
        return false;
    if (!renameFolder(m_staging, m_destination, why)) {
        QString ignored;
        if (replacing)
            renameFolder(m_setAside, m_destination, ignored);
        return false;
    }
    // What stays of the old board is removed at the next recovery; its
    // backup was made before it was set aside.
    QString ignored;
    if (replacing)
        m_removeTree(QDir(m_setAside), ignored);
    return true;
}

bool StagedBoardFolder::putInFreePlace(QString &why)
{
    // The rename itself refuses a place that is taken, at the moment it
    // happens.
    return renameFolder(m_staging, m_destination, why);
}

QStringList StagedBoardFolder::interruptedFolders(const QDir &bspsDir)
{
    QStringList folders;
    const QStringList hidden = bspsDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot,
                                                 QDir::Name);
    for (const QString &entry : hidden) {
        if (!entry.startsWith(QLatin1Char('.')))
            continue;
        for (const QString &suffix : {stagingSuffix, setAsideSuffix}) {
            if (entry.size() > suffix.size() + 1 && entry.endsWith(suffix)) {
                const QString folder = entry.mid(1, entry.size() - 1 - suffix.size());
                if (!folders.contains(folder))
                    folders.append(folder);
            }
        }
    }
    return folders;
}

} // namespace varentek::lvx::lvxqueryapi
