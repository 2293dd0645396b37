/*
 * Compares two folders of two opened trees, entry by entry, and stops at the first difference or
 * failure. The walk keeps a stack of folder pairs with their sorted listings and steps through
 * both lists in parallel: folders are pushed, files compared by size and then by bytes, links by
 * their target text. Permissions play no part. Helpers record the outcome in one shared result and
 * return false, which unwinds the walk; whether the folders are the same is worked out from that
 * result at the end.
 */
#include "queryapi/outsidetreecompare.h"

#include <QCoreApplication>
#include <QList>

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

constexpr qsizetype comparedChunkSize = 64 * 1024;

// Callers fill in %1 after this returns, so the translation is looked up with the placeholder
// still in it.
QString compareText(const char *text)
{
    return QCoreApplication::translate("FolderComparison", text);
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 with errno
// set on failure.
qsizetype readComparedChunk(int descriptor, char *buffer, qsizetype size)
{
    qsizetype done = 0;
    // A read may return less than asked before the end of the file. Looping until the buffer is
    // full keeps the chunks of both files at the same offsets, which the byte comparison relies
    // on.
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
        // The return value can be dropped: a walk that stopped early has left a difference or a
        // failure in m_result. Nothing resets m_result, so a comparer serves one comparison.
        compareFolder(left, right);
        m_result.same = m_result.difference.isEmpty() && m_result.failure.ok();
        return m_result;
    }

private:
    bool differs(const QByteArray &left, const QString &how)
    {
        // Both values go in with one arg() call, so a "%2" inside a file name is not taken for a
        // placeholder.
        m_result.difference = QStringLiteral("%1: %2").arg(m_left.pathOf(left), how);
        return false;
    }
    bool failed(const TreeResult &failure)
    {
        m_result.failure = failure;
        return false;
    }

    // One pair of folders being compared: their names and entries, and the
    // index of the next entries to compare.
    struct FolderPair
    {
        QByteArray left;
        QByteArray right;
        QList<TreeEntry> leftEntries;
        QList<TreeEntry> rightEntries;
        qsizetype next = 0;
    };

    // Lists both folders onto the stack; false when one cannot be listed.
    bool enter(std::vector<FolderPair> &open, const QByteArray &left, const QByteArray &right)
    {
        TreeResult listed;
        FolderPair pair{left, right, m_left.list(left, &listed), {}, 0};
        if (!listed.ok())
            return failed(listed);
        pair.rightEntries = m_right.list(right, &listed);
        if (!listed.ok())
            return failed(listed);
        // Pushed only once both listings succeeded, so the walk never sees a half-filled pair.
        open.push_back(std::move(pair));
        return true;
    }

    // A loop over a stack of the folders being compared: the nesting is the
    // trees' to choose, so a folder past outsideTreeDepthLimit levels fails
    // the comparison.
    bool compareFolder(const QByteArray &left, const QByteArray &right)
    {
        std::vector<FolderPair> open;
        if (!enter(open, left, right))
            return false;
        while (!open.empty()) {
            FolderPair &pair = open.back();
            const QList<TreeEntry> &leftEntries = pair.leftEntries;
            const QList<TreeEntry> &rightEntries = pair.rightEntries;
            // Advanced before the entry is handled, so that when a subfolder's pair is popped this
            // folder goes on with its next entry.
            const qsizetype i = pair.next++;
            // The longer list sets the end, so entries left over on one side are still reported.
            if (i >= qMax(leftEntries.size(), rightEntries.size())) {
                open.pop_back();
                continue;
            }
            // Both lists are in byte order: the first name that differs is
            // missing on one side.
            if (i >= leftEntries.size() || (i < rightEntries.size() && rightEntries[i].name < leftEntries[i].name)) {
                // With a, c on the left and a, b, c on the right, index 1 holds c and b: b sorts
                // first, so it is missing on the left. The path reported is where it would stand
                // there.
                return differs(OutsideTree::join(pair.left, rightEntries[i].name),
                               compareText("missing here, present in %1").arg(m_right.pathOf(pair.right)));
            }
            if (i >= rightEntries.size() || leftEntries[i].name != rightEntries[i].name) {
                return differs(OutsideTree::join(pair.left, leftEntries[i].name),
                               compareText("missing in %1").arg(m_right.pathOf(pair.right)));
            }
            const TreeEntry &entry = leftEntries[i];
            const QByteArray leftName = OutsideTree::join(pair.left, entry.name);
            const QByteArray rightName = OutsideTree::join(pair.right, rightEntries[i].name);
            if (entry.type != rightEntries[i].type)
                return differs(leftName, compareText("of another type than %1").arg(m_right.pathOf(rightName)));
            switch (entry.type) {
            case TreeEntryType::Folder:
                // The starting pair counts in the stack: at size 256 a folder 256 levels down is
                // still entered, at size 257 the next level fails.
                if (qsizetype(open.size()) > outsideTreeDepthLimit)
                    return failed(TreeResult::failure(m_left.pathOf(leftName), outsideTreeDepthText()));
                // Nothing of `pair` is used past this, which may move it.
                if (!enter(open, leftName, rightName))
                    return false;
                break;
            case TreeEntryType::File:
                if (!compareFiles(leftName, rightName))
                    return false;
                break;
            case TreeEntryType::Link:
                // The raw target text counts, so two links that reach the same file by different
                // paths differ.
                if (m_left.linkTarget(leftName) != m_right.linkTarget(rightName))
                    return differs(leftName,
                                   compareText("a link to another target than %1").arg(m_right.pathOf(rightName)));
                break;
            // Entries of these types are equal by name and type alone; nothing of them is opened.
            case TreeEntryType::Other:
            case TreeEntryType::Missing:
                break;
            }
        }
        return true;
    }

    bool compareFiles(const QByteArray &left, const QByteArray &right)
    {
        // Files of unequal size are told apart without opening either.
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
            // The counts come first: they catch a file whose length changed after the size check,
            // and keep memcmp within bytes that were read on both sides.
            if (leftRead != rightRead
                || std::memcmp(leftChunk.constData(), rightChunk.constData(), size_t(leftRead)) != 0)
                return differs(left, compareText("holds other bytes than %1").arg(m_right.pathOf(right)));
            // Both counts are equal here, so a short chunk ends both files. 150000 bytes take
            // rounds of 65536, 65536 and 18928; exactly 65536 bytes take a second round that reads
            // 0.
            if (leftRead < comparedChunkSize)
                return true;
        }
    }

    // Held by reference, so both trees must outlive the comparer.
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
