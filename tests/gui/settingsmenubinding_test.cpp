// The binding's settings menu: filled from the running binding, its signals
// relayed, its deferral and its refresh after the environment is remade.
#include "binding/lvxenv.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using norda::config_toolkit::ZvLvxEnv;

namespace {

// Asks for the current environment at each call, so after resetEnvironment() the signal comes from
// the new settings object.
void announceSettingsChange()
{
    emit ZvLvxEnv::queryEnvironment()->settings()->settingsChanged();
}

} // namespace

TEST(BindingSettingsMenu, AttachFillsAndShowsTheMenu)
{
    ASSERT_NE(ZvLvxEnv::instance(), nullptr);
    ASSERT_NE(ZvLvxEnv::queryEnvironment(), nullptr);
    for (const bool useBindingEnvironment : {true, false}) {
        SCOPED_TRACE(useBindingEnvironment);
        QMenu menu;
        // Hidden first, so that the visible state checked below can only come from attaching.
        menu.menuAction()->setVisible(false);
        ZvLvxEnv::attachSettingsMenu(&menu, useBindingEnvironment);
        ASSERT_EQ(menu.actions().size(), 1);
        EXPECT_EQ(menu.actions().first()->text(), "&Lumivex Settings...");
        EXPECT_TRUE(menu.menuAction()->isVisible());
    }
}

TEST(BindingSettingsMenu, DeferralAndRefreshReachTheMenu)
{
    ASSERT_NE(ZvLvxEnv::queryEnvironment(), nullptr);
    QMenu menu;
    ZvLvxEnv::attachSettingsMenu(&menu, true);
    // Both spies listen to the ZvLvxEnv instance, not to the settings object, so they count
    // relayed signals.
    QSignalSpy messages(ZvLvxEnv::instance(), &ZvLvxEnv::statusMessage);
    QSignalSpy changed(ZvLvxEnv::instance(), &ZvLvxEnv::settingsChanged);

    // Deferral holds back settingsChanged only: two announcements give two status messages at
    // once, and a single settingsChanged when the deferral ends.
    ZvLvxEnv::deferSettingsChanged(true);
    announceSettingsChange();
    announceSettingsChange();
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(changed.count(), 0);
    ZvLvxEnv::deferSettingsChanged(false);
    EXPECT_EQ(changed.count(), 1);
    // Nothing is pending any more, so ending the deferral a second time emits nothing.
    ZvLvxEnv::deferSettingsChanged(false);
    EXPECT_EQ(changed.count(), 1);

    // The remade environment's store reaches the menu too.
    ZvLvxEnv::resetEnvironment();
    ASSERT_NE(ZvLvxEnv::queryEnvironment(), nullptr);
    // One announcement adds exactly one to each count, 2 to 3 and 1 to 2; a relay connected twice
    // would add two.
    announceSettingsChange();
    EXPECT_EQ(messages.count(), 3);
    EXPECT_EQ(changed.count(), 2);
}
