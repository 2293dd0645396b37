#pragma once

#include "queryapi/fileidentity.h"

#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

// Files and folders in the order first added, each once, under the spelling
// it was first added with. An entry is known by the file it names (device
// and inode, links followed), so every spelling of one file, through links
// or "..", finds the one entry; a path that names no file is known by its
// text alone. The text of each entry is indexed too: a folder removed and
// made again at its path is still the entry of that path. Both lookups are
// hashed, so large lists never compare entries pairwise.
class UniqueFileList
{
public:
    // What an entry is known by: taken once (one status call), for walks
    // that test one entry against several lists.
    struct Key
    {
        QString path; // absolute
        std::optional<FileIdentity> identity;
    };
    static Key keyOf(const QFileInfo &entry);

    // Appends `entry` unless it is present; true when appended.
    bool add(const QFileInfo &entry);
    bool add(const QFileInfo &entry, const Key &key);
    void addAll(const QList<QFileInfo> &entries);
    void addAll(const UniqueFileList &other);
    bool contains(const QFileInfo &entry) const;
    bool contains(const Key &key) const;
    void clear();

    const QList<QFileInfo> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QList<QFileInfo>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<QFileInfo>::const_iterator end() const { return m_entries.cend(); }

private:
    QList<QFileInfo> m_entries;
    QSet<QString> m_paths;
    QSet<FileIdentity> m_identities;
};

} // namespace varentek::lvx::lvxqueryapi
