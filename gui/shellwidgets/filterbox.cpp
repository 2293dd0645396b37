/*
 * Builds the filter field from the base's line edit and button: typing and clearing both end in
 * textChanged, which is forwarded as filterTextChanged.
 */
#include "gui/shellwidgets/filterbox.h"

#include "shell/shellicons.h"

#include <QLineEdit>
#include <QToolButton>

namespace norda::config_toolkit {

ZvFilterBox::ZvFilterBox(QWidget* parent)
    : ZvLineEditWithButton(parent)
{
    lineEdit()->setObjectName(QStringLiteral("TEST_FILTER"));
    lineEdit()->setPlaceholderText(tr("Enter filter text..."));
    connect(lineEdit(), &QLineEdit::textChanged, this, &ZvFilterBox::filterTextChanged);

    button()->setIcon(shellIcon(ShellIcon::Clear));
    button()->setObjectName(QStringLiteral("TEST_CLEAR_BUTTON"));
    button()->setToolTip(tr("Clear filter"));
    button()->setStatusTip(tr("Clear filter text."));
    connect(button(), &QToolButton::clicked, this, &ZvFilterBox::clearFilter);
}

ZvFilterBox::~ZvFilterBox() = default;

void ZvFilterBox::clearFilter()
{
    // Clearing an empty field signals nothing, because QLineEdit emits textChanged only when the
    // text differs.
    lineEdit()->setText(QString());
}

} // namespace norda::config_toolkit
