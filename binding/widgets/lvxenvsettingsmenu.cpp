// The binding's settings menu: the toolkit's suite-settings entry, attached
// by graphical hosts.
#include "binding/lvxenv.h"

#include "binding/settingsmenu.h"
#include "toolkit/widgets/settingsmenumanager.h"

#include <QMenu>

#include <memory>
#include <utility>

namespace norda::config_toolkit {
namespace {

using varentek::lvx::shared_toolkit::SettingsMenuManager;

class ToolkitSettingsMenu : public ZvSettingsMenu
{
public:
    void updateSettingsAction() override { manager.updateSettingsAction(); }
    void setSettingsChangedDeferred(bool deferred) override { manager.setSettingsChangedDeferred(deferred); }

    SettingsMenuManager manager;
};

} // namespace

void ZvLvxEnv::attachSettingsMenu(QMenu *menu, bool useBindingEnvironment)
{
    ZvLvxEnv *binding = instance();
    if (!binding || !binding->m_environment)
        return;
    SettingsMenuManager::EnvGetter getter;
    // The getter asks the binding at each call, so it follows an environment that is replaced
    // later; without the flag it stays empty.
    if (useBindingEnvironment)
        getter = [binding] { return binding->m_environment.get(); };
    auto settingsMenu = std::make_unique<ToolkitSettingsMenu>();
    // Taken before the move: the smart pointer gives up the object, but its address stays the
    // same.
    SettingsMenuManager *manager = &settingsMenu->manager;
    // The binding owns the menu from here. An earlier one is destroyed, and its signal connections
    // go with it.
    binding->m_settingsMenu = std::move(settingsMenu);
    manager->addToMenu(menu, nullptr, std::move(getter));
    connect(manager, &SettingsMenuManager::settingsChanged, binding, &ZvLvxEnv::settingsChanged);
    connect(manager, &SettingsMenuManager::statusMessage, binding, &ZvLvxEnv::statusMessage);
    // If the manager added no entry, the menu may be empty and is then hidden.
    menu->menuAction()->setVisible(!menu->isEmpty());
}

} // namespace norda::config_toolkit
