/*
 * Shows a set of notices as a sorted, filterable table and turns clicks, Return, copying and fix
 * menus into actions on the notice behind a row. fill() stores the notices and builds the rows,
 * and each row keeps its notice's index, which the other methods use to find the notice again,
 * since sorting moves rows. Filters only hide rows. The width of the message column goes from the
 * header to the word-wrap delegate, which derives the row heights from it. Filter actions must
 * exist before restoreSettings(), which sets their check marks.
 */
#include "foundation/widgets/noticesetview.h"

#include "foundation/records/location.h"
#include "foundation/records/noticefixup.h"
#include "foundation/records/noticeset.h"
#include "foundation/widgets/customsorttreewidgetitem.h"
#include "foundation/widgets/focuswithin.h"
#include "foundation/widgets/itemwidgettree.h"
#include "foundation/widgets/treewidgetclear.h"
#include "shell/colorscheme.h"
#include "shell/imageresources.h"
#include "shell/windowsettings.h"
#include "toolkit/widgets/scopedkeys.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::setScopedKeys;

namespace {

constexpr int kColumnCount = 4;
// A notice with 25 fix-its gets actions for indexes 0 to 19 and then a disabled "..." entry; one
// with exactly 20 gets no such entry.
constexpr int kMaxFixActions = 20;
constexpr char kFixButtonName[] = "FIX_BUTTON";
// Set as a dynamic property on each action by makeFixButton() and read back by performFixup(), so
// both must use the same name.
constexpr char kFixupIndexProperty[] = "fixup_index";
constexpr char kSettingsGroup[] = "ZvNoticeSetView";
constexpr char kFiltersKey[] = "filters";
constexpr char kSortColumnKey[] = "sortColumn";
constexpr char kSortOrderKey[] = "sortOrder";

// Built on the first call and kept from then on, so the constructor registers the image resources
// before it asks for this icon.
const QIcon &copyIcon()
{
    static const QIcon icon = themedIcon(QStringLiteral("vrk-copy"), QStringLiteral(":/images/copy"));
    return icon;
}

// The button of column 1: a menu of the notice's first fix-its, each action
// holding the notice index as data and its fix index as "fixup_index".
QPushButton *makeFixButton(QTreeWidget *tree, const ZvNotice &notice, int noticeIndex, ZvNoticeSetView *view)
{
    // The tree is only the first parent: setItemWidget() later moves the button into the tree's
    // viewport.
    auto *button = new QPushButton(tree);
    button->setObjectName(QLatin1String(kFixButtonName));
    button->setIconSize(QSize(16, 16));
    button->setIcon(fixupIcon());
    // The menu is the button's child and each action the menu's child. isCurrentFixAction() climbs
    // exactly this chain, and deleting the button deletes them all.
    auto *menu = new QMenu(button);
    const ZvNoticeFixups &fixups = notice.fixups();
    const int shown = std::min(int(fixups.size()), kMaxFixActions);
    for (int fixIndex = 0; fixIndex < shown; ++fixIndex) {
        const QString description = fixups.at(fixIndex)->description();
        auto *action = new QAction(description, menu);
        action->setStatusTip(description);
        action->setData(noticeIndex);
        action->setProperty(kFixupIndexProperty, fixIndex);
        // Connected by name because the slot is private and this free function could not take its
        // address.
        QObject::connect(action, SIGNAL(triggered()), view, SLOT(performFixup()));
        menu->addAction(action);
    }
    if (fixups.size() > kMaxFixActions) {
        auto *more = new QAction(QStringLiteral("..."), menu);
        more->setData(noticeIndex);
        more->setProperty(kFixupIndexProperty, kMaxFixActions);
        more->setEnabled(false);
        menu->addAction(more);
    }
    button->setMenu(menu);
    return button;
}

} // namespace

