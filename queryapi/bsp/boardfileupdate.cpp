/*
 * Prepares and carries out the replacement of one file in a board folder while holding a lock on
 * that folder. begin opens the folder, takes the lock and reads the present content; replace then
 * writes through the same open tree. Failures in begin are kept as text in the returned object, so
 * callers must look at that before going on.
 */
#include "queryapi/bsp/boardfileupdate.h"

#include "queryapi/wholefilewrite.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The fixed context means that translations of these texts are looked up under "BSPDataModel".
QString boardFileText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

} // namespace

BoardFileUpdate BoardFileUpdate::begin(const QString &folder, const QString &fileName, qint64 readCap)
{
    BoardFileUpdate update;
    update.m_path = QDir(folder).absoluteFilePath(fileName);
    TreeResult step;
    update.m_board = openBoardWriteTree(folder, false, step);
    const OutsideTree boardFolder =
        update.m_board.isOpen() ? update.m_board.tree.folder(update.m_board.folder, &step) : OutsideTree();
    if (boardFolder.isOpen())
        update.m_lock = boardFolder.lockRoot(&step);
    // One test covers all the steps above, since the lock stays closed if any of them failed, and
    // `step` tells why. EWOULDBLOCK, a lock held elsewhere, gets its own message.
    if (!update.m_lock.isOpen()) {
        update.m_failure = step.error == EWOULDBLOCK
                               ? boardFileText("Cannot write %1: another change to its board is being written now.")
                                     .arg(update.m_path)
                               : boardFileText("Cannot write %1: %2").arg(update.m_path, step.describe());
        return update;
    }
    update.m_name = update.m_board.nameOf(fileName);
    // A missing file is no failure: the update returns locked, with m_current left unset.
    if (update.m_board.tree.type(update.m_name) == TreeEntryType::Missing)
        return update;
    QByteArray bytes;
    if (const TreeResult read = update.m_board.tree.readWhole(update.m_name, readCap, bytes); !read.ok()) {
        update.m_failure = boardFileText("Cannot write %1: %2").arg(update.m_path, read.describe());
        return update;
    }
    update.m_current = bytes;
    return update;
}

// An empty result means that the size is accepted. The limit is inclusive: with a cap of 100, 100
// bytes pass and 101 are refused.
QString BoardFileUpdate::capRefusal(const QByteArray &bytes, qint64 readCap) const
{
    if (bytes.size() <= readCap)
        return {};
    return boardFileText("Cannot write %1: %2.").arg(m_path, readCapRefusal(bytes.size(), readCap));
}

TreeResult BoardFileUpdate::replace(const QByteArray &bytes) const
{
    if (!m_lock.isOpen())
        return TreeResult::failure(m_path, QStringLiteral("not locked"));
    return m_board.tree.writeWhole(m_name, bytes);
}

// Both values go into one arg() call, so a "%2" inside the path is not mistaken for a placeholder.
QString boardFileEditedOutsideText(const QString &path, const QString &detail)
{
    return boardFileText("%1 was changed outside since it was read: %2; the change was not written, so that the "
                         "edit stays.")
        .arg(path, detail);
}

} // namespace varentek::lvx::lvxqueryapi
