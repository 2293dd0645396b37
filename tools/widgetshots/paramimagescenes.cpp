// Scenes of the image parameters' widgets: the framed outset panel unfolded
// and folded, a column of image editors, and pictures from outside drawn or
// refused.
#include "foundation/records/paramview.h"
#include "gui/paramview/framedoutsetparamwidget.h"
#include "gui/paramview/imageeditor.h"
#include "gui/paramview/outsetparamwidgets.h"
#include "tools/widgetshots/scene.h"

#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;
using norda::base_configurator::LvxFramedOutsetParamWidget;

// A block diagram drawn here: the widgets read their pictures when they are
// built, so the files need not outlive the scene's construction.
QString writeDiagram(const QTemporaryDir& folder, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(64, 64, 64), 2));
    // The boxes are a quarter of the width each, with gaps of 24 after a margin of 12. At 320 by
    // 120 they are 80 by 40 and start at 12, 116 and 220, so the last ends at 300. The row needs
    // 60 pixels besides the three quarters, so it fits from a width of 240 upwards; in a narrower
    // picture the last box runs over the right edge.
    const int boxWidth = size.width() / 4;
    const int boxHeight = size.height() / 3;
    const QStringList labels{"OSC", "PLL", "CPU"};
    for (int i = 0; i < labels.size(); ++i) {
        const QRect box(12 + i * (boxWidth + 24), size.height() / 2 - boxHeight / 2, boxWidth, boxHeight);
        painter.setBrush(QColor(200, 220, 240));
        painter.drawRect(box);
        painter.drawText(box, Qt::AlignCenter, labels[i]);
        // Joins the box to the one before it across the gap of 24; the first box has nothing on
        // its left.
        if (i > 0)
            painter.drawLine(box.left() - 24, box.center().y(), box.left(), box.center().y());
    }
    // Painting has to be finished before the image is saved.
    painter.end();
    const QString path = folder.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Writes a gauge whose bar takes its width and colour from two entities declared in the file, 30
// and #c04040 unless they are replaced. The name is fixed, so a second call in the same folder
// overwrites the file with the same content. If the file cannot be opened, the path is returned
// all the same.
QString writeGaugeSvg(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("gauge.svg"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE svg [
  <!ENTITY level "30">
  <!ENTITY fill "#c04040">
]>
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="60" viewBox="0 0 200 60">
  <rect x="10" y="20" width="180" height="20" fill="#ffffff" stroke="#404040"/>
  <rect id="bar" x="10" y="20" width="&level;" height="20" fill="&fill;"/>
  <text x="10" y="14" font-size="10" font-family="DejaVu Sans">FIFO level</text>
</svg>
)");
    }
    return path;
}

// The value is the picture's path and is passed on unchecked, so a missing file or an empty path
// reaches the widget as it is. The substitutions map an entity's name to its new text; left out,
// the map is empty.
LvxParamView imageParam(const QString& value, QMap<QString, QString> substitutions = {})
{
    return LvxParamView("img", "Picture", {}, {}, value, true, false, LvxParamView::Image, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        LvxParamImageView(LvxParamImageView::Outset, "Clock diagram", false, substitutions), {});
}

std::unique_ptr<QWidget> outsetPanels()
{
    // The folder and its pictures are deleted when this function returns, which is before the
    // finished page is rendered.
    QTemporaryDir folder;
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->setSpacing(8);
    auto* unfolded = new LvxFramedOutsetParamWidget(
        "Clock tree", createOutsetImageEditor(imageParam(writeDiagram(folder, "clock.png", QSize(320, 120))), nullptr));
    // The panel was made without a parent; adding it to the page's layout gives it to the page,
    // which then deletes it.
    column->addWidget(unfolded);
    auto* folded = new LvxFramedOutsetParamWidget(
        "Reset sources", createOutsetImageEditor(imageParam(writeDiagram(folder, "reset.png", QSize(320, 100))), nullptr));
    // This call is the one difference in handling between this panel and the unfolded one above.
    folded->onFoldRequested();
    column->addWidget(folded);
    // Relies on there being no such file on the machine that renders the scene.
    column->addWidget(new LvxFramedOutsetParamWidget(
        "Missing picture", createOutsetImageEditor(imageParam("/opt/device/images/pins.png"), nullptr)));
    // Takes up the height left over, so that the panels stay together at the top.
    column->addStretch(1);
    return page;
}

