/*
 * Creates the edit and the button without a parent, then hands both and the frame to the shared
 * setup helper.
 */
#include "gui/shellwidgets/lineeditwithbutton.h"

#include "toolkit/widgets/lineeditframe.h"

#include <QLineEdit>
#include <QToolButton>

namespace norda::config_toolkit {

ZvLineEditWithButton::ZvLineEditWithButton(QWidget* parent)
    : QFrame(parent)
    , m_lineEdit(new QLineEdit)
    , m_button(new QToolButton)
{
    varentek::lvx::shared_toolkit::setUpLineEditWithButton(this, m_lineEdit, m_button);
}

} // namespace norda::config_toolkit
