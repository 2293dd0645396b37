#include "queryapi/outsidetreecompare.h"

#include <QCoreApplication>
#include <QList>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

constexpr qsizetype comparedChunkSize = 64 * 1024;

QString compareText(const char *text)
{
    return QCoreApplication::translate("FolderComparison", text);
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 with errno
// set on failure.
qsizetype readComparedChunk(int descriptor, char *buffer, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t read = ::read(descriptor, buffer + done, size_t(size - done));
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (read == 0)
            break;
        done += read;
    }
    return done;
}

class FolderComparer
{
public:
    FolderComparer(const OutsideTree &leftTree, const OutsideTree &rightTree)
        : m_left(leftTree), m_right(rightTree)
    {
    }

    FolderComparison compare(const QByteArray &left, const QByteArray &right)
    {
        compareFolder(left, right);
        m_result.same = m_result.difference.isEmpty() && m_result.failure.ok();
        return m_result;
    }

private:
    bool differs(const QByteArray &left, const QString &how)
    {
        m_result.difference = QStringLiteral("%1: %2").arg(m_left.pathOf(left), how);
        return false;
    }
    bool failed(const TreeResult &failure)
    {
        m_result.failure = failure;
        return false;
    }

    bool compareFolder(const QByteArray &left, const QByteArray &right)
    {
        TreeResult listed;
        const QList<TreeEntry> leftEntries = m_left.list(left, &listed);
        if (!listed.ok())
            return failed(listed);
        const QList<TreeEntry> rightEntries = m_right.list(right, &listed);
        if (!listed.ok())
            return failed(listed);
        // Both lists are in byte order: the first name that differs is
        // missing on one side.
        for (qsizetype i = 0; i < qMax(leftEntries.size(), rightEntries.size()); ++i) {
            if (i >= leftEntries.size() || (i < rightEntries.size() && rightEntries[i].name < leftEntries[i].name)) {
                return differs(OutsideTree::join(left, rightEntries[i].name),
                               compareText("missing here, present in %1").arg(m_right.pathOf(right)));
            }
            if (i >= rightEntries.size() || leftEntries[i].name != rightEntries[i].name) {
                return differs(OutsideTree::join(left, leftEntries[i].name),
                               compareText("missing in %1").arg(m_right.pathOf(right)));
            }
            if (!compareEntry(leftEntries[i], OutsideTree::join(left, leftEntries[i].name),
                              OutsideTree::join(right, rightEntries[i].name), rightEntries[i].type))
                return false;
        }
        return true;
    }

    bool compareEntry(const TreeEntry &entry, const QByteArray &left, const QByteArray &right,
                      TreeEntryType rightType)
    {
        if (entry.type != rightType)
            return differs(left, compareText("of another type than %1").arg(m_right.pathOf(right)));
        switch (entry.type) {
        case TreeEntryType::Folder:
            return compareFolder(left, right);
        case TreeEntryType::File:
            return compareFiles(left, right);
        case TreeEntryType::Link:
            if (m_left.linkTarget(left) != m_right.linkTarget(right))
                return differs(left, compareText("a link to another target than %1").arg(m_right.pathOf(right)));
            return true;
        case TreeEntryType::Other:
        case TreeEntryType::Missing:
            return true;
        }
        return true;
    }

    bool compareFiles(const QByteArray &left, const QByteArray &right)
    {
        if (m_left.status(left).size != m_right.status(right).size)
            return differs(left, compareText("of another size than %1").arg(m_right.pathOf(right)));
        TreeResult opened;
        const TreeFile leftFile = m_left.openForReading(left, &opened);
        if (!opened.ok())
            return failed(opened);
        const TreeFile rightFile = m_right.openForReading(right, &opened);
        if (!opened.ok())
            return failed(opened);
        QByteArray leftChunk(comparedChunkSize, Qt::Uninitialized);
        QByteArray rightChunk(comparedChunkSize, Qt::Uninitialized);
        for (;;) {
            const qsizetype leftRead = readComparedChunk(leftFile.descriptor(), leftChunk.data(), comparedChunkSize);
            if (leftRead < 0)
                return failed(TreeResult::systemFailure(m_left.pathOf(left), errno));
            const qsizetype rightRead = readComparedChunk(rightFile.descriptor(), rightChunk.data(), comparedChunkSize);
            if (rightRead < 0)
                return failed(TreeResult::systemFailure(m_right.pathOf(right), errno));
            if (leftRead != rightRead
                || std::memcmp(leftChunk.constData(), rightChunk.constData(), size_t(leftRead)) != 0)
                return differs(left, compareText("holds other bytes than %1").arg(m_right.pathOf(right)));
            if (leftRead < comparedChunkSize)
                return true;
        }
    }

    const OutsideTree &m_left;
    const OutsideTree &m_right;
    FolderComparison m_result;
};

} // namespace

FolderComparison compareFolders(const OutsideTree &leftTree, const QByteArray &left, const OutsideTree &rightTree,
                                const QByteArray &right)
{
    return FolderComparer(leftTree, rightTree).compare(left, right);
}

} // namespace varentek::lvx::lvxqueryapi
