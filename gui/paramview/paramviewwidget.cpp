/*
 * Shows the parameters of one item as a two-column tree of names and value editors, below a tool
 * bar with a filter, a reset and actions that change which rows show. Data enters through
 * showParameters, which saves the view state, drops the old rows, copies the parameters into
 * m_params and builds new rows; tool tips, filtering, view state and row widgets then follow in
 * that order. A row carries just its parameter's id, which findParam and findItem turn back into
 * the parameter or the row. Edits, jumps and selection changes leave through optional handlers set
 * by the owner. Selection and collapsed groups are kept in QSettings between rebuilds.
 */
#include "gui/paramview/paramviewwidget.h"

#include "foundation/records/noticeset.h"
#include "foundation/textutils.h"
#include "foundation/widgets/focuswithin.h"
#include "foundation/widgets/treewidgetclear.h"
#include "gui/paramview/conditionalwidget.h"
#include "gui/paramview/paramtreewidget.h"
#include "gui/paramview/richtext.h"
#include "gui/paramview/tabfocusscroll.h"
#include "shell/colorscheme.h"
#include "shell/imageresources.h"
#include "shell/shellicons.h"
#include "gui/shellwidgets/filterbox.h"
#include "toolkit/logcategories.h"
#include "toolkit/widgets/messageboxes.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/scopedkeys.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace norda::config_toolkit::paramview {

using varentek::lvx::shared_toolkit::newMessageBox;
using varentek::lvx::shared_toolkit::rebuiltOutsideRichText;
using varentek::lvx::shared_toolkit::setScopedKeys;

namespace {

// Dynamic property on both scroll bars, in which showParameters keeps their position while it
// rebuilds the rows of the same item.
const char scrollPositionProperty[] = "POS";
// Dynamic property on an editor that holds its own LvxParamView copy; the editor slots read it
// from their sender to learn which parameter changed.
const char paramProperty[] = "param";

// Serves as the group's text and also as its path in the saved list of collapsed groups. The two
// agree because the group is at the top level, where itemPath gives the bare text.
QString devModeGroupName()
{
    return QStringLiteral("NON-VISIBLE PARAMS [Dev Mode]");
}

const char viewStateGroup[] = "ZvParamViewWidget";
const char currentSelectionKey[] = "currentSelection";
const char collapsedGroupsKey[] = "collapsedGroups";
constexpr int maxNoticesInToolTip = 5;
// Between the texts of a row in its filter text.
constexpr QChar filterTextSeparator(0x1F);

// The column-0 texts from the outermost ancestor down to the row, joined
// by "."; no item id, so the path fits every item with the same groups.
QString itemPath(const QTreeWidgetItem* row)
{
    // Prepending while climbing puts the outermost text first: a row C in group B in group A gives
    // "A.B.C".
    QStringList texts;
    for (const QTreeWidgetItem* item = row; item; item = item->parent())
        texts.prepend(item->text(0));
    return texts.join(QLatin1Char('.'));
}

// The tool bar's icons, made once and shared by every view.
const QIcon& actionIcon(const char* themeName, const char* imageName)
{
    // References into an unordered_map survive later insertions, so the returned icon stays valid.
    // The key is the theme name alone: a second call with the same theme name gets the first icon,
    // whatever its image name.
    static std::unordered_map<std::string, QIcon> icons;
    auto it = icons.find(themeName);
    if (it == icons.end()) {
        it = icons.emplace(themeName, themedIcon(QLatin1String(themeName),
                                                 QStringLiteral(":/images/") + QLatin1String(imageName)))
                 .first;
    }
    return it->second;
}

// The button exists only once the action has been added to the tool bar, so this must follow
// addAction; before that the lookup gives null and no name is set.
void nameToolButton(QToolBar* toolBar, QAction* action, const char* name)
{
    if (QWidget* button = toolBar->widgetForAction(action))
        button->setObjectName(QLatin1String(name));
}

// The committed text of an editor's user property.
QString valueTextOf(const QVariant& value)
{
    // The result is compared with the parameter's stored value, so its form matters: " 12 "
    // becomes "12", and a list of "a" and "b" becomes "a;b". The texts within a list are joined
    // untrimmed.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return boolToString(value.toBool());
    case QMetaType::QString:
        return value.toString().trimmed();
    case QMetaType::QStringList:
        return value.toStringList().join(QLatin1Char(';'));
    default:
        return value.toString().trimmed();
    }
}

} // namespace

