#pragma once

#include <QIcon>

namespace norda::config_toolkit {

// Icons of the shell that never change once built: each is made on first
// use from its theme name and fallback image and kept for the process.
enum class ShellIcon {
    Exit,             // "application-exit", no fallback image
    Help,             // "help-contents", no fallback image
    New,
    Open,
    Save,
    Info,
    Error,
    Warning,
    Add,
    Edit,
    ArrowUp,
    ArrowDown,
    Clear,
    PreferredState,
    ValidState,
    ConstrainedState,
    ContextHelp,      // a row's description is available
    Locked,           // a row's value cannot be edited
};

const QIcon& shellIcon(ShellIcon icon);

// The icon of warnings ("vrk-warning", fallback ":/images/warning").
const QIcon& warningIcon();

// Scheme-following icons: built anew on every call (see schemeFollowingIcon).
QIcon deleteIcon();
QIcon globeIcon();

// The icon of a choice's state: 1 preferred, 2 valid, 3 constrained; a null
// icon for any other value.
QIcon itemStateIcon(int state);

// A copy of one process-wide transparent 16 by 16 icon.
QIcon blankIcon();

} // namespace norda::config_toolkit
