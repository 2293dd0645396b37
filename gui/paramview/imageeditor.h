#pragma once

class QWidget;

namespace norda::config_toolkit {
class LvxParamView;
}

namespace norda::config_toolkit::paramview {

class ILvxOutsetParamWidget;

// The widget in an image parameter's row: its picture, its parameterised
// SVG (an existing file with a non-empty substitution map), or a label that
// says why there is no picture. Named "TEST_IMAGE_EDITOR"; owned by the
// caller.
QWidget* createImageEditor(const LvxParamView& param, QWidget* parent);
// The same choice among the outset widgets of the framed panel.
ILvxOutsetParamWidget* createOutsetImageEditor(const LvxParamView& param, QWidget* parent);

} // namespace norda::config_toolkit::paramview