ZvParamViewWidget::ZvParamViewWidget(QWidget* parent)
    : QWidget(parent)
{
    registerImageResources();

    m_toggleNonEditableAction = new QAction(tr("&Toggle Display of Non-Editable Parameters"), this);
    m_toggleNonEditableAction->setIcon(actionIcon("vrk-filter", "filter"));
    m_toggleNonEditableAction->setStatusTip(tr("Toggle between showing and hiding non-editable parameters."));
    m_toggleNonEditableAction->setCheckable(true);
    m_toggleNonEditableAction->setChecked(false);
    // Hidden until setParamVisibilityChangedHandler gets a handler, since a click does nothing but
    // call it. The reset action below starts hidden for the same reason.
    m_toggleNonEditableAction->setVisible(false);
    connect(m_toggleNonEditableAction, &QAction::triggered, this,
            &ZvParamViewWidget::toggleNonEditableParamVisibility);

    m_resetAction = new QAction(tr("&Reset Parameters to Defaults"), this);
    m_resetAction->setIcon(actionIcon("vrk-reset", "reset"));
    m_resetAction->setStatusTip(tr("Reset all parameter values to their default values."));
    m_resetAction->setVisible(false);
    connect(m_resetAction, &QAction::triggered, this, &ZvParamViewWidget::resetToDefaultsActionHandler);

    // The actions are not checkable: "checked" arrives false, so a click
    // saves no view state.
    m_collapseAllAction = new QAction(tr("&Collapse All"), this);
    m_collapseAllAction->setIcon(actionIcon("vrk-collapse-all", "collapseall"));
    m_collapseAllAction->setStatusTip(tr("Collapse all nodes."));
    connect(m_collapseAllAction, &QAction::triggered, this, &ZvParamViewWidget::collapseAll);

    m_expandAllAction = new QAction(tr("&Expand All"), this);
    m_expandAllAction->setIcon(actionIcon("vrk-expand-all", "expandall"));
    m_expandAllAction->setStatusTip(tr("Expand all nodes."));
    connect(m_expandAllAction, &QAction::triggered, this, &ZvParamViewWidget::expandAll);

    m_filterBox = new ZvFilterBox(this);
    connect(m_filterBox, &ZvFilterBox::filterTextChanged, this, &ZvParamViewWidget::setFilter);

    m_toolBar = new QToolBar(tr("Parameters"));
    m_toolBar->setFocusPolicy(Qt::StrongFocus);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addWidget(m_filterBox);
    m_toolBar->addAction(m_resetAction);
    nameToolButton(m_toolBar, m_resetAction, "TEST_RESET");
    m_toolBarSeparator = m_toolBar->addSeparator();
    m_toolBar->addAction(m_toggleNonEditableAction);
    nameToolButton(m_toolBar, m_toggleNonEditableAction, "TEST_TOGGLENONEDITABLEPARAMVISIBILITY");
    m_toolBar->addAction(m_collapseAllAction);
    nameToolButton(m_toolBar, m_collapseAllAction, "TEST_COLLAPSEALL");
    m_toolBar->addAction(m_expandAllAction);
    nameToolButton(m_toolBar, m_expandAllAction, "TEST_EXPANDALL");
    setScopedKeys(m_resetAction, this, {QKeySequence(Qt::CTRL | Qt::Key_R)});
    setScopedKeys(m_toggleNonEditableAction, this, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)});
    setScopedKeys(m_collapseAllAction, this, {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    setScopedKeys(m_expandAllAction, this, {QKeySequence(Qt::CTRL | Qt::Key_Plus)});

    m_tree = new ZvTreeWidget(this);
    // Both fonts are taken once from the tree. showParameters sets one or the other on the rows of
    // hidden parameters, struck out for those known to be unreferenced.
    m_normalFont = m_tree->font();
    m_strikeOutFont = m_normalFont;
    m_strikeOutFont.setStrikeOut(true);

    m_tree->setItemDelegate(new ZvItemDelegate(m_tree));
    m_tree->setWordWrap(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setObjectName(QStringLiteral("TEST_TREE"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Name"), tr("Value")});
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // updateToolTips switches this column to Fixed for a while and then sets ResizeToContents
    // again by name, so a change of mode here has to be made there too.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(true);
    // A click must not move the rows under the mouse; what Tab reaches is
    // still brought into sight.
    m_tree->setAutoScroll(false);
    new ZvTabFocusScroll(m_tree);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &ZvParamViewWidget::currentItemChanged);
    // The first connection of the pair that connectCollapseTracking later takes away and puts
    // back.
    connect(m_tree, &QTreeWidget::itemExpanded, this, &ZvParamViewWidget::handleItemCollapsedStateChange);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, &ZvParamViewWidget::handleItemCollapsedStateChange);

    m_conditionalTree = new ZvConditionalWidget<ZvTreeWidget>(m_tree, tr("No results found."), this);
    m_conditionalTree->setWidgetShown(true);

    auto* layout = new QVBoxLayout;
    layout->addWidget(m_toolBar);
    layout->setSpacing(0);
    layout->addWidget(m_conditionalTree);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    if (ColorSchemeHints* hints = ColorSchemeHints::instance())
        connect(hints, &ColorSchemeHints::colorSchemeChanged, this, [this] { refreshGotoButtonIcons(); });
}

ZvParamViewWidget::~ZvParamViewWidget() = default;

ZvConditionalWidgetBase* ZvParamViewWidget::conditionalTree() const
{
    return m_conditionalTree;
}

// An empty handler hides the action again, so this also serves to withdraw the reset.
void ZvParamViewWidget::setResetToDefaultsHandler(ResetToDefaultsHandler handler)
{
    m_resetToDefaultsHandler = std::move(handler);
    m_resetAction->setVisible(bool(m_resetToDefaultsHandler));
}

void ZvParamViewWidget::setParamVisibilityChangedHandler(ParamVisibilityChangedHandler handler)
{
    m_paramVisibilityChangedHandler = std::move(handler);
    m_toggleNonEditableAction->setVisible(bool(m_paramVisibilityChangedHandler));
}

// The action is checked while non-editable parameters are hidden, hence the negation.
// handleParamVisibilityChanged passes the same negated value to its handler.
bool ZvParamViewWidget::nonEditableParamsShown() const
{
    return !m_toggleNonEditableAction->isChecked();
}

// Width is the widest valid size hint in the value column, plus the name column, the frame on both
// sides and the scroll bar if it shows. With hints of 80 and 120, a name column of 100 and a frame
// of 1, that is 120 + 100 + 2 = 222. Rows without a hint count as 0, and the height is left to
// QWidget.
QSize ZvParamViewWidget::sizeHint() const
{
    int valueWidth = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QVariant hint = (*it)->data(1, Qt::SizeHintRole);
        if (hint.isValid())
            valueWidth = std::max(valueWidth, hint.toSize().width());
    }
    int width = valueWidth + m_tree->columnWidth(0) + 2 * m_tree->frameWidth();
    if (m_tree->verticalScrollBar()->isVisible())
        width += m_tree->verticalScrollBar()->width();
    return QSize(width, QWidget::sizeHint().height());
}

// The order of the tests matters: imageInfo is read only for an image that is an outset one, and
// such an image must have it.
bool ZvParamViewWidget::skipParam(const LvxParamView& param)
{
    return param.type() == LvxParamView::Image && param.isOutsetImage() && param.imageInfo()->hideOutsetLink();
}

void ZvParamViewWidget::clearTree()
{
    // The filter rows hold raw item pointers and model indexes, which die with the tree's items.
    // Emptying them also makes the next applyFilter build them anew.
    m_filterRows.clear();
    clearTreeWidget(m_tree);
}

// Replaces the whole content of the view; an empty id leaves it without rows and with reset
// disabled. Each call must run to its end, because updates are switched off at the top and only
// the timer set at the bottom switches them on again.
void ZvParamViewWidget::showParameters(const QString& deviceId, const QString& id, const QString& displayName,
                                       bool resetEnabled, const std::vector<LvxParamView>& parameters,
                                       bool readOnly, const LocationTextFunction& personalityDisplayNameFunction,
                                       const LocationTextFunction& gotoTargetNameFunction)
{
    setUpdatesEnabled(false);
    const bool hadFocus = widgetHasFocusWithin(m_tree);
    const bool sameItem = !id.isEmpty() && id == m_infoId;
    if (!id.isEmpty()) {
        // Has to come before the selection and the rows are cleared, as it reads the current row
        // and the expanded state from the tree and looks up the parameter in the old m_params.
        saveViewState();
        if (sameItem) {
            for (QScrollBar* bar : {m_tree->verticalScrollBar(), m_tree->horizontalScrollBar()})
                bar->setProperty(scrollPositionProperty, bar->sliderPosition());
        }
    }
    // The focused editor gives up focus while its row, m_params and m_infoId still belong
    // together, so whatever it does on losing focus meets the old state and not a half-built one.
    if (hadFocus) {
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
    }
    m_tree->selectionModel()->clear();
    clearTree();

    m_infoId = id;
    m_infoDisplayName = displayName;
    m_infoDeviceId = deviceId;
    // From here on, pointers that findParam returned earlier are invalid, since they point into
    // this vector.
    m_params = parameters;
    m_paramIndexById.clear();
    m_readOnly = readOnly;

    QList<QTreeWidgetItem*> topLevelItems;
    RowWidgets rowWidgets;
    bool anyGroup = false;
    QTreeWidgetItem* devModeGroup = nullptr;
    const int columns = m_tree->columnCount();
    // Works on topLevelItems by reference, so group rows and plain rows land in one list in the
    // order in which they are first met.
    ZvGroupRowFinder groupRows(topLevelItems, columns);

    if (id.isEmpty()) {
        m_resetAction->setEnabled(false);
    } else {
        m_resetAction->setEnabled(resetEnabled);
        const bool devMode = varentek::lvx::shared_toolkit::loggingCategoryDevelopment().isDebugEnabled();
        for (int index = 0; index < int(m_params.size()); ++index) {
            // A reference into m_params and not a copy, so that what is changed here is also what
            // findParam returns later.
            LvxParamView& param = m_params[std::size_t(index)];
            // Entered before the checks below, so a parameter that gets no row can still be found
            // by id; findItem then gives null for it, and callers have to allow for that.
            m_paramIndexById.emplace(param.id(), index);
            prepareChoices(param, personalityDisplayNameFunction);
            if (param.visible()) {
                // The toggle takes effect here, as the rows are built: a click on the action
                // changes nothing in the tree until showParameters runs again.
                if (m_toggleNonEditableAction->isChecked() && !param.editable())
                    continue;
                QTreeWidgetItem* group = nullptr;
                if (!param.groups().isEmpty()) {
                    group = groupRows.findOrCreate(param.groups());
                    anyGroup = anyGroup || group;
                }
                QTreeWidgetItem* row = createParamItem(rowWidgets, param, param.displayName(),
                                                       personalityDisplayNameFunction, gotoTargetNameFunction,
                                                       m_readOnly);
                if (!row)
                    continue;
                if (group)
                    group->addChild(row);
                else
                    topLevelItems.append(row);
            } else if (devMode) {
                // The group is made when the first hidden parameter turns up and found again for
                // later ones, so without hidden parameters there is no such group.
                devModeGroup = groupRows.findOrCreate({devModeGroupName()});
                anyGroup = true;
                const QString label = param.displayName().isEmpty()
                                          ? QStringLiteral("[%1]").arg(param.id())
                                          : QStringLiteral("%1 [%2]").arg(param.displayName(), param.id());
                QTreeWidgetItem* row = createParamItem(rowWidgets, param, label, personalityDisplayNameFunction,
                                                       gotoTargetNameFunction, m_readOnly);
                if (!row)
                    continue;
                // An optional without a value means that nothing is known about references; only
                // an explicit false strikes the row out.
                const bool unreferenced = param.referenced().has_value() && !*param.referenced();
                const QPalette palette = m_tree->palette();
                for (int column = 0; column < columns; ++column) {
                    row->setFont(column, unreferenced ? m_strikeOutFont : m_normalFont);
                    row->setBackground(column, QBrush(palette.color(QPalette::Inactive, QPalette::ToolTipBase)));
                    row->setForeground(column, palette.color(QPalette::Inactive, QPalette::ToolTipText));
                }
                devModeGroup->addChild(row);
            }
        }
        m_tree->addTopLevelItems(topLevelItems);
        if (devModeGroup) {
            const QPalette palette = m_tree->palette();
            for (int column = 0; column < columns; ++column) {
                devModeGroup->setBackground(column,
                                            QBrush(palette.color(QPalette::Inactive, QPalette::ToolTipBase)));
                devModeGroup->setForeground(column, palette.color(QPalette::Inactive, QPalette::ToolTipText));
            }
            // Taking the group out and adding it again moves it to the end. With visible a, hidden
            // b and visible c the top level first reads a, group, c and afterwards a, c, group.
            m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(devModeGroup));
            m_tree->addTopLevelItem(devModeGroup);
            // Sorting goes through the tree's model, so the group must already be in the tree. It
            // also has to precede applyFilter, which remembers each row's place.
            devModeGroup->sortChildren(0, Qt::AscendingOrder);
        }

        m_tree->setUpdatesEnabled(false);
        int valueWidth = 0;
        for (const auto& [row, widget] : rowWidgets)
            valueWidth = std::max(valueWidth, widget->minimumWidth());
        m_tree->setColumnWidth(1, valueWidth);
        m_tree->setUpdatesEnabled(true);

        // Rows start with their help texts; the owner adds the notices.
        const ZvNoticeSet noNotices;
        updateToolTips([&noNotices](const QString&, const QString&, const QString&) { return &noNotices; });
        applyFilter();
        // Needs the complete tree, since it looks for the saved selection and the collapsed paths
        // among the rows. Selecting a row here already reports it to the owner's selection
        // handler.
        restoreViewState();
        installRowWidgets(rowWidgets);
    }

    if (hadFocus)
        m_tree->setFocus(Qt::OtherFocusReason);
    adjustItemSizes(m_tree);
    m_toolBarSeparator->setVisible(anyGroup);
    m_collapseAllAction->setVisible(anyGroup);
    m_expandAllAction->setVisible(anyGroup);
    // The restored row belongs to what was shown before, so for another item its highlight is
    // removed. clearSelection leaves the current item as it is, and currentParam still returns
    // that row's parameter.
    if (!sameItem)
        m_tree->clearSelection();

    // Waits for the event loop, then lays the rows out before touching the scroll bars: their
    // ranges fit the new rows only after the layout, and a value set earlier would be clamped to
    // an outdated range. With the view as context, the call is dropped if the view is gone by
    // then.
    QTimer::singleShot(0, this, [this, sameItem] {
        m_tree->doItemsLayout();
        setUpdatesEnabled(true);
        for (QScrollBar* bar : {m_tree->horizontalScrollBar(), m_tree->verticalScrollBar()}) {
            if (sameItem)
                bar->setValue(bar->property(scrollPositionProperty).toInt());
            else
                bar->setValue(bar->minimum());
        }
    });
}

