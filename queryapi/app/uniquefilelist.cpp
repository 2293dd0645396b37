#include "queryapi/app/uniquefilelist.h"

namespace varentek::lvx::lvxqueryapi {

namespace {

QString uniqueFileKey(const QFileInfo &entry)
{
    return entry.absoluteFilePath().toLower();
}

// Paths are compared as the file system compares them: by case on the
// platforms this runs on.
bool isSameFileEntry(const QFileInfo &a, const QFileInfo &b)
{
    if (a.absoluteFilePath() == b.absoluteFilePath())
        return true;
    const QString canonical = a.canonicalFilePath();
    return !canonical.isEmpty() && canonical == b.canonicalFilePath();
}

} // namespace

bool UniqueFileList::add(const QFileInfo &entry)
{
    QList<qsizetype> &sameKey = m_index[uniqueFileKey(entry)];
    for (qsizetype index : sameKey) {
        if (isSameFileEntry(m_entries.at(index), entry))
            return false;
    }
    sameKey.append(m_entries.size());
    m_entries.append(entry);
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
    const auto sameKey = m_index.constFind(uniqueFileKey(entry));
    if (sameKey == m_index.cend())
        return false;
    for (qsizetype index : *sameKey) {
        if (isSameFileEntry(m_entries.at(index), entry))
            return true;
    }
    return false;
}

void UniqueFileList::clear()
{
    m_entries.clear();
    m_index.clear();
}

} // namespace varentek::lvx::lvxqueryapi
