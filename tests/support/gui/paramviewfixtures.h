#pragma once

// Parameters for the parameter view's tests and benchmarks, one builder per
// type, and an owner that records every handler call of a view.
#include "foundation/records/noticeset.h"
#include "foundation/records/paramview.h"
#include "gui/paramview/paramviewwidget.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace lvxtest::paramview {

using norda::config_toolkit::LvxCustomToolView;
using norda::config_toolkit::LvxParamChoiceView;
using norda::config_toolkit::LvxParamImageView;
using norda::config_toolkit::LvxParamRangeView;
using norda::config_toolkit::LvxParamView;
using norda::config_toolkit::ZvSelectableItem;

// Every field of a parameter, with defaults that make a visible, editable
// STRING parameter.
struct ParamSpec
{
    QString id;
    int type = LvxParamView::String;
    QString value;
    QString displayName;
    QStringList groups;
    QString desc;
    bool editable = true;
    bool visible = true;
    std::optional<bool> referenced;
    std::optional<LvxParamRangeView> rangeInfo;
    std::optional<LvxParamChoiceView> choiceInfo;
    std::optional<LvxCustomToolView> customToolInfo;
    std::optional<QString> docInfo;
    std::optional<LvxParamImageView> imageInfo;
    std::vector<norda::config_toolkit::LvxGotoLocation> gotoLocations;

    LvxParamView build() const;
};

// Named by its id.
ParamSpec paramSpec(const QString& id, int type, const QString& value = {});

// One offered choice per guidance state, the second with a location
// ("dev", "loc1").
QList<ZvSelectableItem> guidanceChoices();
LvxParamChoiceView choiceInfo(QList<ZvSelectableItem> choices, bool multiSelect, bool emptyAllowed);

ParamSpec boolParam(const QString& id, const QString& value);
// 0 to 255 in steps of 0.5, with display texts.
ParamSpec rangeParam(const QString& id, const QString& value);
ParamSpec stringParam(const QString& id, const QString& value);
// CHOICE, SIGNAL, BLOCK, PERSONALITY, PLACEMENT or MUX over guidanceChoices.
ParamSpec choiceParam(const QString& id, int type, const QString& value, bool multiSelect = false,
                      bool emptyAllowed = true);
ParamSpec customToolParam(const QString& id, const QString& displayName);
ParamSpec docParam(const QString& id, const QString& link, const QString& text);
ParamSpec imageParam(const QString& id, const QString& path, int position, const QString& linkText = {},
                     bool hideLink = false);

// Seven notices at one location: four errors ("error 1" to "error 4") then
// three warnings ("warning 1" to "warning 3").
norda::config_toolkit::ZvNoticeSet sevenNotices();

// A small PNG at the path (a blue block); false when it cannot be written.
bool writeTestPng(const QString& path);

// Installs every handler of the view and records each call as a line of
// text; commits are also kept whole. onCommit runs after recording.
class RecordingOwner
{
public:
    explicit RecordingOwner(norda::config_toolkit::paramview::ZvParamViewWidget& view);

    struct Commit
    {
        LvxParamView param;
        QString value;
    };

    QStringList log;
    std::vector<Commit> commits;
    std::vector<LvxParamView> selections;
    std::vector<LvxCustomToolView> launches;
    std::function<void(const LvxParamView&, const QString&)> onCommit;
};

} // namespace lvxtest::paramview
