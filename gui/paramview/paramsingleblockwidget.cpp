/*
 * Makes the choice combo box searchable: typed text pops up the entries that contain it, in upper
 * or lower case.
 */
#include "gui/paramview/paramsingleblockwidget.h"

#include "gui/shellwidgets/combobox.h"

#include <QCompleter>

namespace norda::config_toolkit::paramview {

ZvParamSingleBlockWidget::ZvParamSingleBlockWidget(const QString& paramId, QWidget* parent)
    : ZvParamChoiceWidget(paramId, parent)
    , m_completer(new QCompleter(this))
{
    // Comes first because a combo box accepts a completer only while it is editable.
    comboBox()->setEditable(true);
    // Typed text is committed as the value but never becomes an entry.
    comboBox()->setInsertPolicy(QComboBox::NoInsert);
    // The model is shared, so entries added to it later are found too.
    m_completer->setModel(comboBox()->model());
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setFilterMode(Qt::MatchContains);
    comboBox()->setCompleter(m_completer);
}

} // namespace norda::config_toolkit::paramview
