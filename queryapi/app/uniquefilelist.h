#pragma once

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Files and folders in the order first added, each once. Entries are
// indexed by their lower-cased absolute path, so the same-file test (equal
// path text, or equal canonical path) only runs among entries that share
// that key: large trees stay off the quadratic path.
class UniqueFileList
{
public:
    // Appends `entry` unless it is present; true when appended.
    bool add(const QFileInfo &entry);
    void addAll(const QList<QFileInfo> &entries);
    void addAll(const UniqueFileList &other);
    bool contains(const QFileInfo &entry) const;
    void clear();

    const QList<QFileInfo> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QList<QFileInfo>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<QFileInfo>::const_iterator end() const { return m_entries.cend(); }

private:
    QList<QFileInfo> m_entries;
    QHash<QString, QList<qsizetype>> m_index;
};

} // namespace varentek::lvx::lvxqueryapi