// Rows as high as their message wrapped at the width of its column.
class ZvNoticeSetView::ZvWordWrapDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~ZvWordWrapDelegate() override = default;

    // Without a stored width for the column the default hint applies. With one, the option gets a
    // rectangle of that width and practically unlimited height, so that the text wraps at the
    // width and the hint returns the full wrapped height.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto width = m_columnWidths.constFind(index.column());
        if (width == m_columnWidths.cend())
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem bounded(option);
        bounded.rect = QRect(0, 0, *width, INT_MAX);
        return QStyledItemDelegate::sizeHint(bounded, index);
    }

    void setColumnWidth(int column, int width)
    {
        m_columnWidths.insert(column, width);
        // The view answers this signal by laying out its items again, so the new width must
        // already be stored when it goes out.
        emit sizeHintChanged(QModelIndex());
    }

    // Sends no signal: whoever clears the widths must set one again to have the rows measured
    // anew.
    void clearColumnWidths() { m_columnWidths.clear(); }

private:
    QHash<int, int> m_columnWidths;
};

ZvNoticeSetView::ZvNoticeSetView(QWidget *parent)
    : QWidget(parent)
    , m_noticeSet(std::make_unique<ZvNoticeSet>())
{
    // Made without a parent; adding it to the layout below makes it a child of this view.
    m_filterBar = new QToolBar(tr("Filter"));
    m_filterBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_filterBar->hide();

    m_tree = new ZvItemWidgetTree(this);
    m_tree->setAlternatingRowColors(true);
    m_tree->setIndentation(0);
    m_tree->setObjectName(QStringLiteral("TEST_VIEW"));
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setColumnCount(kColumnCount);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // A view does not take ownership of its delegate, so the tree is made its parent to have it
    // deleted along with the tree.
    m_tree->setItemDelegate(new ZvWordWrapDelegate(m_tree));
    m_tree->setWordWrap(true);
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_copyAction = new QAction(tr("Copy"), this);
    m_copyAction->setShortcut(QKeySequence::Copy);
    // The context counts from the widget the action is added to, which is the tree: the shortcut
    // works while the tree or a child of it, such as a fix button, has the focus.
    m_copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    registerImageResources();
    m_copyAction->setIcon(copyIcon());
    m_copyAction->setEnabled(false);
    m_copyAction->setStatusTip(tr("Copy the currently selected notice to the clipboard."));
    // Under ActionsContextMenu the tree's own actions form its context menu, so this call also
    // provides the Copy entry there.
    m_tree->addAction(m_copyAction);
    connect(m_copyAction, &QAction::triggered, this, &ZvNoticeSetView::copy);

    // The header texts do not depend on the notices.
    QStringList labels;
    for (int column = 0; column < kColumnCount; ++column)
        labels.append(m_noticeSet->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    m_tree->setHeaderLabels(labels);
    QHeaderView *header = m_tree->header();
    header->setMinimumSectionSize(16);
    // Otherwise the last column would take the spare width that is meant for the message column.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(ZvNoticeSet::LevelColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ZvNoticeSet::FixupColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ZvNoticeSet::DescriptionColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ZvNoticeSet::LocationColumn, QHeaderView::ResizeToContents);
    header->setDefaultAlignment(Qt::AlignLeft);
    // The header's own default is descending; until settings are restored the
    // rows stand as a restore without stored keys would leave them.
    header->setSortIndicator(ZvNoticeSet::LevelColumn, Qt::AscendingOrder);
    // From here on the tree keeps its rows sorted, so a row's position says nothing about the
    // index of its notice.
    m_tree->setSortingEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_filterBar);
    layout->setSpacing(0);
    layout->addWidget(m_tree);
    layout->setContentsMargins(0, 0, 0, 0);

    // The message column gets its stretched width only once the tree has
    // been laid out, after the view's resize event when the view is first
    // shown: rows filled before would stay wrapped at the old width.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
        if (section == ZvNoticeSet::DescriptionColumn)
            setMessageColumnWidth(newSize);
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &ZvNoticeSetView::doubleClicked);
    connect(m_tree, &QTreeWidget::itemActivated, this, &ZvNoticeSetView::activated);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &ZvNoticeSetView::updateCopyActionEnabledState);
    if (ColorSchemeHints *hints = ColorSchemeHints::instance())
        connect(hints, &ColorSchemeHints::colorSchemeChanged, this, [this] { refreshFixButtonIcons(); });
}

// Defined here, where ZvNoticeSet is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
ZvNoticeSetView::~ZvNoticeSetView() = default;

