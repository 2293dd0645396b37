#include "toolkit/widgets/lvxcombobox.h"

#include "toolkit/widgets/popupwidth.h"

#include <QWheelEvent>

namespace varentek::lvx::shared_toolkit {

LvxComboBox::LvxComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

int LvxComboBox::findUniqueItem(const QString& text, Qt::CaseSensitivity caseSensitivity) const
{
    int found = -1;
    for (int i = 0; i < count(); ++i) {
        if (!itemText(i).contains(text, caseSensitivity))
            continue;
        if (found != -1)
            return -1;
        found = i;
    }
    return found;
}

void LvxComboBox::showPopup()
{
    emit showingPopup();
    widenPopupToEntries(this);
    QComboBox::showPopup();
}

void LvxComboBox::hidePopup()
{
    emit hidingPopup();
    // Without the focus the wheel leaves the value alone until the user
    // comes back to the box.
    clearFocus();
    QComboBox::hidePopup();
}

void LvxComboBox::wheelEvent(QWheelEvent* event)
{
    if (hasFocus()) {
        QComboBox::wheelEvent(event);
        return;
    }
    // Ignored, the event goes on to the enclosing view, which scrolls.
    event->ignore();
}

} // namespace varentek::lvx::shared_toolkit
