// How files reach the window: the command line, open requests, drops and
// the recent-file list.
#include "gui/windows/configmainwindow.h"

#include "codegen/configfilemanager.h"
#include "foundation/commandlineparser.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace norda::config_toolkit {

// A null parser counts as no options. With the config option the window is bound to one file;
// otherwise the first usable candidate wins: positional argument, pending request, last file, then
// a new configuration.
void ZvMainWindowExt::processCommandLine(ZvCommandLineParser* parser)
{
    const QString outputDir = QStringLiteral("output-dir");
    const QString config = QStringLiteral("config");
    if (parser && m_configFileManager && parser->isSet(outputDir))
        m_configFileManager->setOutputDir(parser->value(outputDir));
    if (parser && parser->isSet(config)) {
        if (m_configFileManager)
            m_configFileManager->setFixedFile(true);
        // updateActions never touches New and Open, so they stay disabled from here on. The
        // disabled Open action also makes acceptedDropPath refuse drops.
        for (QAction* action : {m_actionNew, m_actionClose, m_actionOpen, m_actionSaveAs}) {
            if (action)
                action->setEnabled(false);
        }
        // The returned status is ignored, and loadConfigReporting has already shown the failure.
        commandLineLoadFinished(loadConfigReporting(parser->absolutePathValue(config), false));
    } else {
        setAcceptDrops(true);
        QString path;
        const QStringList positional = parser ? parser->parser().positionalArguments() : QStringList();
        if (!positional.isEmpty()) {
            path = parser->absolutePath(positional.first());
            if (!QFileInfo::exists(path))
                path.clear();
        }
        // Unlike the other two candidates, a pending file isn't checked for existence; if it is
        // missing, the load fails and reports it.
        if (path.isEmpty())
            path = m_pendingFile;
        // Set before the load, so that a request arriving from now on is opened by openFileRequest
        // instead of being parked in m_pendingFile.
        m_readyToOpen = true;
        if (path.isEmpty() && reopenLastFile() && !m_lastFileName.isEmpty() && QFileInfo::exists(m_lastFileName))
            path = m_lastFileName;
        if (path.isEmpty())
            startWithNewConfig();
        else
            loadConfigReporting(path, false);
    }
    // A start with a new configuration adds no recent file, so the entries are brought up to date
    // here for that path too.
    updateRecentFileActions();
    updateUi();
}

// The dot is part of the test: with extension "abc", "x.ABC" passes and "xabc" does not.
// Directories and unreadable files are refused.
bool ZvMainWindowExt::isAcceptableFile(const QString& path)
{
    if (!m_configFileManager)
        return false;
    QString extension = m_configFileManager->fileExtension();
    if (!extension.startsWith(QLatin1Char('.')))
        extension.prepend(QLatin1Char('.'));
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// exit only asks the event loop to end and then returns, so the caller still finishes its updates.
// The result is success even after a failed load.
ZvStatus ZvMainWindowExt::commandLineLoadFinished(const ZvStatus& status)
{
    if (!status.isSuccess())
        QCoreApplication::exit(1);
    return successStatus();
}

void ZvMainWindowExt::addRecentFile(const QString& path)
{
    if (!recentFilesEnabled() || path.isEmpty())
        return;
    // Removing first keeps the list free of duplicates and moves a known file to the front: adding
    // C to A, B, C gives C, A, B.
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    while (m_recentFiles.size() > recentFileCount)
        m_recentFiles.removeLast();
    updateRecentFileActions();
}

void ZvMainWindowExt::removeRecentFile(const QString& path)
{
    if (!recentFilesEnabled())
        return;
    // Matches the exact string, so the path must be spelled as it was stored.
    m_recentFiles.removeAll(path);
    updateRecentFileActions();
}

void ZvMainWindowExt::updateRecentFileActions()
{
    if (!recentFilesEnabled())
        return;
    const bool fixed = m_configFileManager && m_configFileManager->isFixedFile();
    // A fixed file hides every entry, as opening another one is not allowed then; the list itself
    // is kept.
    const int shown = fixed ? 0 : int(std::min<qsizetype>(m_recentFiles.size(), recentFileCount));
    for (int i = 0; i < recentFileCount; ++i) {
        QAction* action = m_recentFileActions[i];
        if (!action)
            continue;
        if (i < shown) {
            const QString& path = m_recentFiles[i];
            action->setText(tr("&%1 %2").arg(QString::number(i + 1), path));
            // openRecentFile reads the path back from here, not from the text, which carries the
            // number and the mnemonic.
            action->setData(path);
            action->setStatusTip(tr("Open %1.").arg(path));
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    if (m_recentFilesSeparator)
        m_recentFilesSeparator->setVisible(shown > 0);
}

// Before start-up is done only the latest request is kept, and true means accepted, not opened.
// Later, false means the user kept the current configuration or the load failed.
bool ZvMainWindowExt::openFileRequest(const QString& path)
{
    if (!m_readyToOpen) {
        m_pendingFile = path;
        return true;
    }
    if (!canOpen())
        return false;
    return loadConfigReporting(path, false).isSuccess();
}

void ZvMainWindowExt::openFileWithPrompt(const QString& path, bool import)
{
    if (path.isEmpty())
        return;
    // Opening may first ask to save changes; importing only needs a loaded configuration.
    if (import ? canImport() : canOpen())
        loadConfigReporting(path, import);
}

void ZvMainWindowExt::openRecentFile()
{
    // sender() is null unless a signal made the call, so a direct call does nothing.
    if (auto* action = qobject_cast<QAction*>(sender()))
        openFileWithPrompt(action->data().toString(), false);
}

// Shared by enter, move and drop, so the cursor feedback and the drop itself follow the same
// rules. The first acceptable file wins and further ones are ignored.
QString ZvMainWindowExt::acceptedDropPath(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !m_actionOpen || !m_actionOpen->isEnabled()) {
        event->ignore();
        return {};
    }
    const auto accept = [event](const QString& path) {
        // Forces a copy, because a source that sees a move may delete the original file.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return path;
    };
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && isAcceptableFile(url.toLocalFile()))
            return accept(url.toLocalFile());
    }
    // A drop whose URLs are all refused may still name a file in its text.
    if (data->hasText() && isAcceptableFile(data->text()))
        return accept(data->text());
    event->ignore();
    return {};
}

void ZvMainWindowExt::dragEnterEvent(QDragEnterEvent* event)
{
    acceptedDropPath(event);
}

void ZvMainWindowExt::dragMoveEvent(QDragMoveEvent* event)
{
    acceptedDropPath(event);
}

void ZvMainWindowExt::dropEvent(QDropEvent* event)
{
    const QString path = acceptedDropPath(event);
    if (!path.isEmpty())
        openFileWithPrompt(QFileInfo(path).absoluteFilePath(), false);
}

} // namespace norda::config_toolkit
