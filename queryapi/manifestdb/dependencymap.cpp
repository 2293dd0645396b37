/*
 * Keeps dependency pairs as packed integers instead of texts. An add numbers the id and commit
 * texts and appends the pair to a log; nothing is sorted or checked for repeats then. Each lookup
 * by depender or in key order goes through fold(), which merges the log into three parallel flat
 * arrays, and then reads those. The folding methods are const and write mutable members, so
 * concurrent readers need a lock unless the log is already empty. Numbers are never given back,
 * even when a depender is removed.
 */
#include "queryapi/manifestdb/dependencymap.h"

#include "queryapi/manifestdb/textorder.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The id number fills the high 32 bits, so comparing keys compares ids first and commits second:
// id 2 with commit 5 gives 8589934597.
DependencyMap::Key keyOf(quint32 id, quint32 commit)
{
    return (DependencyMap::Key(id) << 32) | commit;
}

// Sort ranks of the texts, by number.
std::vector<quint32> textRanks(const QList<QString> &texts)
{
    // Inverts the order: with order {2, 0, 1}, text 2 gets rank 0 and the ranks are {1, 2, 0}.
    const std::vector<quint32> order = textOrder(texts);
    std::vector<quint32> ranks(order.size());
    for (std::size_t place = 0; place < order.size(); ++place)
        ranks[order[place]] = quint32(place);
    return ranks;
}

} // namespace

quint32 DependencyMap::Numbering::add(const QString &text)
{
    // The size is compared too, because a match of the start address alone does not prove that
    // both texts end at the same place.
    const auto shared = numbersBySharedData.constFind(text.constData());
    if (shared != numbersBySharedData.cend() && texts.at(shared.value()).size() == text.size())
        return shared.value();
    const auto found = numbers.constFind(NumberedText(text));
    if (found != numbers.cend())
        return found.value();
    // The text is stored first and the hash key made from the stored copy. A key made from the
    // caller's text would dangle once that text is gone.
    texts.append(text);
    const quint32 number = quint32(texts.size() - 1);
    numbers.insert(NumberedText(texts.constLast()), number);
    numbersBySharedData.insert(texts.constLast().constData(), number);
    return number;
}

qint64 DependencyMap::Numbering::find(const QString &text) const
{
    const auto found = numbers.constFind(NumberedText(text));
    return found == numbers.cend() ? -1 : qint64(found.value());
}

DependencyMap::Key DependencyMap::addKey(const ItemKeyPair &pair)
{
    return keyOf(m_idNumbers.add(pair.first), m_commitNumbers.add(pair.second));
}

// Unlike addKey() this numbers nothing, so asking for an unknown pair does not grow the map. `key`
// is left untouched when the result is false.
bool DependencyMap::findKey(const ItemKeyPair &pair, Key &key) const
{
    const qint64 id = m_idNumbers.find(pair.first);
    const qint64 commit = id < 0 ? -1 : m_commitNumbers.find(pair.second);
    if (commit < 0)
        return false;
    key = keyOf(quint32(id), quint32(commit));
    return true;
}

void DependencyMap::add(const ItemKeyPair &depender, const ItemKeyPair &dependee)
{
    const Key from = addKey(depender);
    m_log.push_back({from, addKey(dependee)});
}

