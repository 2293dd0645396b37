/*
 * Runs a folder dialog and checks the folder only after it was accepted. Acceptance leads to
 * accept(), which either emits the folder or shows a modal message and calls open() again, so this
 * goes round until a folder fits or the user cancels.
 */
#include "toolkit/widgets/lvximportbspapp.h"

#include "queryapi/environment/directorychecks.h"
#include "toolkit/widgets/messageboxes.h"

#include <QFileDialog>

namespace varentek::lvx::shared_toolkit {

LvxImportBspApp::LvxImportBspApp(const int &type, QWidget *parent)
    : dialog(new QFileDialog(parent, QString(), QString(), QString()))
    , importType(type)
{
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::accepted, this, &LvxImportBspApp::accept);
}

LvxImportBspApp::~LvxImportBspApp()
{
    // Null when the parent has deleted the dialog already; deleting null does nothing.
    delete dialog.data();
}

void LvxImportBspApp::open()
{
    if (!dialog)
        return;
    // Empty before the first acceptance; restoreState() then changes nothing.
    dialog->restoreState(dialogState);
    dialog->open();
}

void LvxImportBspApp::accept()
{
    const QStringList selected = dialog->selectedFiles();
    const QString chosen = selected.isEmpty() ? QString() : selected.first();
    const QDir folder(chosen);
    const bool isBsp = importType == 0;
    // An empty path would name the working folder.
    const bool fits = !chosen.isEmpty()
                      && (isBsp ? lvxqueryapi::isBspDirectory(folder) : lvxqueryapi::hasMakefile(folder));
    // Saved before the outcome is acted on, so that a refused folder also leaves its place for the
    // reopening.
    dialogState = dialog->saveState();
    if (fits) {
        emit directorySelected(folder);
        return;
    }
    execMessageBox({.icon = QMessageBox::Critical,
                    .title = tr("Location"),
                    .text = tr("Directory '%1' does not appear to be a Lumivex™ %2. Select another directory.")
                                .arg(chosen, isBsp ? tr("BSP") : tr("application")),
                    .buttons = QMessageBox::Close},
                   dialog);
    open();
}

} // namespace varentek::lvx::shared_toolkit
