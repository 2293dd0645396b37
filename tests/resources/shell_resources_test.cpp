/*
 * Checks the images, icon themes and XSD schemas built into the Qt resources by opening them under
 * their ":/" paths. The name lists drive the tests: paths are put together from them, and the
 * helpers decode the files and compare format, size and pixels. The check runs from list to
 * resource, so a listed name without its file fails, but a file that no list names goes unnoticed.
 */
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// These names carry no suffix and neither do the resource paths, so the format is found from the
// content. A "chevron-" prefix marks a single SVG; the other names stand for icons of several
// sizes.
const QStringList fallbackImages = {
    "accept", "add", "arrowdown", "arrowup", "chevron-down", "chevron-up", "clear",
    "collapseall", "constrained", "copy", "cut", "delete", "edit", "ellipsis", "error",
    "expandall", "export", "filter", "fix", "globe", "help", "import", "info", "link", "lock",
    "locked", "new", "open", "opennode", "openswitch", "paste", "preferred", "redo", "reject",
    "reset", "save", "saveall", "search", "task", "undo", "unlocked", "valid", "warning",
    "zoomin", "zoomout", "zoomtofit",
};

// Each name is in fallbackImages as well. The dark test needs the light image to compare with, and
// FallbackImagesDecode is what proves that it decodes.
const QStringList darkImages = {"delete", "ellipsis", "export", "fix", "globe", "import", "link"};

const QStringList scalableThemeIcons = {
    "application-exit", "document-open-recent", "help-contents", "vrk-accept", "vrk-add",
    "vrk-add-node", "vrk-arrow-down", "vrk-arrow-up", "vrk-clear", "vrk-collapse-all",
    "vrk-copy", "vrk-cut", "vrk-delete-forever-bin", "vrk-edit", "vrk-ellipsis", "vrk-error",
    "vrk-expand-all", "vrk-export", "vrk-filter", "vrk-fix", "vrk-globe", "vrk-help",
    "vrk-import", "vrk-info", "vrk-item-constrained", "vrk-item-preferred", "vrk-item-valid",
    "vrk-link", "vrk-locked", "vrk-new", "vrk-open", "vrk-open-switch", "vrk-paste",
    "vrk-redo", "vrk-reject", "vrk-reset", "vrk-save", "vrk-save-all", "vrk-search",
    "vrk-task", "vrk-undo", "vrk-unlocked", "vrk-warning", "vrk-zoom-in", "vrk-zoom-out",
    "vrk-zoom-to-fit",
};

// Each of these icons is in scalableThemeIcons too, so a theme holds it both as an SVG and as a
// PNG.
const QStringList fixedThemeIcons = {
    "vrk-error", "vrk-help", "vrk-info", "vrk-item-constrained", "vrk-item-preferred",
    "vrk-item-valid", "vrk-locked", "vrk-task", "vrk-warning",
};

const QStringList themes = {"vrk-theme-light", "vrk-theme-dark"};

// Every image a file holds (an ICO holds several sizes).
QList<QImage> readAll(const QString& path, QByteArray* format = nullptr)
{
    QImageReader reader(path);
    // Asked before the first read, because format() answers for what can still be read and may
    // come back empty once the last image is consumed.
    if (format)
        *format = reader.format();
    QList<QImage> images;
    QImage image;
    // A missing or undecodable file fails the first read and gives an empty list. An ICO with 16,
    // 24 and 32 pixel images goes round three times, until jumpToNextImage() finds no fourth; SVG
    // and PNG stop after one.
    while (reader.read(&image)) {
        images.append(image);
        if (!reader.jumpToNextImage())
            break;
    }
    return images;
}

