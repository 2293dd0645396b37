// BSPs from outside the manifest database: imported from a folder, made by
// the BSP creation tool, and the parent directory browsed for.
#include "toolkit/widgets/boardselectionwidget.h"

#include "queryapi/app/bspinstance.h"
#include "queryapi/queryapierror.h"
#include "toolkit/env/temporarystoragebsps.h"
#include "toolkit/toolkithelpers.h"
#include "toolkit/widgets/boardselectionwidgetinternal.h"
#include "toolkit/widgets/lvximportbspapp.h"
#include "toolkit/widgets/messageboxes.h"

#include "ui_BoardForm.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace varentek::lvx::shared_toolkit {

namespace {

// How a run of the BSP creation tool ended.
struct CreatorRun
{
    // While this is false the tool never ran, and the other fields are just their defaults.
    bool started = false;
    // The user closed the waiting dialog; the tool was ended.
    bool cancelled = false;
    bool crashed = false;
    // Filled in only when the run was not cancelled, and meaningful only when crashed is false.
    int exitCode = 0;
};

} // namespace

// The dialog has no buttons, so the user can only close it, which rejects it. An accepted result
// therefore has to come from the code that opened it, once the tool has ended.
QDialog *makeCreatorWaitingDialog(QWidget *parent)
{
    auto *dialog = new QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog->setObjectName(QStringLiteral("creatorWaitingDialog"));
    dialog->setWindowTitle(BoardSelectionWidget::tr("Waiting for the Corvane to be completed."));
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(dialog);
    layout->addWidget(new QLabel(BoardSelectionWidget::tr("This dialog will close when Corvane finishes running."),
                                 dialog));
    return dialog;
}

