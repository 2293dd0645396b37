/*
 * Reads download limits from environment variables and builds running time limits from them. Every
 * lookup goes through downloadLimitFromEnvironment, which returns the default when the variable
 * gives no positive number. forDownload and forLoad read their variable at each call and start the
 * clock at once, so a limit counts from the moment its object is made.
 */
#include "queryapi/manifests/downloaddeadline.h"

#include "queryapi/environmentnumber.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>
#include <QtDebug>

#include <algorithm>
#include <limits>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Said once per variable and value: every download reads the limits again.
void warnUnusableLimitOnce(const char *variable, const QByteArray &value, qint64 fallback)
{
    static QMutex mutex;
    static QSet<QByteArray> warned;
    const QByteArray key = QByteArray(variable) + '=' + value;
    {
        // Held only for the set: qWarning runs a message handler, and one that came back here with
        // the mutex held would deadlock.
        const QMutexLocker locker(&mutex);
        if (warned.contains(key))
            return;
        warned.insert(key);
    }
    qWarning().noquote() << QStringLiteral("%1 holds '%2', which is not a positive whole number: the default %3 is "
                                           "used.")
                                .arg(QLatin1String(variable), QString::fromLocal8Bit(value), QString::number(fallback));
}

} // namespace

qint64 downloadLimitFromEnvironment(const char *variable, qint64 fallback)
{
    // The largest a timer's arithmetic takes without overflow.
    constexpr qint64 largest = std::numeric_limits<qint64>::max() / 1000;
    const QByteArray value = qgetenv(variable);
    // 0 stands for no usable number, so unset, blank and bad values all end at the default; only a
    // non-blank one is warned about.
    const qint64 limit = positiveNumberFromEnvironment(variable, 0, largest);
    if (limit > 0)
        return limit;
    if (!value.trimmed().isEmpty())
        warnUnusableLimitOnce(variable, value, fallback);
    return fallback;
}

qint64 deadlineMsFromEnvironment(const char *variable, qint64 defaultMs)
{
    return downloadLimitFromEnvironment(variable, defaultMs);
}

DownloadSpeedRule DownloadSpeedRule::fromEnvironment()
{
    // Capped at `largest`, the seconds can be multiplied by 1000 in windowMs without overflow.
    return {downloadLimitFromEnvironment(downloadLowSpeedLimitVariable, defaultDownloadLowSpeedLimitBytes),
            downloadLimitFromEnvironment(downloadLowSpeedTimeVariable, defaultDownloadLowSpeedTimeSeconds)};
}

DownloadDeadline::DownloadDeadline(Scope scope, qint64 limitMs)
    : m_scope(scope)
    , m_limitMs(limitMs)
    , m_deadline(scope == Scope::None ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limitMs))
{}

DownloadDeadline DownloadDeadline::forDownload()
{
    return {Scope::Download, deadlineMsFromEnvironment(downloadDeadlineVariable, defaultDownloadDeadlineMs)};
}

DownloadDeadline DownloadDeadline::forLoad()
{
    return {Scope::Operation,
            deadlineMsFromEnvironment(loadDownloadsDeadlineVariable, defaultLoadDownloadsDeadlineMs)};
}

const char *DownloadDeadline::variable() const
{
    switch (m_scope) {
    case Scope::Download:
        return downloadDeadlineVariable;
    case Scope::Operation:
        return loadDownloadsDeadlineVariable;
    case Scope::None:
        break;
    }
    return "";
}

bool DownloadDeadline::hasPassed() const
{
    return m_deadline.hasExpired();
}

qint64 DownloadDeadline::remainingMs() const
{
    // remainingTime gives -1 for a timer that never expires, which the max below would turn into
    // 0, as if it had passed. The largest value instead lets a std::min with another limit pick
    // the other.
    if (m_deadline.isForever())
        return std::numeric_limits<qint64>::max();
    return std::max<qint64>(m_deadline.remainingTime(), 0);
}

} // namespace varentek::lvx::lvxqueryapi
