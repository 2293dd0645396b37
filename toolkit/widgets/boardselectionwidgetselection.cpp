// The selected board and its version, and the destination fields and the
// description that follow the selection.
#include "toolkit/widgets/boardselectionwidget.h"

#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "toolkit/widgets/boardselectionwidgetinternal.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/setuplauncher.h"

#include "ui_BoardForm.h"

#include <QComboBox>

namespace varentek::lvx::shared_toolkit {

namespace {

// Compared with case, so "target_" is not taken as the prefix.
const QString targetPrefix = QStringLiteral("TARGET_");

} // namespace

// Turns a row back into what it stands for: a manifest group looked up by its stored id, or a
// folder built from its stored path. A null item, a group header, or a board row without a
// database gives a result with neither.
BoardSelectionInfo BoardSelectionWidget::boardInfo(const QTreeWidgetItem *item) const
{
    if (!item)
        return {};
    switch (itemTypeOf(item)) {
    case BoardItem:
        if (config.manifestDb)
            return {config.manifestDb->bspGroup(item->data(0, ItemIdRole).toString()), {}};
        return {};
    case ImportedBspItem:
        return {nullptr, QDir(item->data(0, ItemIdRole).toString())};
    case GroupItem:
        break;
    }
    return {};
}

BoardSelectionInfo BoardSelectionWidget::selectedBoard() const
{
    return boardInfo(form->treeBoards->currentItem());
}

// The folder name of an imported BSP keeps its prefix here; callers that need it short use
// stripTargetPrefix.
QString BoardSelectionWidget::boardDisplayName(const BoardSelectionInfo &info)
{
    if (info.group)
        return info.group->name();
    if (info.importedDir)
        return info.importedDir->dirName();
    return {};
}

// The commit is the item data that createVersionComboBox stored in the row's list in column 3.
// Imported and detected rows have no such list, so they give an empty string.
QString BoardSelectionWidget::selectedVersionCommit() const
{
    if (!config.showVersions)
        return {};
    QTreeWidgetItem *current = form->treeBoards->currentItem();
    if (!current)
        return {};
    const auto *box = qobject_cast<QComboBox *>(form->treeBoards->itemWidget(current, 3));
    return box ? box->currentData().toString() : QString();
}

// 0 stands for no known version: no group is selected, or the commit finds no item in it.
int BoardSelectionWidget::selectedFlowVersionCode() const
{
    const BoardSelectionInfo info = selectedBoard();
    if (!info.group)
        return 0;
    const lvxqueryapi::ManifestItemPtr version = info.group->itemByCommit(selectedVersionCommit());
    return version ? version->maxFlowVersion() : 0;
}

void BoardSelectionWidget::selectedBoardForCreation(QString &boardName, QString &bspName,
                                                    int &flag) const
{
    bspName = form->bspNameLineEdit->text();
    const BoardSelectionInfo info = selectedBoard();
    if (info.group) {
        boardName = info.group->name();
        // Only code 1 raises the flag; codes 0 and 2 both give 0.
        flag = selectedFlowVersionCode() == 1 ? 1 : 0;
        return;
    }
    boardName = info.importedDir ? stripTargetPrefix(info.importedDir->dirName()) : QString();
    flag = 0;
}

void BoardSelectionWidget::selection(BoardSelectionInfo &info, QString &versionCommit,
                                     QString &parentDirectory, QString &bspName) const
{
    info = selectedBoard();
    versionCommit = selectedVersionCommit();
    parentDirectory = form->directoryLineEdit->text();
    bspName = form->bspNameLineEdit->text();
}

// "TARGET_KIT" becomes "KIT"; a name without the prefix comes back unchanged.
QString BoardSelectionWidget::stripTargetPrefix(const QString &name)
{
    return name.startsWith(targetPrefix) ? name.mid(targetPrefix.size()) : name;
}

// Brings the whole form in line with the new current row. The fields are first enabled as the
// configuration allows, then narrowed by the kind of row, and an unavailable board overrides both
// at the end. The signals go out last, when the fields are settled.
void BoardSelectionWidget::treeWidgetItemChanged(const QTreeWidgetItem *pCurrent,
                                                 const QTreeWidgetItem *)
{
    // Set afresh each time, since an unavailable board selected before may have left these
    // disabled.
    form->directoryLineEdit->setEnabled(config.parentDirectoryEditable);
    form->directoryBrowseButton->setEnabled(config.parentDirectoryEditable);
    form->bspNameLineEdit->setEnabled(config.bspNameEditable);

    const BoardSelectionInfo info = boardInfo(pCurrent);
    QString description;
    QString boardName;
    int availability = 0;
    if (info.group) {
        availability = info.group->availability();
        // The name and the link are plain values of the manifest; only its
        // summary and description are markup.
        const QString url = info.group->documentationUrl().toString();
        const QString name = info.group->name().toHtmlEscaped();
        const QString title = url.isEmpty() ? name
                                            : QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), name);
        // One call with three arguments replaces all the markers in a single pass, so a "%2"
        // within the name or summary is left as text.
        description = QStringLiteral("%1<br /><br />%2<br />%3")
                          .arg(title, info.group->summary(), info.group->description());
        boardName = info.group->name();
        // In this mode the name can be typed only for a version with code 2. The code is read from
        // the tree's current item, not from pCurrent, so both have to be the same row.
        if (availability == 0 && nameEntryMode == 1)
            form->bspNameLineEdit->setEnabled(config.bspNameEditable && selectedFlowVersionCode() == 2);
    } else if (info.importedDir) {
        description = tr("This is an imported BSP, located at %1.").arg(info.importedDir->path().toHtmlEscaped());
        boardName = info.importedDir->dirName();
        // Imported folders fill the fields only here, whatever the automatic flags say; the
        // general update further down leaves them out.
        if (nameEntryMode == 1) {
            form->bspNameLineEdit->setEnabled(config.bspNameEditable);
            updateDestinationFields(info, boardName);
        }
    } else {
        if (nameEntryMode == 1) {
            form->bspNameLineEdit->setEnabled(false);
            form->bspNameLineEdit->clear();
            form->directoryLineEdit->clear();
        }
        // Having no children tells an unidentified device's row from a filled group header, which
        // gets no description.
        if (pCurrent && pCurrent->childCount() == 0)
            description = tr("This device cannot be identified. Manually select the kit from the "
                             "existing list, or click \"Browse for BSP...\" and select it on disk.");
    }
    form->textBrowserDescription->setHtml(rebuiltOutsideRichText(description, Qt::RichText));

    if (!info.importedDir && (config.autoParentDirectory || config.autoBspName) && availability == 0)
        updateDestinationFields(info, boardName);

    QString tip;
    if (availability != 0) {
        showNotice(this, form->warningLabel, tr("BSP"), availability);
        // Listeners of treeItemChanged get an empty name for a board that can't be used, although
        // its description stays on show.
        boardName.clear();
        form->bspNameLineEdit->clear();
        form->bspNameLineEdit->setEnabled(false);
        form->directoryLineEdit->setEnabled(false);
        form->directoryBrowseButton->setEnabled(false);
        if (nameEntryMode == 1)
            form->directoryLineEdit->clear();
        tip = unavailableText(tr("BSP"), availability);
    } else {
        hideNotice(form->warningLabel);
    }
    emit okButtonStateChanged(availability == 0, tip);
    emit treeItemChanged(boardName);
}

