/*
 * Shows one direction of the undo stack as an action, a split tool button and a drop-down list of
 * steps. setUp creates the action and the button, refresh rebuilds the items from the stack's
 * index and count, and placeIn puts the controls into a window. Nothing is restored here: a
 * triggered item calls goToIndex on the stack, and the index change leads back to refresh. Items
 * are listed nearest step first, so the item at place k stands for k + 1 steps, which both the
 * texts and the bolding rely on.
 */
#include "gui/windows/undohistorymenu.h"

#include "codegen/configfilemanager.h"
#include "design/undotexts.h"
#include "gui/windows/configmainwindow.h"
#include "gui/windows/undostack.h"
#include "toolkit/widgets/applicationhelpers.h"

#include <QAction>
#include <QFont>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace norda::config_toolkit {

using varentek::lvx::shared_toolkit::plainToolTip;

ZvUndoHistoryMenu::ZvUndoHistoryMenu(ZvUndoStack *stack, ZvUndoDirection direction)
    : m_stack(stack)
    , m_direction(direction)
{
    // Items outlive a closing of the menu, so bolding left by the last hover is cleared on opening
    // as well as on leaving.
    QObject::connect(&m_menu, &QMenu::aboutToShow, &m_menu, [this] { highlightUpTo(-1); });
    QObject::connect(&m_menu, &ZvUndoMenu::onLeave, &m_menu, [this] { highlightUpTo(-1); });
}

ZvUndoHistoryMenu::~ZvUndoHistoryMenu()
{
    // A tool bar that took the button deletes it itself.
    if (m_toolButton && !m_toolButton->parent())
        delete m_toolButton;
}

void ZvUndoHistoryMenu::setUp()
{
    const QKeySequence::StandardKey key = isUndo() ? QKeySequence::Undo : QKeySequence::Redo;
    const QIcon &icon = isUndo() ? undoIcon() : redoIcon();
    const QString &tip = isUndo() ? undoActionTip() : redoActionTip();
    // The stack is the action's parent and deletes it. Triggering the action still runs the
    // stack's undo or redo; only the signals towards the action are cut below.
    m_defaultAction = isUndo() ? m_stack->createUndoAction(m_stack, QString())
                               : m_stack->createRedoAction(m_stack, QString());
    // refresh() owns the action's text and enabled state: the stack's own
    // updates would undo the host's suppression and the history's text.
    QObject::disconnect(m_stack, &QUndoStack::undoTextChanged, m_defaultAction, nullptr);
    QObject::disconnect(m_stack, &QUndoStack::redoTextChanged, m_defaultAction, nullptr);
    QObject::disconnect(m_stack, &QUndoStack::canUndoChanged, m_defaultAction, nullptr);
    QObject::disconnect(m_stack, &QUndoStack::canRedoChanged, m_defaultAction, nullptr);
    m_defaultAction->setIcon(icon);
    m_defaultAction->setShortcut(key);
    m_defaultAction->setStatusTip(tip);
    if (QWidget *host = m_stack->host())
        host->addAction(m_defaultAction);

    // Created without a parent, which is how the destructor tells whether a tool bar has taken it.
    m_toolButton = new QToolButton;
    m_toolButton->setIcon(icon);
    m_toolButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_toolButton->setShortcut(key);
    m_toolButton->setStatusTip(tip);

    m_menu.setTitle(isUndo() ? undoTitle() : redoTitle());
    m_menu.setIcon(icon);
    m_toolButton->setMenu(&m_menu);
    m_toolButton->setDefaultAction(m_defaultAction);
}

void ZvUndoHistoryMenu::refresh()
{
    // An item may be clearing the menu from inside its own trigger: the items
    // go once that has returned.
    for (QAction *item : m_menu.actions()) {
        // removeAction only takes the action out of the menu. Those made by addItem have the menu
        // as parent and are deleted as well.
        m_menu.removeAction(item);
        if (item->parent() == &m_menu)
            item->deleteLater();
    }
    // Dropped at once, so that highlightUpTo cannot reach an item that is waiting for its
    // deletion.
    m_items.clear();
    const bool suppressed = m_stack->host() && m_stack->host()->isUndoSuppressed();
    const bool enabled = !suppressed && (isUndo() ? m_stack->canUndo() : m_stack->canRedo());
    const QString &label = isUndo() ? undoLabel() : redoLabel();
    // These are the texts for an empty history. If populate runs, its first addItem call replaces
    // them with the nearest step's text.
    if (m_defaultAction) {
        m_defaultAction->setEnabled(enabled);
        m_defaultAction->setStatusTip(label);
        m_defaultAction->setToolTip(plainToolTip(label));
        m_defaultAction->setText(label);
    }
    if (enabled)
        populate();
    m_menu.menuAction()->setEnabled(enabled);
    if (m_toolButton)
        m_toolButton->setEnabled(enabled);
}