namespace {

// Runs `tool` on `folder` under the modal waiting dialog. Standard output
// goes to the null device too: an unread pipe stalls a talkative tool once it
// is full. Closing the dialog cancels: the tool is ended and waited for, so
// that a half-written folder is never read.
CreatorRun runCreatorTool(QWidget *parent, const QString &tool, const QString &folder,
                          const CreatorToolTimings &timings)
{
    CreatorRun run;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The arguments go as a list, so a folder path with spaces reaches the tool as one argument.
    process.start(tool, {QStringLiteral("--create-from-mpn"), folder}, QIODevice::ReadWrite);
    if (!process.waitForStarted(timings.startTimeoutMs))
        return run;
    run.started = true;

    // Owned here although it has a parent: deleting it on return takes it out of the parent's
    // children. It is declared after the process its timer callback reads, so it is destroyed
    // first.
    const std::unique_ptr<QDialog> dialog(makeCreatorWaitingDialog(parent));
    QTimer poll;
    poll.setInterval(timings.pollIntervalMs);
    // The ticks are delivered by the dialog's own event loop. Asking for the state, instead of
    // waiting for a finished signal, also catches a tool that ended before the loop began.
    QObject::connect(&poll, &QTimer::timeout, dialog.get(), [&process, &dialog] {
        if (process.state() == QProcess::NotRunning)
            dialog->accept();
    });
    poll.start();
    // Blocks until the callback accepts or the user closes the dialog. A tool that ends after the
    // last tick but before the user closes the dialog still counts as cancelled.
    run.cancelled = dialog->exec() != QDialog::Accepted;
    poll.stop();

    if (run.cancelled) {
        // A polite request first. After the grace period the process is killed, and the wait then
        // has no time limit, because the caller may remove the folder as soon as this returns.
        process.terminate();
        if (!process.waitForFinished(timings.cancelGraceMs)) {
            process.kill();
            process.waitForFinished(-1);
        }
        return run;
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    return run;
}

} // namespace

void BoardSelectionWidget::showError(const QString &text)
{
    execMessageBox({.icon = QMessageBox::Critical, .title = tr("Error"), .text = text}, this);
}

// Makes a temporary folder, runs the tool on it and passes the BSP found there to
// directorySelected. On every path that returns before the release, the guard still holds the
// folder.
void BoardSelectionWidget::createPressed()
{
    if (!bspStorage)
        return;
    const QString folder = bspStorage->createDirectory();
    // Declared before the run, so that the tool has ended before its folder
    // goes.
    TemporaryBSPGuard guard(bspStorage, folder);
    if (folder.isEmpty()) {
        showError(tr("Failed to launch Corvane."));
        return;
    }
    const CreatorRun run = runCreatorTool(this, bspStorage->creatorToolPath(), folder, creatorTimings);
    if (!run.started) {
        showError(tr("Failed to launch Corvane."));
        return;
    }
    if (run.cancelled)
        return;
    // Tested before the exit code, which means nothing after a crash.
    if (run.crashed) {
        showError(tr("Corvane crashed."));
        return;
    }
    switch (run.exitCode) {
    case 0: {
        const QString bsp = TemporaryStorageBSPs::findBspDirectory(folder);
        if (bsp.isEmpty()) {
            showError(tr("BSP hasn't been created in the temporary directory."));
            return;
        }
        // The new row will refer to this folder by its path, so the guard must let go of it first.
        guard.release();
        directorySelected(QDir(bsp));
        return;
    }
    // Ends quietly, without a message, unlike the other non-zero codes. An unlisted code such as 3
    // is shown as "{3}".
    case 198:
        return;
    case 199:
        showError(tr("Failed to create a BSP."));
        return;
    default:
        showError(tr("Corvane returned an error code {%1}.").arg(run.exitCode));
        return;
    }
}

// The warning in EAP mode does not stop the import: the importer opens whatever the user answers.
void BoardSelectionWidget::importPressed()
{
    if (config.eapMode)
        execMessageBox({.icon = QMessageBox::Warning, .title = tr("Check your BSP"),
                        .text = tr("You're currently in EAP mode. Before importing the BSP, make sure "
                                   "it's supported by the active EAP. Otherwise, you might encounter "
                                   "issues later when working with the project.")},
                       nullptr);
    importer->open();
}

void BoardSelectionWidget::browsePressed()
{
    const QString answer = QFileDialog::getExistingDirectory(this, tr("Select Parent Directory"),
                                                             QString(), QFileDialog::ShowDirsOnly);
    if (answer.isEmpty())
        return;
    // Choosing another directory ends automatic filling. Confirming the one already shown keeps
    // it.
    if (answer != form->directoryLineEdit->text())
        config.autoParentDirectory = false;
    form->directoryLineEdit->setText(answer);
}

// Adds a row for an imported folder and makes it current. An empty folder or one already listed is
// dropped without a message, while a folder that fails to load or has an unaccepted kind is
// reported.
void BoardSelectionWidget::directorySelected(QDir importDir)
{
    if (importDir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
        return;
    // The absolute path is the row's identity, but links are not resolved, so one folder reached
    // by two paths gives two rows.
    const QString path = importDir.absolutePath();
    for (QTreeWidgetItemIterator it(form->treeBoards); *it; ++it) {
        if (itemTypeOf(*it) == ImportedBspItem && (*it)->data(0, ItemIdRole).toString() == path)
            return;
    }

    lvxqueryapi::QueryAPIErrorList errors;
    const std::shared_ptr<lvxqueryapi::BspInstance> bsp = loadBspGuarded(errors, importDir);
    if (!bsp) {
        QString text;
        for (const lvxqueryapi::QueryAPIError &error : std::as_const(errors))
            text += QString::fromUtf8(error.what()) + QLatin1Char('\n');
        showError(text);
        return;
    }
    if (!isKindAccepted(bsp->kind(), config.acceptBspGen1To3, config.acceptBspGen4Plus)) {
        showError(tr("This directory either does not contain a BSP, or the BSP is in an "
                     "unsupported format."));
        return;
    }
    auto *row = new QTreeWidgetItem(groupItem(tr("Import")));
    row->setData(0, ItemTypeRole, QVariant::fromValue(ImportedBspItem));
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    row->setText(0, stripTargetPrefix(importDir.dirName()));
    row->setData(0, ItemIdRole, path);
    // Comes last: boardInfo needs the row's type and path as soon as the row is current.
    form->treeBoards->setCurrentItem(row);
}

} // namespace varentek::lvx::shared_toolkit
