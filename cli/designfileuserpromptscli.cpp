/*
 * Answers the prompts of design management with fixed values and turns its messages into lines of
 * text, without reading input. The three show methods put a level word in front and hand over to
 * printMessage, where m_muted chooses between standard output and the log. The refusal of a
 * foreign lock takes the same path, so muting applies to it too, while askYesNo writes to the log
 * whatever the flag says. The one prompt that yields data builds it from the caller's own path and
 * devices.
 */
#include "cli/designfileuserpromptscli.h"

#include "foundation/designdata.h"
#include "toolkit/logcategories.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstdio>
#include <stdexcept>

using norda::config_toolkit::ZvDesignData;
using norda::config_toolkit::ZvOpenNewFileData;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

ZvDesignFileUserPromptsCli::ZvDesignFileUserPromptsCli()
    : ZvDesignFileUserPrompts(nullptr)
{}

int ZvDesignFileUserPromptsCli::promptUserShouldSaveModifiedFiles(bool)
{
    // Reaching this ends the operation with an exception, so neither saving nor discarding is
    // chosen silently. If nothing catches it on the way up, main does and returns exitStepFailed.
    throw std::runtime_error("promptUserShouldSaveModifiedFiles() is not implemented for the CLI.");
}

QString ZvDesignFileUserPromptsCli::promptForDesignFileToOpen()
{
    return QString();
}

std::optional<QStringList> ZvDesignFileUserPromptsCli::promptForLibraries(const QStringList &, const QStringList &)
{
    // No value at all, which a caller can tell apart from a chosen but empty list.
    return std::nullopt;
}

std::unique_ptr<ZvOpenNewFileData>
ZvDesignFileUserPromptsCli::promptForNewDesignData(const QString &path, const std::optional<QString> &mainDevice,
                                                   const std::optional<QStringList> &additionalDevices)
{
    // The main device comes first, then the additional ones in their given order: "A" with {"B",
    // "C"} gives {"A", "B", "C"}. With neither set the list stays empty and the data is still
    // marked accepted.
    QStringList devices;
    if (mainDevice)
        devices.append(*mainDevice);
    if (additionalDevices)
        devices.append(*additionalDevices);
    return std::make_unique<ZvDesignData>(ZvOpenNewFileData::accepted, path, std::move(devices), QStringList());
}

QString ZvDesignFileUserPromptsCli::promptForDeviceId(const norda::config_toolkit::ZvSelectedDevices &)
{
    return QString();
}

QString ZvDesignFileUserPromptsCli::promptForItem(const QString &,
                                                  const QList<norda::config_toolkit::ZvSelectableItem> &)
{
    // Empty even when a single item is offered: nothing is picked on the user's behalf.
    return QString();
}

void ZvDesignFileUserPromptsCli::beginWaitCursor() {}

void ZvDesignFileUserPromptsCli::endWaitCursor() {}

void ZvDesignFileUserPromptsCli::showError(const QString &text, const QString &informativeText,
                                           const QString &detailedText)
{
    printMessage(QStringLiteral("ERROR"), text, informativeText, detailedText);
}

void ZvDesignFileUserPromptsCli::showInformation(const QString &text, const QString &informativeText,
                                                 const QString &detailedText)
{
    printMessage(QStringLiteral("INFO"), text, informativeText, detailedText);
}

void ZvDesignFileUserPromptsCli::showWarning(const QString &text, const QString &informativeText,
                                             const QString &detailedText)
{
    printMessage(QStringLiteral("WARNING"), text, informativeText, detailedText);
}

bool ZvDesignFileUserPromptsCli::askYesNo(const QString &text, const QString &informativeText,
                                          const QString &detailedText)
{
    // noquote() keeps Qt from putting the text in quotes and escaping its line breaks.
    qCInfo(loggingCategoryLocal()).noquote() << QStringLiteral("Answered no: ") + text + QLatin1Char(' ')
                                                    + informativeText + QLatin1Char(' ') + detailedText;
    return false;
}

QWidget *ZvDesignFileUserPromptsCli::dialogParent()
{
    return nullptr;
}

bool ZvDesignFileUserPromptsCli::confirmDeleteForeignLock(const std::string &hostName, const std::string &userName)
{
    // A lock of another host is never removed from the command line. The
    // manager reports nothing for a kept lock, so this is the only reason the
    // user gets.
    const QString host = QString::fromStdString(hostName);
    // The user name may be empty, hence two sentences. The two-argument arg() fills both markers
    // in one pass, so a "%2" inside a user name is not replaced by the host.
    const QString text = userName.empty()
                             ? tr("The design is locked on host '%1'.").arg(host)
                             : tr("The design is locked by user '%1' on host '%2'.")
                                   .arg(QString::fromStdString(userName), host);
    showError(text, tr("The design was not changed."), QString());
    return false;
}

void ZvDesignFileUserPromptsCli::printMessage(const QString &level, const QString &text,
                                              const QString &informativeText, const QString &detailedText)
{
    if (m_muted) {
        // One record per line: the log marks only the first line of a record,
        // and a bare line on the error stream reads as the program's own.
        static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
        // Only the first line carries the level: "ERROR", "a", "" and "b\r\nc" become the records
        // "ERROR: a", "b" and "c", the empty part being skipped.
        const QString message = level + QStringLiteral(": ") + text + QLatin1Char('\n') + informativeText
                                + QLatin1Char('\n') + detailedText;
        for (const QString &line : message.split(lineBreaks, Qt::SkipEmptyParts))
            qCInfo(loggingCategoryLocal()).noquote() << line;
        return;
    }
    // The brackets stay when the informative text is empty, as in "INFO: Saved[]".
    const QByteArray first = (level + QStringLiteral(": ") + text + QLatin1Char('[') + informativeText
                              + QStringLiteral("]\n"))
                                 .toUtf8();
    std::fwrite(first.constData(), 1, size_t(first.size()), stdout);
    // Standard output to a pipe or file is normally buffered in blocks; the flush lets a reader
    // see the line while the run goes on.
    std::fflush(stdout);
    // An empty detailed text still writes its line break, so a message takes at least two lines.
    const QByteArray second = (detailedText + QLatin1Char('\n')).toUtf8();
    std::fwrite(second.constData(), 1, size_t(second.size()), stdout);
    std::fflush(stdout);
}