void ZvUndoHistoryMenu::populate()
{
    // The index counts the applied steps. With index 5 and count 8, undo lists commands 4, 3, 2,
    // 1, 0 and redo lists 5, 6, 7.
    const int index = m_stack->index();
    if (isUndo()) {
        const int n = std::min(index, ZvUndoStack::historyMenuSize);
        for (int i = 0; i < n; ++i)
            addItem(index - 1 - i);
    } else {
        const int n = std::min(m_stack->count() - index, ZvUndoStack::historyMenuSize);
        for (int i = 0; i < n; ++i)
            addItem(index + i);
    }
}

void ZvUndoHistoryMenu::addItem(int position)
{
    // Undoing command 4 leads to state 4, the one before it; redoing command 5 leads to state 6,
    // the one after it.
    const int target = isUndo() ? position : position + 1;
    const int k = int(m_items.size());
    const QString &label = isUndo() ? undoLabel() : redoLabel();
    const QString &actionTip = isUndo() ? undoActionTip() : redoActionTip();
    const QString text = m_stack->text(position);
    QString tip = QObject::tr("%1: %2").arg(label, text);
    const QString message = k == 0 ? QObject::tr("%1: %2").arg(actionTip, text)
                                   : QObject::tr("%1 %2 changes").arg(actionTip, QString::number(k + 1));
    const ZvUndoCommand *command = m_stack->commandAt(position);
    // The badge shows the notices of the state the jump arrives at, which for undo is not the
    // command's own state.
    QAction *item = m_menu.addAction(command->icon(m_direction, m_stack->noticesAt(target)), text);
    ZvUndoStack *stack = m_stack;
    QObject::connect(item, &QAction::triggered, item, [stack, target, message] { stack->goToIndex(target, message); });
    if (k == 0) {
        item->setShortcut(isUndo() ? QKeySequence::Undo : QKeySequence::Redo);
        item->setShortcutContext(Qt::ApplicationShortcut);
        item->setShortcutVisibleInContextMenu(true);
        if (m_defaultAction) {
            m_defaultAction->setStatusTip(tip);
            // The step's text names items of the configuration, from outside.
            m_defaultAction->setToolTip(plainToolTip(tip));
            m_defaultAction->setText(tip);
        }
    } else {
        tip = QObject::tr("%1 %2 changes").arg(label, QString::number(k + 1));
    }
    item->setStatusTip(tip);
    m_items.append(item);
    QFont font = item->font();
    // Italics mark a step whose target state cannot be restored. highlightUpTo changes only the
    // weight, so the mark survives hovering.
    font.setItalic(!m_stack->fileManager()->isStateRestorable(m_stack->snapshotAt(target),
                                                              m_stack->extraStateAt(target)));
    font.setWeight(QFont::Normal);
    item->setFont(font);
    QObject::connect(item, &QAction::hovered, item, [this, k] { highlightUpTo(k); });
}

void ZvUndoHistoryMenu::highlightUpTo(int k)
{
    for (int i = 0; i < m_items.size(); ++i) {
        QFont font = m_items[i]->font();
        font.setWeight(i <= k ? QFont::Bold : QFont::Normal);
        m_items[i]->setFont(font);
    }
}

void ZvUndoHistoryMenu::placeIn(QToolBar *toolBar, QMenu *menu)
{
    if (toolBar && m_toolButton)
        toolBar->addWidget(m_toolButton);
    if (menu)
        menu->addMenu(&m_menu);
    // The first history item carries the same key for the whole application, and Qt treats one key
    // on two actions as ambiguous.
    if (m_defaultAction)
        m_defaultAction->setShortcut(QKeySequence());
}

} // namespace norda::config_toolkit
