#include "toolkit/widgets/boardselectionwidget.h"

#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/queryapierror.h"
#include "toolkit/env/temporarystoragebsps.h"
#include "toolkit/texthelpers.h"
#include "toolkit/toolkithelpers.h"
#include "toolkit/widgets/assetstoolbar.h"
#include "toolkit/widgets/lvximportbspapp.h"
#include "toolkit/widgets/setuplauncher.h"
#include "toolkit/widgets/spancolumnsdelegate.h"

#include "ui_BoardForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QScrollBar>
#include <QSignalBlocker>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::BspGroup;
using lvxqueryapi::BspItem;
using lvxqueryapi::ManifestItem;
using lvxqueryapi::TagVersion;

namespace {

const QString targetPrefix = QStringLiteral("TARGET_");

int tagRank(const TagVersion &tag)
{
    if (tag.isRelease())
        return 2;
    return tag.latest ? 1 : 0;
}

BoardSelectionWidget::ItemType itemTypeOf(const QTreeWidgetItem *item)
{
    return item->data(0, BoardSelectionWidget::ItemTypeRole).value<BoardSelectionWidget::ItemType>();
}

} // namespace

bool isNewerTag(const TagVersion &a, const TagVersion &b)
{
    const int rankA = tagRank(a);
    const int rankB = tagRank(b);
    if (rankA != rankB)
        return rankA > rankB;
    return a.compare(b) > 0;
}

BoardSelectionWidget::BoardSelectionWidget(QWidget *parent,
                                           std::shared_ptr<lvxqueryapi::IToolDb> toolDb,
                                           bool showVersions, bool showDestination,
                                           const QString &parentDirectory,
                                           TemporaryStorageBSPs *bspStorage)
    : QWidget(parent)
    , form(new Ui::BoardForm)
    , toolDb(std::move(toolDb))
    , noneText(QStringLiteral("<%1>").arg(tr("none")))
    , detectedGroupName(tr("** Detected Devices **"))
    , bspStorage(bspStorage)
{
    config.showVersions = showVersions;
    config.showDestination = showDestination;
    config.parentDirectory = parentDirectory;
    config.parentDirectoryEditable = parentDirectory.isEmpty();
    construct();
}

BoardSelectionWidget::BoardSelectionWidget(QWidget *parent, bool showVersions,
                                           bool showDestination, const QString &parentDirectory,
                                           TemporaryStorageBSPs *bspStorage)
    : BoardSelectionWidget(parent, nullptr, showVersions, showDestination, parentDirectory,
                           bspStorage)
{
}

BoardSelectionWidget::~BoardSelectionWidget()
{
    delete form;
}

void BoardSelectionWidget::construct()
{
    importer = std::make_shared<LvxImportBspApp>(0, this);
    form->setupUi(this);
    form->textBrowserDescription->setCurrentFont(QApplication::font("MS Shell Dlg 2"));

    auto *toolbar = new AssetsToolbar(this, form->boardFilter, AssetsToolbar::TreeButtons);
    connect(toolbar, &AssetsToolbar::collapseTree, form->treeBoards, &QTreeWidget::collapseAll);
    connect(toolbar, &AssetsToolbar::expandTree, this, &BoardSelectionWidget::expandCategories);

    connect(form->importButton, &QPushButton::clicked, this, &BoardSelectionWidget::importPressed);
    connect(form->directoryBrowseButton, &QPushButton::clicked, this,
            &BoardSelectionWidget::browsePressed);
    connect(form->createButton, &QPushButton::clicked, this, &BoardSelectionWidget::createPressed);
    connect(form->treeBoards, &QTreeWidget::currentItemChanged, this,
            &BoardSelectionWidget::treeWidgetItemChanged);
    connect(form->filterLineEdit, &FilterBox::filterTextChanged, this,
            &BoardSelectionWidget::filterTextChanged);
    connect(form->directoryLineEdit, &QLineEdit::textEdited, this,
            &BoardSelectionWidget::directoryEdited);
    connect(importer.get(), &LvxImportBspApp::directorySelected, this,
            &BoardSelectionWidget::directorySelected);
    connect(form->bspNameLineEdit, &QLineEdit::textEdited, this,
            &BoardSelectionWidget::bspNameEdited);
    connect(form->treeBoards, &QTreeWidget::itemExpanded, this, &BoardSelectionWidget::itemExpanded);
    QHeaderView *header = form->treeBoards->header();
    connect(header, &QHeaderView::sectionClicked, this, &BoardSelectionWidget::onHeaderClick);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            &BoardSelectionWidget::sortIndicatorChanged);
    connect(form->filterLineEdit, &KeySwitchableFilterBox::downArrowKeyPressed, this,
            &BoardSelectionWidget::switchToBoardsTree);
    connect(form->treeBoards, &KeySwitchableTreeWidget::upArrowKeyPressed, this,
            &BoardSelectionWidget::switchToFilter);
    connect(form->sdkWidget, &SdkSelectionWidget::sdkSelectionChanged, this,
            &BoardSelectionWidget::sdkSelectionChanged);
    connect(
        form->warningLabel, &QLabel::linkActivated, form->warningLabel,
        [toolDb = toolDb](const QString &link) { launchSetupTool(link, toolDb); },
        Qt::DirectConnection);

    form->formLayout->setRowVisible(1, false);
    updateVersionColumn();
    updateDestinationGroup();

    form->textBrowserDescription->setFocusPolicy(Qt::NoFocus);
    form->importButton->setEnabled(false);
    form->createButton->setEnabled(false);
    nameEntryMode = 0;
    setBspStorage(bspStorage);
}

