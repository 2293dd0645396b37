#pragma once

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Files and folders in the order first added, each once. Entries are
// indexed by their lower-cased absolute path, so the same-file test (equal
// path text, or equal canonical path) only runs among entries that share
// that key: large trees stay off the quadratic path. The index holds a hash
// of the key rather than the key, which keeps it small.
class UniqueFileList
{
public:
    // Appends `entry` unless it is present; true when appended.
    bool add(const QFileInfo &entry);
    void addAll(const QList<QFileInfo> &entries);
    void addAll(const UniqueFileList &other);
    bool contains(const QFileInfo &entry) const;
    void clear();

    // The index key of an entry, for walks that test one entry against
    // several lists: taken once, handed to each.
    static size_t keyOf(const QFileInfo &entry);
    bool add(const QFileInfo &entry, size_t key);
    bool contains(const QFileInfo &entry, size_t key) const;

    const QList<QFileInfo> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QList<QFileInfo>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<QFileInfo>::const_iterator end() const { return m_entries.cend(); }

private:
    // The entries of one key form a chain: the index holds the first, each
    // entry the next one of its key (-1 at the end). No allocation per key
    // beyond the key itself.
    qsizetype findSameFile(size_t key, const QFileInfo &entry, qsizetype *last) const;

    QList<QFileInfo> m_entries;
    QList<qsizetype> m_nextOfKey;
    QHash<size_t, qsizetype> m_firstOfKey;
};

} // namespace varentek::lvx::lvxqueryapi
