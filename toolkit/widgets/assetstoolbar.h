#pragma once

#include <QToolBar>

class QLayout;

namespace varentek::lvx::shared_toolkit {

// The borderless tool bar beside an asset tree: a Show/Hide filter toggle
// and Collapse All / Expand All buttons. It only emits signals; the owner
// connects them to its tree.
class AssetsToolbar : public QToolBar
{
    Q_OBJECT

public:
    // Bits of the button mask; 0 means both groups.
    static constexpr int FilterButton = 1;
    static constexpr int TreeButtons = 2;

    // Adds itself to `layout`.
    AssetsToolbar(QWidget* parent, QLayout* layout, int buttons);

    // The Show/Hide toggle's state; false without the toggle.
    bool isFilterChecked() const;

signals:
    void collapseTree();
    void expandTree();
    void filterBtnTriggered();

private:
    int m_buttons;
};

} // namespace varentek::lvx::shared_toolkit