void BoardSelectionWidget::configure(const BoardSelectionConfig &newConfig)
{
    config = newConfig;
    updateVersionColumn();
    updateDestinationGroup();
    if (config.spanChipColumns)
        installSpanDelegate();
    updateSdkRow();
    populateTree();
}

void BoardSelectionWidget::setManifestDb(std::shared_ptr<lvxqueryapi::ManifestDb> db,
                                         bool showVersions, bool showDestination,
                                         const lvxqueryapi::Version &toolsVersion,
                                         int flowVersion, bool acceptBspGen1To3,
                                         bool acceptBspGen4Plus, const QString &parentDirectory)
{
    BoardSelectionConfig fresh;
    fresh.manifestDb = std::move(db);
    fresh.showVersions = showVersions;
    fresh.showDestination = showDestination;
    fresh.toolsVersion = toolsVersion;
    fresh.flowVersion = flowVersion;
    fresh.acceptBspGen1To3 = acceptBspGen1To3;
    fresh.acceptBspGen4Plus = acceptBspGen4Plus;
    fresh.parentDirectory = parentDirectory;
    fresh.parentDirectoryEditable = parentDirectory.isEmpty();
    configure(fresh);
}

void BoardSelectionWidget::setBspStorage(TemporaryStorageBSPs *storage)
{
    bspStorage = storage;
    if (storage)
        form->createButton->setVisible(true);
}

void BoardSelectionWidget::setCreatorToolTimings(const CreatorToolTimings &timings)
{
    creatorTimings = timings;
}

void BoardSelectionWidget::setNameEntryMode(int mode)
{
    nameEntryMode = mode;
}

void BoardSelectionWidget::setParentDirectoryText(const QString &text)
{
    form->directoryLineEdit->setText(text);
}

QByteArray BoardSelectionWidget::saveSplitterState() const
{
    return form->splitter->saveState();
}

bool BoardSelectionWidget::restoreSplitterState(const QByteArray &state)
{
    return form->splitter->restoreState(state);
}

void BoardSelectionWidget::updateVersionColumn()
{
    form->treeBoards->setColumnHidden(3, !config.showVersions);
}

void BoardSelectionWidget::updateDestinationGroup()
{
    if (!config.showDestination) {
        form->destinationGroupBox->setEnabled(false);
        form->destinationGroupBox->setVisible(false);
        return;
    }
    form->destinationGroupBox->setEnabled(true);
    form->destinationGroupBox->setVisible(true);
    form->directoryLineEdit->setText(config.parentDirectory);
    form->directoryLineEdit->setEnabled(config.parentDirectoryEditable);
    form->directoryBrowseButton->setEnabled(config.parentDirectoryEditable);
    if (nameEntryMode == 0)
        form->bspNameLineEdit->setEnabled(config.bspNameEditable);
    else if (nameEntryMode == 1)
        form->bspNameLineEdit->setEnabled(false);
    if (!config.parentDirectoryEditable) {
        form->directoryBrowseButton->setVisible(false);
        form->parentDirLayout->setSpacing(0);
    }
}

