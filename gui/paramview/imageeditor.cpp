/*
 * Picks the widget that shows an image parameter's value, in a plain version for a row and an
 * outset version for the framed panel. Both factories take their decision from chooseImageEditor,
 * so the two agree on which of label, SVG or picture a parameter gets and differ in the classes
 * they build. The path is only tested for existence here and then handed to the widget.
 */
#include "gui/paramview/imageeditor.h"

#include "foundation/records/paramview.h"
#include "gui/paramview/outsetparamwidgets.h"

#include <QFileInfo>
#include <QObject>

namespace norda::config_toolkit::paramview {
namespace {

const char imageEditorName[] = "TEST_IMAGE_EDITOR";

// What an image parameter's row shows; decided once, when the editor is
// built.
struct ImageEditorChoice
{
    enum Kind { Label, Svg, Image };
    Kind kind = Label;
    QString text; // the label's text, or the file's path
    QMap<QString, QString> substitutions;
};

// The tests run from what is missing to what is special: no path, no file, substitutions, and last
// the plain picture. The file's extension plays no part: an existing a.svg without substitutions
// becomes an Image, and the same file with them becomes an Svg.
ImageEditorChoice chooseImageEditor(const LvxParamView& param)
{
    const QString& path = param.value();
    if (path.isEmpty())
        return {ImageEditorChoice::Label, QObject::tr("No image file specified in parameter default field"), {}};
    if (!QFileInfo::exists(path))
        return {ImageEditorChoice::Label, QObject::tr("Image not found: %1").arg(path), {}};
    // imageInfo() may be null, so it is tested before its map is read.
    if (param.imageInfo() && !param.imageInfo()->substitutions().isEmpty())
        return {ImageEditorChoice::Svg, path, param.imageInfo()->substitutions()};
    return {ImageEditorChoice::Image, path, {}};
}

} // namespace

QWidget* createImageEditor(const LvxParamView& param, QWidget* parent)
{
    const ImageEditorChoice choice = chooseImageEditor(param);
    QWidget* editor = nullptr;
    switch (choice.kind) {
    case ImageEditorChoice::Label:
        editor = new LvxParamLabelWidget(choice.text);
        break;
    case ImageEditorChoice::Svg:
        // Only this widget is handed the parent; the label and the picture start without one, so
        // the caller has to place or delete them.
        editor = new LvxSvgWidget(choice.text, choice.substitutions, parent);
        break;
    case ImageEditorChoice::Image:
        editor = new LvxParamImageWidget(choice.text);
        applyMinimumWidthHint(editor);
        break;
    }
    editor->setObjectName(QLatin1String(imageEditorName));
    return editor;
}

ILvxOutsetParamWidget* createOutsetImageEditor(const LvxParamView& param, QWidget* parent)
{
    const ImageEditorChoice choice = chooseImageEditor(param);
    ILvxOutsetParamWidget* editor = nullptr;
    // The same object under a second type: the interface that is returned is no QWidget, and
    // setting the object name needs one.
    QWidget* widget = nullptr;
    switch (choice.kind) {
    case ImageEditorChoice::Label: {
        auto* label = new LvxOutsetParamLabelWidget(choice.text);
        editor = label;
        widget = label;
        break;
    }
    case ImageEditorChoice::Svg: {
        auto* svg = new LvxOutsetParamSvgWidget(choice.text, choice.substitutions, parent);
        editor = svg;
        widget = svg;
        break;
    }
    case ImageEditorChoice::Image: {
        auto* image = new LvxOutsetParamImageWidget(choice.text);
        applyMinimumWidthHint(image);
        editor = image;
        widget = image;
        break;
    }
    }
    widget->setObjectName(QLatin1String(imageEditorName));
    return editor;
}

} // namespace norda::config_toolkit::paramview
