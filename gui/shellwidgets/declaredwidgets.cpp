/*
 * Constructors that pass their arguments straight to the Qt base classes, adding no state.
 */
#include "gui/shellwidgets/declaredwidgets.h"

namespace norda::config_toolkit {

ZvEllipsisLabel::ZvEllipsisLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{}

ZvGuiViewBase::ZvGuiViewBase(QWidget* parent)
    : QWidget(parent)
{}

} // namespace norda::config_toolkit
