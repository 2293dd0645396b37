/*
 * Shows a manifest's libraries as a two-level tree, category above library, and translates between
 * its rows and asset requests. populate comes first: it builds the rows with a check box, an
 * optional Shared box and a version box, and records them by library id. The filter text and the
 * Show/Hide action both feed hideNonMatchingItems, which decides what is shown.
 * getSelectedLibraries reads the rows back as requests, and setSelectedLibraries writes requests
 * into rows and locks them. User changes leave as libraryChanged, while the filling methods block
 * signals so that their own changes stay silent.
 */
#include "toolkit/widgets/librarywidget.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/manifestdb/libitem.h"
#include "toolkit/texthelpers.h"
#include "toolkit/widgets/checkboxicon.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/filterbox.h"
#include "toolkit/widgets/keyswitchabletreewidget.h"
#include "toolkit/widgets/lvxcombobox.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/scopedkeys.h"
#include "toolkit/widgets/setuplauncher.h"

#include "ui_LibraryForm.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>

#include <optional>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::AssetRequest;
using lvxqueryapi::LibGroup;
using lvxqueryapi::LibItem;

namespace {

constexpr int nameColumn = 0;
constexpr int sharedColumn = 1;
constexpr int versionColumn = 2;
constexpr int uriRole = Qt::UserRole + 1;

using LibItemRef = std::shared_ptr<const LibItem>;

LvxComboBox *makeVersionBox()
{
    // No parent is set, so the caller must take ownership: comboHeight deletes its box, populate
    // gives its boxes to the tree.
    auto *box = new LvxComboBox;
    box->setFocusPolicy(Qt::StrongFocus);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Measured once per process: every row's height is that of its combo box.
int comboHeight()
{
    // A throwaway box is measured, which needs an existing QApplication; later font or style
    // changes do not alter the stored height.
    static const int height = [] {
        std::unique_ptr<LvxComboBox> box(makeVersionBox());
        return box->minimumSizeHint().height();
    }();
    return height;
}

bool isRow(const QTreeWidgetItem *item)
{
    // A library row has a parent and no children. Null and category items, which sit at the top
    // level, fail.
    return item && item->childCount() == 0 && item->parent();
}

} // namespace

LibraryWidget::LibraryWidget(QWidget *parent, std::shared_ptr<lvxqueryapi::IToolDb> toolDb)
    : QWidget(parent)
    , ui(new Ui::LibraryForm)
    , toolDb(std::move(toolDb))
{
    ui->setupUi(this);
    ui->warningLabel->hide();
    // The description is downloaded manifest text: web pages only.
    openLinksExternally(ui->textBrowserDescription, LinkSource::OutsideText);
    useRichTextResourcePolicy(ui->textBrowserDescription);

    showHideAction = new QAction(QIcon(QStringLiteral(":/images/filter")), tr("&Show/Hide excluded libraries"), this);
    showHideAction->setCheckable(true);
    showHideAction->setChecked(false);
    showHideAction->setStatusTip(
        tr("Show/Hide - Toggle to show only the items with check boxes selected or show all items."));
    collapseAllAction = new QAction(QIcon(QStringLiteral(":/images/collapseall")), tr("&Collapse All"), this);
    collapseAllAction->setStatusTip(tr("Collapse all nodes on the current tab."));
    expandAllAction = new QAction(QIcon(QStringLiteral(":/images/expandall")), tr("&Expand All"), this);
    expandAllAction->setStatusTip(tr("Expand all nodes on the current tab."));

    connect(showHideAction, &QAction::toggled, this, &LibraryWidget::hideExcludedLibsStateChanged);
    connect(collapseAllAction, &QAction::triggered, this, &LibraryWidget::collapseAll);
    connect(expandAllAction, &QAction::triggered, this, &LibraryWidget::expandAll);

    toolBar = new QToolBar(this);
    toolBar->setFocusPolicy(Qt::StrongFocus);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->addAction(showHideAction);
    toolBar->addAction(collapseAllAction);
    toolBar->addAction(expandAllAction);
    ui->filterGroup->addWidget(toolBar);
    // The same keys as the parameter view's tool bar, for the same jobs.
    setScopedKeys(showHideAction, this, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)});
    setScopedKeys(collapseAllAction, this, {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    setScopedKeys(expandAllAction, this, {QKeySequence(Qt::CTRL | Qt::Key_Plus)});

    connect(ui->lineEditFilter, &FilterBox::filterTextChanged, this, &LibraryWidget::filterTextChanged);
    connect(ui->lineEditFilter, &KeySwitchableFilterBox::downArrowKeyPressed, this,
            [this] { ui->treeWidget->setFocus(Qt::OtherFocusReason); });
    connect(ui->treeWidget, &KeySwitchableTreeWidget::upArrowKeyPressed, this,
            [this] { ui->lineEditFilter->lineEdit()->setFocus(Qt::OtherFocusReason); });
    connect(ui->treeWidget, &QTreeWidget::currentItemChanged, this, &LibraryWidget::treeWidgetItemChanged);
    connect(ui->treeWidget, &QTreeWidget::itemExpanded, this, &LibraryWidget::resizeColumns);
    // Every user change of a row reaches libraryChanged once: connected here,
    // not per fill.
    connect(ui->treeWidget, &QTreeWidget::itemChanged, this, &LibraryWidget::emitLibraryChanged);
    // The constructor's toolDb parameter has been moved from; `this->toolDb` names the member that
    // holds the pointer.
    connect(ui->warningLabel, &QLabel::linkActivated, this,
            [this](const QString &link) { launchSetupTool(link, this->toolDb); });
}

LibraryWidget::~LibraryWidget()
{
    // Frees just the struct of pointers; the form's widgets are children of this widget and go
    // with it.
    delete ui;
}

// Replaces the whole content, so earlier checks and version choices are lost. A null db leaves an
// empty tree.
void LibraryWidget::populate(std::shared_ptr<lvxqueryapi::ManifestDb> db, bool shared,
                             lvxqueryapi::ItemPredicate itemFilter)
{
    manifestDb = std::move(db);
    showShared = shared;
    QTreeWidget *tree = ui->treeWidget;
    // Shown again by a fill with Shared after one without.
    tree->setColumnHidden(sharedColumn, !showShared);

    // The fill itself is no user change.
    const QSignalBlocker blocker(tree);
    tree->clear();
    // Both maps hold plain pointers to items that clear() has just deleted, so they must be
    // emptied with the tree.
    groupItems.clear();
    libraryRows.clear();
    // The blocker hides the loss of the current row: empty its pane here.
    ui->textBrowserDescription->clear();
    hideNotice(ui->warningLabel);

    const QList<std::shared_ptr<LibGroup>> groups =
        manifestDb ? manifestDb->libGroupsMatching(std::move(itemFilter)) : QList<std::shared_ptr<LibGroup>>();
    for (const std::shared_ptr<LibGroup> &group : groups) {
        if (group->isHidden())
            continue;
        QTreeWidgetItem *parentItem = createGroupItem(group->category());
        auto *row = new QTreeWidgetItem(parentItem);
        const int availability = group->availability();
        // 0 means available. Another value leaves the row without a check state, which later code
        // takes as the sign that it cannot be chosen.
        if (availability != 0) {
            setItemUnavailable(row);
            const QString tip = unavailableText(tr("library"), availability);
            for (int column : {nameColumn, sharedColumn, versionColumn})
                row->setToolTip(column, tip);
        } else {
            row->setFlags(row->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            // Setting a state is also what makes the check box appear and what marks the row as
            // available for setSelectedLibraries.
            row->setCheckState(nameColumn, Qt::Unchecked);
        }
        row->setText(nameColumn, group->name());
        row->setData(nameColumn, Qt::UserRole, group->id());
        row->setData(nameColumn, uriRole, group->uri().toString());

        if (showShared) {
            auto *sharedBox = new QCheckBox;
            connect(sharedBox, &QCheckBox::stateChanged, this, &LibraryWidget::emitLibraryChanged);
            tree->setItemWidget(row, sharedColumn, sharedBox);
            sharedBox->setEnabled(availability == 0);
        }

        LvxComboBox *versions = makeVersionBox();
        // Each entry carries a shared pointer to its item, so the item stays alive and
        // getSelectedLibraries can read it back.
        for (const std::shared_ptr<LibItem> &item : group->libItems())
            versions->addItem(item->versionNum(), QVariant::fromValue(LibItemRef(item)));
        versions->setObjectName(QStringLiteral("combobox_%1").arg(group->name()));
        // Connected after the entries are added, because adding the first one changes the current
        // index and would be reported as a user change.
        connect(versions, &QComboBox::currentIndexChanged, this, &LibraryWidget::emitLibraryChanged);
        tree->setItemWidget(row, versionColumn, versions);

        libraryRows.insert(group->id(), row);
    }

    resizeColumns();
    adjustTreeWidgetHeight();
    // The tree's own case-sensitive order puts "<Unspecified group>" first.
    tree->sortItems(nameColumn, Qt::AscendingOrder);
    // Runs once control is back in the event loop and applies the Show/Hide state and the filter
    // text, which outlive a fill, to the new rows.
    QTimer::singleShot(0, this, &LibraryWidget::hideExcludedLibsStateChanged);
}

QTreeWidgetItem *LibraryWidget::createGroupItem(const QString &category)
{
    // Libraries without a category share one item under the placeholder text, which serves as
    // their key in groupItems.
    const QString text = category.isEmpty() ? tr("<Unspecified group>") : category;
    if (QTreeWidgetItem *existing = groupItems.value(text))
        return existing;
    auto *item = new QTreeWidgetItem(ui->treeWidget);
    item->setText(nameColumn, text);
    // Replaces the default flags: a category can be expanded but neither selected nor checked.
    item->setFlags(Qt::ItemIsEnabled);
    groupItems.insert(text, item);
    return item;
}

void LibraryWidget::setItemUnavailable(QTreeWidgetItem *row)
{
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const QBrush grey(QPalette().color(QPalette::Disabled, QPalette::Text));
    for (int column : {nameColumn, sharedColumn, versionColumn})
        row->setForeground(column, grey);
    // An empty value differs from Qt::Unchecked: it removes the check box, and isValid() on it is
    // false.
    row->setData(nameColumn, Qt::CheckStateRole, QVariant());
    row->setIcon(nameColumn, checkBoxIcon(0));
}

// A row is shown when it passes the Show/Hide test and the filter text matches one of its columns
// or its description. A category is shown when at least one of its rows is.
void LibraryWidget::hideNonMatchingItems()
{
    const bool onlyChecked = showHideAction->isChecked();
    QTreeWidget *tree = ui->treeWidget;
    for (int top = 0; top < tree->topLevelItemCount(); ++top) {
        QTreeWidgetItem *category = tree->topLevelItem(top);
        bool anyShown = false;
        for (int index = 0; index < category->childCount(); ++index) {
            QTreeWidgetItem *row = category->child(index);
            const QVariant state = row->data(nameColumn, Qt::CheckStateRole);
            // An unavailable row has no check state, so it drops out while just the checked rows
            // are wanted.
            const bool candidate = !onlyChecked || (state.isValid() && state.toInt() == Qt::Checked);
            bool shown = false;
            if (candidate) {
                for (int column = 0; column < tree->columnCount() && !shown; ++column)
                    shown = matchesFilter(filterText, row->text(column));
                if (!shown && manifestDb) {
                    if (const auto group = manifestDb->libGroup(row->data(nameColumn, Qt::UserRole).toString()))
                        shown = matchesFilter(filterText, group->description());
                }
            }
            row->setHidden(!shown);
            // Dropping the current index fires currentItemChanged, so the description of a row
            // that is no longer shown is cleared.
            if (!shown && tree->currentItem() == row)
                tree->setCurrentIndex(QModelIndex());
            anyShown = anyShown || shown;
        }
        category->setHidden(!anyShown);
        if (!anyShown)
            category->setSelected(false);
    }
    resizeColumns();
}

// Grows the tree to fit its content when both auto-adjust and Show/Hide are on; otherwise 0 lifts
// the minimum. Rows count even in a collapsed category. With a 20 pixel header, one 18 pixel
// category and two shown rows of 22 the result is 20 + 18 + 44 + 10 = 92.
void LibraryWidget::adjustTreeWidgetHeight()
{
    int height = 0;
    if (autoAdjustHeight && showHideAction->isChecked()) {
        QTreeWidget *tree = ui->treeWidget;
        height = tree->header()->height();
        for (int top = 0; top < tree->topLevelItemCount(); ++top) {
            QTreeWidgetItem *category = tree->topLevelItem(top);
            if (category->isHidden())
                continue;
            height += tree->visualItemRect(category).height();
            for (int index = 0; index < category->childCount(); ++index) {
                if (!category->child(index)->isHidden())
                    height += comboHeight();
            }
        }
        height += 10;
    }
    ui->treeWidget->setMinimumHeight(height);
}

void LibraryWidget::resizeColumns()
{
    QTreeWidget *tree = ui->treeWidget;
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
    // The extra 10 does not add up over repeated calls, since resizeColumnToContents sets the
    // width anew each time.
    tree->setColumnWidth(nameColumn, tree->columnWidth(nameColumn) + 10);
}

void LibraryWidget::collapseAll()
{
    for (int top = 0; top < ui->treeWidget->topLevelItemCount(); ++top)
        ui->treeWidget->topLevelItem(top)->setExpanded(false);
}

void LibraryWidget::expandAll()
{
    for (int top = 0; top < ui->treeWidget->topLevelItemCount(); ++top)
        ui->treeWidget->topLevelItem(top)->setExpanded(true);
}

void LibraryWidget::filterTextChanged(QString text)
{
    filterText = text;
    hideNonMatchingItems();
}

void LibraryWidget::hideExcludedLibsStateChanged()
{
    // Filtering comes first, because the height counts the rows that are still shown.
    hideNonMatchingItems();
    adjustTreeWidgetHeight();
}

void LibraryWidget::emitLibraryChanged()
{
    emit libraryChanged();
}

void LibraryWidget::setAutoAdjustHeight(bool autoAdjust)
{
    autoAdjustHeight = autoAdjust;
    adjustTreeWidgetHeight();
}

void LibraryWidget::setHideExcludedLibs(bool hide)
{
    // Acts through the toggled signal, so nothing happens when the state is already the one asked
    // for.
    showHideAction->setChecked(hide);
}

void LibraryWidget::setTreeEnabled(bool enabled)
{
    ui->treeWidget->setEnabled(enabled);
}

// With no current row, a category, or no manifest, the text stays empty and availability 0, so
// both the pane and the notice are cleared.
void LibraryWidget::treeWidgetItemChanged(const QTreeWidgetItem *pCurrent, const QTreeWidgetItem *pPrevious)
{
    Q_UNUSED(pPrevious);
    QString text;
    int availability = 0;
    if (isRow(pCurrent) && manifestDb) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside a library name is
        // not replaced by the description.
        if (const auto group = manifestDb->libGroup(pCurrent->data(nameColumn, Qt::UserRole).toString())) {
            // The name is a plain value; the description is the manifest's markup.
            text = QStringLiteral("%1<br /><br />%2").arg(group->name().toHtmlEscaped(), group->description());
            availability = group->availability();
        }
    }
    if (availability != 0)
        showNotice(this, ui->warningLabel, tr("library"), availability);
    else
        hideNotice(ui->warningLabel);
    ui->textBrowserDescription->setHtml(rebuiltOutsideRichText(text, Qt::RichText));
}

// Follows the tree's order and includes checked rows that are hidden by the filter or locked by
// setSelectedLibraries.
QList<std::shared_ptr<AssetRequest>> LibraryWidget::getSelectedLibraries() const
{
    QList<std::shared_ptr<AssetRequest>> requests;
    QTreeWidget *tree = ui->treeWidget;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::Checked); *it; ++it) {
        QTreeWidgetItem *row = *it;
        auto *versions = qobject_cast<QComboBox *>(tree->itemWidget(row, versionColumn));
        const auto item = versions ? versions->currentData().value<LibItemRef>() : LibItemRef();
        // A row without a version box, or with an empty one, yields a null item and no request.
        if (!item)
            continue;
        int locationKind = lvxqueryapi::SharedLocation;
        if (showShared) {
            if (auto *sharedBox = qobject_cast<QCheckBox *>(tree->itemWidget(row, sharedColumn));
                sharedBox && !sharedBox->isChecked())
                locationKind = lvxqueryapi::LocalLocation;
        }
        requests.append(AssetRequest::fromItem(*item, locationKind, false));
    }
    return requests;
}

