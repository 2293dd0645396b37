/*
 * Keeps running totals of bytes, elements and attributes for a group of files read one after
 * another. A caller takes fileBudget before reading a file and passes that budget to add
 * afterwards, so that the next file gets only what remains.
 */
#include "devicedb/readers/partfileset.h"

#include <algorithm>
#include <array>

namespace norda::config_toolkit::devicedb {

namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;

constexpr std::array<queryapi::OutsideCost, 3> countedCosts = {
    queryapi::OutsideCost::Bytes, queryapi::OutsideCost::Elements, queryapi::OutsideCost::Attributes};

} // namespace

queryapi::OutsideDocumentBudget ZvPartFileSetBudget::fileBudget(const QString &path) const
{
    // Starts from the full limits and subtracts: with a limit of 100 and 70 spent, the next file
    // may spend 30.
    queryapi::OutsideDocumentLimits limits = m_limits;
    for (const queryapi::OutsideCost cost : countedCosts)
        limits[cost] -= m_spent[cost];
    return queryapi::OutsideDocumentBudget(path, limits);
}

void ZvPartFileSetBudget::add(const queryapi::OutsideDocumentBudget &file, qint64 documentBytes)
{
    ++m_files;
    // The larger count is charged, so a document whose reading stopped early still costs its full
    // size.
    m_spent[queryapi::OutsideCost::Bytes] += std::max(documentBytes, file.spent(queryapi::OutsideCost::Bytes));
    m_spent[queryapi::OutsideCost::Elements] += file.spent(queryapi::OutsideCost::Elements);
    m_spent[queryapi::OutsideCost::Attributes] += file.spent(queryapi::OutsideCost::Attributes);
    // A file refused for passing what the set had left spent it all.
    if (const std::optional<queryapi::OutsideCost> overspent = file.overspent())
        m_spent[*overspent] = std::max(m_spent[*overspent], m_limits[*overspent]);
}

std::optional<queryapi::OutsideCost> ZvPartFileSetBudget::spentCost() const
{
    // Reaching a limit exactly counts as spent. When several are reached, the order of
    // countedCosts decides which is reported.
    for (const queryapi::OutsideCost cost : countedCosts) {
        if (m_spent[cost] >= m_limits[cost])
            return cost;
    }
    return std::nullopt;
}

} // namespace norda::config_toolkit::devicedb
