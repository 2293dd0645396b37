/*
 * Starts the process-wide log for one run. The overloads fill in the program name and the parent
 * folder step by step and end in the one taking both, which prepares a private folder, clears out
 * old logs and opens a new file. The log object is created before anything can fail, so even the
 * messages about a failure go through its handler.
 */
#include "toolkit/logsetup.h"

#include "queryapi/nativepath.h"
#include "queryapi/platform.h"
#include "toolkit/log.h"
#include "toolkit/logcategories.h"
#include "toolkit/privatefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace varentek::lvx::shared_toolkit {

QString programNameFromArguments(int argc, char **argv)
{
    if (argc < 1 || !argv || !argv[0])
        return QStringLiteral("log");
    // Drops the folder and only the last suffix: "/opt/tool.v2.bin" gives "tool.v2".
    return QFileInfo(lvxqueryapi::fromNativeBytes(argv[0])).completeBaseName();
}

QString logFolderPath(const QString &parentFolder, const QString &programName)
{
    // Both values go into one arg() call, so that a "%2" inside the program name is not taken for
    // a placeholder.
    return QDir(parentFolder).filePath(QStringLiteral("%1-%2").arg(programName, QString::number(currentUserId())));
}

QString logFileName(const QString &programName, const QDateTime &startTime, qint64 processId)
{
    return QStringLiteral("%1-%2-%3.log")
        .arg(programName, startTime.toString(QStringLiteral("yyyyMMdd.HHmmss.zzz")), QString::number(processId));
}

void removeExpiredLogFiles(const QString &folder, const QDateTime &cutOff)
{
    const QDir dir(folder);
    const QFileInfoList candidates =
        dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo &candidate : candidates) {
        // A file modified exactly at the cut-off is kept.
        if (isOwnRegularFile(candidate.filePath()) && candidate.lastModified() < cutOff)
            QFile::remove(candidate.filePath());
    }
}

ILog *setupLogging(int &argc, char **argv, bool echoToConsole)
{
    return setupLogging(programNameFromArguments(argc, argv), echoToConsole);
}

ILog *setupLogging(const QString &programName, bool echoToConsole)
{
    return setupLogging(lvxqueryapi::temporaryFolder(), programName, echoToConsole);
}

ILog *setupLogging(const QString &parentFolder, const QString &programName, bool echoToConsole)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // Its handler formats the program's messages, with a file or without.
    Log &log = Log::instance();
    // No parent is no folder: joined to it, the log would land in the
    // current folder, which is the user's (a design's folder, say).
    if (parentFolder.isEmpty()) {
        qCCritical(loggingCategoryLocal()).noquote()
            << "Could not create log file:" << lvxqueryapi::missingTemporaryFolderText();
        return nullptr;
    }
    const QString folder = logFolderPath(parentFolder, programName);
    const QString folderProblem = ensurePrivateFolder(folder);
    // Nothing is deleted in a folder that could not be made private.
    if (folderProblem.isEmpty())
        removeExpiredLogFiles(folder, QDateTime::currentDateTime().addDays(-logFileRetentionDays));

    const QString path = QDir(folder).filePath(
        logFileName(programName, QDateTime::currentDateTime(), QCoreApplication::applicationPid()));

    // The folder check comes first, so no file is opened in a folder with a problem; the echo
    // setting changes only on success.
    if (folderProblem.isEmpty() && log.openFile(path)) {
        log.setEchoToConsole(echoToConsole);
        qCInfo(loggingCategoryLocal()).noquote().nospace()
            << "Log file=" << QDir::fromNativeSeparators(log.fileName());
        return &log;
    }
    // The cause is logged before the general failure that follows from it.
    if (!folderProblem.isEmpty())
        qCWarning(loggingCategoryLocal()).noquote() << folderProblem;
    qCCritical(loggingCategoryLocal()).noquote() << "Could not create log file:" << path;
    return nullptr;
}

void setupApplicationLogging(bool echoToConsole)
{
    setupLogging(QFileInfo(lvxqueryapi::applicationFile().shown()).completeBaseName(), echoToConsole);
}

} // namespace varentek::lvx::shared_toolkit
