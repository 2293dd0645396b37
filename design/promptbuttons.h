#pragma once

namespace norda::config_toolkit {

// The buttons of the prompts' message boxes, valued as the dialog's own
// standard buttons so that an answer passes through as it is.
namespace ZvPromptButton {
inline constexpr int NoButton = 0x00000000;
inline constexpr int Ok = 0x00000400;
inline constexpr int Yes = 0x00004000;
inline constexpr int No = 0x00010000;
inline constexpr int Cancel = 0x00400000;
} // namespace ZvPromptButton

} // namespace norda::config_toolkit
