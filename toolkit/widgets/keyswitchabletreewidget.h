#pragma once

#include <QTreeWidget>

namespace varentek::lvx::shared_toolkit {

// A tree that hands the keyboard back with Up on its first shown top-level
// row (the owner moves the focus to the filter box above it).
class KeySwitchableTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit KeySwitchableTreeWidget(QWidget* parent = nullptr);

signals:
    void upArrowKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool allItemsAboveHidden() const;
};

} // namespace varentek::lvx::shared_toolkit
