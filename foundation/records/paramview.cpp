/*
 * Turns a server parameter into the value the editors read, and compares such values. The type
 * number steers the conversion: it is checked first, and then decides which one of the optional
 * detail views is filled from the record. A second constructor takes finished fields as they are,
 * without that check. The small helpers above the constructors each translate one part of the
 * record.
 */
#include "foundation/records/paramview.h"

#include "foundation/records/stringlists.h"
#include "protocol/configurator_server_types.h"

#include <stdexcept>
#include <utility>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

// Returns its argument so that it can be used in a member initializer. There it throws before the
// parameter object exists, so a view with an unknown type cannot come out of a server record. The
// number 5, for example, has no case and throws.
int knownParamType(int type)
{
    switch (type) {
    case LvxParamView::Boolean:
    case LvxParamView::Range:
    case LvxParamView::Choice:
    case LvxParamView::Signal:
    case LvxParamView::Mux:
    case LvxParamView::CustomTool:
    case LvxParamView::String:
    case LvxParamView::Doc:
    case LvxParamView::Block:
    case LvxParamView::Image:
    case LvxParamView::Placement:
    case LvxParamView::Personality:
        return type;
    default:
        throw std::runtime_error("Unknown parameter type.");
    }
}

// These five types share one choice record, so they are converted alike; the constructor tests
// them as a group after the types that have a record of their own.
bool hasChoices(int type)
{
    return type == LvxParamView::Choice || type == LvxParamView::Signal || type == LvxParamView::Block
           || type == LvxParamView::Placement || type == LvxParamView::Personality;
}

LvxParamRangeView rangeOf(const rpc::ParamRangeInfo &record)
{
    return LvxParamRangeView(record.minimum, QString::fromStdString(record.minimumDisplay), record.maximum,
                             QString::fromStdString(record.maximumDisplay), record.increment,
                             QString::fromStdString(record.incrementDisplay), record.numDecimalPlaces);
}

// Entries keep the server's order. An empty record gives an empty list, not a missing view.
LvxParamChoiceView choicesOf(const rpc::ParamChoiceInfo &record)
{
    LvxParamChoiceView view;
    view.choices.reserve(qsizetype(record.choices.size()));
    for (const rpc::ParamChoiceEntry &entry : record.choices)
        view.choices.append(ZvSelectableItem::fromChoiceEntry(entry));
    view.multiSelect = record.multiSelect;
    view.emptyAllowed = record.emptyAllowed;
    return view;
}

} // namespace

LvxParamRangeView::LvxParamRangeView(double minimum, QString minimumDisplay, double maximum, QString maximumDisplay,
                                     double increment, QString incrementDisplay, int numDecimalPlaces)
    : m_minimum(minimum)
    , m_minimumDisplay(std::move(minimumDisplay))
    , m_maximum(maximum)
    , m_maximumDisplay(std::move(maximumDisplay))
    , m_increment(increment)
    , m_incrementDisplay(std::move(incrementDisplay))
    , m_numDecimalPlaces(numDecimalPlaces)
{}

LvxParamView::LvxParamView(const rpc::Param &record)
    : m_id(QString::fromStdString(record.id))
    , m_baseId(QString::fromStdString(record.baseId))
    , m_displayName(QString::fromStdString(record.displayName))
    , m_groups(toQStringList(record.groups))
    , m_desc(QString::fromStdString(record.desc))
    , m_value(QString::fromStdString(record.value))
    , m_visible(record.visible)
    , m_editable(record.editable)
    , m_type(knownParamType(record.type))
{
    // Without the flag the member stays empty, which keeps "not told" distinct from a plain false.
    if (record.__isset.referenced)
        m_referenced = record.referenced;
    // At most one branch runs, so a view built here has at most one detail view. Boolean, Mux,
    // String and Placement-like types differ in this: the first three match no branch and keep all
    // details empty, while a choice-like type gets m_choiceInfo even if the server sent no
    // choices.
    if (m_type == Range)
        m_rangeInfo = rangeOf(record.rangeInfo);
    else if (m_type == CustomTool)
        m_customToolInfo = LvxCustomToolView(record.customToolInfo);
    else if (m_type == Doc)
        m_docInfo = QString::fromStdString(record.docInfo.linkText);
    else if (hasChoices(m_type))
        m_choiceInfo = choicesOf(record.choiceInfo);
    else if (m_type == Image)
        m_imageInfo = fromRpcImageInfo(record.imageInfo);
    m_gotoLocations.reserve(record.gotoLocations.size());
    for (const rpc::GotoLocation &location : record.gotoLocations)
        m_gotoLocations.push_back(
            {QString::fromStdString(location.locationId), QString::fromStdString(location.paramId)});
}

// The type and the detail views are stored without being matched against each other, so the caller
// has to pass the view that belongs to the type. An Image type with no image info is possible
// here, unlike with a server record.
LvxParamView::LvxParamView(QString id, QString displayName, QStringList groups, QString desc, QString value,
                           bool visible, bool editable, int type, std::optional<bool> referenced,
                           std::optional<LvxParamRangeView> rangeInfo, std::optional<LvxParamChoiceView> choiceInfo,
                           std::optional<LvxCustomToolView> customToolInfo, std::optional<QString> docInfo,
                           std::optional<LvxParamImageView> imageInfo, std::vector<LvxGotoLocation> gotoLocations)
    : m_id(std::move(id))
    , m_displayName(std::move(displayName))
    , m_groups(std::move(groups))
    , m_desc(std::move(desc))
    , m_value(std::move(value))
    , m_visible(visible)
    , m_editable(editable)
    , m_type(type)
    , m_referenced(referenced)
    , m_rangeInfo(std::move(rangeInfo))
    , m_choiceInfo(std::move(choiceInfo))
    , m_customToolInfo(std::move(customToolInfo))
    , m_docInfo(std::move(docInfo))
    , m_imageInfo(std::move(imageInfo))
    , m_gotoLocations(std::move(gotoLocations))
{}

// Replaces the text only; it is not compared with the range or the choices held beside it.
void LvxParamView::setValue(const QString &value)
{
    m_value = value;
}

bool LvxParamView::isImageAt(int position) const
{
    // The middle test guards the dereference, because the field constructor and the default state
    // allow an absent image info. For any type but Image the answer is false, even if image info
    // is present.
    return m_type == Image && m_imageInfo && m_imageInfo->position() == position;
}

bool LvxParamView::isInlineFullWidthImage() const
{
    return isImageAt(LvxParamImageView::InlineFullWidth);
}

bool LvxParamView::isOutsetImage() const
{
    return isImageAt(LvxParamImageView::Outset);
}

// Two empty optionals are equal, and an empty one differs from a filled one, so a missing
// `referenced` is not the same as false. A range holding a NaN makes a view unequal even to its
// own copy. Two image parameters that differ only in their image position compare equal, so code
// that must notice such a change has to compare imageInfo itself.
bool operator==(const LvxParamView &left, const LvxParamView &right)
{
    return left.m_id == right.m_id && left.m_displayName == right.m_displayName && left.m_groups == right.m_groups
           && left.m_desc == right.m_desc && left.m_value == right.m_value && left.m_visible == right.m_visible
           && left.m_editable == right.m_editable && left.m_type == right.m_type
           && left.m_referenced == right.m_referenced && left.m_rangeInfo == right.m_rangeInfo
           && left.m_choiceInfo == right.m_choiceInfo && left.m_customToolInfo == right.m_customToolInfo
           && left.m_docInfo == right.m_docInfo;
}

} // namespace norda::config_toolkit
