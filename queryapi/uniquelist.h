#pragma once

#include <QList>
#include <QSet>

namespace varentek::lvx::lvxqueryapi {

// A list that keeps each value once, at the place of its first occurrence.
// Repeats are found through a hash set beside the list, so that keeping a
// list of n values from outside costs n look-ups, not n² comparisons as
// contains() before each append() does.
template<typename T> class UniqueList
{
public:
    UniqueList() = default;
    explicit UniqueList(const QList<T> &values) { append(values); }

    // Appends `value` unless the list holds it; true when it was new.
    bool append(const T &value)
    {
        const qsizetype before = m_seen.size();
        m_seen.insert(value);
        if (m_seen.size() == before)
            return false;
        m_values.append(value);
        return true;
    }
    void append(const QList<T> &values)
    {
        for (const T &value : values)
            append(value);
    }

    bool contains(const T &value) const { return m_seen.contains(value); }
    bool isEmpty() const { return m_values.isEmpty(); }
    qsizetype size() const { return m_values.size(); }
    const QList<T> &values() const { return m_values; }
    auto begin() const { return m_values.cbegin(); }
    auto end() const { return m_values.cend(); }

    // The set follows from the list.
    friend bool operator==(const UniqueList &a, const UniqueList &b) { return a.m_values == b.m_values; }

private:
    QList<T> m_values;
    QSet<T> m_seen;
};

} // namespace varentek::lvx::lvxqueryapi
