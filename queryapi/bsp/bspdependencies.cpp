/*
 * Cancels equal requests out of two lists, comparing what the pointers point to, so neither list
 * may hold a null.
 */
#include "queryapi/bsp/bspdependencies.h"

#include "queryapi/app/assetrequest.h"

#include <algorithm>

namespace varentek::lvx::lvxqueryapi {

void removeCommonRequests(QList<std::shared_ptr<AssetRequest>> &a, QList<std::shared_ptr<AssetRequest>> &b)
{
    for (qsizetype i = 0; i < a.size();) {
        const AssetRequest &request = *a.at(i);
        const auto same = std::find_if(b.begin(), b.end(),
                                       [&](const std::shared_ptr<AssetRequest> &other) { return *other == request; });
        if (same == b.end()) {
            ++i;
            continue;
        }
        b.erase(same);
        // i stays, since the next request moves into this place; a = X, X against b = X leaves one
        // X in a.
        a.removeAt(i);
    }
}

} // namespace varentek::lvx::lvxqueryapi