void ZvParamViewWidget::installRowWidgets(const RowWidgets& rowWidgets)
{
    // A widget takes its place in the Tab order as it joins the tree: put in
    // top to bottom, Tab follows the rows as shown, which the groups and the
    // sorted group of hidden parameters set apart from the parameters' order.
    QHash<const QTreeWidgetItem*, int> shownPosition;
    // Numbers the rows from top to bottom in the iterator's order, children right after their
    // parent, which is how an expanded tree reads.
    int position = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        shownPosition.insert(*it, position++);
    RowWidgets shownOrder = rowWidgets;
    std::stable_sort(shownOrder.begin(), shownOrder.end(), [&shownPosition](const auto& first, const auto& second) {
        return shownPosition.value(first.first) < shownPosition.value(second.first);
    });
    for (const auto& [row, widget] : shownOrder) {
        const LvxParamView* param = findParam(row->data(0, Qt::UserRole).toString());
        // A full-width image has no name beside it: its widget goes into column 0, which is then
        // spanned across the row. Other widgets go into the value column.
        if (param && param->type() == LvxParamView::Image && param->isInlineFullWidthImage()) {
            m_tree->setItemWidget(row, 0, widget);
            row->setFirstColumnSpanned(true);
        } else {
            m_tree->setItemWidget(row, 1, widget);
        }
    }
}

