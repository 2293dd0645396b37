#pragma once

#include "queryapi/manifestdb/itemkey.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

namespace varentek::lvx::lvxqueryapi {

// Reorders `items` stably by `bucketOf(item)`, a number below `buckets`. The
// numbers of a dependency map are dense, so a counting sort does in linear
// time what a comparison sort does in n log n steps.
template<class T, class BucketOf>
void sortByBucket(std::vector<T> &items, std::size_t buckets, BucketOf bucketOf)
{
    std::vector<std::size_t> starts(buckets + 1, 0);
    for (const T &item : items)
        ++starts[std::size_t(bucketOf(item)) + 1];
    for (std::size_t bucket = 1; bucket <= buckets; ++bucket)
        starts[bucket] += starts[bucket - 1];
    std::vector<T> sorted(items.size());
    for (const T &item : items)
        sorted[starts[std::size_t(bucketOf(item))]++] = item;
    items.swap(sorted);
}

// The dependees of each depender, each one once, in the order added.
//
// Built for a large load: ids and commits are numbered as they arrive, a
// key is the pair of numbers in one integer, and an add only appends the
// pair to a log. The log is folded into flat arrays sorted by depender when
// the map is next read, so that neither the adds nor the check jump around a
// large heap: a load's key texts and groups lie all over it.
class DependencyMap
{
public:
    // (id number, commit number) of one item version.
    using Key = quint64;

    void add(const ItemKeyPair &depender, const ItemKeyPair &dependee);
    // Drops the depender's dependees; a later add starts a new list.
    void remove(const ItemKeyPair &depender);
    QList<ItemKeyPair> dependees(const ItemKeyPair &depender) const;

    // The check's view of the map: after fold(), the dependers with their
    // dependees in the order added, as positions 0 .. size() - 1.
    void fold() const;
    std::size_t size() const { return m_dependers.size(); }
    Key depender(std::size_t position) const { return m_dependers[position]; }
    // The dependees of the depender at `position` are those at indices
    // from firstDependee(position) to firstDependee(position + 1).
    std::size_t firstDependee(std::size_t position) const { return m_offsets[position]; }
    std::size_t dependeeCount() const { return m_dependees.size(); }
    Key dependee(std::size_t index) const { return m_dependees[index]; }
    // The positions ordered by id, then commit, as QPair orders their texts.
    std::vector<std::size_t> positionsInKeyOrder() const;
    // Keeps of each depender the dependees for which `keep(position, key)`
    // holds and the dependers for which `keepDepender(position)` holds.
    template<class KeepDepender, class KeepDependee>
    void filter(KeepDepender keepDepender, KeepDependee keepDependee);

    static quint32 idNumber(Key key) { return quint32(key >> 32); }
    static quint32 commitNumber(Key key) { return quint32(key); }
    // Every id number is below idCount(), every commit number below commitCount().
    std::size_t idCount() const { return std::size_t(m_idNumbers.texts.size()); }
    std::size_t commitCount() const { return std::size_t(m_commitNumbers.texts.size()); }
    const QString &id(Key key) const { return idText(idNumber(key)); }
    const QString &idText(quint32 idNumber) const { return m_idNumbers.texts.at(idNumber); }
    const QString &commit(Key key) const { return m_commitNumbers.texts.at(quint32(key)); }
    ItemKeyPair pair(Key key) const { return {id(key), commit(key)}; }

private:
    // A view of a text with its hash. A lookup views the caller's text
    // without taking a share of it; a stored key views the copy in `texts`,
    // whose characters stay put as the list grows.
    using NumberedText = HashedKey<QStringView>;
    struct Numbering
    {
        QHash<NumberedText, quint32> numbers;
        // The same numbers by where the characters of `texts` lie. A caller's
        // text that shares them (a depender key is shared by all its pairs)
        // is known without reading them: the held copy keeps them alive and
        // unchanged, so no other text can lie there.
        QHash<const QChar *, quint32> numbersBySharedData;
        QList<QString> texts;
        quint32 add(const QString &text);
        // The text's number, or -1 when it has none.
        qint64 find(const QString &text) const;
    };
    struct LoggedPair
    {
        Key depender;
        Key dependee;
    };

    Key addKey(const ItemKeyPair &pair);
    // The key when both texts are numbered.
    bool findKey(const ItemKeyPair &pair, Key &key) const;
    // The position of `depender` after fold(), or size().
    std::size_t positionOf(Key depender) const;

    Numbering m_idNumbers;
    Numbering m_commitNumbers;
    // Pairs added since the last fold.
    mutable std::vector<LoggedPair> m_log;
    // Sorted by key; the dependees of m_dependers[i] are m_dependees from
    // m_offsets[i] to m_offsets[i + 1].
    mutable std::vector<Key> m_dependers;
    mutable std::vector<quint32> m_offsets{0};
    mutable std::vector<Key> m_dependees;
};

template<class KeepDepender, class KeepDependee>
void DependencyMap::filter(KeepDepender keepDepender, KeepDependee keepDependee)
{
    fold();
    std::size_t keptDependers = 0;
    std::size_t keptDependees = 0;
    for (std::size_t position = 0; position < m_dependers.size(); ++position) {
        const quint32 first = m_offsets[position];
        const quint32 last = m_offsets[position + 1];
        if (!keepDepender(position))
            continue;
        m_offsets[keptDependers] = quint32(keptDependees);
        for (quint32 at = first; at < last; ++at) {
            if (keepDependee(position, m_dependees[at]))
                m_dependees[keptDependees++] = m_dependees[at];
        }
        m_dependers[keptDependers++] = m_dependers[position];
    }
    m_dependers.resize(keptDependers);
    m_offsets.resize(keptDependers + 1);
    m_offsets[keptDependers] = quint32(keptDependees);
    m_dependees.resize(keptDependees);
}

} // namespace varentek::lvx::lvxqueryapi
