/*
 * Lets the first cancel() on a shared token emit the signal, with an atomic exchange deciding
 * which call that is.
 */
#include "queryapi/lvxcanceltoken.h"

namespace varentek::lvx::lvxqueryapi {

LvxCancelToken::ptr_t LvxCancelToken::create()
{
    return std::make_shared<LvxCancelToken>();
}

LvxCancelToken::~LvxCancelToken() = default;

void LvxCancelToken::cancel()
{
    if (!m_canceled.exchange(true))
        emit canceled();
}

} // namespace varentek::lvx::lvxqueryapi
