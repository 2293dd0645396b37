#pragma once

#include <QObject>

#include <memory>

class QEvent;

namespace norda::config_toolkit {

// Holds off mouse, key, close and shortcut events and shows the wait cursor
// while a synchronous load spins a local event loop in a graphical host, so
// that no user action re-enters the binding. In a non-widget application it
// does nothing.
class ZvExcludeUserInputsEventFilter : public QObject
{
    Q_OBJECT

public:
    ZvExcludeUserInputsEventFilter();
    ~ZvExcludeUserInputsEventFilter() override;
    ZvExcludeUserInputsEventFilter(const ZvExcludeUserInputsEventFilter &) = delete;
    ZvExcludeUserInputsEventFilter &operator=(const ZvExcludeUserInputsEventFilter &) = delete;

    // Ends the exclusion; destroying the filter does not restore the cursor.
    void release();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_ownsOverrideCursor = false;
};

// One exclusion for the length of a scope: made on entry, released and
// destroyed on the way out.
class ZvUserInputExclusion
{
public:
    ZvUserInputExclusion();
    ~ZvUserInputExclusion();
    ZvUserInputExclusion(const ZvUserInputExclusion &) = delete;
    ZvUserInputExclusion &operator=(const ZvUserInputExclusion &) = delete;

private:
    std::unique_ptr<ZvExcludeUserInputsEventFilter> m_filter;
};

} // namespace norda::config_toolkit