// One row for each thing a picture's path can lead to: a raster file, an SVG with and without
// matching substitutions, a file that is not there, and no path at all.
std::unique_ptr<QWidget> imageEditors()
{
    QTemporaryDir folder;
    auto page = std::make_unique<QWidget>();
    auto* form = new QFormLayout(page.get());
    form->addRow("Raster", createImageEditor(imageParam(writeDiagram(folder, "clock.png", QSize(240, 90))), page.get()));
    // Replaces both entities: the bar's width goes from 30 to 140, inside the frame of 180, and
    // its colour changes too.
    form->addRow("Substituted SVG",
                 createImageEditor(imageParam(writeGaugeSvg(folder), {{"level", "140"}, {"fill", "#40a040"}}),
                                   page.get()));
    // The map is not empty but names neither of the file's entities, so level and fill keep the
    // values declared in the file.
    form->addRow("Defaults", createImageEditor(imageParam(writeGaugeSvg(folder), {{"unused", "1"}}), page.get()));
    form->addRow("Missing", createImageEditor(imageParam("/opt/device/images/pinout.png"), page.get()));
    form->addRow("Empty", createImageEditor(imageParam(QString()), page.get()));
    return page;
}

// Writes over a file of the same name, so each picture of a scene needs a name of its own. When
// the file cannot be opened the path is still returned.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// The same gauge twice: as it stands, and with an image of a local picture
// over it, which a picture from outside may not refer to.
QByteArray gaugeSvg(const QByteArray& documentType, const QString& overlay)
{
    // The document type has to come before the root element; an empty one gives a plain SVG
    // without entities.
    QByteArray svg = documentType
                     + R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                       R"(width="200" height="60" viewBox="0 0 200 60">
  <rect x="10" y="20" width="180" height="20" fill="#ffffff" stroke="#404040"/>
  <rect x="10" y="20" width="120" height="20" fill="#4060c0"/>
)";
    // Comes last and covers the full 200 by 60, so if the local picture were drawn it would lie
    // over the gauge. The path goes into the attribute unescaped and must hold no character that
    // is special in XML.
    if (!overlay.isEmpty())
        svg += R"(  <image x="0" y="0" width="200" height="60" xlink:href=")" + overlay.toUtf8() + "\"/>\n";
    return svg + "</svg>\n";
}

std::unique_ptr<QWidget> outsidePictures()
{
    QTemporaryDir folder;
    // A real file of the gauge's size, so a row that leaves it out does so by refusal and not
    // because the picture is missing.
    const QString local = writeDiagram(folder, "local.png", QSize(200, 60));
    const QByteArray documentType = "<!DOCTYPE svg [<!ENTITY unused \"1\">]>\n";
    auto page = std::make_unique<QWidget>();
    auto* form = new QFormLayout(page.get());
    const auto raster = [&](const char* name, const QByteArray& content) {
        return createImageEditor(imageParam(writeFile(folder, QString::fromLatin1(name), content)), page.get());
    };
    // Differs from the raster helper in its substitution. The name matches the entity that
    // documentType declares and the drawing never refers to, so the map is not empty and yet the
    // gauge should look the same as in the plain rows.
    const auto parameterised = [&](const char* name, const QByteArray& content) {
        return createImageEditor(imageParam(writeFile(folder, QString::fromLatin1(name), content), {{"unused", "1"}}),
                                 page.get());
    };
    // Two pairs of rows, without and with substitutions; in each pair the second picture is the
    // one that refers to the local file.
    form->addRow("SVG", raster("plain.svg", gaugeSvg({}, {})));
    form->addRow("Refers outside", raster("outside.svg", gaugeSvg({}, local)));
    form->addRow("Parameterised", parameterised("gauge.svg", gaugeSvg(documentType, {})));
    form->addRow("Refers outside", parameterised("gauge-outside.svg", gaugeSvg(documentType, local)));
    return page;
}

} // namespace

void registerParamImageScenes(SceneRegistry& registry)
{
    registry.add({QStringLiteral("paramview-outsetpanels"), QSize(380, 420), outsetPanels});
    registry.add({QStringLiteral("paramview-imageeditors"), QSize(400, 360), imageEditors});
    registry.add({QStringLiteral("paramview-outsidepictures"), QSize(400, 320), outsidePictures});
}

} // namespace lvx::widgetshots
