#pragma once

#include <QMenu>

namespace norda::config_toolkit {

// The menu of undo and redo histories: announces when the pointer leaves
// it, so that a highlighted range can be cleared.
class ZvUndoMenu : public QMenu
{
    Q_OBJECT

public:
    explicit ZvUndoMenu(QWidget* parent = nullptr);

signals:
    void onLeave();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace norda::config_toolkit
