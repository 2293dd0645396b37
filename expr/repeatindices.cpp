/*
 * Keeps a stack of repeat levels and expands "$idx" markers in text. A hash maps identifiers to
 * stack positions; push() and pop() update both, while pushLevel() and dropLast() touch only the
 * stack. The text overloads share substitute() and differ in the plain value and in how a key is
 * resolved.
 */
#include "expr/repeatindices.h"

#include "toolkit/logcategories.h"

#include <QDebug>

#include <functional>
#include <stdexcept>

namespace norda::config_toolkit::expressions {

void ZvRepeatIndices::push(quint32 index, const QString& repeatId)
{
    if (!repeatId.isEmpty()) {
        // Checked before anything is stored, so a throw leaves the stack and the hash as they
        // were.
        if (m_positions.contains(repeatId)) {
            throw std::runtime_error("Duplicate repeatId specified in nested repeat levels: "
                                     + repeatId.toStdString());
        }
        // The size before push_back is the position the new level is about to take. Unnamed levels
        // are not registered and can be reached only by number.
        m_positions.insert(repeatId, m_levels.size());
    }
    m_levels.push_back({repeatId, index});
}

void ZvRepeatIndices::pushLevel(const ZvRepeatLevel& level)
{
    m_levels.push_back(level);
}

void ZvRepeatIndices::pop()
{
    if (m_levels.empty())
        throw std::runtime_error("Attempting to remove a repeat value for an empty ZvRepeatIndices.");
    if (!m_levels.back().repeatId.isEmpty())
        m_positions.remove(m_levels.back().repeatId);
    m_levels.pop_back();
}

void ZvRepeatIndices::dropLast()
{
    // Does nothing on an empty stack, where pop() throws.
    if (!m_levels.empty())
        m_levels.pop_back();
}

quint32 ZvRepeatIndices::currentValue() const
{
    if (m_levels.empty())
        throw std::runtime_error("Attempting to access a repeat value for an empty ZvRepeatIndices.");
    return m_levels.back().index;
}

std::optional<quint32> ZvRepeatIndices::lookup(const QString& key) const
{
    bool isNumber = false;
    // Key 0 is the innermost level. With indices 4, 7, 9 from the outside in, "0" gives 9, "2"
    // gives 4 and "3" gives nothing. A key that parses as an int is never tried as an identifier.
    const int stepsOut = key.toInt(&isNumber, 10);
    if (isNumber) {
        if (stepsOut < 0 || std::size_t(stepsOut) >= m_levels.size())
            return std::nullopt;
        return m_levels[m_levels.size() - 1 - std::size_t(stepsOut)].index;
    }
    const auto found = m_positions.constFind(key);
    // dropLast leaves identifiers registered: a position past the end names nothing.
    if (found == m_positions.constEnd() || found.value() >= m_levels.size())
        return std::nullopt;
    return m_levels[found.value()].index;
}

namespace {

using KeyLookup = std::function<std::optional<quint32>(const QString&)>;

QString substitute(const QString& text, quint32 plainValue, const KeyLookup& lookupKey)
{
    static const QString marker = QStringLiteral("$idx");
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    // Input before "copied" is already handled, and the search resumes there, so inserted numbers
    // are not scanned again. In "a$idx{1}b" the marker starts at 1 and the brace closes at 7, so
    // copying resumes at 8 with "b".
    for (qsizetype begin = text.indexOf(marker); begin >= 0; begin = text.indexOf(marker, copied)) {
        out += QStringView(text).mid(copied, begin - copied);
        const qsizetype afterMarker = begin + marker.size();
        copied = afterMarker;
        if (afterMarker < text.size() && text.at(afterMarker) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), afterMarker);
            // Without a closing brace the marker counts as plain: "$idx{1" becomes the plain value
            // followed by "{1".
            if (close >= 0) {
                const QString key = text.mid(afterMarker + 1, close - afterMarker - 1);
                copied = close + 1;
                if (const std::optional<quint32> value = lookupKey(key)) {
                    out += QString::number(*value);
                } else {
                    qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment)
                        << "Illegal $idx{key} key." << "Text:" << text << "Key:" << key;
                    out += QStringView(text).mid(begin, copied - begin);
                }
                continue;
            }
        }
        out += QString::number(plainValue);
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

QString substituteRepeatIndices(const QString& text, const ZvRepeatIndices& indices)
{
    // The empty test must come before currentValue(), which throws on an empty stack.
    if (indices.isEmpty() || !text.contains(QLatin1String("$idx")))
        return text;
    return substitute(text, indices.currentValue(), [&](const QString& key) { return indices.lookup(key); });
}

QString substituteRepeatIndices(const QString& text, const std::vector<quint32>& indices)
{
    if (indices.empty() || !text.contains(QLatin1String("$idx")))
        return text;
    // Keys count from the front here, not from the innermost level: with {4, 7}, "$idx" and
    // "$idx{0}" give 4 and "$idx{1}" gives 7. Identifiers do not resolve.
    return substitute(text, indices.front(), [&](const QString& key) -> std::optional<quint32> {
        bool isNumber = false;
        const int position = key.toInt(&isNumber, 10);
        if (!isNumber || position < 0 || std::size_t(position) >= indices.size())
            return std::nullopt;
        return indices[std::size_t(position)];
    });
}

QString substituteRepeatIndices(const QString& text, int index)
{
    // Must precede the cast, which would turn -1 into 4294967295.
    if (index < 0)
        return text;
    return substituteRepeatIndices(text, std::vector<quint32>{quint32(index)});
}

} // namespace norda::config_toolkit::expressions
