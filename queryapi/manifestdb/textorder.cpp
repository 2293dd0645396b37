/*
 * Sorts positions instead of the texts themselves: the texts are joined into one block, and a
 * stable sort of their indices compares slices of it.
 */
#include "queryapi/manifestdb/textorder.h"

#include <QStringView>

#include <algorithm>
#include <numeric>

namespace varentek::lvx::lvxqueryapi {

std::vector<quint32> textOrder(const QList<QString> &texts)
{
    const auto addSize = [](qsizetype sum, const QString &text) { return sum + text.size(); };
    QString block;
    block.reserve(std::accumulate(texts.cbegin(), texts.cend(), qsizetype(0), addSize));
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    spans.reserve(std::size_t(texts.size()));
    for (const QString &text : texts) {
        // The offset is taken before the append, so it marks where this text begins: "b", "a"
        // gives spans (0, 1) and (1, 1), and the order 1, 0.
        spans.emplace_back(block.size(), text.size());
        block.append(text);
    }
    const auto view = [&](quint32 position) {
        return QStringView(block).sliced(spans[position].first, spans[position].second);
    };
    std::vector<quint32> order(std::size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&view](quint32 a, quint32 b) { return view(a) < view(b); });
    return order;
}

} // namespace varentek::lvx::lvxqueryapi
