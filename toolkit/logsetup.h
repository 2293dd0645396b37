#pragma once

#include <QDateTime>
#include <QString>

namespace varentek::lvx::shared_toolkit {

class ILog;

// Log files older than this are removed when logging is set up.
inline constexpr int logFileRetentionDays = 14;

// Set up the process-wide log: a new file for this run in a private folder of
// the program, Qt's messages routed to it. Each returns the log with its file
// open, or null when no log file could be opened (logging still goes on).
// From the program's argument vector: the name is argv[0] without its last
// suffix, "log" when there is no argument.
ILog *setupLogging(int &argc, char **argv, bool echoToConsole);
// In the system's temporary folder.
ILog *setupLogging(const QString &programName, bool echoToConsole);
// An empty parent folder, as the system's temporary folder is when TMPDIR
// names none, opens no log file.
ILog *setupLogging(const QString &parentFolder, const QString &programName, bool echoToConsole);
// Named after the running application's executable.
void setupApplicationLogging(bool echoToConsole);

QString programNameFromArguments(int argc, char **argv);

// The program's log folder inside the parent: "<name>-<uid>", one per user,
// so that users sharing a temporary folder never share a log folder.
QString logFolderPath(const QString &parentFolder, const QString &programName);

// "<name>-<yyyyMMdd.HHmmss.zzz>-<pid>.log"
QString logFileName(const QString &programName, const QDateTime &startTime, qint64 processId);

// Deletes the "*.log" files of the folder last modified before the cut-off;
// only regular files of the current user, never what a link points to.
void removeExpiredLogFiles(const QString &folder, const QDateTime &cutOff);

} // namespace varentek::lvx::shared_toolkit