// Works in two passes: available rows are first reset to unchecked, first version and enabled,
// then each request is applied to its row and the row locked. Returns the requests whose library
// has a row here; null or unknown ones are left out. No libraryChanged is sent.
QList<std::shared_ptr<AssetRequest>>
LibraryWidget::setSelectedLibraries(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    QTreeWidget *tree = ui->treeWidget;
    const QSignalBlocker treeBlocker(tree);

    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem *row = *it;
        // Skips categories and unavailable rows, whose missing check state must stay missing:
        // setCheckState would give them a check box.
        if (row->childCount() != 0 || !row->data(nameColumn, Qt::CheckStateRole).isValid())
            continue;
        row->setCheckState(nameColumn, Qt::Unchecked);
        if (showShared) {
            if (auto *sharedBox = qobject_cast<QCheckBox *>(tree->itemWidget(row, sharedColumn))) {
                const QSignalBlocker boxBlocker(sharedBox);
                sharedBox->setChecked(false);
                sharedBox->setEnabled(true);
            }
        }
        if (auto *versions = qobject_cast<QComboBox *>(tree->itemWidget(row, versionColumn))) {
            const QSignalBlocker boxBlocker(versions);
            versions->setCurrentIndex(0);
            versions->setEnabled(true);
        }
        row->setDisabled(false);
    }

    QList<std::shared_ptr<AssetRequest>> marked;
    for (const std::shared_ptr<AssetRequest> &request : requests) {
        const auto group = request && manifestDb ? request->manifestGroup(manifestDb) : nullptr;
        QTreeWidgetItem *row = group ? libraryRows.value(group->id()) : nullptr;
        if (!row)
            continue;
        // Added before the availability test, so a request for an unavailable library counts as
        // found although its row is not checked.
        marked.append(request);
        if (!row->data(nameColumn, Qt::CheckStateRole).isValid())
            continue;
        row->setCheckState(nameColumn, Qt::Checked);
        if (showShared) {
            if (auto *sharedBox = qobject_cast<QCheckBox *>(tree->itemWidget(row, sharedColumn))) {
                const QSignalBlocker boxBlocker(sharedBox);
                // A location kind other than these two leaves the box as it is.
                if (request->locationKind() == lvxqueryapi::LocalLocation)
                    sharedBox->setChecked(false);
                else if (request->locationKind() == lvxqueryapi::SharedLocation)
                    sharedBox->setChecked(true);
                sharedBox->setEnabled(false);
            }
        }
        if (auto *versions = qobject_cast<QComboBox *>(tree->itemWidget(row, versionColumn))) {
            const QSignalBlocker boxBlocker(versions);
            for (int index = 0; index < versions->count(); ++index) {
                const auto item = versions->itemData(index).value<LibItemRef>();
                // Versions are compared by commit, not by text. If the third entry has the
                // request's commit, the index becomes 2; without a match it is left alone,
                // normally at the 0 set by the first pass.
                if (item && item->commit() == request->commit()) {
                    versions->setCurrentIndex(index);
                    break;
                }
            }
            versions->setEnabled(false);
        }
        // Locks the row against the user; its check state stays, so getSelectedLibraries still
        // reads it.
        row->setDisabled(true);
    }

    resizeColumns();
    adjustTreeWidgetHeight();
    return marked;
}

} // namespace varentek::lvx::shared_toolkit
