// Scenes of the parameter view: a row of every parameter type in groups,
// with locked rows, editable and read-only; the full view with go-to
// buttons, help and notice icons, filtered and not; the go-to dialog.
#include "foundation/records/location.h"
#include "foundation/records/noticeset.h"
#include "foundation/records/paramview.h"
#include "gui/paramview/gotodialog.h"
#include "gui/paramview/paramtreewidget.h"
#include "gui/paramview/paramviewwidget.h"
#include "gui/shellwidgets/filterbox.h"
#include "tools/widgetshots/scene.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;
using norda::config_toolkit::paramview::ZvParamViewWidget;

// Makes parameter lists out of small helpers and shows them in parameter views that differ in
// size, filter, rebuilds and scroll position. Most rows come from one helper that fills in the
// details their type needs; pictures and hidden parameters are constructed directly because they
// need fields that helper leaves empty. Pictures are written to a temporary folder that lasts only
// while the view is being built. The view comes first, then its handlers, then the parameters, and
// only after that the notices, the filter or the scrolling, which work on existing rows.
LvxParamView sceneParam(const QString& id, const QString& name, const QStringList& groups, const QString& value,
                        int type, bool editable, std::optional<LvxParamChoiceView> choices = std::nullopt)
{
    // Range, tool and document details are filled for their own type and stay empty for the
    // others. The choices come from the caller instead, because Choice, Signal and Block rows all
    // use them, with different lists.
    std::optional<LvxParamRangeView> range;
    if (type == LvxParamView::Range)
        range = LvxParamRangeView(1, "1 MHz", 48, "48 MHz", 1, "1 MHz", 0);
    std::optional<LvxCustomToolView> tool;
    if (type == LvxParamView::CustomTool)
        tool = LvxCustomToolView("/opt/tools/clockwizard", {});
    std::optional<QString> doc;
    if (type == LvxParamView::Doc)
        doc = QStringLiteral("Clock configuration guide");
    // Visible is fixed to true and the referenced flag is left unset; a row that needs either to
    // differ goes through hiddenParam.
    return LvxParamView(id, name, groups, {}, value, true, editable, type, std::nullopt, range, std::move(choices),
                        tool, doc, std::nullopt, {});
}

// Three available items, one for each of three guidance levels, so an open list shows how they
// differ. A value names items by id, and with multiSelect several ids are joined by semicolons, as
// in "hfxo;lfxo".
LvxParamChoiceView sceneChoices(bool multiSelect)
{
    LvxParamChoiceView info;
    info.choices = {ZvSelectableItem("hfxo", "HF crystal", true, ZvSelectableItem::GuidancePreferred, {}, {}),
                    ZvSelectableItem("hfrco", "HF RC oscillator", true, ZvSelectableItem::GuidanceValid, {}, {}),
                    ZvSelectableItem("lfxo", "LF crystal", true, ZvSelectableItem::GuidanceConstrained, {}, {})};
    info.multiSelect = multiSelect;
    info.emptyAllowed = true;
    return info;
}

// Leaves multiSelect at its default, unlike sceneChoices, which sets it explicitly.
LvxParamChoiceView sceneSignals()
{
    LvxParamChoiceView info;
    info.choices = {ZvSelectableItem("uart0_tx", "UART0_TX", true, ZvSelectableItem::GuidancePreferred, {}, {}),
                    ZvSelectableItem("spi0_mosi", "SPI0_MOSI", true, ZvSelectableItem::GuidanceValid, {}, {})};
    info.emptyAllowed = true;
    return info;
}

QString writeStrip(const QTemporaryDir& folder)
{
    QImage image(360, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(64, 64, 64), 2));
    painter.setBrush(QColor(200, 220, 240));
    // The boxes start at 10, 98, 186 and 274; the last one ends at 344, inside the width of 360.
    for (int i = 0; i < 4; ++i)
        painter.drawRect(10 + i * 88, 8, 70, 32);
    // The painter has to let go of the image before it is saved.
    painter.end();
    const QString path = folder.filePath(QStringLiteral("strip.png"));
    image.save(path, "PNG");
    return path;
}

