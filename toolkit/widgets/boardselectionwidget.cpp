/*
 * Wires up the board selection panel and applies its settings to the form. The constructor stores
 * the first settings in config, then construct() creates the form, connects its signals and shows
 * or hides the optional parts. Later changes go through configure(), which replaces config as a
 * whole, runs the update methods that read it and fills the tree last; setManifestDb() is a
 * shorthand that ends there too. The header slots share sortColumn and sortOrder, which remember
 * the last sorting by one of the first three columns.
 */
#include "toolkit/widgets/boardselectionwidget.h"

#include "queryapi/manifestdb/manifestdb.h"
#include "toolkit/widgets/assetstoolbar.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/lvximportbspapp.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/setuplauncher.h"
#include "toolkit/widgets/spancolumnsdelegate.h"

#include "ui_BoardForm.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

namespace varentek::lvx::shared_toolkit {

// Only the settings are stored here; they must be in config before construct() runs, because it
// reads them. The tree is not filled until configure() is called. An empty parentDirectory leaves
// the folder editable, while a given one fixes it.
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

// Chosen when the second argument is a bool; the panel then has no tool database.
BoardSelectionWidget::BoardSelectionWidget(QWidget *parent, bool showVersions,
                                           bool showDestination, const QString &parentDirectory,
                                           TemporaryStorageBSPs *bspStorage)
    : BoardSelectionWidget(parent, nullptr, showVersions, showDestination, parentDirectory,
                           bspStorage)
{
}

BoardSelectionWidget::~BoardSelectionWidget()
{
    // The form object is not a QObject, so no parent deletes it. The widgets it points to are
    // children of this panel and are deleted later by the QWidget destructor.
    delete form;
}

void BoardSelectionWidget::construct()
{
    // Must exist before the connections below, one of which has the importer as its sender.
    importer = std::make_shared<LvxImportBspApp>(0, this);
    form->setupUi(this);
    // Before the font: the font goes into the document that the policy gives.
    useRichTextResourcePolicy(form->textBrowserDescription);
    form->textBrowserDescription->setCurrentFont(QApplication::font("MS Shell Dlg 2"));
    // The description is downloaded manifest text: web pages only.
    openLinksExternally(form->textBrowserDescription, LinkSource::OutsideText);

    // TreeButtons alone leaves out the Show/Hide toggle; the tool bar adds itself to the
    // boardFilter layout.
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
    // textEdited reports typing only. The setText() calls in updateDestinationGroup() and
    // setParentDirectoryText() therefore do not come back as user edits, as they would with
    // textChanged.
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
    // The lambda holds its own shared pointer to the tool database, which keeps the database alive
    // as long as the connection. With the label as context, the connection ends when the label is
    // destroyed.
    connect(
        form->warningLabel, &QLabel::linkActivated, form->warningLabel,
        [toolDb = toolDb](const QString &link) { launchSetupTool(link, toolDb); },
        Qt::DirectConnection);

    // Row 1 is the SDK row; it stays hidden until updateSdkRow() finds showSdkSelection set.
    form->formLayout->setRowVisible(1, false);
    updateVersionColumn();
    updateDestinationGroup();

    // Keeps the description out of the tab order.
    form->textBrowserDescription->setFocusPolicy(Qt::NoFocus);
    form->importButton->setEnabled(false);
    form->createButton->setEnabled(false);
    nameEntryMode = 0;
    // The member already holds the constructor's pointer; the call is made for its other effect,
    // showing the create button when there is a storage.
    setBspStorage(bspStorage);
}

// config is replaced first because each step after it reads the new values. Every call also writes
// config.parentDirectory over the text in the folder field if the destination group is shown.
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
    // Starts from the defaults, not from the current config. Whatever an earlier configure() set
    // beyond these parameters is dropped: the two naming callbacks become empty, for instance, and
    // showSdkSelection returns to false.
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

// The mode is only stored here; updateDestinationGroup() applies it when it next runs, for example
// through configure().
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
    // Mode 0 follows bspNameEditable and mode 1 locks the name field whatever that setting says.
    // Any other mode leaves the field's enabled state untouched.
    if (nameEntryMode == 0)
        form->bspNameLineEdit->setEnabled(config.bspNameEditable);
    else if (nameEntryMode == 1)
        form->bspNameLineEdit->setEnabled(false);
    // With a fixed folder there is nothing to browse for; zero spacing closes the gap that the
    // hidden button would leave.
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
    // Updates the whole viewport, so that content spanning columns 1 and 2 is redrawn in one piece
    // when a section is resized or the scroll bar is dragged. update() only schedules the
    // painting, so rapid events are merged.
    const auto repaint = [tree] { tree->viewport()->update(); };
    connect(tree->header(), &QHeaderView::sectionResized, tree, repaint);
    connect(tree->horizontalScrollBar(), &QScrollBar::sliderMoved, tree, repaint);
}

void BoardSelectionWidget::updateSdkRow()
{
    form->formLayout->setRowVisible(1, config.showSdkSelection);
    if (!config.showSdkSelection)
        return;
    // Without a manifest the list stays empty and populate() is still called with it.
    lvxqueryapi::SdkGroupList groups;
    if (config.manifestDb)
        groups = config.manifestDb->sdkGroups();
    form->sdkWidget->populate(config.currentSdk, groups, config.sdkSelectionMode);
}

// Runs for each row that opens, so expandCategories() triggers it once per header that was
// collapsed.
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

// Keeps the sort arrow on columns 0 to 2. If the tree is sorted by column 1 descending and column
// 3 is clicked, sortIndicatorChanged() ignores the 3, and the stored pair (1, descending) is put
// back here. That slot only stores values, so setting the indicator from here cannot loop.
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

// Counterpart of switchToFilter(): Down in the filter box leads to the tree, and Up in the tree
// leads back.
void BoardSelectionWidget::switchToBoardsTree()
{
    form->treeBoards->setFocus(Qt::OtherFocusReason);
}

void BoardSelectionWidget::switchToFilter()
{
    // The focus goes to the line edit inside the filter box, where typing takes effect, not to the
    // box around it.
    form->filterLineEdit->lineEdit()->setFocus(Qt::OtherFocusReason);
}

} // namespace varentek::lvx::shared_toolkit
