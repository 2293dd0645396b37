/*
 * Finds which of a program's help documents exist on disk and gives each the label and F1 mark
 * from which the main window builds a help action. When such an action is triggered, the window
 * hands the document's URL back here to be opened.
 */
#include "gui/windows/helpdocuments.h"

#include "gui/windows/mainwindow.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/messageboxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::BoxText;
using varentek::lvx::shared_toolkit::execMessageBox;
using varentek::lvx::shared_toolkit::LinkSource;
using varentek::lvx::shared_toolkit::openExternalLink;

QList<ZvHelpDocument> helpDocuments(const QDir& folder, const QString& executableName)
{
    const QString baseName = QFileInfo(executableName).baseName();
    QStringList found;
    for (const QString& candidate : {folder.filePath(QStringLiteral("docs/help/index.html")),
                                     folder.filePath(QStringLiteral("docs/%1.pdf").arg(baseName))}) {
        if (QFile::exists(candidate))
            found << candidate;
    }

    // The paths are collected first because the label depends on their number: a single document
    // reads "View Help", while two carry their type, "View Help (HTML)" and "View Help (PDF)".
    QList<ZvHelpDocument> documents;
    for (const QString& path : found) {
        ZvHelpDocument document;
        document.filePath = path;
        // The list is still empty only for the first document. Qt treats a shortcut shared by two
        // enabled actions as ambiguous and triggers neither.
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
    if (openExternalLink(url, LinkSource::OwnText))
        return;
    // A local file is shown as a plain path, while the link keeps the full URL.
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
    execMessageBox({.icon = QMessageBox::Critical, .title = QCoreApplication::applicationName(),
                    .text = BoxText::markup(QObject::tr("Unable to open document: %1"), {BoxText::link(url, shown)})},
                   parent);
}

} // namespace norda::config_toolkit
