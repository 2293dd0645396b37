/*
 * Creates both parts without a parent; laying them out in this frame makes it own them and delete
 * them.
 */
#include "toolkit/widgets/lineeditwithbutton.h"

#include "toolkit/widgets/lineeditframe.h"

#include <QLineEdit>
#include <QToolButton>

namespace varentek::lvx::shared_toolkit {

LineEditWithButton::LineEditWithButton(QWidget* parent)
    : QFrame(parent)
    , m_lineEdit(new QLineEdit)
    , m_button(new QToolButton)
{
    setUpLineEditWithButton(this, m_lineEdit, m_button);
}

} // namespace varentek::lvx::shared_toolkit
