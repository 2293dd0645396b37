/*
 * Checks icons by what they show: an icon and its image resource are rendered at the same side and
 * compared, and where a theme supplies the icon its name is compared as well. The plain tests run
 * without a theme that knows the names and so meet the fallback images, while the themed tests
 * switch to the bundled themes. Theme name and search paths belong to the whole process, so their
 * fixture saves them before each test and puts them back afterwards. The composition test paints
 * with solid colours and reads single pixels to find where each layer ends.
 */
#include "shell/iconcomposition.h"
#include "shell/imageresources.h"
#include "shell/shellicons.h"

#include "tests/gui/iconimages.h"

#include <QIcon>

#include <utility>

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
using lvx::testing::fileImage;
using lvx::testing::iconImage;
using lvx::testing::isFullyTransparent;
using lvx::testing::solidIcon;

// No current theme knows the "vrk-" names, so every fixed icon is its
// fallback image. (Fixed icons are built once: no test sets the theme
// before asking for one.)
TEST(ShellIcons, FixedIconsShowTheirFallbackImagesWithoutTheme)
{
    // Exit and Help are not in this table, as they have no image to fall back on; the last themed
    // test covers them.
    struct Case {
        ShellIcon icon;
        const char* fallback;
    } const cases[] = {
        {ShellIcon::New, ":/images/new"},
        {ShellIcon::Open, ":/images/open"},
        {ShellIcon::Save, ":/images/save"},
        {ShellIcon::Info, ":/images/info"},
        {ShellIcon::Error, ":/images/error"},
        {ShellIcon::Warning, ":/images/warning"},
        {ShellIcon::Add, ":/images/add"},
        {ShellIcon::Edit, ":/images/edit"},
        {ShellIcon::ArrowUp, ":/images/arrowup"},
        {ShellIcon::ArrowDown, ":/images/arrowdown"},
        {ShellIcon::Clear, ":/images/clear"},
        {ShellIcon::PreferredState, ":/images/preferred"},
        {ShellIcon::ValidState, ":/images/valid"},
        {ShellIcon::ConstrainedState, ":/images/constrained"},
        {ShellIcon::ContextHelp, ":/images/help"},
        {ShellIcon::Locked, ":/images/lock"},
    };
    // A theme that knew the name would win over the fallback, and the comparisons below would then
    // be made against the wrong image.
    ASSERT_FALSE(QIcon::hasThemeIcon("vrk-add"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fallback);
        const QIcon& icon = shellIcon(c.icon);
        ASSERT_FALSE(icon.isNull());
        for (int side : {16, 32})
            EXPECT_EQ(iconImage(icon, side), fileImage(c.fallback, side));
        // Comparing addresses, not pictures, shows that the second call returns the same object,
        // so a reference to it stays good.
        EXPECT_EQ(&shellIcon(c.icon), &icon) << "built once and kept";
    }
}

TEST(ShellIcons, WarningIconIsOneProcessWideIcon)
{
    EXPECT_EQ(&warningIcon(), &warningIcon());
    // The warning icon is the entry of the fixed icons itself and not a second copy of it.
    EXPECT_EQ(&warningIcon(), &shellIcon(ShellIcon::Warning));
    EXPECT_EQ(iconImage(warningIcon(), 16), fileImage(":/images/warning", 16));
}

TEST(ShellIcons, ItemStateIconsByState)
{
    struct Case {
        int state;
        const char* image; // null: no icon
    } const cases[] = {
        {1, ":/images/preferred"}, {2, ":/images/valid"}, {3, ":/images/constrained"},
        {0, nullptr},          {4, nullptr},          {-1, nullptr},
    };
    // States 1 to 3 have an icon. The numbers just outside, 0 and 4, and the negative one give a
    // null icon rather than a fallback.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const QIcon icon = itemStateIcon(c.state);
        if (!c.image) {
            EXPECT_TRUE(icon.isNull());
            continue;
        }
        EXPECT_EQ(iconImage(icon, 16), fileImage(c.image, 16));
    }
}

TEST(ShellIcons, BlankIconIsTransparent)
{
    const QIcon icon = blankIcon();
    // A null icon would draw nothing too, so this is checked first: the blank icon is a real one
    // that takes up 16 by 16.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({QSize(16, 16)}));
    EXPECT_TRUE(isFullyTransparent(iconImage(icon, 16)));
}

class ThemedIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_searchPaths = QIcon::themeSearchPaths();
        m_themeName = QIcon::themeName();
        // The search path set next points into the image resources, so they have to be registered
        // by then.
        registerImageResources();
        // Replaces the search paths instead of adding to them, so themes in the usual folders of
        // the machine are not searched.
        QIcon::setThemeSearchPaths({":/images/vrk-theme"});
    }
    // Runs even when an assertion has ended the test early, so a failing test does not leave its
    // theme to the others.
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
    }

