/*
 * Builds a tool bar from a button mask and turns clicks on its actions into the bar's own signals.
 * The constructor does all the set-up: it resolves the mask, creates and connects the actions,
 * then places the bar in the layout. The resolved mask is kept because isFilterChecked() needs it
 * to know whether the first action is the toggle.
 */
#include "toolkit/widgets/assetstoolbar.h"

#include "toolkit/icons/iconhelpers.h"

#include <QAction>
#include <QIcon>
#include <QLayout>

namespace varentek::lvx::shared_toolkit {

// A mask of 0 is stored as 1 | 2 = 3, so later tests of m_buttons need no special case for it.
AssetsToolbar::AssetsToolbar(QWidget* parent, QLayout* layout, int buttons)
    : QToolBar(parent)
    , m_buttons(buttons == 0 ? FilterButton | TreeButtons : buttons)
{
    ensureToolkitResources();
    setIconSize(defaultIconSize());
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("background-color: none; border-width: 0px;"));

    // The actions belong to the owner widget; without one the tool bar
    // keeps them, so that they do not outlive it unowned.
    QObject* owner = parent ? static_cast<QObject*>(parent) : this;
    const auto makeAction = [owner](const QString& icon, const QString& text, const QString& statusTip) {
        auto* action = new QAction(QIcon(icon), text, owner);
        action->setStatusTip(statusTip);
        return action;
    };

    // The toggle has to be the first action added: isFilterChecked() finds it by position.
    if (m_buttons & FilterButton) {
        QAction* filter = makeAction(QStringLiteral(":/images/filter"), tr("&Show/Hide"),
                                     tr("Show/Hide - Toggle to show only the items with check boxes "
                                        "selected or show all items."));
        filter->setCheckable(true);
        filter->setChecked(false);
        addAction(filter);
        // triggered follows activation, not setChecked(), and comes after the check state has
        // changed. The forwarded signal carries no state, so a receiver can ask isFilterChecked()
        // for the new one.
        connect(filter, &QAction::triggered, this, &AssetsToolbar::filterBtnTriggered);
    }
    if (m_buttons & TreeButtons) {
        QAction* collapse = makeAction(QStringLiteral(":/images/collapseall"), tr("&Collapse All"),
                                       tr("Collapse all nodes in the tree."));
        connect(collapse, &QAction::triggered, this, &AssetsToolbar::collapseTree);
        QAction* expand = makeAction(QStringLiteral(":/images/expandall"), tr("&Expand All"),
                                     tr("Expand all nodes in the tree."));
        connect(expand, &QAction::triggered, this, &AssetsToolbar::expandTree);
        addAction(collapse);
        addAction(expand);
    }

    if (layout)
        layout->addWidget(this);
}

bool AssetsToolbar::isFilterChecked() const
{
    if (!(m_buttons & FilterButton))
        return false;
    // The mask test above guarantees that the list is not empty and that its first action is the
    // toggle.
    return actions().first()->isChecked();
}

} // namespace varentek::lvx::shared_toolkit
