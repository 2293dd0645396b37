/*
 * Sets up a line edit with a clear button so that typing, setFilterText and the button change the
 * same line edit, whose textChanged signal is passed on as filterTextChanged; a subclass turns
 * Down into a signal.
 */
#include "toolkit/widgets/filterbox.h"

#include "toolkit/icons/iconhelpers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace varentek::lvx::shared_toolkit {

FilterBox::FilterBox(QWidget* parent)
    : LineEditWithButton(parent)
{
    lineEdit()->setObjectName(QStringLiteral("TEST_FILTER"));
    lineEdit()->setPlaceholderText(tr("Enter filter text..."));
    connect(lineEdit(), &QLineEdit::textChanged, this, &FilterBox::filterTextChanged);

    button()->setIcon(clearIcon());
    button()->setObjectName(QStringLiteral("TEST_CLEAR_BUTTON"));
    button()->setToolTip(tr("Clear filter"));
    button()->setStatusTip(tr("Clear filter text."));
    connect(button(), &QToolButton::clicked, this, &FilterBox::clearFilter);
}

void FilterBox::setFilterText(const QString& text)
{
    lineEdit()->setText(text);
}

QIcon FilterBox::clearIcon()
{
    // Called before the static icon is built, since that happens once and reads a resource path.
    ensureToolkitResources();
    static const QIcon icon(QStringLiteral(":/images/clear"));
    return icon;
}

void FilterBox::clearFilter()
{
    lineEdit()->setText(QString());
}

KeySwitchableFilterBox::KeySwitchableFilterBox(QWidget* parent)
    : FilterBox(parent)
{
}

void KeySwitchableFilterBox::keyPressEvent(QKeyEvent* event)
{
    // The line edit leaves Down alone, so it arrives here.
    if (event->key() == Qt::Key_Down) {
        emit downArrowKeyPressed();
        // Returning here keeps the base class from passing Down on to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace varentek::lvx::shared_toolkit