// The first two rows have no group and so belong to the top level; the others are spread over
// Clock, Pins and a group nested inside Pins. Editable and locked rows are mixed, so the editable
// scene shows both.
std::vector<LvxParamView> everyType(const QString& picture)
{
    const QStringList clock{"Clock"};
    const QStringList pins{"Pins"};
    // Each string is one level of nesting: Advanced lies inside Pins.
    const QStringList pinsAdvanced{"Pins", "Advanced"};
    // Constructed directly because sceneParam passes no image details.
    LvxParamView image("strip", "Block diagram", clock, {}, picture, true, false, LvxParamView::Image,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       LvxParamImageView(LvxParamImageView::InlineIndented, {}, false, {}), {});
    return {
        sceneParam("enable", "Enable", {}, "true", LvxParamView::Boolean, true),
        sceneParam("name", "Instance name", {}, "clock0", LvxParamView::String, true),
        sceneParam("source", "Source", clock, "hfxo", LvxParamView::Choice, true, sceneChoices(false)),
        sceneParam("freq", "Frequency", clock, "24", LvxParamView::Range, true),
        sceneParam("outputs", "Outputs", clock, "hfxo;lfxo", LvxParamView::Choice, true, sceneChoices(true)),
        sceneParam("wizard", "Clock wizard", clock, {}, LvxParamView::CustomTool, true),
        image,
        sceneParam("guide", "Documentation", clock, "https://example.com/clock", LvxParamView::Doc, false),
        sceneParam("tx", "TX signal", pins, "uart0_tx", LvxParamView::Signal, true, sceneSignals()),
        sceneParam("drive", "Drive strength", pinsAdvanced, "8 mA", LvxParamView::String, false),
        sceneParam("pullup", "Pull-up fitted", pinsAdvanced, "false", LvxParamView::Boolean, false),
        sceneParam("block", "Peripheral", pinsAdvanced, "hfrco", LvxParamView::Block, false, sceneChoices(false)),
    };
}