// Fills the parent directory and the BSP name from the board. An imported folder that no longer
// exists falls through to the case without a group, where at most the name is cleared.
void BoardSelectionWidget::updateDestinationFields(const BoardSelectionInfo &info,
                                                   const QString &boardName)
{
    if (info.importedDir && info.importedDir->exists()) {
        form->bspNameLineEdit->setText(stripTargetPrefix(boardName));
        if (config.autoParentDirectory && config.parentDirectoryFor)
            form->directoryLineEdit->setText(config.parentDirectoryFor(nullptr));
        else
            form->directoryLineEdit->clear();
        return;
    }
    if (!info.group) {
        if (config.autoBspName)
            form->bspNameLineEdit->clear();
        return;
    }
    // No version stands behind a row whose versions are hidden: the folder
    // is asked for with an empty version, and no name is made up.
    const lvxqueryapi::ManifestItemPtr version = info.group->itemByCommit(selectedVersionCommit());
    // The directory comes first because the name is worked out from the text then in that field.
    if (config.autoParentDirectory && config.parentDirectoryFor)
        form->directoryLineEdit->setText(config.parentDirectoryFor(version));
    if (config.autoBspName && config.bspNameFor && version)
        form->bspNameLineEdit->setText(
            config.bspNameFor(boardName, form->directoryLineEdit->text(), version->maxFlowVersion()));
}

// Once the user has edited the directory, later selections no longer fill it in automatically.
void BoardSelectionWidget::directoryEdited(QString)
{
    config.autoParentDirectory = false;
}

void BoardSelectionWidget::bspNameEdited(QString)
{
    config.autoBspName = false;
}

// The fields follow the current row, whichever row's list has changed. If the user has taken over
// both fields, there is nothing to update.
void BoardSelectionWidget::versionComboBoxIndexChanged(int)
{
    if (!config.autoParentDirectory && !config.autoBspName)
        return;
    const BoardSelectionInfo info = selectedBoard();
    updateDestinationFields(info, boardDisplayName(info));
}

} // namespace varentek::lvx::shared_toolkit
