// Without a running binding the settings menu is left as the host made it.
#include "binding/lvxenv.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using norda::config_toolkit::ZvLvxEnv;

TEST(BindingSettingsMenuWithoutBinding, MenuStaysEmptyAndHidden)
{
    ASSERT_EQ(ZvLvxEnv::instance(), nullptr);
    QMenu menu;
    menu.menuAction()->setVisible(false);
    ZvLvxEnv::attachSettingsMenu(&menu, true);
    EXPECT_TRUE(menu.isEmpty());
    EXPECT_FALSE(menu.menuAction()->isVisible());
    // Neither call needs a menu to exist.
    ZvLvxEnv::deferSettingsChanged(true);
    ZvLvxEnv::resetEnvironment();
}
