/*
 * Fixes the orientation to vertical and leaves all other behaviour to QScrollBar.
 */
#include "gui/paramview/scrollbarwithmarkers.h"

namespace norda::config_toolkit {

LvxScrollBarWithMarkers::LvxScrollBarWithMarkers(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{}

} // namespace norda::config_toolkit