void BoardSelectionWidget::installSpanDelegate()
{
    if (spanDelegate)
        return;
    spanDelegate = new spanColumnsStyledDelegate(this);
    QTreeWidget *tree = form->treeBoards;
    spanDelegate->setView(tree);
    tree->setItemDelegateForColumn(1, spanDelegate);
    tree->setItemDelegateForColumn(2, spanDelegate);
    const auto repaint = [tree] { tree->viewport()->update(); };
    connect(tree->header(), &QHeaderView::sectionResized, tree, repaint);
    connect(tree->horizontalScrollBar(), &QScrollBar::sliderMoved, tree, repaint);
}

void BoardSelectionWidget::updateSdkRow()
{
    form->formLayout->setRowVisible(1, config.showSdkSelection);
    if (!config.showSdkSelection)
        return;
    lvxqueryapi::SdkGroupList groups;
    if (config.manifestDb)
        groups = config.manifestDb->sdkGroups();
    form->sdkWidget->populate(config.currentSdk, groups, config.sdkSelectionMode);
}

void BoardSelectionWidget::clearTree()
{
    const QSignalBlocker blocker(this);
    form->importButton->setEnabled(false);
    form->createButton->setEnabled(false);
    form->treeBoards->clear();
    groupItems.clear();
}

void BoardSelectionWidget::populateTree()
{
    QTreeWidget *tree = form->treeBoards;
    // Sorting while filling would re-sort on every inserted row.
    tree->setSortingEnabled(false);
    clearTree();

    QList<std::shared_ptr<BspGroup>> groups;
    if (config.manifestDb)
        groups = config.manifestDb->bspGroupsMatching({});
    for (const std::shared_ptr<BspGroup> &group : groups) {
        QComboBox *versions = nullptr;
        if (config.showVersions) {
            versions = createVersionComboBox(group->bspItems());
            if (versions->count() == 0) {
                delete versions;
                continue;
            }
            versions->setObjectName(QStringLiteral("combobox_%1").arg(group->name()));
        }
        auto *row = new QTreeWidgetItem(groupItem(group->category()));
        row->setData(0, ItemTypeRole, QVariant::fromValue(BoardItem));
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        row->setText(0, group->name());
        row->setData(0, ItemIdRole, group->id());
        const lvxqueryapi::BoardChips &chips = group->chips();
        row->setText(1, chips.mcu.isEmpty() ? noneText : chips.mcu);
        row->setText(2, chips.radio.isEmpty() ? noneText : chips.radio);
        if (config.spanChipColumns) {
            const bool span = row->text(1) == row->text(2);
            row->setData(1, spanColumnsStyledDelegate::SpanRole, span);
            row->setData(2, spanColumnsStyledDelegate::SpanRole, span);
        }
        if (versions) {
            tree->setItemWidget(row, 3, versions);
            connect(versions, &QComboBox::currentIndexChanged, this,
                    &BoardSelectionWidget::versionComboBoxIndexChanged);
        }
    }

    if (!groups.isEmpty()) {
        for (int column = 0; column < tree->columnCount(); ++column)
            tree->resizeColumnToContents(column);
        tree->setColumnWidth(0, tree->columnWidth(0) + 10);
    }
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);

    form->importButton->setEnabled(true);
    form->createButton->setEnabled(true);
    emit manifestDoneLoading();
    populated = true;

    const QString filterText = form->filterLineEdit->lineEdit()->text();
    if (!filterText.isEmpty())
        filterTextChanged(filterText);
}

QTreeWidgetItem *BoardSelectionWidget::groupItem(const QString &categoryName)
{
    const QString name = categoryName.isEmpty() ? tr("<Unspecified group>") : categoryName;
    if (QTreeWidgetItem *existing = groupItems.value(name))
        return existing;
    auto *header = new QTreeWidgetItem(QStringList{name});
    header->setData(0, ItemTypeRole, QVariant::fromValue(GroupItem));
    groupItems.insert(name, header);
    form->treeBoards->addTopLevelItem(header);
    return header;
}

