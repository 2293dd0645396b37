/*
 * Checks that the color scheme is derived from the application palette, that its change signal
 * fires only when the scheme really changes, and that the images and icons follow it. The palette
 * is shared by the whole process, so the fixture sets a light one before each test and puts the
 * original back afterwards. The tests then switch the palette and read the scheme, the signal or
 * the icon images.
 */
#include "shell/colorscheme.h"
#include "shell/imageresources.h"
#include "shell/shellicons.h"

#include "tests/gui/iconimages.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

using norda::config_toolkit::ColorScheme;
using norda::config_toolkit::ColorSchemeHints;

// Changes two colors of the current application palette and leaves its other roles alone.
QPalette paletteWith(const QColor& window, const QColor& text)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

class ColorSchemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_original = QGuiApplication::palette();
        QGuiApplication::setPalette(paletteWith(Qt::white, Qt::black));
    }
    void TearDown() override { QGuiApplication::setPalette(m_original); }

private:
    QPalette m_original;
};

// Text darker than the window means light, text lighter than the window means dark. Equal colors,
// such as gray on gray, give Unknown.
TEST_F(ColorSchemeTest, SchemeFollowsThePalette)
{
    struct Case {
        QColor window;
        QColor text;
        ColorScheme expected;
    } const cases[] = {
        {Qt::white, Qt::black, ColorScheme::Light},
        {QColor("#efefef"), QColor("#202020"), ColorScheme::Light},
        {QColor("#2b2b2b"), QColor("#e0e0e0"), ColorScheme::Dark},
        {Qt::black, Qt::white, ColorScheme::Dark},
        {Qt::gray, Qt::gray, ColorScheme::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.name().toStdString() + " / " + c.text.name().toStdString());
        QGuiApplication::setPalette(paletteWith(c.window, c.text));
        EXPECT_EQ(ColorSchemeHints::colorScheme(), c.expected);
    }
}

TEST_F(ColorSchemeTest, ChangeSignalFiresOncePerSchemeChange)
{
    ColorSchemeHints* hints = ColorSchemeHints::instance();
    ASSERT_NE(hints, nullptr);
    EXPECT_EQ(hints, ColorSchemeHints::instance());
    QList<ColorScheme> seen;
    QObject::connect(hints, &ColorSchemeHints::colorSchemeChanged, hints,
                     [&seen](ColorScheme scheme) { seen.append(scheme); });

    // From the light start, black gives Dark, #202020 is dark as well and gives no signal, and
    // white gives Light: two signals for three palettes.
    QGuiApplication::setPalette(paletteWith(Qt::black, Qt::white));
    QGuiApplication::setPalette(paletteWith(QColor("#202020"), QColor("#dddddd"))); // still dark
    QGuiApplication::setPalette(paletteWith(Qt::white, Qt::black));

    EXPECT_EQ(seen, QList<ColorScheme>({ColorScheme::Dark, ColorScheme::Light}));
    // The hints object outlives this test, and TearDown() sets the palette again. A connection
    // left in place could then write to the list after it is gone.
    QObject::disconnect(hints, nullptr, hints, nullptr);
}

TEST_F(ColorSchemeTest, SchemeFollowingImagesSwitchWithTheScheme)
{
    using namespace norda::config_toolkit;
    using lvx::testing::fileImage;
    using lvx::testing::iconImage;

    EXPECT_EQ(imagesPathPrefix(), ":/images/");
    EXPECT_EQ(iconImage(deleteIcon(), 16), fileImage(":/images/delete", 16));
    EXPECT_EQ(iconImage(globeIcon(), 16), fileImage(":/images/globe", 16));

    QGuiApplication::setPalette(paletteWith(Qt::black, Qt::white));
    EXPECT_EQ(imagesPathPrefix(), ":/images/dark/");
    EXPECT_EQ(iconImage(deleteIcon(), 16), fileImage(":/images/dark/delete", 16));
    EXPECT_EQ(iconImage(globeIcon(), 16), fileImage(":/images/dark/globe", 16));
    // Shows that the dark and light images differ, without which the comparisons above could pass
    // with no switch.
    EXPECT_NE(iconImage(deleteIcon(), 16), fileImage(":/images/delete", 16));
}

} // namespace