void ZvParamViewWidget::refreshGotoButtonIcons()
{
    // The buttons are found by their object name alone, so that name must stay the same wherever
    // they are made; a button named otherwise would keep the icon of the previous color scheme.
    for (QPushButton* button : findChildren<QPushButton*>(QStringLiteral("TEST_GOTO")))
        button->setIcon(schemeFollowingIcon(QStringLiteral("vrk-link"), QStringLiteral("link")));
}

// View state.

void ZvParamViewWidget::saveViewState()
{
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    settings.beginGroup(QLatin1String(viewStateGroup));
    // Before the first restore the tree does not show the saved state yet:
    // writing it would wipe the selection and the groups the user collapsed.
    if (m_viewStateRestored) {
        // The keys carry no item id, so one selection and one list of collapsed groups are shared
        // by whatever the view shows; a parameter with the same id is selected again in the next
        // item.
        settings.setValue(QLatin1String(currentSelectionKey), currentParam().id());
        QStringList collapsed;
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if (!(*it)->isExpanded() && (isGroupItem(*it) || (*it)->childCount() > 0))
                collapsed << itemPath(*it);
        }
        // Listed even when it is expanded or absent, so that the group starts out collapsed after
        // each rebuild. A second entry from the loop above does no harm, as restoreViewState reads
        // the list into a set.
        collapsed << devModeGroupName();
        settings.setValue(QLatin1String(collapsedGroupsKey), collapsed);
    }
    settings.endGroup();
}

