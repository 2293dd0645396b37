/*
 * Ties flags, the wait cursor and time logging to a scope: constructors set up, destructors undo
 * or report. Each guard remembers at construction whether it acted, so its destructor undoes only
 * its own work. The timing log reads its clock at both ends and leaves the wording to static
 * functions that need no clock.
 */
#include "design/scopedguards.h"

#include "foundation/widgetapplication.h"
#include "toolkit/logcategories.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace norda::config_toolkit {

ZvScopedFlag::ZvScopedFlag(bool &flag, bool arm)
    : m_flag(&flag)
    , m_armed(arm)
{
    if (m_armed)
        *m_flag = true;
}

// With the flag already up, this guard is unarmed and its destructor leaves the flag up.
ZvScopedFlag::ZvScopedFlag(bool &flag)
    : ZvScopedFlag(flag, !flag)
{}

ZvScopedFlag::~ZvScopedFlag()
{
    // Lowers the flag rather than restoring its earlier value, so an armed guard leaves it down
    // even if it was up before.
    if (m_armed)
        *m_flag = false;
}

ZvWaitCursorGuard::ZvWaitCursorGuard()
    : m_shown(isGuiApplication())
{
    if (m_shown)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

ZvWaitCursorGuard::~ZvWaitCursorGuard()
{
    // Override cursors form a stack, so each set needs exactly one restore.
    if (m_shown)
        QGuiApplication::restoreOverrideCursor();
}

namespace {

qint64 steadyMilliseconds()
{
    // Started on first use and then shared, so all readings have the same origin.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

ZvElapsedTimeLog::ZvElapsedTimeLog(int maxMs, QString text)
    : ZvElapsedTimeLog(maxMs, std::move(text), steadyMilliseconds)
{}

// The start reading calls m_clock, which must therefore stay declared before m_start; an empty
// clock would throw here.
ZvElapsedTimeLog::ZvElapsedTimeLog(int maxMs, QString text, ZvMillisecondClock clock)
    : m_clock(std::move(clock))
    , m_start(m_clock())
    , m_maxMs(maxMs)
    , m_text(std::move(text))
{}

ZvElapsedTimeLog::~ZvElapsedTimeLog()
{
    const qint64 elapsed = m_clock() - m_start;
    // The limit itself is not exceeded: with a maximum of 100, 100 ms logs nothing and 101 ms
    // does.
    const QString line = message(m_maxMs, m_text, elapsed, m_maxMs > 0 && elapsed > m_maxMs);
    if (!line.isEmpty())
        qCDebug(varentek::lvx::shared_toolkit::loggingCategoryLocal).noquote() << line;
}

QString ZvElapsedTimeLog::elapsedText(qint64 elapsedMs)
{
    QString text = QStringLiteral("%1 ms").arg(elapsedMs);
    if (elapsedMs >= 60000) {
        const qint64 seconds = elapsedMs / 1000;
        const auto twoDigits = [](qint64 value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
        // 3725000 ms is 3725 s and gives "3725000 ms (01:02:05)". Hours don't wrap at 24.
        text += QStringLiteral(" (%1:%2:%3)")
                    .arg(twoDigits(seconds / 3600), twoDigits(seconds / 60 % 60), twoDigits(seconds % 60));
    }
    return text;
}

QString ZvElapsedTimeLog::message(int maxMs, const QString &text, qint64 elapsedMs, bool expired)
{
    if (maxMs > 0) {
        if (!expired)
            return QString();
        // One arg call fills all places in a single pass, so a "%2" inside the text is left as it
        // is.
        return QStringLiteral("%1. Time expired. Elapsed %2. Max = %3 ms")
            .arg(text, elapsedText(elapsedMs), QString::number(maxMs));
    }
    return QStringLiteral("%1. Elapsed %2").arg(text, elapsedText(elapsedMs));
}

void setAndLogIfChanged(QString &target, const QString &text)
{
    if (target == text)
        return;
    target = text;
    qCDebug(varentek::lvx::shared_toolkit::loggingCategoryLocal).noquote() << text;
}

} // namespace norda::config_toolkit
