/*
 * Edits one value through a combo box whose entries show a text and carry an id as user data.
 * setValueAndChoices fills the box with the update connections cut, so the filling reports
 * nothing; from then on a changed index or a finished edit of the text runs updateValue, which
 * stores m_value and emits valueChanged, then editingFinished. Only setValueAndChoices makes these
 * connections, so before its first call no change in the box reaches m_value.
 */
#include "gui/paramview/paramchoicewidget.h"

#include "gui/shellwidgets/combobox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

namespace norda::config_toolkit::paramview {

ZvParamChoiceWidget::ZvParamChoiceWidget(const QString& paramId, QWidget* parent)
    : QWidget(parent)
    , m_comboBox(new ZvComboBox)
    , m_layout(new QHBoxLayout)
    , m_paramId(paramId)
{
    m_comboBox->setIgnoreWheel(true);
    // The size hint does not follow the longest entry; setValueAndChoices sets a minimum width for
    // the selected one.
    m_comboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_comboBox->setObjectName(QStringLiteral("TEST_COMBO"));
    m_comboBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    m_comboBox->installEventFilter(this);
    connect(m_comboBox, &ZvComboBox::showingPopup, this, &ZvParamChoiceWidget::userInteractionDetected);
    // Picking the entry that is already current counts as interaction too, though the index does
    // not change.
    connect(m_comboBox, &QComboBox::textActivated, this, &ZvParamChoiceWidget::userInteractionDetected);

    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_comboBox, 100, Qt::AlignVCenter);
    setLayout(m_layout);
}

ZvParamChoiceWidget::~ZvParamChoiceWidget()
{
    // The combo box dies with the base widget, after this part is gone; its
    // line edit still reports the lost focus then, and that must not reach
    // updateValue.
    m_comboBox->disconnect(this);
    if (QLineEdit* lineEdit = m_comboBox->lineEdit())
        lineEdit->disconnect(this);
}

// The line edit exists only while the combo box is editable, hence the null checks. Connecting
// twice in a row would run updateValue twice for one change, so a call with false has to come
// first.
void ZvParamChoiceWidget::connectUpdates(bool connected)
{
    QLineEdit* lineEdit = m_comboBox->lineEdit();
    if (connected) {
        if (lineEdit)
            connect(lineEdit, &QLineEdit::editingFinished, this, &ZvParamChoiceWidget::updateValue);
        connect(m_comboBox, &QComboBox::currentIndexChanged, this, &ZvParamChoiceWidget::updateValue);
    } else {
        if (lineEdit)
            disconnect(lineEdit, &QLineEdit::editingFinished, this, &ZvParamChoiceWidget::updateValue);
        disconnect(m_comboBox, &QComboBox::currentIndexChanged, this, &ZvParamChoiceWidget::updateValue);
    }
}

void ZvParamChoiceWidget::setValueAndChoices(const QString& value, const QList<ZvSelectableItem>& choices)
{
    // Clearing and inserting move the current index; with the slot still connected, updateValue
    // would overwrite m_value with passing entries.
    connectUpdates(false);
    m_value = value;
    m_comboBox->clear();

    QString displayText;
    bool valueFound = false;
    bool anyIcon = false;
    int selected = -1;
    for (const ZvSelectableItem& choice : choices) {
        if (choice.available()) {
            m_comboBox->addItem(QIcon(), choice.text(), choice.id());
            const int index = m_comboBox->count() - 1;
            const QIcon icon = itemStateIconOf(choice);
            m_comboBox->setItemIcon(index, icon);
            anyIcon = anyIcon || !icon.isNull();
            if (choice.id() == value)
                selected = index;
        } else if (choice.id() == value) {
            displayText = choice.text();
            valueFound = true;
        }
    }

    // No available choice has the value. With A available and B not, the value B takes B's text
    // and goes in at index 0, which moves A to 1; only a value that no choice has asks
    // valueDisplayText.
    if (selected == -1) {
        if (!valueFound)
            displayText = valueDisplayText(value);
        m_comboBox->insertItem(0, QIcon(), displayText, value);
        if (anyIcon) {
            const ZvSelectableItem constrained(value, displayText, true,
                                               ZvSelectableItem::GuidanceConstrained, {}, {});
            m_comboBox->setItemIcon(0, itemStateIconOf(constrained));
        }
        selected = 0;
    }
    m_comboBox->setCurrentIndex(selected);

    connectUpdates(true);
    m_comboBox->setMinimumWidth(
        comboBoxSizeFor(m_comboBox, m_comboBox->currentText(), m_comboBox->itemIcon(selected)).width());
}

QString ZvParamChoiceWidget::valueDisplayText(const QString& value) const
{
    if (m_valueTextFunction)
        return m_valueTextFunction(m_paramId, value);
    return value;
}

void ZvParamChoiceWidget::updateValue()
{
    // Typed text that names no entry exactly is committed as it is.
    const QString text = m_comboBox->currentText();
    // With an entry "Fast" of id "F1" selected, "Fast" gives "F1", while a typed "Faster" gives
    // "Faster".
    const bool isEntry = m_comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    m_value = isEntry ? m_comboBox->currentData(Qt::UserRole).toString() : text;
    emit valueChanged(m_value);
    emit editingFinished();
}

bool ZvParamChoiceWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        emit userInteractionDetected();
    return QWidget::eventFilter(watched, event);
}

} // namespace norda::config_toolkit::paramview
