/*
 * Hands the parent to QWidget; the derived template builds the stack.
 */
#include "gui/paramview/conditionalwidget.h"

namespace norda::config_toolkit {

ZvConditionalWidgetBase::ZvConditionalWidgetBase(QWidget* parent)
    : QWidget(parent)
{}

} // namespace norda::config_toolkit
