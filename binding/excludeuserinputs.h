#pragma once

#include "queryapi/lvxcanceltoken.h"

#include <QObject>

#include <memory>

class QEvent;

namespace norda::config_toolkit {

// Holds off mouse, key, close and shortcut events and shows the wait cursor
// while a synchronous load spins a local event loop in a graphical host, so
// that no user action re-enters the binding. Escape and a close request,
// held off as well, cancel `cancelToken` (when given): the user's way out of
// a wait that would otherwise end only at its time limits. In a non-widget
// application it does nothing.
class ZvExcludeUserInputsEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit ZvExcludeUserInputsEventFilter(
        varentek::lvx::lvxqueryapi::LvxCancelToken::ptr_t cancelToken = {});
    ~ZvExcludeUserInputsEventFilter() override;
    ZvExcludeUserInputsEventFilter(const ZvExcludeUserInputsEventFilter &) = delete;
    ZvExcludeUserInputsEventFilter &operator=(const ZvExcludeUserInputsEventFilter &) = delete;

    // Ends the exclusion; destroying the filter does not restore the cursor.
    void release();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_ownsOverrideCursor = false;
    varentek::lvx::lvxqueryapi::LvxCancelToken::ptr_t m_cancelToken;
};

// One exclusion for the length of a scope: made on entry, released and
// destroyed on the way out.
class ZvUserInputExclusion
{
public:
    ZvUserInputExclusion();
    // For the load waited on in the scope: Escape or a close request cancels it.
    const varentek::lvx::lvxqueryapi::LvxCancelToken::ptr_t &cancelToken() const { return m_cancelToken; }
    ~ZvUserInputExclusion();
    ZvUserInputExclusion(const ZvUserInputExclusion &) = delete;
    ZvUserInputExclusion &operator=(const ZvUserInputExclusion &) = delete;

private:
    varentek::lvx::lvxqueryapi::LvxCancelToken::ptr_t m_cancelToken;
    std::unique_ptr<ZvExcludeUserInputsEventFilter> m_filter;
};

} // namespace norda::config_toolkit
