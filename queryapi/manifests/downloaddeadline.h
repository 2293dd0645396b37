#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

namespace varentek::lvx::lvxqueryapi {

// The whole time one download may take, from its start through every
// redirect, retry and wait between, beside the transfer time-out that only
// catches silence: a server that sends a byte now and then passes that one.
inline constexpr char downloadDeadlineVariable[] = "LVX_DOWNLOAD_DEADLINE";
inline constexpr qint64 defaultDownloadDeadlineMs = qint64(30) * 60 * 1000;
// The whole time the downloads of one load may take together.
inline constexpr char loadDownloadsDeadlineVariable[] = "LVX_LOAD_DOWNLOADS_DEADLINE";
inline constexpr qint64 defaultLoadDownloadsDeadlineMs = qint64(60) * 60 * 1000;

// `defaultMs`, unless the variable holds a positive decimal number of
// milliseconds: a typing mistake never removes the limit. Read at each use,
// so that a limit set for one load holds for that load.
qint64 deadlineMsFromEnvironment(const char *variable, qint64 defaultMs);

// A whole-time limit that started when it was made, with what the failure
// past it names. A default-made one never passes.
class DownloadDeadline
{
public:
    enum class Scope {
        None,      // no limit
        Download,  // one download
        Operation, // all downloads of one operation (a load)
    };

    DownloadDeadline() = default;
    DownloadDeadline(Scope scope, qint64 limitMs);

    // One download's limit and a load's, as the environment sets them.
    static DownloadDeadline forDownload();
    static DownloadDeadline forLoad();

    Scope scope() const { return m_scope; }
    qint64 limitMs() const { return m_limitMs; }
    // The variable that sets the limit, for the failure's text.
    const char *variable() const;
    bool hasPassed() const;
    // Milliseconds until it passes, 0 once passed; a large number for None.
    qint64 remainingMs() const;

private:
    Scope m_scope = Scope::None;
    qint64 m_limitMs = 0;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
};

} // namespace varentek::lvx::lvxqueryapi