void ZvParamViewWidget::restoreViewState()
{
    // Expanding and collapsing here must not write the state back.
    connectCollapseTracking(false);
    m_tree->suspendSizeUpdates();

    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    settings.beginGroup(QLatin1String(viewStateGroup));
    selectParamItem(settings.value(QLatin1String(currentSelectionKey)).toString());
    // Expanded is the default and only the collapsed paths are stored, so a group that was not
    // seen before opens expanded.
    m_tree->expandAll();
    const QStringList collapsedPaths = settings.value(QLatin1String(collapsedGroupsKey)).toStringList();
    if (!collapsedPaths.isEmpty()) {
        const QSet<QString> collapsed(collapsedPaths.begin(), collapsedPaths.end());
        // Column 0 fixed meanwhile: fitting it to its contents measures
        // every row shown, once per group collapsed.
        QHeaderView* header = m_tree->header();
        const QHeaderView::ResizeMode nameResizeMode = header->sectionResizeMode(0);
        header->setSectionResizeMode(0, QHeaderView::Fixed);
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if ((isGroupItem(*it) || (*it)->childCount() > 0) && collapsed.contains(itemPath(*it)))
                (*it)->setExpanded(false);
        }
        header->setSectionResizeMode(0, nameResizeMode);
    }
    // From now on the tree reflects the stored state, which allows saveViewState to write.
    m_viewStateRestored = true;
    settings.endGroup();

    connectCollapseTracking(true);
    m_tree->resumeSizeUpdates();
}

// Filter.

void ZvParamViewWidget::applyFilter()
{
    // Built on first use after clearTree and kept while the user types, so a keystroke compares
    // prepared texts and does not read the items again.
    if (m_filterRows.empty())
        buildFilterRows();
    const QString filter = m_filterBox->lineEdit()->text();
    // A filter holding the separator could match across two texts: those
    // rows are compared text by text.
    const bool bySeparateTexts = filter.contains(filterTextSeparator);
    // Children come after their parent, so walking backwards settles every
    // row's children before the row: a row is shown when a child is, else
    // when it is a parameter row that matches.
    std::vector<char> shown(m_filterRows.size(), 0);
    bool anyShown = false;
    // Example: row 0 is a group, rows 1 and 2 are its parameters "a" and "b", and the filter is
    // "b". Row 2 matches and marks row 0, row 1 does not match, and row 0 is then already shown
    // and, having no parent, sets anyShown. A group never matches by its own text, so one without
    // a shown child is hidden.
    for (std::size_t index = m_filterRows.size(); index-- > 0;) {
        FilterRow& row = m_filterRows[index];
        if (!shown[index] && !row.group) {
            shown[index] = filter.isEmpty()
                           || (bySeparateTexts ? rowMatchesFilter(row.item)
                                               : row.text.contains(filter, Qt::CaseInsensitive));
        }
        if (shown[index]) {
            if (row.parent >= 0)
                shown[std::size_t(row.parent)] = 1;
            else
                anyShown = true;
        }
        // Only rows whose state changes reach the view. That relies on row.hidden matching the
        // tree, so rows must not be hidden or shown elsewhere after the filter rows are built.
        if (row.hidden == bool(shown[index])) {
            row.hidden = !shown[index];
            // Through the view by the row's place: the item's own setHidden
            // first reads the item, and with the rows scattered over the
            // heap those reads cost more than all the rest of the walk. The
            // items' own flags only count when an item is taken out and put
            // back, which happens only before the first filtering.
            const QModelIndex parent = row.parent >= 0 ? m_filterRows[std::size_t(row.parent)].index : QModelIndex();
            m_tree->setRowHidden(row.index.row(), parent, row.hidden);
        }
    }
    // "No results found." is meant for a filter without a match; with an empty filter the tree
    // stays, even if it has no rows.
    m_conditionalTree->setWidgetShown(anyShown || filter.isEmpty());
}

