#pragma once

#include "gui/paramview/paramchoicewidget.h"

class QCompleter;

namespace norda::config_toolkit::paramview {

// The choice editor of single-select block and personality parameters: the
// user can type any part of an entry's name to find it in a long list.
class ZvParamSingleBlockWidget : public ZvParamChoiceWidget
{
    Q_OBJECT

public:
    explicit ZvParamSingleBlockWidget(const QString& paramId, QWidget* parent = nullptr);

    QCompleter* completer() const { return m_completer; }

private:
    QCompleter* m_completer;
};

} // namespace norda::config_toolkit::paramview