// Neither visible nor editable. This is the one helper here that sets the referenced flag from an
// argument, which is what tells the two calibration rows apart.
LvxParamView hiddenParam(const QString& id, const QString& name, bool referenced)
{
    return LvxParamView(id, name, {}, {}, "0", false, false, LvxParamView::String, referenced, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
}

// The editable scene also shows the hidden parameters of development mode,
// tinted, the unreferenced one struck out.
std::unique_ptr<QWidget> paramTree(bool readOnly)
{
    // Deleted with its picture on return, so the strip has to be read while showParameters builds
    // the rows.
    QTemporaryDir folder;
    auto view = std::make_unique<ZvParamViewWidget>();
    // The handlers do nothing: the scene is only looked at, and no reset or change of visibility
    // has to be carried out.
    view->setResetToDefaultsHandler([](const QString&, const QString&, const QString&) {});
    view->setParamVisibilityChangedHandler([](bool) {});
    std::vector<LvxParamView> params = everyType(writeStrip(folder));
    if (!readOnly) {
        // Calibration 10 is added ahead of Calibration 2, so the shot also tells which order the
        // tree gives them.
        params.push_back(hiddenParam("calib10", "Calibration 10", true));
        params.push_back(hiddenParam("calib2", "Calibration 2", false));
        // Has to be switched on before showParameters, as the hidden rows are decided on while the
        // view is built.
        QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
    }
    view->showParameters("dev", "clock0", "Clock 0", true, params, readOnly);
    // The rules hold for the whole process, and several scenes can be rendered in one run.
    // Clearing them here keeps development mode out of the scenes that follow.
    QLoggingCategory::setFilterRules(QString());
    // Groups have to be open for their rows to be in the picture.
    view->tree()->expandAll();
    return view;
}

// Copies a parameter field by field, replacing the description and the go-to targets. Whatever the
// original held in those two is dropped: an empty desc clears the description, and leaving out the
// targets removes them. A field added to the constructor must be passed on here as well, or the
// copy loses it.
LvxParamView withDetails(const LvxParamView& param, const QString& desc, std::vector<LvxGotoLocation> targets = {})
{
    return LvxParamView(param.id(), param.displayName(), param.groups(), desc, param.value(), param.visible(),
                        param.editable(), param.type(), param.referenced(), param.rangeInfo(), param.choiceInfo(),
                        param.customToolInfo(), param.docInfo(), param.imageInfo(), std::move(targets));
}

// Every editor kind, an out-of-list value, a picture, locked rows that lead
// somewhere, and rows with help texts and notices.
std::unique_ptr<QWidget> fullView(const QString& filter, int rebuilds = 1)
{
    QTemporaryDir folder;
    auto view = std::make_unique<ZvParamViewWidget>();
    view->setResetToDefaultsHandler([](const QString&, const QString&, const QString&) {});
    view->setParamVisibilityChangedHandler([](bool) {});
    const QStringList general{"General"};
    const QStringList clock{"General", "Clock"};
    const QStringList pins{"Pins"};
    LvxParamView image("strip", "Block diagram", clock, {}, writeStrip(folder), true, false, LvxParamView::Image,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       LvxParamImageView(LvxParamImageView::InlineIndented, {}, false, {}), {});
    // Shared by an editable row, TX signal, and a locked one, Drive strength, so the go-to button
    // can be seen beside both.
    const std::vector<LvxGotoLocation> uartTargets{{"uart0", "tx"}};
    // The Mode row holds the value legacy, which none of the items from sceneChoices has as its
    // id; the other choice, signal and block rows name ids that are on their lists. Descriptions
    // are given to Enable and Frequency alone, so rows with and without help stand next to each
    // other.
    const std::vector<LvxParamView> params = {
        withDetails(sceneParam("enable", "Enable", general, "true", LvxParamView::Boolean, true),
                    "Turns the clock tree on."),
        sceneParam("name", "Instance name", general, "clock0", LvxParamView::String, true),
        sceneParam("source", "Source", clock, "hfxo", LvxParamView::Choice, true, sceneChoices(false)),
        sceneParam("mode", "Mode", clock, "legacy", LvxParamView::Choice, true, sceneChoices(false)),
        withDetails(sceneParam("freq", "Frequency", clock, "24", LvxParamView::Range, true), "Core frequency."),
        sceneParam("outputs", "Outputs", clock, "hfxo;lfxo", LvxParamView::Choice, true, sceneChoices(true)),
        sceneParam("wizard", "Clock wizard", clock, {}, LvxParamView::CustomTool, true),
        image,
        sceneParam("guide", "Documentation", clock, "https://example.com/clock", LvxParamView::Doc, false),
        withDetails(sceneParam("tx", "TX signal", pins, "uart0_tx", LvxParamView::Signal, true, sceneSignals()),
                    {}, uartTargets),
        withDetails(sceneParam("drive", "Drive strength", pins, "8 mA", LvxParamView::String, false), {},
                    uartTargets),
        sceneParam("block", "Peripheral", pins, "hfrco", LvxParamView::Block, false, sceneChoices(false)),
        sceneParam("place", "Placement", pins, "AUTOPLACEDpa7", LvxParamView::Placement, false),
    };
    // For the location uart0 and the parameter tx this gives "UART0 / tx": only the location is
    // put in capitals.
    const ZvParamViewWidget::LocationTextFunction targetName = [](const QString&, const QString& locationId,
                                                                  const QString& paramId) {
        return QStringLiteral("%1 / %2").arg(locationId.toUpper(), paramId);
    };
    // For the location pa7 this gives "Pin PA7"; the device and the parameter play no part in the
    // text.
    const ZvParamViewWidget::LocationTextFunction placeName = [](const QString&, const QString& locationId,
                                                                 const QString&) {
        return QStringLiteral("Pin %1").arg(locationId.toUpper());
    };
    // A rebuild after a commit replaces every row and editor of the one
    // before.
    for (int rebuild = 0; rebuild < rebuilds; ++rebuild)
        view->showParameters("dev", "clock0", "Clock 0", true, params, false, placeName, targetName);
    // One location serves both notices; the row each belongs to is chosen by the parameter id
    // given to updateToolTip.
    const auto location = std::make_shared<ZvLocationInfoLocation>("dev", "clock0", "", "", "Clock 0");
    ZvNoticeSet errors;
    // The message is fixed text and is not worked out from the row, whose value of 24 lies within
    // its range of 1 to 48.
    errors.addNotice(errorNoticeType(), location, QStringLiteral("The frequency exceeds 48 MHz."), {});
    // Comes after the last rebuild, since a further showParameters would replace the row that this
    // notice is attached to.
    view->updateToolTip(QStringLiteral("freq"), errors);
    ZvNoticeSet warnings;
    warnings.addNotice(warningNoticeType(), location, QStringLiteral("TX is not routed."), {});
    view->updateToolTip(QStringLiteral("tx"), warnings);
    // Set through the line edit inside the filter box, so the text takes the same way as one typed
    // by a user.
    view->filterBox()->lineEdit()->setText(filter);
    return view;
}

// A picture whose file is missing, in a narrow view: its path wraps inside
// the value column, a word of it too wide for the column breaking too.
std::unique_ptr<QWidget> missingPictureView(const QString& path)
{
    auto view = std::make_unique<ZvParamViewWidget>();
    view->setResetToDefaultsHandler([](const QString&, const QString&, const QString&) {});
    view->setParamVisibilityChangedHandler([](bool) {});
    const QStringList clock{"Clock"};
    // Placed between two ordinary rows, so that a path wrapped over several lines can be checked
    // against the rows above and below it.
    LvxParamView image("pins", "Pinout", clock, {}, path, true, false, LvxParamView::Image, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       LvxParamImageView(LvxParamImageView::InlineIndented, {}, false, {}), {});
    const std::vector<LvxParamView> params = {
        sceneParam("source", "Source", clock, "hfxo", LvxParamView::Choice, true, sceneChoices(false)),
        image,
        sceneParam("name", "Instance name", clock, "clock0", LvxParamView::String, true),
    };
    view->showParameters("dev", "clock0", "Clock 0", true, params, false);
    // All three rows are in the Clock group, so nothing of interest would show while it is closed.
    view->tree()->expandAll();
    return view;
}

std::unique_ptr<QWidget> gotoDialog()
{
    auto dialog = std::make_unique<norda::config_toolkit::paramview::ZvGotoDialog>();
    // Each target gets an empty action, as no entry is ever chosen in the scene.
    for (const char* target : {"UART0 / TX", "USART1 / TX", "Pin PA7"})
        dialog->addItem(QString::fromLatin1(target), [] {});
    return dialog;
}

} // namespace

