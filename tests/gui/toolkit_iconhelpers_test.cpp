/*
 * Checks the toolkit's icon images by decoding them from the resource system, and its icon helpers
 * by rendering their results and probing single pixels. The probes sit on both sides of the
 * borders between layers, so a layer that is shifted, missing or drawn in the wrong order changes
 * a colour. Composition also runs under a temporary Qt message handler, which catches problems
 * that leave no trace in the pixels.
 */
#include "toolkit/icons/iconhelpers.h"
#include "toolkit/widgets/checkboxicon.h"

#include "tests/gui/iconimages.h"

#include <QFile>
#include <QImageReader>
#include <QtGlobal>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

using namespace varentek::lvx::shared_toolkit;
using lvx::testing::iconImage;
using lvx::testing::isFullyTransparent;
using lvx::testing::solidIcon;

const char* const toolkitImages[] = {
    "add", "cut", "new", "copy", "edit", "help", "info", "lock", "open", "redo", "save",
    "task", "undo", "clear", "error", "paste", "reset", "upgrade-major", "upgrade-minor",
    "zoomout", "ellipsis", "unlocked", "zoomtofit", "accept", "expandall", "delete", "export",
    "filter", "import", "locked", "reject", "search", "zoomin", "arrowup", "collapseall",
    "arrowdown", "saveall", "add_node", "uncheck_all", "check_all", "eclipse", "warning",
};

// Returns void because ASSERT_TRUE leaves the function on failure. The first missing file
// therefore ends the loop over names, while a wrong format or size is reported and the loop goes
// on.
void expectToolkitImagesDecode()
{
    for (const char* name : toolkitImages) {
        const QString path = QStringLiteral(":/images/") + QLatin1String(name);
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFile::exists(path));
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), "ico");
        QList<QSize> sizes;
        QImage image;
        // One ico file can hold several images, so each is read and its size noted until there is
        // no next one.
        while (reader.read(&image)) {
            sizes.append(image.size());
            if (!reader.jumpToNextImage())
                break;
        }
        // Only these three sizes are required; further sizes in a file do no harm.
        for (int side : {16, 24, 32})
            EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    }
}

// Runs first: the bundle registers itself when the program starts.
TEST(ToolkitImages, EveryPathResolvesAtStartAndAfterRegistration)
{
    // Checked before the explicit call below, so the paths must already resolve without it.
    expectToolkitImagesDecode();
    ensureToolkitResources();
    // The second call checks that repeating the registration leaves the images readable.
    ensureToolkitResources();
    expectToolkitImagesDecode();
}

TEST(ToolkitIcons, SizesAndTransparentIcon)
{
    EXPECT_EQ(defaultIconSize(), QSize(16, 16));
    const QIcon icon = transparentIcon();
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({QSize(16, 16)}));
    EXPECT_TRUE(isFullyTransparent(iconImage(icon, 16)));
}

TEST(ToolkitIcons, CheckBoxIsDrawnByTheStyle)
{
    const QImage unchecked = iconImage(checkBoxIcon(QStyle::State_Enabled | QStyle::State_Off), 16);
    const QImage checked = iconImage(checkBoxIcon(QStyle::State_Enabled | QStyle::State_On), 16);
    EXPECT_EQ(unchecked.size(), QSize(16, 16));
    EXPECT_FALSE(isFullyTransparent(unchecked));
    // The style decides the exact look, so the test asks only that the two states differ.
    EXPECT_NE(unchecked, checked);
}

TEST(ToolkitIcons, MarkedIcon)
{
    // A null base icon gives a null result, even though a mark size and colour are passed.
    EXPECT_TRUE(markedIcon(QIcon(), 8, Qt::red).isNull());

    // A 16 by 16 icon grows to 32 by 32 on white, the mark on top.
    const QImage marked = iconImage(markedIcon(solidIcon(Qt::blue, 16), 8, Qt::red), 32);
    ASSERT_EQ(marked.size(), QSize(32, 32));
    EXPECT_EQ(marked.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(marked.pixelColor(7, 7), QColor(Qt::red));
    // An 8 pixel mark covers 0 to 7 on both axes, so (8, 8) is the first diagonal pixel showing
    // the base.
    EXPECT_EQ(marked.pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(marked.pixelColor(31, 31), QColor(Qt::blue));

    // A transparent base lets the white background through; (20, 20) lies well outside the 4 pixel
    // mark.
    const QImage onWhite = iconImage(markedIcon(solidIcon(Qt::transparent, 16), 4, Qt::red), 32);
    EXPECT_EQ(onWhite.pixelColor(20, 20), QColor(Qt::white));
}

// Counts the warnings Qt reports while it lives.
class WarningCounter
{
public:
    // Qt takes a plain function pointer as handler, so the count has to be static. Each new
    // counter resets it, which means two counters alive at once would share one number.
    WarningCounter() { s_count = 0; m_previous = qInstallMessageHandler(&count); }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    int warnings() const { return s_count; }

private:
    static void count(QtMsgType type, const QMessageLogContext&, const QString&)
    {
        // Critical and fatal messages count as well as warnings. Nothing is passed on to the
        // previous handler.
        if (type != QtDebugMsg && type != QtInfoMsg)
            ++s_count;
    }
    static inline int s_count = 0;
    QtMessageHandler m_previous;
};

TEST(ToolkitIcons, ComposeIcon)
{
    const QColor main(Qt::blue), badge(Qt::green), marker(Qt::red);
    const QColor none(Qt::transparent);
    struct Probe {
        int x, y;
        QColor expected;
    };
    // In the third case main covers 0 to 23 and the badge 16 to 31, so (16, 16) lies in both and
    // must show the badge, while (24, 0) and (0, 24) lie in neither and stay transparent.
    struct Case {
        const char* name;
        QIcon main, badge, marker;
        QList<Probe> probes;
    } const cases[] = {
        {"main alone fills the canvas", solidIcon(main), QIcon(), QIcon(), {{0, 0, main}, {31, 31, main}}},
        {"badge alone fills the canvas", QIcon(), solidIcon(badge), QIcon(), {{0, 0, badge}, {31, 31, badge}}},
        {"main at 24 and badge in the lower right quarter", solidIcon(main), solidIcon(badge), QIcon(),
         {{0, 0, main}, {23, 15, main}, {15, 23, main}, {16, 16, badge}, {31, 31, badge}, {24, 0, none}, {0, 24, none}}},
        {"marker last, 11 by 11 at the top left", solidIcon(main), solidIcon(badge), solidIcon(marker),
         {{0, 0, marker}, {10, 10, marker}, {11, 11, main}, {31, 31, badge}}},
        {"nothing at all", QIcon(), QIcon(), QIcon(), {{0, 0, none}, {16, 16, none}, {31, 31, none}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block so that it outlives the counter, whose destructor
        // restores the previous handler before the pixels are checked.
        QImage image;
        {
            const WarningCounter counter; // absent icons are skipped, not drawn as null pixmaps
            image = iconImage(composeIcon(c.main, c.badge, c.marker), 32);
            EXPECT_EQ(counter.warnings(), 0);
        }
        ASSERT_EQ(image.size(), QSize(32, 32));
        for (const Probe& probe : c.probes) {
            const QColor actual = image.pixelColor(probe.x, probe.y);
            // For a transparent pixel only alpha matters; comparing whole colours would also
            // compare channels nobody can see.
            if (probe.expected.alpha() == 0)
                EXPECT_EQ(actual.alpha(), 0) << probe.x << "," << probe.y;
            else
                EXPECT_EQ(actual, probe.expected) << probe.x << "," << probe.y;
        }
    }
}

} // namespace
