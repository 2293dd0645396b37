/*
 * Supplies parameter views, choices and notices for tests of the parameter widget, and records
 * what the widget asks of its owner. Each parameter helper starts from paramSpec and adds what its
 * type needs; the test may then alter the spec before build() makes the view. RecordingOwner fills
 * the widget's handlers, which write one shared log in call order, and some also keep the
 * arguments for closer checks.
 */
#include "tests/support/gui/paramviewfixtures.h"

#include "foundation/records/location.h"

#include <memory>

#include <QColor>
#include <QImage>

namespace lvxtest::paramview {

using norda::config_toolkit::paramview::ZvParamViewWidget;

LvxParamView ParamSpec::build() const
{
    // The arguments go by position, so a new field must be placed here as the LvxParamView
    // constructor expects it. The spec itself is unchanged and can be altered and built again.
    return LvxParamView(id, displayName, groups, desc, value, visible, editable, type,
                        referenced, rangeInfo, choiceInfo, customToolInfo, docInfo, imageInfo, gotoLocations);
}

norda::config_toolkit::ZvNoticeSet sevenNotices()
{
    using namespace norda::config_toolkit;
    // All seven notices share this one location, so only their type and text tell them apart:
    // "error 1" to "error 4", then "warning 1" to "warning 3".
    const auto location = std::make_shared<ZvLocationInfoLocation>("dev", "item", "", "", "Item");
    ZvNoticeSet notices;
    for (int i = 1; i <= 4; ++i)
        notices.addNotice(errorNoticeType(), location, QString("error %1").arg(i), {});
    for (int i = 1; i <= 3; ++i)
        notices.addNotice(warningNoticeType(), location, QString("warning %1").arg(i), {});
    return notices;
}

ParamSpec paramSpec(const QString& id, int type, const QString& value)
{
    // Fields not set here keep the defaults of ParamSpec, and the id doubles as the display name.
    ParamSpec spec;
    spec.id = id;
    spec.displayName = id;
    spec.type = type;
    spec.value = value;
    return spec;
}

QList<ZvSelectableItem> guidanceChoices()
{
    // Four choices with four different guidance values; only Beta also names a place, "dev" and
    // "loc1".
    return {ZvSelectableItem("a", "Alpha", true, ZvSelectableItem::GuidanceNone, {}, {}),
            ZvSelectableItem("b", "Beta", true, ZvSelectableItem::GuidancePreferred, "dev", "loc1"),
            ZvSelectableItem("c", "Gamma", true, ZvSelectableItem::GuidanceValid, {}, {}),
            ZvSelectableItem("d", "Delta", true, ZvSelectableItem::GuidanceConstrained, {}, {})};
}

LvxParamChoiceView choiceInfo(QList<ZvSelectableItem> choices, bool multiSelect, bool emptyAllowed)
{
    LvxParamChoiceView info;
    info.choices = std::move(choices);
    info.multiSelect = multiSelect;
    info.emptyAllowed = emptyAllowed;
    return info;
}

ParamSpec boolParam(const QString& id, const QString& value)
{
    ParamSpec spec = paramSpec(id, LvxParamView::Boolean, value);
    return spec;
}

ParamSpec rangeParam(const QString& id, const QString& value)
{
    ParamSpec spec = paramSpec(id, LvxParamView::Range, value);
    // Each number is followed by the text that shows it. The value is not checked against these
    // limits, so a spec with "300" can be made for a range that ends at 255.
    spec.rangeInfo = LvxParamRangeView(0, "0 Hz", 255, "255 Hz", 0.5, "0.5 Hz", 1);
    return spec;
}

ParamSpec stringParam(const QString& id, const QString& value)
{
    return paramSpec(id, LvxParamView::String, value);
}

// The same four choices serve whatever type the caller passes; nothing here ties multiSelect to
// that type.
ParamSpec choiceParam(const QString& id, int type, const QString& value, bool multiSelect, bool emptyAllowed)
{
    ParamSpec spec = paramSpec(id, type, value);
    spec.choiceInfo = choiceInfo(guidanceChoices(), multiSelect, emptyAllowed);
    return spec;
}

ParamSpec customToolParam(const QString& id, const QString& displayName)
{
    ParamSpec spec = paramSpec(id, LvxParamView::CustomTool);
    // Replaces the id that paramSpec put in as the display name.
    spec.displayName = displayName;
    spec.customToolInfo = LvxCustomToolView("/opt/tools/pinmux", {"--device", "dev"});
    return spec;
}

ParamSpec docParam(const QString& id, const QString& link, const QString& text)
{
    // The link is the parameter's value, while the text to show travels in docInfo.
    ParamSpec spec = paramSpec(id, LvxParamView::Doc, link);
    spec.editable = false;
    spec.docInfo = text;
    return spec;
}

ParamSpec imageParam(const QString& id, const QString& path, int position, const QString& linkText, bool hideLink)
{
    // The path is stored as the value and not opened here, so the file need not exist yet.
    ParamSpec spec = paramSpec(id, LvxParamView::Image, path);
    spec.editable = false;
    spec.imageInfo = LvxParamImageView(position, linkText, hideLink, {});
    return spec;
}

bool writeTestPng(const QString& path)
{
    QImage image(120, 40, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill is what makes the picture the same on
    // each run.
    image.fill(QColor(60, 110, 200));
    return image.save(path, "PNG");
}

RecordingOwner::RecordingOwner(ZvParamViewWidget& view)
{
    // The handlers hold this object's address, so it must stay alive and in place for as long as
    // the view can call them.
    view.setCommitUserEditHandler([this](const LvxParamView& param, const QString& value) {
        // Logged and stored before onCommit runs, so whatever that callback logs comes after. A
        // change of "freq" from 10 to 20 reads "commit freq 10 -> 20".
        log << "commit " + param.id() + " " + param.value() + " -> " + value;
        commits.push_back({param, value});
        if (onCommit)
            onCommit(param, value);
    });
    view.setGotoLocationHandler([this](const QString& deviceId, const QString& locationId, const QString& paramId) {
        // An empty part keeps its place between the bars: "dev", "" and "p1" give "dev||p1".
        log << "gotoLocation " + QStringList{deviceId, locationId, paramId}.join('|');
    });
    view.setGotoSignalHandler([this](const QString& deviceId, const QString& signalId) {
        log << "gotoSignal " + deviceId + "|" + signalId;
    });
    view.setGotoResourceHandler([this](const QString& name) { log << "gotoResource " + name; });
    view.setLaunchCustomToolHandler([this](const LvxCustomToolView& info) {
        // The log names only the path; the arguments are checked through launches.
        log << "launch " + info.path();
        launches.push_back(info);
    });
    view.setResetToDefaultsHandler([this](const QString& deviceId, const QString& id, const QString& name) {
        log << "reset " + QStringList{deviceId, id, name}.join('|');
    });
    view.setSelectionChangedHandler([this](const LvxParamView& param) {
        log << "selected " + param.id();
        selections.push_back(param);
    });
    view.setParamVisibilityChangedHandler(
        [this](bool showNonEditable) { log << QString("visibility %1").arg(showNonEditable); });
}

} // namespace lvxtest::paramview
