#include "gui/windows/helpdocuments.h"

#include "gui/windows/mainwindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace norda::config_toolkit {

QList<ZvHelpDocument> helpDocuments(const QDir& folder, const QString& executableName)
{
    const QString baseName = QFileInfo(executableName).baseName();
    QStringList found;
    for (const QString& candidate : {folder.filePath(QStringLiteral("docs/help/index.html")),
                                     folder.filePath(QStringLiteral("docs/%1.pdf").arg(baseName))}) {
        if (QFile::exists(candidate))
            found << candidate;
    }

    QList<ZvHelpDocument> documents;
    for (const QString& path : found) {
        ZvHelpDocument document;
        document.filePath = path;
        document.takesF1 = documents.isEmpty();
        if (found.size() == 1) {
            document.actionText = ZvMainWindow::tr("&View Help");
        } else {
            const QString suffix = QFileInfo(path).suffix().toUpper();
            document.actionText = document.takesF1 ? ZvMainWindow::tr("&View Help (%1)").arg(suffix)
                                                   : ZvMainWindow::tr("View Help (%1)").arg(suffix);
        }
        documents << document;
    }
    return documents;
}

void openHelpDocument(QWidget* parent, const QUrl& url)
{
    if (QDesktopServices::openUrl(url))
        return;
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
    QMessageBox::critical(parent, QCoreApplication::applicationName(),
                          QObject::tr("Unable to open document: <a href=\"%1\">%2</a>")
                              .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), shown.toHtmlEscaped()));
}

} // namespace norda::config_toolkit
