#pragma once

#include <QHashFunctions>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

// (id, commit): one version of one manifest item. QPair orders by id, then
// by commit, both case-sensitively.
using ItemKeyPair = QPair<QString, QString>;

// Negative, zero or positive: by first text, then by second, case-sensitive.
int compareStringPairs(const ItemKeyPair &a, const ItemKeyPair &b);

// A key with its hash taken once, as the key of a large hash: growing and
// probing compare the stored hashes and read the key itself only on an equal
// hash. Hashed without a seed: Qt's seeded string hash is several times
// slower.
template<class Key>
struct HashedKey
{
    explicit HashedKey(const Key &key)
        : key(key)
        , hash(qHash(key, 0))
    {
    }

    Key key;
    size_t hash;

    friend bool operator==(const HashedKey &a, const HashedKey &b) { return a.hash == b.hash && a.key == b.key; }
    friend size_t qHash(const HashedKey &hashed, size_t seed = 0) noexcept { return hashed.hash ^ seed; }
};

using HashedText = HashedKey<QString>;

// The shared, immutable form of an item key that lookups and SDK versions pass
// around; for SDK assets the id is the repository name.
class ItemKey
{
public:
    ItemKey(QString id, QString commit)
        : m_id(std::move(id))
        , m_commit(std::move(commit))
    {
    }

    const QString &id() const { return m_id; }
    const QString &commit() const { return m_commit; }
    ItemKeyPair pair() const { return {m_id, m_commit}; }

    friend bool operator==(const ItemKey &a, const ItemKey &b)
    {
        return a.m_id == b.m_id && a.m_commit == b.m_commit;
    }

private:
    QString m_id;
    QString m_commit;
};

using ItemKeyPtr = std::shared_ptr<const ItemKey>;

// Versions excluded during one database build: key to the precedence of the
// manifest whose version was excluded.
using ItemExclusionMap = QMap<ItemKeyPair, qint32>;

} // namespace varentek::lvx::lvxqueryapi