QComboBox *BoardSelectionWidget::createVersionComboBox(const QList<std::shared_ptr<BspItem>> &versions)
{
    auto *box = new QComboBox(this);
    int newestKind2 = -1;
    int newest = -1;
    QList<const TagVersion *> tags;
    for (const std::shared_ptr<BspItem> &version : versions) {
        if (!version->hasFlowVersion(config.flowVersion)
            || !version->supportsToolsVersion(config.toolsVersion)
            || !hasLevelIn(version->capabilityGenerations(), config.acceptBspGen1To3,
                           config.acceptBspGen4Plus))
            continue;
        const int index = box->count();
        box->addItem(version->versionNum(), version->commit());
        tags.append(&version->commitVersion());
        if (newest < 0 || isNewerTag(*tags[index], *tags[newest]))
            newest = index;
        if (version->sourceKind() == 2
            && (newestKind2 < 0 || isNewerTag(*tags[index], *tags[newestKind2])))
            newestKind2 = index;
    }
    box->setCurrentIndex(newestKind2 >= 0 ? newestKind2 : newest);
    return box;
}

void BoardSelectionWidget::filterTextChanged(QString filterText)
{
    QTreeWidget *tree = form->treeBoards;
    const QRegularExpression filter = filterExpression(filterText);
    for (int h = 0; h < tree->topLevelItemCount(); ++h) {
        QTreeWidgetItem *header = tree->topLevelItem(h);
        bool anyMatch = false;
        for (int r = 0; r < header->childCount(); ++r) {
            QTreeWidgetItem *row = header->child(r);
            const bool matches = rowMatches(row, filter);
            row->setHidden(!matches);
            if (!matches && tree->currentItem() == row)
                tree->setCurrentIndex(QModelIndex());
            anyMatch = anyMatch || matches;
        }
        header->setHidden(!anyMatch);
        if (!anyMatch)
            header->setSelected(false);
        if (!filterText.isEmpty())
            header->setExpanded(anyMatch);
    }
}

bool BoardSelectionWidget::rowMatches(const QTreeWidgetItem *row, const QRegularExpression &filter) const
{
    for (int column = 0; column < row->columnCount(); ++column) {
        if (matchesFilter(filter, row->text(column)))
            return true;
    }
    const BoardSelectionInfo info = boardInfo(row);
    if (info.group)
        return matchesFilter(filter, info.group->description())
               || matchesFilter(filter, info.group->summary());
    if (info.importedDir)
        return matchesFilter(filter, info.importedDir->path());
    return matchesFilter(filter, row->data(0, ItemIdRole).toString());
}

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

QString BoardSelectionWidget::boardDisplayName(const BoardSelectionInfo &info)
{
    if (info.group)
        return info.group->name();
    if (info.importedDir)
        return info.importedDir->dirName();
    return {};
}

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

QString BoardSelectionWidget::stripTargetPrefix(const QString &name)
{
    return name.startsWith(targetPrefix) ? name.mid(targetPrefix.size()) : name;
}