void ZvNoticeSetView::addFilterAction(const ZvNoticeType &type)
{
    auto *action = new QAction(filterText(type), this);
    action->setStatusTip(tr("Shows/Hides %1 notices.").arg(type.name()));
    action->setIcon(type.icon());
    action->setData(QVariant::fromValue(type));
    action->setCheckable(true);
    action->setChecked(true);
    // triggered comes from the user's action but not from setChecked(), so restoreSettings() can
    // set all toggles and then filter once.
    connect(action, &QAction::triggered, this, &ZvNoticeSetView::updateFilter);
    m_filterActions.append(action);
    m_filterBar->addAction(action);
    // Alt+1 for the first filter, Alt+2 for the second, ...
    action->setToolTip(action->statusTip());
    if (m_filterActions.size() <= 9) {
        // The action is already in the list, so the third one gets Key_0 + 3, which is Key_3. From
        // the tenth on there is no digit left and no shortcut is set.
        const auto digit = Qt::Key(Qt::Key_0 + int(m_filterActions.size()));
        setScopedKeys(action, this, {QKeySequence(QKeyCombination(Qt::AltModifier, digit))});
    }
    if (QWidget *button = m_filterBar->widgetForAction(action))
        button->setObjectName(QStringLiteral("TEST_FILTER"));
    // isHidden() tells whether the bar itself was hidden, even while the window is not on screen
    // yet; isVisible() would be false then in either case.
    if (m_filterBar->isHidden())
        m_filterBar->show();
}

QString ZvNoticeSetView::filterText(const ZvNoticeType &type) const
{
    // Counts in the stored set, so after a change of notices the texts must be set again, as
    // fill() does. A count of 0 takes the plural name.
    const int count = m_noticeSet->countOfType(type);
    return tr("%1 %2").arg(QString::number(count), count == 1 ? type.name() : type.pluralName());
}

// Works by level, not by type: if two filter types share a level, unchecking either one hides the
// rows of both.
QSet<int> ZvNoticeSetView::hiddenLevels() const
{
    QSet<int> levels;
    for (const QAction *action : m_filterActions) {
        if (!action->isChecked())
            levels.insert(action->data().value<ZvNoticeType>().level());
    }
    return levels;
}

// The order matters: the new set is stored before the filter texts count it, old rows go before
// new ones come, and buttons are attached only once their items are in the tree. Filter and
// message width come last because they need the finished rows.
void ZvNoticeSetView::fill(const ZvNotices &notices)
{
    ZvNotices listed;
    listed.reserve(notices.size());
    for (const ZvNotice &notice : notices) {
        if (!(notice.type() == sideEffectNoticeType()))
            listed.append(notice);
    }
    m_noticeSet->setNotices(listed);

    for (QAction *action : std::as_const(m_filterActions))
        action->setText(filterText(action->data().value<ZvNoticeType>()));

    auto *delegate = dynamic_cast<ZvWordWrapDelegate *>(m_tree->itemDelegate());
    // Rows measured during the rebuild should not wrap at the width of the previous fill; the last
    // call of this method stores the current one.
    if (delegate)
        delegate->clearColumnWidths();
    if (widgetHasFocusWithin(m_tree))
        QApplication::focusWidget()->clearFocus();
    // Done while the old rows still exist, so that a lost selection is signalled and the Copy
    // action is disabled.
    m_tree->selectionModel()->clear();
    clearTreeWidget(m_tree);
    // With the bar off, it cannot come and go during the rebuild and change the width left for the
    // message column each time.
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QList<QTreeWidgetItem *> items;
    // An item widget can be set only for an item that is already in the tree, so the buttons wait
    // here until the rows are inserted.
    QList<std::pair<QTreeWidgetItem *, QPushButton *>> fixButtons;
    const int count = m_noticeSet->size();
    items.reserve(count);
    for (int index = 0; index < count; ++index) {
        const ZvNotice notice = m_noticeSet->notice(index);
        auto *item = new ZvCustomSortTreeWidgetItem(m_noticeSet.get());
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // Stored in every column because the click handlers read the index from whichever column
        // was hit.
        for (int column = 0; column < kColumnCount; ++column)
            item->setData(column, Qt::UserRole, index);
        item->setIcon(ZvNoticeSet::LevelColumn, notice.type().icon());
        if (!notice.fixups().isEmpty())
            fixButtons.append({item, makeFixButton(m_tree, notice, index, this)});
        item->setText(ZvNoticeSet::DescriptionColumn, notice.message());
        item->setText(ZvNoticeSet::LocationColumn, notice.location()->name());
        items.append(item);
    }
    m_tree->addTopLevelItems(items);
    for (const auto &[item, button] : std::as_const(fixButtons))
        m_tree->setItemWidget(item, ZvNoticeSet::FixupColumn, button);

    // New items start out visible, so the current toggles have to be applied to them.
    updateFilter();
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Needed even if the column kept its width: the delegate's entry was cleared above and no
    // sectionResized signal would bring it back.
    setMessageColumnWidth(m_tree->columnWidth(ZvNoticeSet::DescriptionColumn));
}

