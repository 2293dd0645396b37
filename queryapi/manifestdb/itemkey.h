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

// An item key with its hash taken once, as the key of a large hash: growing
// and probing compare the stored hashes and read the texts only of a key
// with an equal hash.
struct HashedItemKey
{
    explicit HashedItemKey(const ItemKeyPair &pair)
        : pair(pair)
        , hash(qHash(pair))
    {
    }

    ItemKeyPair pair;
    size_t hash;

    friend bool operator==(const HashedItemKey &a, const HashedItemKey &b)
    {
        return a.hash == b.hash && a.pair == b.pair;
    }
    friend size_t qHash(const HashedItemKey &key, size_t seed = 0) noexcept
    {
        return key.hash ^ seed;
    }
};

// A text with its hash taken once, as the key of a large hash, for the same
// reason as HashedItemKey.
struct HashedText
{
    explicit HashedText(const QString &text)
        : text(text)
        , hash(qHash(text))
    {
    }

    QString text;
    size_t hash;

    friend bool operator==(const HashedText &a, const HashedText &b)
    {
        return a.hash == b.hash && a.text == b.text;
    }
    friend size_t qHash(const HashedText &key, size_t seed = 0) noexcept
    {
        return key.hash ^ seed;
    }
};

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
