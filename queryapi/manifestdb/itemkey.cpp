/*
 * Orders key pairs by their first texts and reads the second texts only when those are equal.
 */
#include "queryapi/manifestdb/itemkey.h"

namespace varentek::lvx::lvxqueryapi {

int compareStringPairs(const ItemKeyPair &a, const ItemKeyPair &b)
{
    const int first = QString::compare(a.first, b.first, Qt::CaseSensitive);
    return first != 0 ? first : QString::compare(a.second, b.second, Qt::CaseSensitive);
}

} // namespace varentek::lvx::lvxqueryapi
