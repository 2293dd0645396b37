#include "queryapi/manifests/downloaddeadline.h"

#include "queryapi/environmentnumber.h"

#include <algorithm>
#include <limits>

namespace varentek::lvx::lvxqueryapi {

qint64 deadlineMsFromEnvironment(const char *variable, qint64 defaultMs)
{
    return positiveNumberFromEnvironment(variable, defaultMs, std::numeric_limits<qint64>::max());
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
    if (m_deadline.isForever())
        return std::numeric_limits<qint64>::max();
    return std::max<qint64>(m_deadline.remainingTime(), 0);
}

} // namespace varentek::lvx::lvxqueryapi
