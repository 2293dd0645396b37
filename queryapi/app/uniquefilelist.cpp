#include "queryapi/app/uniquefilelist.h"

namespace varentek::lvx::lvxqueryapi {

UniqueFileList::Key UniqueFileList::keyOf(const QFileInfo &entry)
{
    const QString path = entry.absoluteFilePath();
    return {path, fileIdentity(path)};
}

bool UniqueFileList::add(const QFileInfo &entry)
{
    return add(entry, keyOf(entry));
}

bool UniqueFileList::add(const QFileInfo &entry, const Key &key)
{
    if (contains(key))
        return false;
    m_entries.append(entry);
    m_paths.insert(key.path);
    if (key.identity)
        m_identities.insert(*key.identity);
    return true;
}

void UniqueFileList::addAll(const QList<QFileInfo> &entries)
{
    for (const QFileInfo &entry : entries)
        add(entry);
}

void UniqueFileList::addAll(const UniqueFileList &other)
{
    if (isEmpty())
        *this = other;
    else
        addAll(other.m_entries);
}

// The text first: an entry looked up by the spelling it was added with
// costs no status call, nor does any lookup in a list of no files.
bool UniqueFileList::contains(const QFileInfo &entry) const
{
    const QString path = entry.absoluteFilePath();
    if (m_paths.contains(path))
        return true;
    if (m_identities.isEmpty())
        return false;
    const std::optional<FileIdentity> identity = fileIdentity(path);
    return identity && m_identities.contains(*identity);
}

bool UniqueFileList::contains(const Key &key) const
{
    return m_paths.contains(key.path) || (key.identity && m_identities.contains(*key.identity));
}

void UniqueFileList::clear()
{
    m_entries.clear();
    m_paths.clear();
    m_identities.clear();
}

} // namespace varentek::lvx::lvxqueryapi
