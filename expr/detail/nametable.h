#pragma once

#include <QStringView>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace norda::config_toolkit::expressions::detail {

// A fixed set of built-in names, each with its value, looked up by exact
// (case-sensitive) name. Every function call asks its contexts by name, so
// this is a binary search over sorted names: no hashing of the name, no
// temporary text.
template<typename Value, std::size_t Count>
class NameTable
{
public:
    struct Entry
    {
        std::u16string_view name;
        Value value;
    };

    explicit NameTable(std::array<Entry, Count> entries)
        : m_entries(entries)
    {
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }

    std::optional<Value> find(QStringView name) const
    {
        const std::u16string_view key(name.utf16(), std::size_t(name.size()));
        const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                            [](const Entry& entry, std::u16string_view k) { return entry.name < k; });
        if (found == m_entries.end() || found->name != key)
            return std::nullopt;
        return found->value;
    }

private:
    std::array<Entry, Count> m_entries;
};

} // namespace norda::config_toolkit::expressions::detail