void DependencyMap::fold() const
{
    if (m_log.empty())
        return;
    // Every pair, folded ones first, each in the order added: a stable sort
    // by depender keeps each depender's dependees in that order.
    std::vector<LoggedPair> pairs;
    // Room for folded and logged pairs together, so the vector does not reallocate while it is
    // filled.
    pairs.reserve(m_dependees.size() + m_log.size());
    for (std::size_t position = 0; position < m_dependers.size(); ++position) {
        for (quint32 at = m_offsets[position]; at < m_offsets[position + 1]; ++at)
            pairs.push_back({m_dependers[position], m_dependees[at]});
    }
    pairs.insert(pairs.end(), m_log.cbegin(), m_log.cend());
    m_log.clear();
    // By commit, then stably by id: ordered by key.
    sortByBucket(pairs, commitCount(),
                 [](const LoggedPair &pair) { return commitNumber(pair.depender); });
    // The second sort must be the stable one by id. Pairs (1,0), (0,1), (0,0) become (1,0), (0,0),
    // (0,1) by commit, then (0,0), (0,1), (1,0) by id.
    sortByBucket(pairs, idCount(), [](const LoggedPair &pair) { return idNumber(pair.depender); });

    m_dependers.clear();
    // One more offset than dependers, starting at 0: groups of two and one dependees give {0, 2,
    // 3}.
    m_offsets.assign(1, 0);
    m_dependees.clear();
    // A depender's repeated dependees are found through a set: one depender
    // of a manifest may list many thousands.
    QSet<Key> listed;
    for (std::size_t first = 0; first < pairs.size();) {
        const Key depender = pairs[first].depender;
        listed.clear();
        std::size_t last = first;
        for (; last < pairs.size() && pairs[last].depender == depender; ++last) {
            const Key dependee = pairs[last].dependee;
            // An unchanged size means the dependee was listed before: 7, 9, 7 is stored as 7, 9.
            const qsizetype before = listed.size();
            listed.insert(dependee);
            if (listed.size() != before)
                m_dependees.push_back(dependee);
        }
        m_dependers.push_back(depender);
        m_offsets.push_back(quint32(m_dependees.size()));
        first = last;
    }
}

// Callers compare the result with size() only after this call, since the fold may change the size.
std::size_t DependencyMap::positionOf(Key depender) const
{
    fold();
    const auto found = std::lower_bound(m_dependers.cbegin(), m_dependers.cend(), depender);
    return found != m_dependers.cend() && *found == depender
               ? std::size_t(found - m_dependers.cbegin())
               : m_dependers.size();
}

void DependencyMap::remove(const ItemKeyPair &depender)
{
    Key key = 0;
    if (!findKey(depender, key))
        return;
    // The lookup folds first, so pairs still in the log are dropped as well.
    const std::size_t removed = positionOf(key);
    if (removed < size())
        filter([removed](std::size_t position) { return position != removed; },
               [](std::size_t, Key) { return true; });
}

QList<ItemKeyPair> DependencyMap::dependees(const ItemKeyPair &depender) const
{
    Key key = 0;
    if (!findKey(depender, key))
        return {};
    const std::size_t position = positionOf(key);
    if (position == size())
        return {};
    QList<ItemKeyPair> result;
    result.reserve(qsizetype(firstDependee(position + 1) - firstDependee(position)));
    for (std::size_t index = firstDependee(position); index < firstDependee(position + 1); ++index)
        result.append(pair(m_dependees[index]));
    return result;
}

// Numbers follow arrival, not the alphabet, so the array order is not the text order. The
// positions hold until the map is next changed and folded or filtered.
std::vector<std::size_t> DependencyMap::positionsInKeyOrder() const
{
    fold();
    // The texts are sorted once each; the dependers then sort by two ranks.
    const std::vector<quint32> idRanks = textRanks(m_idNumbers.texts);
    const std::vector<quint32> commitRanks = textRanks(m_commitNumbers.texts);
    std::vector<std::size_t> positions(m_dependers.size());
    std::iota(positions.begin(), positions.end(), std::size_t(0));
    // By commit rank, then stably by id rank: in key order.
    sortByBucket(positions, commitRanks.size(), [&](std::size_t position) {
        return commitRanks[commitNumber(m_dependers[position])];
    });
    sortByBucket(positions, idRanks.size(), [&](std::size_t position) {
        return idRanks[idNumber(m_dependers[position])];
    });
    return positions;
}

} // namespace varentek::lvx::lvxqueryapi
