#pragma once

namespace norda::config_toolkit {

// The suite-settings entry a graphical host attached to its menu, as the
// binding drives it; the widget layer implements it.
class ZvSettingsMenu
{
public:
    virtual ~ZvSettingsMenu();

    // For a reloaded environment: enables the entry by its tools data.
    virtual void updateSettingsAction() = 0;
    // Holds back settingsChanged while deferred.
    virtual void setSettingsChangedDeferred(bool deferred) = 0;
};

} // namespace norda::config_toolkit
