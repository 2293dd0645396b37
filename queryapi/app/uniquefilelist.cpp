#include "queryapi/app/uniquefilelist.h"

namespace varentek::lvx::lvxqueryapi {

namespace {

// Two entries of one key: the same lower-cased path (the key is a hash of
// it), naming the same file. Canonical paths are compared as the file
// system compares them: by case on the platforms this runs on.
bool isSameFileEntry(const QFileInfo &a, const QFileInfo &b)
{
    const QString path = a.absoluteFilePath();
    if (path == b.absoluteFilePath())
        return true;
    if (path.compare(b.absoluteFilePath(), Qt::CaseInsensitive) != 0)
        return false;
    const QString canonical = a.canonicalFilePath();
    return !canonical.isEmpty() && canonical == b.canonicalFilePath();
}

} // namespace

qsizetype UniqueFileList::findSameFile(size_t key, const QFileInfo &entry, qsizetype *last) const
{
    qsizetype index = m_firstOfKey.value(key, -1);
    while (index >= 0) {
        if (isSameFileEntry(m_entries.at(index), entry))
            return index;
        if (last)
            *last = index;
        index = m_nextOfKey.at(index);
    }
    return -1;
}

size_t UniqueFileList::keyOf(const QFileInfo &entry)
{
    return qHash(entry.absoluteFilePath().toLower());
}

bool UniqueFileList::add(const QFileInfo &entry)
{
    return add(entry, keyOf(entry));
}

bool UniqueFileList::add(const QFileInfo &entry, size_t key)
{
    qsizetype last = -1;
    if (findSameFile(key, entry, &last) >= 0)
        return false;
    const qsizetype index = m_entries.size();
    m_entries.append(entry);
    m_nextOfKey.append(-1);
    if (last < 0)
        m_firstOfKey.insert(key, index);
    else
        m_nextOfKey[last] = index;
    return true;
}

void UniqueFileList::addAll(const QList<QFileInfo> &entries)
{
    for (const QFileInfo &entry : entries)
        add(entry);
}

void UniqueFileList::addAll(const UniqueFileList &other)
{
    addAll(other.m_entries);
}

bool UniqueFileList::contains(const QFileInfo &entry) const
{
    return contains(entry, keyOf(entry));
}

bool UniqueFileList::contains(const QFileInfo &entry, size_t key) const
{
    return findSameFile(key, entry, nullptr) >= 0;
}

void UniqueFileList::clear()
{
    m_entries.clear();
    m_nextOfKey.clear();
    m_firstOfKey.clear();
}

} // namespace varentek::lvx::lvxqueryapi
