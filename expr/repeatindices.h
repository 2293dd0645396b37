#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace norda::config_toolkit::expressions {

// One level of nested repetition, optionally named by its repeat identifier.
struct ZvRepeatLevel
{
    QString repeatId;
    quint32 index = 0;
};

// The indices of nested repeat levels, outermost first.
class ZvRepeatIndices
{
public:
    // Throws std::runtime_error when the identifier already names a level.
    void push(quint32 index, const QString& repeatId);
    // Appends the level without registering its identifier.
    void pushLevel(const ZvRepeatLevel& level);
    // Throws std::runtime_error on an empty stack.
    void pop();
    // Removes the innermost level only; the stack must not be empty.
    void dropLast();
    // Throws std::runtime_error on an empty stack.
    quint32 currentValue() const;
    // A decimal key n is the level n steps out from the innermost; any other
    // key is a repeat identifier.
    std::optional<quint32> lookup(const QString& key) const;

    bool isEmpty() const { return m_levels.empty(); }

private:
    std::vector<ZvRepeatLevel> m_levels;
    QHash<QString, std::size_t> m_positions;
};

// Replaces "$idx" by the current index and "$idx{key}" by the index the key
// names; a key that names nothing is logged and left in the text.
QString substituteRepeatIndices(const QString& text, const ZvRepeatIndices& indices);
QString substituteRepeatIndices(const QString& text, const std::vector<quint32>& indices);
// A negative index leaves the text unchanged.
QString substituteRepeatIndices(const QString& text, int index);

} // namespace norda::config_toolkit::expressions
