#pragma once

#include <QList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class AssetRequest;

// Pairs off the requests that are the same in both lists, one by one, and
// removes them: `a` keeps what `b` lacked, `b` what `a` lacked, each in its
// order.
void removeCommonRequests(QList<std::shared_ptr<AssetRequest>> &a, QList<std::shared_ptr<AssetRequest>> &b);

} // namespace varentek::lvx::lvxqueryapi
