#pragma once

#include <QList>
#include <QString>

#include <vector>

namespace varentek::lvx::lvxqueryapi {

// The positions of `texts` in ascending order of QString's comparison
// (case-sensitive, by UTF-16 code unit); equal texts keep their order.
// Sorting a large database's ids or commits compares each text many times,
// and its texts lie all over the heap: they are compared as copies in one
// block instead.
std::vector<quint32> textOrder(const QList<QString> &texts);

} // namespace varentek::lvx::lvxqueryapi
