/*
 * Turns fixed lists of bundle entries into image files and a Qt resource file that registers them.
 * bundleImages builds one of the two lists from the tables, and writeBundle walks it in order. For
 * each entry, fileData gets the SVG from glyphSvg in the entry's palette and keeps it as text or
 * rasterises it to PNG or ICO; writeWhole then stores the bytes under the name diskPath gives.
 * Glyph ids in the tables are plain strings looked up only while writing, so a misspelled one
 * surfaces as an error from writeBundle, not at compile time.
 */
#include "tools/icongen/bundles.h"

#include "tools/icongen/icowriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <utility>

namespace lvx::icongen {
namespace {

using NamePair = std::pair<const char*, const char*>; // file or theme name, glyph

// Fallback images of the configurator's bundle.
constexpr NamePair shellImages[] = {
    {"accept", "accept"}, {"add", "add"}, {"arrowdown", "arrow-down"}, {"arrowup", "arrow-up"},
    {"chevron-down", "chevron-down"}, {"chevron-up", "chevron-up"}, {"clear", "clear"},
    {"collapseall", "collapse-all"}, {"constrained", "item-constrained"}, {"copy", "copy"},
    {"cut", "cut"}, {"delete", "delete"}, {"edit", "edit"}, {"ellipsis", "ellipsis"},
    {"error", "error"}, {"expandall", "expand-all"}, {"export", "export"}, {"filter", "filter"},
    {"fix", "fix"}, {"globe", "globe"}, {"help", "help"}, {"import", "import"}, {"info", "info"},
    {"link", "link"}, {"lock", "lock"}, {"locked", "locked"}, {"new", "new"}, {"open", "open"},
    {"opennode", "open-node"}, {"openswitch", "open-switch"}, {"paste", "paste"},
    {"preferred", "item-preferred"}, {"redo", "redo"}, {"reject", "reject"}, {"reset", "reset"},
    {"save", "save"}, {"saveall", "save-all"}, {"search", "search"}, {"task", "task"},
    {"undo", "undo"}, {"unlocked", "unlocked"}, {"valid", "item-valid"}, {"warning", "warning"},
    {"zoomin", "zoom-in"}, {"zoomout", "zoom-out"}, {"zoomtofit", "zoom-to-fit"},
};

// Images that also come in a variant for dark colour schemes.
constexpr const char* shellDarkImages[] = {"delete", "ellipsis", "export", "fix", "globe", "import", "link"};

// Icons of the scalable directory of both themes.
constexpr NamePair scalableThemeIcons[] = {
    {"application-exit", "exit"}, {"document-open-recent", "recent"},
    {"help-contents", "help-contents"}, {"vrk-accept", "accept"}, {"vrk-add", "add"},
    {"vrk-add-node", "add-node"}, {"vrk-arrow-down", "arrow-down"}, {"vrk-arrow-up", "arrow-up"},
    {"vrk-clear", "clear"}, {"vrk-collapse-all", "collapse-all"}, {"vrk-copy", "copy"},
    {"vrk-cut", "cut"}, {"vrk-delete-forever-bin", "delete"}, {"vrk-edit", "edit"},
    {"vrk-ellipsis", "ellipsis"}, {"vrk-error", "error"}, {"vrk-expand-all", "expand-all"},
    {"vrk-export", "export"}, {"vrk-filter", "filter"}, {"vrk-fix", "fix"}, {"vrk-globe", "globe"},
    {"vrk-help", "help"}, {"vrk-import", "import"}, {"vrk-info", "info"},
    {"vrk-item-constrained", "item-constrained"}, {"vrk-item-preferred", "item-preferred"},
    {"vrk-item-valid", "item-valid"}, {"vrk-link", "link"}, {"vrk-locked", "locked"},
    {"vrk-new", "new"}, {"vrk-open", "open"}, {"vrk-open-switch", "open-switch"},
    {"vrk-paste", "paste"}, {"vrk-redo", "redo"}, {"vrk-reject", "reject"}, {"vrk-reset", "reset"},
    {"vrk-save", "save"}, {"vrk-save-all", "save-all"}, {"vrk-search", "search"},
    {"vrk-task", "task"}, {"vrk-undo", "undo"}, {"vrk-unlocked", "unlocked"},
    {"vrk-warning", "warning"}, {"vrk-zoom-in", "zoom-in"}, {"vrk-zoom-out", "zoom-out"},
    {"vrk-zoom-to-fit", "zoom-to-fit"},
};

// Icons of the fixed 16x16 directory of both themes.
constexpr NamePair fixedThemeIcons[] = {
    {"vrk-error", "error"}, {"vrk-help", "help"}, {"vrk-info", "info"},
    {"vrk-item-constrained", "item-constrained"}, {"vrk-item-preferred", "item-preferred"},
    {"vrk-item-valid", "item-valid"}, {"vrk-locked", "locked"}, {"vrk-task", "task"},
    {"vrk-warning", "warning"},
};

// The shared toolkit's bundle, in its own order. Its filter image differs
// from the configurator's on purpose.
constexpr NamePair toolkitImages[] = {
    {"add", "add"}, {"cut", "cut"}, {"new", "new"}, {"copy", "copy"}, {"edit", "edit"},
    {"help", "help"}, {"info", "info"}, {"lock", "lock"}, {"open", "open"}, {"redo", "redo"},
    {"save", "save"}, {"task", "task"}, {"undo", "undo"}, {"clear", "clear"}, {"error", "error"},
    {"paste", "paste"}, {"reset", "reset"}, {"upgrade-major", "upgrade-major"},
    {"upgrade-minor", "upgrade-minor"}, {"zoomout", "zoom-out"}, {"ellipsis", "ellipsis"},
    {"unlocked", "unlocked"}, {"zoomtofit", "zoom-to-fit"}, {"accept", "accept"},
    {"expandall", "expand-all"}, {"delete", "delete"}, {"export", "export"},
    {"filter", "filter-outline"}, {"import", "import"}, {"locked", "locked"}, {"reject", "reject"},
    {"search", "search"}, {"zoomin", "zoom-in"}, {"arrowup", "arrow-up"},
    {"collapseall", "collapse-all"}, {"arrowdown", "arrow-down"}, {"saveall", "save-all"},
    {"add_node", "add-node"}, {"uncheck_all", "uncheck-all"}, {"check_all", "check-all"},
    {"eclipse", "eclipse"}, {"warning", "warning"},
};

// Side lengths in pixels of the images inside one ICO file, in the order they are handed to
// icoFileData.
constexpr int icoSizes[] = {16, 24, 32, 48};

// Builds the list in three steps: the light images at the root, the dark variants under "dark/",
// then the icon folders of both themes. The list order is also the order of the entries in the
// .qrc.
QList<BundleImage> shellBundle()
{
    QList<BundleImage> images;
    for (const auto& [name, glyph] : shellImages) {
        const QString file = QString::fromLatin1(name);
        // The chevrons are drawn by the style sheets, which want vector images.
        const ImageFormat format = file.startsWith(QLatin1String("chevron-")) ? ImageFormat::Svg : ImageFormat::Ico;
        images.append({file, QString::fromLatin1(glyph), Palette::Light, format});
    }
    // One string serves as both file name and glyph id here, so a name may join this table only if
    // a glyph has exactly that id. "arrowdown", for instance, would fail because its glyph is
    // called "arrow-down".
    for (const char* name : shellDarkImages) {
        const QString file = QString::fromLatin1(name);
        images.append({QStringLiteral("dark/") + file, file, Palette::Dark, ImageFormat::Ico});
    }
    // Both themes get the same file names and glyphs; just the folder and the palette differ. The
    // first string becomes a folder name, as in "vrk-theme/vrk-theme-light/16x16/vrk-error.png".
    const std::pair<const char*, Palette> themes[] = {{"vrk-theme-light", Palette::Light},
                                                      {"vrk-theme-dark", Palette::Dark}};
    for (const auto& [theme, palette] : themes) {
        // Theme paths carry their extension already, unlike the bare names above, so diskPath
        // leaves them unchanged and the extension is part of the resource name too.
        const QString themeFolder = QStringLiteral("vrk-theme/%1/").arg(QLatin1String(theme));
        for (const auto& [name, glyph] : fixedThemeIcons)
            images.append({themeFolder + QStringLiteral("16x16/%1.png").arg(QLatin1String(name)),
                           QString::fromLatin1(glyph), palette, ImageFormat::Png24});
        for (const auto& [name, glyph] : scalableThemeIcons)
            images.append({themeFolder + QStringLiteral("scalable/%1.svg").arg(QLatin1String(name)),
                           QString::fromLatin1(glyph), palette, ImageFormat::Svg});
    }
    return images;
}

QList<BundleImage> toolkitBundle()
{
    QList<BundleImage> images;
    for (const auto& [name, glyph] : toolkitImages)
        images.append({QString::fromLatin1(name), QString::fromLatin1(glyph), Palette::Light, ImageFormat::Ico});
    return images;
}

// Draws the SVG stretched over the whole square image. The glyphs use a 24-unit view box, so at
// side 48 a 2-unit line comes out 4 pixels wide, and at side 16 about 1.3 pixels.
QImage renderGlyph(const QByteArray& svg, int side)
{
    QSvgRenderer renderer(svg);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this fill, the areas the glyph does not cover
    // would show garbage instead of being transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Ends painting before the image is handed out, so that no active painter still refers to it.
    painter.end();
    return image;
}

// Encodes in memory, because writeWhole takes the complete bytes of a file. The buffer writes
// straight into the array, which is declared first and so outlives it.
QByteArray pngData(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Returns the finished bytes for one entry, or an empty array when the glyph id is unknown;
// writeBundle relies on that to stop with an error.
QByteArray fileData(const BundleImage& image)
{
    const QByteArray svg = glyphSvg(image.glyphId, image.palette);
    if (svg.isEmpty())
        return {};
    switch (image.format) {
    case ImageFormat::Svg:
        return svg;
    case ImageFormat::Png24:
        return pngData(renderGlyph(svg, 24));
    case ImageFormat::Ico: {
        QList<QImage> sizes;
        // Each size is rendered anew from the vector text rather than scaled from a larger bitmap,
        // which keeps the lines crisp at 16 pixels.
        for (int side : icoSizes)
            sizes.append(renderGlyph(svg, side));
        return icoFileData(sizes);
    }
    }
    // Reached only if the format holds none of the enumerators. A new format needs its own case
    // above, or its images end in the "cannot draw" error.
    return {};
}

// File name on disk: the resource path, with an extension where the
// resource name has none (the bundles register ICO and SVG fallbacks bare).
QString diskPath(const BundleImage& image)
{
    // The suffix is taken from the last path component only, so
    // "vrk-theme/vrk-theme-dark/scalable/vrk-add.svg" is returned as it is, while "dark/delete"
    // has none and becomes "dark/delete.ico".
    if (!QFileInfo(image.resourcePath).suffix().isEmpty())
        return image.resourcePath;
    return image.resourcePath + (image.format == ImageFormat::Svg ? QStringLiteral(".svg") : QStringLiteral(".ico"));
}

// Creates the parent folders, then writes the file in one go. Returns an error text, empty on
// success.
QString writeWhole(const QString& path, const QByteArray& data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(path);
    // QSaveFile writes to a temporary file and puts it in place on commit. If a step fails, the
    // function returns without a successful commit and an existing file at the path keeps its old
    // content.
    QSaveFile file(path);
    // commit() alone does not notice a short write.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush()
        || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace

QList<BundleImage> bundleImages(const QString& bundle)
{
    if (bundle == QLatin1String("shell"))
        return shellBundle();
    if (bundle == QLatin1String("toolkit"))
        return toolkitBundle();
    // An empty list is no error to writeBundle, which would write a .qrc without entries, so a
    // caller has to catch an unknown bundle name itself.
    return {};
}

// Stops at the first failure. Images written up to then stay on disk, but the .qrc is not touched,
// since it is written after the loop.
QString writeBundle(const QList<BundleImage>& images, const QString& outputFolder, const QString& qrcPath)
{
    // Absolute, so that the .qrc can name each file relative to itself.
    const QDir out(QDir(outputFolder).absolutePath());
    const QDir qrcFolder = QFileInfo(qrcPath).absoluteDir();
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
    for (const BundleImage& image : images) {
        const QByteArray data = fileData(image);
        if (data.isEmpty())
            return QStringLiteral("cannot draw %1 (glyph %2)").arg(image.resourcePath, image.glyphId);
        const QString path = out.filePath(diskPath(image));
        if (QString error = writeWhole(path, data); !error.isEmpty())
            return error;
        // The alias keeps the bare resource name while the path names the real file. With output
        // folder "/a/out" and "/a/images.qrc", the entry "add" gets alias "add" and path
        // "out/add.ico", and the program reads it as ":/images/add".
        qrc += "  <file alias=\"" + image.resourcePath.toUtf8() + "\">"
               + qrcFolder.relativeFilePath(path).toUtf8() + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    return writeWhole(qrcPath, qrc);
}

} // namespace lvx::icongen
