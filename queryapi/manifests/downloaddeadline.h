#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

namespace varentek::lvx::lvxqueryapi {

// The whole time one download may take, from its start through every
// redirect, retry and wait between, beside the transfer time-out that only
// catches silence and the rate rule that catches a drip: a backstop, room
// for 9 MB at 16 KiB/s.
inline constexpr char downloadDeadlineVariable[] = "LVX_DOWNLOAD_DEADLINE";
inline constexpr qint64 defaultDownloadDeadlineMs = qint64(10) * 60 * 1000;
// The whole time the downloads of one load may take together.
inline constexpr char loadDownloadsDeadlineVariable[] = "LVX_LOAD_DOWNLOADS_DEADLINE";
inline constexpr qint64 defaultLoadDownloadsDeadlineMs = qint64(20) * 60 * 1000;

// The rate rule: a download that receives fewer than this many bytes in
// each window of this many seconds fails, so that a server sending a byte
// now and then is left within a minute rather than at the deadlines.
inline constexpr char downloadLowSpeedLimitVariable[] = "LVX_DOWNLOAD_LOW_SPEED_LIMIT";
inline constexpr qint64 defaultDownloadLowSpeedLimitBytes = 1024;
inline constexpr char downloadLowSpeedTimeVariable[] = "LVX_DOWNLOAD_LOW_SPEED_TIME";
inline constexpr qint64 defaultDownloadLowSpeedTimeSeconds = 60;

// `fallback`, unless the variable holds a positive decimal number: a typing
// mistake never removes a limit. A value set but not such a number ("3000ms",
// "0") is warned about once per variable and value, naming both and the
// default used. Read at each use, so that a limit set for one load holds
// for that load.
qint64 downloadLimitFromEnvironment(const char *variable, qint64 fallback);
// The same for a limit in milliseconds.
qint64 deadlineMsFromEnvironment(const char *variable, qint64 defaultMs);

// The least a download must receive in each window, as the environment sets
// it when the download is sent.
struct DownloadSpeedRule
{
    qint64 bytes = defaultDownloadLowSpeedLimitBytes;
    qint64 seconds = defaultDownloadLowSpeedTimeSeconds;

    static DownloadSpeedRule fromEnvironment();
    qint64 windowMs() const { return seconds * 1000; }
};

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
