#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace norda::config_toolkit {

// Raises a flag for the lifetime of a scope. The one-argument form arms
// only when the flag is down, so a nested guard leaves it to the outer one.
class ZvScopedFlag
{
public:
    ZvScopedFlag(bool &flag, bool arm);
    explicit ZvScopedFlag(bool &flag);
    ~ZvScopedFlag();
    ZvScopedFlag(const ZvScopedFlag &) = delete;
    ZvScopedFlag &operator=(const ZvScopedFlag &) = delete;

private:
    bool *m_flag;
    bool m_armed;
};

// The wait cursor for the lifetime of a scope; without a graphical
// application there is no cursor and the guard does nothing.
class ZvWaitCursorGuard
{
public:
    ZvWaitCursorGuard();
    ~ZvWaitCursorGuard();
    ZvWaitCursorGuard(const ZvWaitCursorGuard &) = delete;
    ZvWaitCursorGuard &operator=(const ZvWaitCursorGuard &) = delete;

private:
    bool m_shown;
};

// A monotonic clock in milliseconds; only differences between two readings
// mean anything.
using ZvMillisecondClock = std::function<qint64()>;

// Logs how long a scope took on "LOCAL" at debug level: always when maxMs is
// 0 or less, otherwise only when it took longer than maxMs.
class ZvElapsedTimeLog
{
public:
    ZvElapsedTimeLog(int maxMs, QString text);
    // Reads the time from `clock`, so that callers (and tests) choose it.
    ZvElapsedTimeLog(int maxMs, QString text, ZvMillisecondClock clock);
    ~ZvElapsedTimeLog();
    ZvElapsedTimeLog(const ZvElapsedTimeLog &) = delete;
    ZvElapsedTimeLog &operator=(const ZvElapsedTimeLog &) = delete;

    // "%1 ms", with " (hh:mm:ss)" from one minute on.
    static QString elapsedText(qint64 elapsedMs);
    // The line logged for that elapsed time; empty when nothing is logged.
    static QString message(int maxMs, const QString &text, qint64 elapsedMs, bool expired);

private:
    ZvMillisecondClock m_clock;
    qint64 m_start;
    int m_maxMs;
    QString m_text;
};

// The configuration window's names for the same two scoped helpers.
using ZvTimedStep = ZvElapsedTimeLog;
using ZvWaitCursor = ZvWaitCursorGuard;

// Assigns `text` to `target` when it differs and logs it on "LOCAL" at debug
// level; an equal text changes and logs nothing.
void setAndLogIfChanged(QString &target, const QString &text);

} // namespace norda::config_toolkit