// Builders that need arguments are wrapped in lambdas, because a scene's builder is called without
// any. A scene may also bring a second function that works on the finished widget, as the scrolled
// one does.
void registerParamTreeScenes(SceneRegistry& registry)
{
    // The editable tree is 60 pixels taller than the read-only one, as it has two more rows to
    // show.
    registry.add({QStringLiteral("paramview-tree"), QSize(520, 580), [] { return paramTree(false); }});
    registry.add({QStringLiteral("paramview-tree-readonly"), QSize(520, 520), [] { return paramTree(true); }});
    registry.add({QStringLiteral("paramview-full"), QSize(560, 640), [] { return fullView(QString()); }});
    // Same size and parameters as the scene before it but built three times over, so a difference
    // between the two pictures points to something left from an earlier build.
    registry.add({QStringLiteral("paramview-full-rebuilt"), QSize(560, 640), [] { return fullView(QString(), 3); }});
    // Scrolled a few steps down a view shorter than its rows: the editors the
    // scroll brings into sight stand in their rows.
    registry.add({QStringLiteral("paramview-full-scrolled"), QSize(560, 300), [] { return fullView(QString()); },
                  [](QWidget* widget) {
                      // The cast is unchecked and holds because fullView, the builder given just
                      // above, makes a ZvParamViewWidget; the two have to be changed together.
                      QScrollBar* bar = static_cast<ZvParamViewWidget*>(widget)->tree()->verticalScrollBar();
                      for (int step = 0; step < 4; ++step) {
                          bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                          // Lets the work queued by one step run before the next, so the editors
                          // follow the scroll step by step and not in one jump.
                          QApplication::processEvents();
                      }
                  }});
    // The filter text matches no row, so this shows the view with everything filtered out.
    registry.add({QStringLiteral("paramview-filtered-empty"), QSize(560, 240),
                  [] { return fullView(QStringLiteral("no such parameter")); }});
    registry.add({QStringLiteral("paramview-gotodialog"), QSize(300, 280), gotoDialog});
    // A long path with many separators, in a view 300 pixels wide, gives the text several places
    // to wrap.
    registry.add({QStringLiteral("paramview-missingpicture-narrow"), QSize(300, 300), [] {
                      return missingPictureView(
                          QStringLiteral("/opt/device-support/library/devices/nr52/images/pinout-diagram-qfn48.png"));
                  }});
    // A bare file name has no separator to wrap at, so this is the case of a single word too wide
    // for its column.
    registry.add({QStringLiteral("paramview-missingpicture-barename-narrow"), QSize(260, 240),
                  [] { return missingPictureView(QStringLiteral("pinout_reference.png")); }});
}

} // namespace lvx::widgetshots