void BoardSelectionWidget::treeWidgetItemChanged(const QTreeWidgetItem *pCurrent,
                                                 const QTreeWidgetItem *)
{
    form->directoryLineEdit->setEnabled(config.parentDirectoryEditable);
    form->directoryBrowseButton->setEnabled(config.parentDirectoryEditable);
    form->bspNameLineEdit->setEnabled(config.bspNameEditable);

    const BoardSelectionInfo info = boardInfo(pCurrent);
    QString description;
    QString boardName;
    int availability = 0;
    if (info.group) {
        availability = info.group->availability();
        const QString url = info.group->documentationUrl().toString();
        const QString title = url.isEmpty()
                                  ? info.group->name()
                                  : QStringLiteral("<a href=\"%1\">%2</a>").arg(url, info.group->name());
        description = QStringLiteral("%1<br /><br />%2<br />%3")
                          .arg(title, info.group->summary(), info.group->description());
        boardName = info.group->name();
        if (availability == 0 && nameEntryMode == 1)
            form->bspNameLineEdit->setEnabled(config.bspNameEditable && selectedFlowVersionCode() == 2);
    } else if (info.importedDir) {
        description = tr("This is an imported BSP, located at %1.").arg(info.importedDir->path());
        boardName = info.importedDir->dirName();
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
        if (pCurrent && pCurrent->childCount() == 0)
            description = tr("This device cannot be identified. Manually select the kit from the "
                             "existing list, or click \"Browse for BSP...\" and select it on disk.");
    }
    form->textBrowserDescription->setHtml(description);

    if (!info.importedDir && (config.autoParentDirectory || config.autoBspName) && availability == 0)
        updateDestinationFields(info, boardName);

    QString tip;
    if (availability != 0) {
        showNotice(this, form->warningLabel, tr("BSP"), availability);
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
    if (config.autoParentDirectory && config.parentDirectoryFor)
        form->directoryLineEdit->setText(config.parentDirectoryFor(version));
    if (config.autoBspName && config.bspNameFor && version)
        form->bspNameLineEdit->setText(
            config.bspNameFor(boardName, form->directoryLineEdit->text(), version->maxFlowVersion()));
}

void BoardSelectionWidget::directoryEdited(QString)
{
    config.autoParentDirectory = false;
}

void BoardSelectionWidget::bspNameEdited(QString)
{
    config.autoBspName = false;
}

void BoardSelectionWidget::itemExpanded()
{
    for (int column = 0; column < form->treeBoards->columnCount(); ++column)
        form->treeBoards->resizeColumnToContents(column);
}

// QTreeView::expandAll leaves the headers' arrows, and the Left key, taking
// them for collapsed; expanding each header keeps the view's state whole.
void BoardSelectionWidget::expandCategories()
{
    for (int top = 0; top < form->treeBoards->topLevelItemCount(); ++top)
        form->treeBoards->topLevelItem(top)->setExpanded(true);
}

void BoardSelectionWidget::versionComboBoxIndexChanged(int)
{
    if (!config.autoParentDirectory && !config.autoBspName)
        return;
    const BoardSelectionInfo info = selectedBoard();
    updateDestinationFields(info, boardDisplayName(info));
}

void BoardSelectionWidget::onHeaderClick(int logicalIndex)
{
    if (logicalIndex >= 0 && logicalIndex <= 2)
        sortColumn = logicalIndex;
    form->treeBoards->header()->setSortIndicator(sortColumn, sortOrder);
}

void BoardSelectionWidget::sortIndicatorChanged(int logicalIndex, Qt::SortOrder order)
{
    if (logicalIndex < 0 || logicalIndex > 2)
        return;
    sortColumn = logicalIndex;
    sortOrder = order;
}

void BoardSelectionWidget::switchToBoardsTree()
{
    form->treeBoards->setFocus(Qt::OtherFocusReason);
}

void BoardSelectionWidget::switchToFilter()
{
    form->filterLineEdit->lineEdit()->setFocus(Qt::OtherFocusReason);
}

namespace {

// The bulk id without the probe-protocol token, as bytes: the serial is cut
// by bytes.
QByteArray bulkIdWithoutProtocol(const QString &bulkId)
{
    return bulkId.toUtf8().replace("CMSIS-DAP", "");
}

QByteArray afterFirstDash(const QByteArray &text)
{
    const qsizetype dash = text.indexOf('-');
    return dash < 0 ? text : text.mid(dash + 1);
}

} // namespace

QString BoardSelectionWidget::deviceSerial(const QString &bulkId)
{
    return QString::fromUtf8(afterFirstDash(bulkIdWithoutProtocol(bulkId)));
}

QString BoardSelectionWidget::deviceDisplayName(const QString &bulkId, const QString &name)
{
    const QByteArray serial = afterFirstDash(bulkIdWithoutProtocol(bulkId)).left(6);
    return QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(serial));
}

QList<QTreeWidgetItem *> BoardSelectionWidget::rowsNamed(const QString &text) const
{
    return form->treeBoards->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive
                                                 | Qt::MatchRecursive, 0);
}

QList<QTreeWidgetItem *> BoardSelectionWidget::findRowsForDevice(const QString &deviceName) const
{
    QList<QTreeWidgetItem *> rows;
    if (!config.manifestDb)
        return rows;
    for (const std::shared_ptr<const BspItem> &version : config.manifestDb->bspItemsForKit(deviceName))
        rows += rowsNamed(version->name());
    return rows;
}

QTreeWidgetItem *BoardSelectionWidget::findItemByText(QTreeWidgetItem *row, int column,
                                                      const QString &text)
{
    if (row->text(column) == text)
        return row;
    for (int i = 0; i < row->childCount(); ++i) {
        if (QTreeWidgetItem *found = findItemByText(row->child(i), column, text))
            return found;
    }
    return nullptr;
}

