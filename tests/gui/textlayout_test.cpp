#include "shell/scaling.h"
#include "shell/textwrap.h"
#include "support/timing/costmeasure.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>


namespace {

using namespace norda::config_toolkit;

TEST(Scaling, KeepsTheAspectRatioRoundingHalvesAwayFromZero)
{
    struct Case {
        int value;
        QSize size;
        int heightForWidth;
        int widthForHeight;
    } const cases[] = {
        {100, {200, 100}, 50, 200},
        {3, {2, 1}, 2, 6},      // 1.5 -> 2
        {5, {4, 1}, 1, 20},     // 1.25 -> 1
        {-3, {2, 1}, -2, -6},   // -1.5 -> -2
        {1, {2, 3}, 2, 1},      // 1.5 -> 2; 0.667 -> 1
        {7, {0, 5}, 0, 0},      // no width: no ratio
        {7, {5, 0}, 0, 0},      // no height: no ratio
        {2000000000, {1, 4}, INT_MAX, 500000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.size.width()) + "x"
                     + std::to_string(c.size.height()));
        EXPECT_EQ(heightForWidthScaled(c.value, c.size), c.heightForWidth);
        EXPECT_EQ(widthForHeightScaled(c.value, c.size), c.widthForHeight);
    }
}

TEST(WrapTextLines, BreaksAtSpacesAndUnderscoresKeepingTheText)
{
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);

    EXPECT_TRUE(wrapTextLines(QString(), font, 100).isEmpty());

    const QString wide = "IO_PORT_A";
    EXPECT_EQ(wrapTextLines(wide, font, metrics.horizontalAdvance(wide) * 4), QStringList({wide}));

    // Narrower than "PORT_": the name breaks after each underscore.
    const QStringList narrow = wrapTextLines(wide, font, metrics.horizontalAdvance("PORT_") + 1);
    EXPECT_EQ(narrow, QStringList({"IO_", "PORT_", "A"}));

    const QString sentence = "first second third";
    const QStringList lines = wrapTextLines(sentence, font, metrics.horizontalAdvance("second") + 2);
    EXPECT_EQ(lines.join(QString()), sentence);
    EXPECT_EQ(lines.size(), 3);
}

// Words stay whole where the line holds them; a word wider than the line
// breaks between its characters, so the widest character is all the width
// the text needs.
TEST(AnywhereWrappedText, BreaksAWordOnlyWhereItIsWiderThanTheLine)
{
    const QFont font = QGuiApplication::font();
    const QFontMetricsF metrics(font);
    const int wide = int(std::ceil(metrics.horizontalAdvance("W")));
    struct Case
    {
        const char* name;
        QString text;
        int width;
        int lines;
    };
    const Case cases[] = {
        {"a word wider than the line", "WWWW", wide, 4},
        {"a word that fits", "WWWW", 5 * wide, 1},
        {"broken between words", "WW WW WW", int(std::ceil(metrics.horizontalAdvance("WW "))), 3},
        {"a long word among short ones", "a WWWW b", 2 * wide, 4},
        {"no width at all", "W W", 0, 2},
        {"a line feed ends a line", "W\nW", 5 * wide, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnywhereWrappedText text(c.text, font);
        EXPECT_EQ(qRound(text.heightForWidth(c.width) / metrics.height()), c.lines);
        EXPECT_EQ(text.minimumWidth(), wide);
    }
    const AnywhereWrappedText twoLines("WW\nW", font);
    EXPECT_EQ(twoLines.naturalWidth(), int(std::ceil(metrics.horizontalAdvance("WW"))));
    EXPECT_EQ(twoLines.naturalHeight(), twoLines.heightForWidth(1000));
}

// A path from outside may be one word of any length: the narrowest width,
// which the label asks for at every layout, costs CPU time in step with the
// text, not with its square.
TEST(AnywhereWrappedText, NarrowestWidthCostsTimeInStepWithTheText)
{
    const QFont font = QGuiApplication::font();
    const int oneCharacter = AnywhereWrappedText(QStringLiteral("W"), font).minimumWidth();
    const auto cost = [&](int length) {
        const AnywhereWrappedText text(QStringLiteral("W").repeated(length), font);
        const double start = lvxtest::threadCpuSeconds();
        EXPECT_EQ(text.minimumWidth(), oneCharacter);
        return lvxtest::threadCpuSeconds() - start;
    };
    cost(500); // the font's and the shaper's caches
    const double small = cost(4000);
    const double large = cost(32000);
    // Eight times the text: in step, about eight times the time; its square, 64.
    constexpr double floor = 0.01;
    EXPECT_LE(large, 24 * std::max(small, floor))
        << small << " s for 4000 characters, " << large << " s for 32000";
}

} // namespace
