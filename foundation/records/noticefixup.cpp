/*
 * Compares two fix-ups by dynamic class first, so isEqual can downcast its argument.
 */
#include "foundation/records/noticefixup.h"

#include <typeinfo>

namespace norda::config_toolkit {

bool operator==(const ZvNoticeFixup &left, const ZvNoticeFixup &right)
{
    return typeid(left) == typeid(right) && left.isEqual(right);
}

} // namespace norda::config_toolkit