QTreeWidgetItem *BoardSelectionWidget::addDeviceRow(QTreeWidgetItem *header,
                                                    const QString &deviceBulkId,
                                                    const QString &boardId)
{
    auto *row = new QTreeWidgetItem(header);
    row->setData(0, ItemTypeRole, QVariant::fromValue(BoardItem));
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const QString name = deviceDisplayName(deviceBulkId, boardId);
    row->setText(0, name);
    row->setToolTip(0, deviceSerial(deviceBulkId));
    deviceRows[deviceBulkId].append(name);
    return row;
}

void BoardSelectionWidget::addConnectedDevice(QString deviceBulkId, QString deviceName)
{
    QTreeWidgetItem *header = groupItem(detectedGroupName);
    QList<QTreeWidgetItem *> matches = rowsNamed(deviceName);
    if (matches.isEmpty())
        matches = findRowsForDevice(deviceName);

    if (matches.isEmpty()) {
        const QString unknown = tr("Unknown Device");
        const QString id = deviceName == unknown ? unknown : tr("Unrecognized Device");
        QTreeWidgetItem *row = addDeviceRow(header, deviceBulkId, deviceName);
        row->setText(1, QStringLiteral("???"));
        row->setText(2, QStringLiteral("???"));
        row->setData(0, ItemIdRole, id);
    }
    QTreeWidget *tree = form->treeBoards;
    for (const QTreeWidgetItem *match : std::as_const(matches)) {
        const QString boardId = match->data(0, ItemIdRole).toString();
        const QString mcu = match->text(1);
        const QString radio = match->text(2);
        QTreeWidgetItem *row = addDeviceRow(header, deviceBulkId, boardId);
        row->setText(1, mcu);
        row->setText(2, radio);
        row->setData(0, ItemIdRole, boardId);
        tree->clearSelection();
        row->setSelected(true);
        tree->setCurrentItem(row);
    }
    header->setExpanded(true);
    header->setHidden(false);
}

void BoardSelectionWidget::removeDisconnectedDevice(QString deviceBulkId)
{
    QTreeWidgetItem *header = groupItem(detectedGroupName);
    for (const QString &name : deviceRows.value(deviceBulkId)) {
        QTreeWidgetItem *row = findItemByText(header, 0, name);
        if (row && row != header)
            delete header->takeChild(header->indexOfChild(row));
    }
    if (header->childCount() == 0)
        header->setHidden(true);
}

namespace {

// How a run of the BSP creation tool ended.
struct CreatorRun
{
    bool started = false;
    // The user closed the waiting dialog; the tool was ended.
    bool cancelled = false;
    bool crashed = false;
    int exitCode = 0;
};

} // namespace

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
    process.start(tool, {QStringLiteral("--create-from-mpn"), folder}, QIODevice::ReadWrite);
    if (!process.waitForStarted(timings.startTimeoutMs))
        return run;
    run.started = true;

    const std::unique_ptr<QDialog> dialog(makeCreatorWaitingDialog(parent));
    QTimer poll;
    poll.setInterval(timings.pollIntervalMs);
    QObject::connect(&poll, &QTimer::timeout, dialog.get(), [&process, &dialog] {
        if (process.state() == QProcess::NotRunning)
            dialog->accept();
    });
    poll.start();
    run.cancelled = dialog->exec() != QDialog::Accepted;
    poll.stop();

    if (run.cancelled) {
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
    QMessageBox::critical(this, tr("Error"), text, QMessageBox::Ok);
}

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
        guard.release();
        directorySelected(QDir(bsp));
        return;
    }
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

void BoardSelectionWidget::importPressed()
{
    if (config.eapMode)
        QMessageBox::warning(nullptr, tr("Check your BSP"),
                             tr("You're currently in EAP mode. Before importing the BSP, make sure "
                                "it's supported by the active EAP. Otherwise, you might encounter "
                                "issues later when working with the project."),
                             QMessageBox::Ok);
    importer->open();
}

void BoardSelectionWidget::browsePressed()
{
    const QString answer = QFileDialog::getExistingDirectory(this, tr("Select Parent Directory"),
                                                             QString(), QFileDialog::ShowDirsOnly);
    if (answer.isEmpty())
        return;
    if (answer != form->directoryLineEdit->text())
        config.autoParentDirectory = false;
    form->directoryLineEdit->setText(answer);
}

void BoardSelectionWidget::directorySelected(QDir importDir)
{
    if (importDir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
        return;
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
    form->treeBoards->setCurrentItem(row);
}

} // namespace varentek::lvx::shared_toolkit
