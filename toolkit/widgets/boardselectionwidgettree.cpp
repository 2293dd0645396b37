// The board tree: its rows built from the manifest database, their version
// lists, the filter, and the rows of connected devices.
#include "toolkit/widgets/boardselectionwidget.h"

#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "toolkit/texthelpers.h"
#include "toolkit/toolkithelpers.h"
#include "toolkit/widgets/applicationhelpers.h"
#include "toolkit/widgets/spancolumnsdelegate.h"

#include "ui_BoardForm.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::BspGroup;
using lvxqueryapi::BspItem;
using lvxqueryapi::ManifestItem;
using lvxqueryapi::TagVersion;

namespace {

// Releases rank above a tag marked latest, and that above everything else.
int tagRank(const TagVersion &tag)
{
    if (tag.isRelease())
        return 2;
    return tag.latest ? 1 : 0;
}

} // namespace

// Rank decides before the version does, so any release counts as newer than a non-release,
// whatever their numbers. Equal tags give false, which lets a search keep the first one it met.
bool isNewerTag(const TagVersion &a, const TagVersion &b)
{
    const int rankA = tagRank(a);
    const int rankB = tagRank(b);
    if (rankA != rankB)
        return rankA > rankB;
    return a.compare(b) > 0;
}

void BoardSelectionWidget::clearTree()
{
    // Blocks only this widget's own signals. The tree still sends its own, so slots may run while
    // rows go, but what they emit from here reaches nobody.
    const QSignalBlocker blocker(this);
    form->importButton->setEnabled(false);
    form->createButton->setEnabled(false);
    form->treeBoards->clear();
    // The headers were deleted with the tree's items, so the cached pointers must go too, or
    // groupItem would return dead rows.
    groupItems.clear();
}

// Rebuilds the tree from the manifest database. Without a database it stays empty, but the buttons
// are still enabled and manifestDoneLoading is still sent.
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
            // A group with no acceptable version gets no row. This is decided before groupItem is
            // called, so that no empty header is left behind for it.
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
            // Equal texts span both chip columns, which includes a board with neither chip, where
            // both show noneText.
            const bool span = row->text(1) == row->text(2);
            row->setData(1, spanColumnsStyledDelegate::SpanRole, span);
            row->setData(2, spanColumnsStyledDelegate::SpanRole, span);
        }
        if (versions) {
            tree->setItemWidget(row, 3, versions);
            // Connected only now, after the list has chosen its initial version, so that filling
            // the tree does not set off destination updates.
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

    // The rows are new and none is hidden, so a filter typed earlier has to be applied again.
    const QString filterText = form->filterLineEdit->lineEdit()->text();
    if (!filterText.isEmpty())
        filterTextChanged(filterText);
}

// Finds or creates the header of a category, one for each name. Imported BSPs and detected devices
// get their headers here too, so a manifest category of the same name would share the header.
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

// Lists the versions that pass all three checks and preselects one: the newest of source kind 2
// or, without any, the newest of all. If nothing passes, the box is empty and its index is -1. The
// box starts as this widget's child, and the caller places or deletes it.
QComboBox *BoardSelectionWidget::createVersionComboBox(const QList<std::shared_ptr<BspItem>> &versions)
{
    auto *box = new QComboBox(this);
    int newestKind2 = -1;
    int newest = -1;
    // Runs parallel to the entries of the box: tags[i] belongs to entry i. The pointers stay valid
    // because the versions list holds the items.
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
    // For example, with releases 1.0 and 2.0 of another kind at 0 and 1, and release 1.5 of kind 2
    // at 2, newest is 1 and newestKind2 is 2, so entry 2 is preselected.
    box->setCurrentIndex(newestKind2 >= 0 ? newestKind2 : newest);
    return box;
}

// Hides the rows that don't match, and each header left without a visible row.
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
            // A hidden row must not stay the current one, or a board the user can't see would
            // still be the selected board.
            if (!matches && tree->currentItem() == row)
                tree->setCurrentIndex(QModelIndex());
            anyMatch = anyMatch || matches;
        }
        header->setHidden(!anyMatch);
        if (!anyMatch)
            header->setSelected(false);
        // With an empty filter, the groups stay expanded or collapsed as they were.
        if (!filterText.isEmpty())
            header->setExpanded(anyMatch);
    }
}

// Tries the visible texts first, then the group's description and summary or the imported path.
// Version numbers are not searched, since they are in a combo box and not in the row's text.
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
    // Rows that stand for neither, such as an unrecognized device, can still be found by their
    // stored id.
    return matchesFilter(filter, row->data(0, ItemIdRole).toString());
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
    // Only the first dash counts: "A-B-C" gives "B-C", and text without a dash is returned whole.
    const qsizetype dash = text.indexOf('-');
    return dash < 0 ? text : text.mid(dash + 1);
}

} // namespace

// The protocol token must go before the cut because it contains a dash itself.
// "CMSIS-DAP-12345678" becomes "-12345678" and then "12345678"; cutting first would leave
// "DAP-12345678".
QString BoardSelectionWidget::deviceSerial(const QString &bulkId)
{
    return QString::fromUtf8(afterFirstDash(bulkIdWithoutProtocol(bulkId)));
}

QString BoardSelectionWidget::deviceDisplayName(const QString &bulkId, const QString &name)
{
    // The first six bytes are enough to tell probes apart on screen: name "KIT" with serial
    // "12345678" reads "KIT (123456)". The full serial is in the row's tool tip.
    const QByteArray serial = afterFirstDash(bulkIdWithoutProtocol(bulkId)).left(6);
    return QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(serial));
}

// Recursive, because boards sit below the group headers and not at the top level.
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

// Searches depth first and begins with the row itself, so the result can be the row passed in.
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

// Adds a row below the header and notes its text under the bulk id, which is how
// removeDisconnectedDevice finds it again. The caller still has to set the chips and the stored
// id.
QTreeWidgetItem *BoardSelectionWidget::addDeviceRow(QTreeWidgetItem *header,
                                                    const QString &deviceBulkId,
                                                    const QString &boardId)
{
    auto *row = new QTreeWidgetItem(header);
    row->setData(0, ItemTypeRole, QVariant::fromValue(BoardItem));
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const QString name = deviceDisplayName(deviceBulkId, boardId);
    row->setText(0, name);
    // The serial is the probe's own: shown as it stands.
    row->setToolTip(0, plainToolTip(deviceSerial(deviceBulkId)));
    deviceRows[deviceBulkId].append(name);
    return row;
}

// Shows a probe under the detected group as a copy of each board row it matches, by the row's name
// first and through the database's kit list otherwise. Without a match, it gets one placeholder
// row, which is not selected.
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
        // Stored before the row becomes current, so that boardInfo can look up the board. With
        // several matches, the last row added ends up selected.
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
        // The header itself is excluded, as the search starts with it. takeChild hands the row
        // over to the caller, hence the delete.
        if (row && row != header)
            delete header->takeChild(header->indexOfChild(row));
    }
    // Hidden and not deleted: groupItem keeps the header cached, and the next connected device
    // shows it again.
    if (header->childCount() == 0)
        header->setHidden(true);
}

} // namespace varentek::lvx::shared_toolkit
