/*
 * Turns a press of its button into a request to launch a tool. raiseLaunchCustomTool reports the
 * interaction, sets the launch flag and emits editingFinished, in that order; the button's gaining
 * focus is reported as interaction as well, through the event filter.
 */
#include "gui/paramview/paramcustomwidget.h"

#include "gui/paramview/editbutton.h"

#include <QEvent>
#include <QHBoxLayout>

namespace norda::config_toolkit::paramview {

ZvParamCustomWidget::ZvParamCustomWidget(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_editButton(new ZvEditButton(text, this))
{
    m_editButton->setObjectName(QStringLiteral("TEST_CUSTOM_BUTTON"));
    m_editButton->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    m_editButton->installEventFilter(this);
    connect(m_editButton, &QPushButton::pressed, this, &ZvParamCustomWidget::raiseLaunchCustomTool);

    auto* layout = new QHBoxLayout;
    layout->setAlignment(Qt::AlignRight);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editButton);
    setLayout(layout);
}

void ZvParamCustomWidget::raiseLaunchCustomTool()
{
    emit userInteractionDetected();
    // Set before editingFinished goes out, so that a slot which reads launch() there gets true.
    m_launch = true;
    emit editingFinished();
}

bool ZvParamCustomWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        emit userInteractionDetected();
    return QWidget::eventFilter(watched, event);
}

} // namespace norda::config_toolkit::paramview
