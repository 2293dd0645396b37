#include "gui/shellwidgets/combobox.h"

#include "toolkit/widgets/popupwidth.h"

#include <QFontMetrics>
#include <QIcon>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace norda::config_toolkit {

ZvComboBox::ZvComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::StrongFocus);
}

void ZvComboBox::wheelEvent(QWheelEvent* event)
{
    // Neither handled nor ignored: an ignored wheel event would scroll the
    // surrounding view instead.
    if (!m_ignoreWheel && hasFocus())
        QComboBox::wheelEvent(event);
}

void ZvComboBox::showPopup()
{
    emit showingPopup();
    varentek::lvx::shared_toolkit::widenPopupToEntries(this);
    QComboBox::showPopup();
}

void ZvComboBox::hidePopup()
{
    emit hidingPopup();
    // Without the focus the wheel leaves the value alone until the user
    // comes back to the box.
    clearFocus();
    QComboBox::hidePopup();
}

QSize comboBoxSizeFor(const QComboBox* box, const QString& text, const QIcon& icon)
{
    const QFontMetrics metrics = box->fontMetrics();
    int width = metrics.horizontalAdvance(text);
    int height = metrics.height();
    if (!icon.isNull()) {
        width += box->iconSize().width();
        height = qMax(height, box->iconSize().height());
    }
    QStyleOptionComboBox option;
    option.initFrom(box);
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(width, height), box);
}

} // namespace norda::config_toolkit
