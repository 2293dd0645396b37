#pragma once

#include "gui/shellwidgets/undomenu.h"

#include <QList>
#include <QPointer>
#include <QToolButton>

class QAction;
class QMenu;
class QToolBar;

namespace norda::config_toolkit {

class ZvUndoStack;

enum class ZvUndoDirection { Undo, Redo };

// The controls of one direction of the snapshot undo history: the default
// action, a tool button that runs it and drops down the history, and the
// history menu, which jumps several steps at once.
class ZvUndoHistoryMenu
{
public:
    ZvUndoHistoryMenu(ZvUndoStack *stack, ZvUndoDirection direction);
    ~ZvUndoHistoryMenu();
    ZvUndoHistoryMenu(const ZvUndoHistoryMenu &) = delete;
    ZvUndoHistoryMenu &operator=(const ZvUndoHistoryMenu &) = delete;

    // Creates the default action and the tool button; once, by the stack.
    void setUp();
    // Rebuilds the items and the enabled state from the stack.
    void refresh();
    // Bolds the items down to position k; -1 makes all normal.
    void highlightUpTo(int k);
    // Either may be null. The default action gives up its shortcut to the
    // first history item in every case.
    void placeIn(QToolBar *toolBar, QMenu *menu);

    QAction *defaultAction() const { return m_defaultAction; }
    QToolButton *toolButton() const { return m_toolButton; }
    ZvUndoMenu &menu() { return m_menu; }
    const QList<QAction *> &items() const { return m_items; }

private:
    void populate();
    void addItem(int position);
    bool isUndo() const { return m_direction == ZvUndoDirection::Undo; }

    ZvUndoStack *m_stack;
    ZvUndoDirection m_direction;
    // Owned until a tool bar takes it.
    QPointer<QToolButton> m_toolButton;
    QAction *m_defaultAction = nullptr;
    ZvUndoMenu m_menu;
    QList<QAction *> m_items;
};

} // namespace norda::config_toolkit