void ZvParamViewWidget::buildFilterRows()
{
    // Pre-order from the model's indexes, so that every row knows its place;
    // a pending entry is a row and the index of its parent's filter row.
    const QAbstractItemModel* model = m_tree->model();
    std::vector<std::pair<QModelIndex, int>> pending;
    // Pushed last to first, because the stack hands them out in reverse. For A with child A1,
    // followed by B, the pops give A as 0, A1 as 1 with parent 0, and B as 2 with parent -1; a
    // parent's number is thus always below its children's, on which the backward walk in
    // applyFilter depends.
    for (int row = model->rowCount(); row-- > 0;)
        pending.emplace_back(model->index(row, 0), -1);
    while (!pending.empty()) {
        const auto [index, parent] = pending.back();
        pending.pop_back();
        QTreeWidgetItem* item = m_tree->itemFromIndex(index);
        // These must remain the same texts that rowMatchesFilter compares, or a row would match
        // differently depending on whether the filter holds the separator.
        QStringList texts;
        for (int column = 0; column < item->columnCount(); ++column)
            texts << item->data(column, Qt::UserRole + 2).toString();
        const LvxParamView* param = findParam(item->data(0, Qt::UserRole).toString());
        if (param && param->choiceInfo()) {
            for (const ZvSelectableItem& choice : param->choiceInfo()->choices)
                texts << choice.text();
        }
        const int self = int(m_filterRows.size());
        m_filterRows.push_back(
            {item, index, parent, isGroupItem(item), item->isHidden(), texts.join(filterTextSeparator)});
        for (int row = model->rowCount(index); row-- > 0;)
            pending.emplace_back(model->index(row, 0, index), self);
    }
}

bool ZvParamViewWidget::rowMatchesFilter(const QTreeWidgetItem* row) const
{
    const QString filter = m_filterBox->lineEdit()->text();
    if (filter.isEmpty())
        return true;
    // Reads the texts from the item afresh and compares one at a time, so no match can run from
    // one text into the next. Slower than the joined text, hence used only for filters with the
    // separator.
    for (int column = 0; column < row->columnCount(); ++column) {
        if (row->data(column, Qt::UserRole + 2).toString().contains(filter, Qt::CaseInsensitive))
            return true;
    }
    // Choice texts count too, the "<unassigned>" head entry included.
    const LvxParamView* param = findParam(row->data(0, Qt::UserRole).toString());
    if (param && param->choiceInfo()) {
        const QList<ZvSelectableItem>& choices = param->choiceInfo()->choices;
        return std::any_of(choices.begin(), choices.end(), [&](const ZvSelectableItem& choice) {
            return choice.text().contains(filter, Qt::CaseInsensitive);
        });
    }
    return false;
}

// Tool tips.

void ZvParamViewWidget::updateToolTips(const NoticeLookup& noticeLookup)
{
    m_tree->setUpdatesEnabled(false);
    // Setting icons and tips changes items one by one; with uniform heights and a fixed name
    // column the tree need not measure its rows for each change. All three settings are put back
    // after the loop.
    m_tree->setUniformRowHeights(true);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QString id = (*it)->data(0, Qt::UserRole).toString();
        // Rows whose id belongs to no parameter, such as groups, are left as they are. The
        // lookup's result is dereferenced at once, so it must return a notice set for each
        // parameter, an empty one if there are no notices.
        if (const LvxParamView* param = findParam(id))
            applyRowToolTip(param, *it, *noticeLookup(m_infoDeviceId, m_infoId, id));
    }
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->setUniformRowHeights(false);
    m_tree->setUpdatesEnabled(true);
}

void ZvParamViewWidget::updateToolTip(const QString& paramId, const ZvNoticeSet& notices)
{
    applyRowToolTip(findParam(paramId), findItem(paramId), notices);
}