void ZvNoticeSetView::updateFilter()
{
    const QSet<int> hidden = hiddenLevels();
    for (int row = 0; row < m_tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_tree->topLevelItem(row);
        const int index = item->data(ZvNoticeSet::LevelColumn, Qt::UserRole).toInt();
        item->setHidden(hidden.contains(m_noticeSet->notice(index).type().level()));
    }
    // The message column stretches over what these three leave, so a change here can alter its
    // width and, through sectionResized, the row heights.
    m_tree->resizeColumnToContents(ZvNoticeSet::LevelColumn);
    m_tree->resizeColumnToContents(ZvNoticeSet::FixupColumn);
    m_tree->resizeColumnToContents(ZvNoticeSet::LocationColumn);
}

void ZvNoticeSetView::doubleClicked(QTreeWidgetItem *item, int column)
{
    // The tree activates the row right after a left double-click; that is
    // this same gesture. Whatever does not follow at once is another one.
    m_doubleClickedItem = item;
    // Runs on the next pass of the event loop, after an activation that belongs to the same
    // double-click. The stored pointer is only compared, never followed, so it does no harm if the
    // row is deleted before that.
    QTimer::singleShot(0, this, [this] { m_doubleClickedItem = nullptr; });
    emit gotoNotice(m_noticeSet->notice(item->data(column, Qt::UserRole).toInt()));
}

// Return on a row goes to its notice as a double-click does.
void ZvNoticeSetView::activated(QTreeWidgetItem *item, int column)
{
    // The exchange clears the mark whichever row is activated, so one double-click suppresses at
    // most one activation. A row that a filter has hidden is ignored.
    if (std::exchange(m_doubleClickedItem, nullptr) == item || item->isHidden())
        return;
    emit gotoNotice(m_noticeSet->notice(item->data(column, Qt::UserRole).toInt()));
}

// A fix action is current while its button is an item widget of the tree;
// one of an earlier fill (a menu left open across a fill) may still be
// triggered before it is deleted, and its indexes would name other notices.
bool ZvNoticeSetView::isCurrentFixAction(const QAction *action) const
{
    const auto *menu = qobject_cast<const QMenu *>(action->parent());
    const auto *button = menu ? qobject_cast<const QPushButton *>(menu->parent()) : nullptr;
    // clearTreeWidget() moves old buttons out of the viewport at once, although they are deleted
    // later, so this already fails for them in between.
    return button && m_tree->viewport()->isAncestorOf(button);
}

void ZvNoticeSetView::performFixup()
{
    const auto *action = qobject_cast<const QAction *>(sender());
    if (!action || !isCurrentFixAction(action))
        return;
    // toInt() returns 0 when it fails, which is also a valid index; only these flags tell the two
    // apart.
    bool noticeIndexRead = false;
    bool fixIndexRead = false;
    const int noticeIndex = action->data().toInt(&noticeIndexRead);
    const int fixIndex = action->property(kFixupIndexProperty).toInt(&fixIndexRead);
    if (!noticeIndexRead || !fixIndexRead || noticeIndex < 0 || noticeIndex >= m_noticeSet->size())
        return;
    const ZvNotice notice = m_noticeSet->notice(noticeIndex);
    if (fixIndex < 0 || fixIndex >= notice.fixups().size())
        return;
    // Copies: the fix-up may refill this view while it runs.
    const std::shared_ptr<ZvNoticeFixup> fixup = notice.fixups().at(fixIndex);
    std::unique_ptr<ZvLocation> location = notice.location()->clone();
    // Last on purpose: nothing of the view is read after the call. The fix-up receives its own
    // clone of the location and owns it.
    fixup->apply(std::move(location));
}