private:
    QStringList m_searchPaths;
    QString m_themeName;
};

TEST_F(ThemedIconTest, ThemesOfTheBundleAreFoundByQtsThemeLoader)
{
    for (const char* theme : {"vrk-theme-light", "vrk-theme-dark"}) {
        SCOPED_TRACE(theme);
        QIcon::setThemeName(theme);
        for (const char* name : {"vrk-add", "vrk-delete-forever-bin", "application-exit", "vrk-warning", "vrk-item-valid"})
            EXPECT_TRUE(QIcon::hasThemeIcon(name)) << name;
        // The fixed 16x16 directory serves its own images at its size.
        EXPECT_TRUE(QIcon::fromTheme("vrk-info").availableSizes().contains(QSize(16, 16)));
    }
}

TEST_F(ThemedIconTest, ThemeIconWinsOverTheFallbackImage)
{
    QIcon::setThemeName("vrk-theme-dark");
    // An icon from a theme carries its theme name and one built from an image file has none, so
    // name() tells which source was used.
    const QIcon fromTheme = schemeFollowingIcon("vrk-ellipsis", "ellipsis");
    EXPECT_EQ(fromTheme.name(), "vrk-ellipsis");

    // themedIcon() takes the full resource path of the fallback, whereas schemeFollowingIcon() is
    // given the bare image name.
    const QIcon notInTheme = themedIcon("vrk-not-in-any-theme", ":/images/link");
    EXPECT_TRUE(notInTheme.name().isEmpty());
    EXPECT_EQ(iconImage(notInTheme, 16), fileImage(":/images/link", 16));

    // Each theme draws in its own colours.
    const QImage darkEllipsis = iconImage(fromTheme, 24);
    // A null image would differ from the light one as well, and the comparison below would pass
    // without showing anything.
    ASSERT_FALSE(darkEllipsis.isNull());
    QIcon::setThemeName("vrk-theme-light");
    EXPECT_NE(iconImage(schemeFollowingIcon("vrk-ellipsis", "ellipsis"), 24), darkEllipsis);
}

// Exit and Help have no fallback image: they are the current theme's icons,
// also when other fixed icons were built before the theme was chosen.
TEST_F(ThemedIconTest, ExitAndHelpComeFromTheCurrentTheme)
{
    // Asking for another fixed icon first matters: if that call built all of them, Exit and Help
    // would be looked up before the theme is set and stay without an icon.
    ASSERT_FALSE(shellIcon(ShellIcon::New).isNull());
    QIcon::setThemeName("vrk-theme-light");
    for (const auto& [icon, themeName] : {std::pair{ShellIcon::Exit, "application-exit"},
                                          std::pair{ShellIcon::Help, "help-contents"}}) {
        SCOPED_TRACE(themeName);
        EXPECT_FALSE(shellIcon(icon).isNull());
        EXPECT_EQ(shellIcon(icon).name(), themeName);
    }
}

TEST(IconComposition, ShellCompositionEdgeCases)
{
    const QColor overlay(Qt::blue);
    const QColor badge(Qt::red);

    // Null base: the overlay fills the canvas, the badge covers 11 by 11.
    const QImage composed = iconImage(composeIcon(QIcon(), solidIcon(overlay), solidIcon(badge)), 32);
    ASSERT_EQ(composed.size(), QSize(32, 32));
    EXPECT_EQ(composed.pixelColor(0, 0), badge);
    // The badge covers pixels 0 to 10 each way, so (10, 10) is its last pixel and (11, 11) the
    // first that shows the overlay.
    EXPECT_EQ(composed.pixelColor(10, 10), badge);
    EXPECT_EQ(composed.pixelColor(11, 11), overlay);
    EXPECT_EQ(composed.pixelColor(31, 31), overlay);

    // Nothing to draw: a transparent 32 by 32 icon.
    const QImage empty = iconImage(composeIcon(QIcon(), QIcon(), QIcon()), 32);
    ASSERT_EQ(empty.size(), QSize(32, 32));
    EXPECT_TRUE(isFullyTransparent(empty));

    // A swatch of side 0 is the icon on white, no square.
    const QImage swatch = iconImage(swatchIcon(solidIcon(Qt::transparent), 0, Qt::green), 32);
    EXPECT_EQ(swatch.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(swatch.pixelColor(31, 31), QColor(Qt::white));
    // A square of side 6 in the top left corner covers pixels 0 to 5, so (5, 5) is its last one.
    EXPECT_EQ(iconImage(swatchIcon(solidIcon(Qt::transparent), 6, Qt::green), 32).pixelColor(5, 5),
              QColor(Qt::green));
    // Unlike composeIcon(), which draws an empty canvas for null icons, a swatch of a null icon is
    // null itself.
    EXPECT_TRUE(swatchIcon(QIcon(), 6, Qt::green).isNull());
}

} // namespace