void ZvParamViewWidget::applyRowToolTip(const LvxParamView* param, QTreeWidgetItem* row,
                                        const ZvNoticeSet& notices)
{
    // A parameter may have no row, for instance while non-editable ones are hidden, and
    // updateToolTip passes on whatever findItem gave it.
    if (!row)
        return;
    if (!param) {
        row->setData(0, Qt::DecorationRole, QVariant());
        row->setData(0, Qt::ToolTipRole, QVariant());
        return;
    }
    // The texts are filled in one go, so that a "%" in a description stays.
    QString tip = param->desc().trimmed();
    if (param->type() == LvxParamView::Range && param->editable() && param->rangeInfo()) {
        const LvxParamRangeView& range = *param->rangeInfo();
        // With a minimum of 0, a maximum of 10 and an increment of 2 the added text reads "Valid
        // range: 0-10 Step: 2." Only editable ranges get it.
        tip = tr("<p>%1</p><p>Valid range: %2-%3 Step: %4.</p>")
                  .arg(tip, range.minimumDisplay(), range.maximumDisplay(), range.incrementDisplay());
    }
    if (param->referenced().has_value() && !*param->referenced()) {
        tip = tr("<p>%1</p><p>This parameter is never visible, is not an exposed member, and has not yet been "
                 "referenced during an expression evaluation. It is possible that it is unused and can be removed "
                 "or that its use is conditional and the condition under which it is used has not yet occurred. "
                 "Note: Saving the design will ensure all expressions have been evaluated and the UI has been "
                 "refreshed.</p>")
                  .arg(tip);
    }
    if (notices.size() == 0) {
        // Decided after the additions above: a parameter without a description still gets the help
        // icon if it has a range text or the remark about references.
        if (tip.isEmpty()) {
            row->setData(0, Qt::DecorationRole, QVariant());
            row->setData(0, Qt::ToolTipRole, QVariant());
        } else {
            row->setData(0, Qt::DecorationRole, shellIcon(ShellIcon::ContextHelp));
            row->setData(0, Qt::ToolTipRole, rebuiltOutsideRichText(toRichText(tip), Qt::RichText));
        }
        return;
    }
    // The first notice alone decides the icon, so the order within the set matters. In the tip the
    // notices come before the help text.
    row->setData(0, Qt::DecorationRole, notices.notice(0).type().icon());
    row->setData(0, Qt::ToolTipRole,
                 rebuiltOutsideRichText(toRichText(notices.toHtml(maxNoticesInToolTip) + tip), Qt::RichText));
}

// Slots.

void ZvParamViewWidget::resetToDefaultsActionHandler()
{
    // On the heap and watched: the view may go while the question is open.
    QPointer<ZvParamViewWidget> self(this);
    QPointer<QMessageBox> box = newMessageBox(
        {.icon = QMessageBox::Question, .title = QApplication::applicationDisplayName(),
         .text = tr("Are you sure you want to reset the parameter values for '%1'?").arg(m_infoDisplayName),
         .buttons = QMessageBox::Yes | QMessageBox::No},
        this);
    const int answer = box->exec();
    // The box is a child of the view and goes with it, so there is nothing left to delete here,
    // and no member may be touched any more.
    if (!self)
        return;
    delete box.data();
    if (answer == QMessageBox::Yes)
        handleResetToDefaults(m_infoDeviceId, m_infoId, m_infoDisplayName);
}

void ZvParamViewWidget::toggleNonEditableParamVisibility()
{
    handleParamVisibilityChanged();
}

// Calls must alternate: connecting twice in a row would make each expansion save the state twice.
// Callers switch it off around bulk changes, which would otherwise walk the tree and write the
// settings once per group.
void ZvParamViewWidget::connectCollapseTracking(bool connected)
{
    if (connected) {
        connect(m_tree, &QTreeWidget::itemExpanded, this, &ZvParamViewWidget::handleItemCollapsedStateChange);
        connect(m_tree, &QTreeWidget::itemCollapsed, this, &ZvParamViewWidget::handleItemCollapsedStateChange);
    } else {
        disconnect(m_tree, &QTreeWidget::itemExpanded, this, &ZvParamViewWidget::handleItemCollapsedStateChange);
        disconnect(m_tree, &QTreeWidget::itemCollapsed, this,
                   &ZvParamViewWidget::handleItemCollapsedStateChange);
    }
}

void ZvParamViewWidget::collapseAll(bool saveState)
{
    connectCollapseTracking(false);
    m_tree->collapseAll();
    connectCollapseTracking(true);
    // Without this the collapsed state is not written now, but the next save, on a single
    // expansion or in showParameters, records the tree as it then stands.
    if (saveState)
        handleItemCollapsedStateChange();
}

void ZvParamViewWidget::expandAll(bool saveState)
{
    connectCollapseTracking(false);
    m_tree->expandAll();
    connectCollapseTracking(true);
    if (saveState)
        handleItemCollapsedStateChange();
}

void ZvParamViewWidget::setFilter(QString)
{
    applyFilter();
}

void ZvParamViewWidget::updateSelection(QTreeWidgetItem* item)
{
    m_tree->clearSelection();
    m_tree->setCurrentItem(item);
}