void ZvNoticeSetView::copy()
{
    QString text;
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    for (const QTreeWidgetItem *item : selected) {
        const ZvNotice notice = m_noticeSet->notice(item->data(ZvNoticeSet::LevelColumn, Qt::UserRole).toInt());
        // The three values are filled in by one arg() call, so a "%3" inside a message stays as it
        // is; chained calls would replace it.
        text += tr("%1: %2 [%3]\n").arg(notice.type().name(), notice.message(), notice.location()->name());
    }
    text = text.trimmed();
    // With nothing selected the clipboard keeps its content.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void ZvNoticeSetView::updateCopyActionEnabledState()
{
    m_copyAction->setEnabled(!m_tree->selectedItems().isEmpty());
}

void ZvNoticeSetView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setMessageColumnWidth(m_tree->columnWidth(ZvNoticeSet::DescriptionColumn));
}

// Signals the delegate even if the width is the same as before, which costs a new layout of the
// rows; with another kind of delegate it does nothing.
void ZvNoticeSetView::setMessageColumnWidth(int width)
{
    if (auto *delegate = dynamic_cast<ZvWordWrapDelegate *>(m_tree->itemDelegate()))
        delegate->setColumnWidth(ZvNoticeSet::DescriptionColumn, width);
}

void ZvNoticeSetView::refreshFixButtonIcons()
{
    // The search goes down through the viewport, and the object name keeps other push buttons out
    // of it.
    const QList<QPushButton *> buttons = findChildren<QPushButton *>(QLatin1String(kFixButtonName));
    for (QPushButton *button : buttons)
        button->setIcon(fixupIcon());
}

void ZvNoticeSetView::restoreSettings()
{
    QSettings *store = settings();
    store->beginGroup(QLatin1String(kSettingsGroup));
    // A missing key gives an empty list, which leaves every filter checked.
    const QStringList hidden = store->value(QLatin1String(kFiltersKey)).toStringList();
    // The file is the user's to edit: a column or order out of range counts
    // as absent.
    int column = store->value(QLatin1String(kSortColumnKey), 0).toInt();
    // Valid columns are 0 to 3, so a stored 4 or -1 becomes 0; text that is not a number already
    // reads as 0.
    if (column < 0 || column >= kColumnCount)
        column = 0;
    int order = store->value(QLatin1String(kSortOrderKey), 0).toInt();
    if (order != Qt::AscendingOrder && order != Qt::DescendingOrder)
        order = Qt::AscendingOrder;
    store->endGroup();

    for (QAction *action : std::as_const(m_filterActions)) {
        const int level = action->data().value<ZvNoticeType>().level();
        action->setChecked(!hidden.contains(QString::number(level)));
    }
    updateFilter();
    // This also sets the header's sort indicator, from which saveSettings() takes the order.
    m_tree->sortItems(column, Qt::SortOrder(order));
}

void ZvNoticeSetView::saveSettings()
{
    QStringList hidden;
    for (const QAction *action : std::as_const(m_filterActions)) {
        const QString level = QString::number(action->data().value<ZvNoticeType>().level());
        // Levels are what is stored, so several unchecked types of one level make a single entry.
        if (!action->isChecked() && !hidden.contains(level))
            hidden.append(level);
    }
    QSettings *store = settings();
    store->beginGroup(QLatin1String(kSettingsGroup));
    store->setValue(QLatin1String(kFiltersKey), hidden);
    store->setValue(QLatin1String(kSortColumnKey), m_tree->sortColumn());
    store->setValue(QLatin1String(kSortOrderKey), int(m_tree->header()->sortIndicatorOrder()));
    store->endGroup();
}

} // namespace norda::config_toolkit
