#pragma once

#include <QComboBox>
#include <QString>

namespace varentek::lvx::shared_toolkit {

// The toolkit's combo box: announces its pop-up, widens the pop-up to the
// widest entry and takes the mouse wheel only while it has the keyboard
// focus, so that a tree of combo boxes scrolls instead of changing values.
class LvxComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit LvxComboBox(QWidget* parent = nullptr);

    // The index of the only item whose text contains `text`; -1 when none
    // or several do.
    int findUniqueItem(const QString& text, Qt::CaseSensitivity caseSensitivity) const;

    void showPopup() override;
    void hidePopup() override;

signals:
    void showingPopup();
    void hidingPopup();

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace varentek::lvx::shared_toolkit