// Commits what the sending editor now holds. It relies on sender(), so it has to be reached
// through a signal of the editor; the editor must carry its parameter in the "param" property, and
// its value is read from its user property, such as the text of a line edit.
void ZvParamViewWidget::handleParamEditorValueChanged()
{
    // Committing may rebuild the view and delete the editor.
    QPointer<QObject> editor = sender();
    if (!editor)
        return;
    const QVariant paramData = editor->property(paramProperty);
    if (!paramData.canConvert<LvxParamView>())
        return;
    LvxParamView param = paramData.value<LvxParamView>();
    const QMetaProperty userProperty = editor->metaObject()->userProperty();
    const QVariant value = userProperty.isValid() ? editor->property(userProperty.name()) : QVariant();

    // A custom tool has no value to commit: a true value launches the tool, a false one only
    // selects the row.
    if (param.type() == LvxParamView::CustomTool) {
        if (!param.customToolInfo())
            return;
        selectParamItem(param.id());
        if (value.toBool())
            handleLaunchCustomTool(*param.customToolInfo());
        return;
    }

    const QString valueText = valueTextOf(value);
    // The editor's copy holds the last committed value, so leaving an editor unchanged, or adding
    // only blanks around its text, commits nothing.
    if (valueText == param.value())
        return;
    // Done before the commit: if that leads to showParameters, the state saved there names this
    // parameter, and the rebuilt tree selects it again.
    selectParamItem(param.id());
    const bool viewBlocked = signalsBlocked();
    const bool editorBlocked = editor->signalsBlocked();
    // Keeps signals that the commit provokes in the editor from starting a second commit. The
    // handler is a plain call and still runs. Afterwards the earlier states are restored instead
    // of false, in case a caller had blocked signals already.
    blockSignals(true);
    editor->blockSignals(true);
    handleCommitUserEditHandler(param, valueText);
    blockSignals(viewBlocked);
    if (editor)
        editor->blockSignals(editorBlocked);
    // Brings the editor's copy up to date; otherwise the next comparison would use the old value,
    // and changing back to it would look like no change.
    param.setValue(valueText);
    if (editor)
        editor->setProperty(paramProperty, QVariant::fromValue(param));
}

// Selects the row of the editor that sent the signal; a sender without a parameter in its property
// is ignored.
void ZvParamViewWidget::updateSelectionFromWidget()
{
    if (QObject* editor = sender()) {
        const QVariant paramData = editor->property(paramProperty);
        if (paramData.canConvert<LvxParamView>())
            selectParamItem(paramData.value<LvxParamView>().id());
    }
}

// Also runs when the current row goes away or is a group; the handler then gets a default-made
// LvxParamView, which it must be able to tell from a real one.
void ZvParamViewWidget::currentItemChanged()
{
    handleSelectionChanged(currentParam());
}

void ZvParamViewWidget::handleItemCollapsedStateChange()
{
    saveViewState();
}

void ZvParamViewWidget::handleCommitUserEditHandler(config_toolkit::LvxParamView param, QString paramValue)
{
    if (m_commitUserEditHandler)
        m_commitUserEditHandler(param, paramValue);
}

void ZvParamViewWidget::handleGotoSignal(QString deviceId, QString signalId)
{
    if (m_gotoSignalHandler)
        m_gotoSignalHandler(deviceId, signalId);
}

void ZvParamViewWidget::handleGotoLocation(QString deviceId, QString locationId, QString paramId)
{
    if (m_gotoLocationHandler)
        m_gotoLocationHandler(deviceId, locationId, paramId);
}

void ZvParamViewWidget::handleGotoResource(QString identifierName)
{
    if (m_gotoResourceHandler)
        m_gotoResourceHandler(identifierName);
}

void ZvParamViewWidget::handleLaunchCustomTool(config_toolkit::LvxCustomToolView info)
{
    if (m_launchCustomToolHandler)
        m_launchCustomToolHandler(info);
}

// The arguments are copies on purpose of the signature: the caller passes members that
// showParameters overwrites, and a handler that refills the view would otherwise see them change
// during its call.
void ZvParamViewWidget::handleResetToDefaults(QString infoDeviceId, QString infoId, QString infoDisplayName)
{
    if (m_resetToDefaultsHandler)
        m_resetToDefaultsHandler(infoDeviceId, infoId, infoDisplayName);
}

void ZvParamViewWidget::handleSelectionChanged(config_toolkit::LvxParamView param)
{
    if (m_selectionChangedHandler)
        m_selectionChangedHandler(param);
}

void ZvParamViewWidget::handleParamVisibilityChanged()
{
    if (m_paramVisibilityChangedHandler)
        m_paramVisibilityChangedHandler(!m_toggleNonEditableAction->isChecked());
}

// Lookups.

LvxParamView ZvParamViewWidget::currentParam() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    const QString id = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (id.isEmpty())
        return {};
    const LvxParamView* param = findParam(id);
    return param ? *param : LvxParamView();
}

// Walks the tree from the top and returns the first row with the id, rows hidden by the filter or
// inside collapsed groups included. The pointer is good only until the rows are rebuilt.
QTreeWidgetItem* ZvParamViewWidget::findItem(const QString& id) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == id)
            return *it;
    }
    return nullptr;
}

// The pointer leads into m_params and must not be kept across showParameters. Null means that the
// id is unknown.
const LvxParamView* ZvParamViewWidget::findParam(const QString& id) const
{
    const auto found = m_paramIndexById.find(id);
    return found == m_paramIndexById.end() ? nullptr : &m_params[std::size_t(found->second)];
}

// Returns false and leaves the selection alone if the parameter has no row.
bool ZvParamViewWidget::selectParamItem(const QString& id)
{
    QTreeWidgetItem* item = findItem(id);
    if (!item)
        return false;
    updateSelection(item);
    // Automatic scrolling is off, so the row has to be brought into sight explicitly, after
    // pending layout work. The id is captured and looked up again because a rebuild in between
    // would leave an item pointer dangling.
    QTimer::singleShot(0, this, [this, id] {
        if (QTreeWidgetItem* again = findItem(id))
            m_tree->scrollToItem(again, QAbstractItemView::EnsureVisible);
    });
    return true;
}

} // namespace norda::config_toolkit::paramview