QImage rendered(const QString& path, int side)
{
    QImageReader reader(path);
    // The size must be set before read(), so that an SVG is drawn at this size instead of its own.
    // One common pixel format makes a later comparison depend on the pixels, not on how each file
    // stores them. A failed read stays a null image through the conversion.
    reader.setScaledSize(QSize(side, side));
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

bool hasSide(const QList<QImage>& images, int side)
{
    return std::any_of(images.begin(), images.end(), [side](const QImage& image) {
        return image.size() == QSize(side, side);
    });
}

void expectMultiSizeIco(const QString& path)
{
    SCOPED_TRACE(path.toStdString());
    // A failed ASSERT leaves only this helper, so the caller's loop still goes on to the next
    // name.
    ASSERT_TRUE(QFile::exists(path));
    QByteArray format;
    const QList<QImage> images = readAll(path, &format);
    EXPECT_EQ(format, "ico");
    for (int side : {16, 24, 32})
        EXPECT_TRUE(hasSide(images, side)) << "no " << side << " pixel image";
    // Further sizes are allowed beside the three required ones as long as they stay in range: a 48
    // pixel image passes, a 12 pixel one fails.
    for (const QImage& image : images) {
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_GE(image.width(), 16);
        EXPECT_LE(image.width(), 256);
    }
}

TEST(ShellResources, FallbackImagesDecode)
{
    for (const QString& name : fallbackImages) {
        const QString path = ":/images/" + name;
        if (name.startsWith("chevron-")) {
            SCOPED_TRACE(name.toStdString());
            QByteArray format;
            EXPECT_EQ(readAll(path, &format).size(), 1);
            EXPECT_EQ(format, "svg");
        } else {
            expectMultiSizeIco(path);
        }
    }
}

TEST(ShellResources, DarkVariantsDecodeAndDifferFromTheLightImages)
{
    for (const QString& name : darkImages) {
        SCOPED_TRACE(name.toStdString());
        expectMultiSizeIco(":/images/dark/" + name);
        EXPECT_TRUE(rendered(":/images/dark/" + name, 16) != rendered(":/images/" + name, 16));
    }
}

TEST(ShellResources, ThemeIconsDecodeInBothThemes)
{
    for (const QString& theme : themes) {
        const QString folder = ":/images/vrk-theme/" + theme;
        for (const QString& name : scalableThemeIcons) {
            const QString path = folder + "/scalable/" + name + ".svg";
            SCOPED_TRACE(path.toStdString());
            // 48 is the Size that index.theme gives for the scalable group.
            EXPECT_FALSE(rendered(path, 48).isNull());
        }
        for (const QString& name : fixedThemeIcons) {
            const QString path = folder + "/16x16/" + name + ".png";
            SCOPED_TRACE(path.toStdString());
            QByteArray format;
            const QList<QImage> images = readAll(path, &format);
            // Must be an ASSERT: front() on an empty list is undefined, so the test has to stop
            // here if nothing was decoded.
            ASSERT_EQ(images.size(), 1);
            EXPECT_EQ(format, "png");
            // The images are 24 pixels a side although their folder is called 16x16 and its theme
            // group says Size=16.
            EXPECT_EQ(images.front().size(), QSize(24, 24));
        }
    }
}

TEST(ShellResources, DarkThemeDrawsWithOtherColoursThanTheLightTheme)
{
    // Icons drawn in the outline colour must change with the theme.
    for (const char* name : {"vrk-delete-forever-bin", "vrk-ellipsis", "vrk-export", "vrk-fix",
                                "vrk-globe", "vrk-import", "vrk-link", "vrk-save", "vrk-undo"}) {
        SCOPED_TRACE(name);
        const QString file = QStringLiteral("/scalable/%1.svg").arg(QLatin1String(name));
        // All of these names are in scalableThemeIcons, so the theme test above already proves
        // that both files decode and a difference here comes from the drawing.
        EXPECT_TRUE(rendered(":/images/vrk-theme/vrk-theme-light" + file, 24)
                    != rendered(":/images/vrk-theme/vrk-theme-dark" + file, 24));
    }
}

TEST(ShellResources, ThemeDescriptionsDescribeEachDirectoryByItsOwnGroup)
{
    // No key lists the directories: Qt's loader takes every group with a Size.
    const QByteArray common = "[16x16]\nSize=16\nType=Fixed\nContext=Applications\n\n"
                              "[scalable]\nSize=48\nMinSize=16\nMaxSize=512\n";
    // The shared text ends inside the [scalable] group, so the two keys appended to it belong to
    // that group. Their order differs between the themes: Type then Context for light, Context
    // then Type for dark.
    struct Case {
        const char* path;
        QByteArray text;
    } const cases[] = {
        {":/images/vrk-theme/vrk-theme-light/index.theme",
         "[Icon Theme]\nName=vrk-theme-light\n\n" + common + "Type=Scalable\nContext=Actions\n"},
        {":/images/vrk-theme/vrk-theme-dark/index.theme",
         "[Icon Theme]\nName=vrk-theme-dark\n\n" + common + "Context=Actions\nType=Scalable\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QFile file(QString::fromLatin1(c.path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The whole file is compared, so key order, blank lines and the final newline count as
        // well.
        EXPECT_EQ(file.readAll().toStdString(), c.text.toStdString());
    }
}

TEST(ShellResources, HeaderSchemasAreStoredWholeAndUncompressed)
{
    for (const char* name : {":/zvconfigfile_v1.xsd", ":/zvconfigurationfile_v1.xsd"}) {
        SCOPED_TRACE(name);
        const QResource resource(QString::fromLatin1(name));
        ASSERT_TRUE(resource.isValid());
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
        const QByteArray text = resource.uncompressedData();
        // Checking the first and last text of the file catches a schema that was cut short at
        // either end.
        EXPECT_TRUE(text.startsWith(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
        EXPECT_TRUE(text.endsWith("</xs:schema>\n"));
    }
}

} // namespace
