#pragma once

#include "foundation/records/customtoolview.h"
#include "foundation/records/paramimageview.h"
#include "foundation/records/protocolrecords.h"
#include "foundation/records/selectableitem.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace norda::config_toolkit {

// The numeric range of a RANGE parameter, each number with its display text.
class LvxParamRangeView
{
public:
    LvxParamRangeView() = default;
    LvxParamRangeView(double minimum, QString minimumDisplay, double maximum, QString maximumDisplay,
                      double increment, QString incrementDisplay, int numDecimalPlaces);

    double minimum() const { return m_minimum; }
    QString minimumDisplay() const { return m_minimumDisplay; }
    double maximum() const { return m_maximum; }
    QString maximumDisplay() const { return m_maximumDisplay; }
    double increment() const { return m_increment; }
    QString incrementDisplay() const { return m_incrementDisplay; }
    int numDecimalPlaces() const { return m_numDecimalPlaces; }

    // The numbers alone (a NaN is never equal); display texts take no part.
    friend bool operator==(const LvxParamRangeView &left, const LvxParamRangeView &right)
    {
        return left.m_minimum == right.m_minimum && left.m_maximum == right.m_maximum
               && left.m_increment == right.m_increment && left.m_numDecimalPlaces == right.m_numDecimalPlaces;
    }

private:
    double m_minimum = 0;
    QString m_minimumDisplay;
    double m_maximum = 0;
    QString m_maximumDisplay;
    double m_increment = 0;
    QString m_incrementDisplay;
    int m_numDecimalPlaces = 0;
};

// The choices of a choice-like parameter.
struct LvxParamChoiceView
{
    QList<ZvSelectableItem> choices;
    bool multiSelect = false;
    bool emptyAllowed = false;
    // Not filled from the server's record, which does carry them.
    QString role;
    QString parentParam;

    friend bool operator==(const LvxParamChoiceView &, const LvxParamChoiceView &) = default;
};

// A place the editors can take the user to from a parameter.
struct LvxGotoLocation
{
    QString locationId;
    QString paramId;

    friend bool operator==(const LvxGotoLocation &, const LvxGotoLocation &) = default;
};

// One parameter as the editors see it.
class LvxParamView
{
public:
    // The protocol's ParamType numbers; MUX_ARM (5) is not a parameter the
    // editors show.
    enum Type {
        Boolean = 0,
        Range = 1,
        Choice = 2,
        Signal = 3,
        Mux = 4,
        CustomTool = 6,
        String = 7,
        Doc = 8,
        Block = 9,
        Image = 10,
        Placement = 11,
        Personality = 12,
    };

    LvxParamView() = default;
    // Throws std::runtime_error "Unknown parameter type." for a type outside
    // the list above. Of the record's presence flags only that of
    // `referenced` is read; the views that belong to the type are always
    // present.
    explicit LvxParamView(const ::norda::config_hw::rpcapi::Param &record);
    // Every member but baseId, which stays empty.
    LvxParamView(QString id, QString displayName, QStringList groups, QString desc, QString value, bool visible,
                 bool editable, int type, std::optional<bool> referenced,
                 std::optional<LvxParamRangeView> rangeInfo, std::optional<LvxParamChoiceView> choiceInfo,
                 std::optional<LvxCustomToolView> customToolInfo, std::optional<QString> docInfo,
                 std::optional<LvxParamImageView> imageInfo, std::vector<LvxGotoLocation> gotoLocations);

    const QString &id() const { return m_id; }
    const QString &baseId() const { return m_baseId; }
    const QString &displayName() const { return m_displayName; }
    const QStringList &groups() const { return m_groups; }
    const QString &desc() const { return m_desc; }
    const QString &value() const { return m_value; }
    bool visible() const { return m_visible; }
    bool editable() const { return m_editable; }
    int type() const { return m_type; }
    std::optional<bool> referenced() const { return m_referenced; }
    const std::optional<LvxParamRangeView> &rangeInfo() const { return m_rangeInfo; }
    const std::optional<LvxParamChoiceView> &choiceInfo() const { return m_choiceInfo; }
    const std::optional<LvxCustomToolView> &customToolInfo() const { return m_customToolInfo; }
    const std::optional<QString> &docInfo() const { return m_docInfo; }
    const std::optional<LvxParamImageView> &imageInfo() const { return m_imageInfo; }
    const std::vector<LvxGotoLocation> &gotoLocations() const { return m_gotoLocations; }

    void setValue(const QString &value);
    void setChoiceInfo(std::optional<LvxParamChoiceView> choiceInfo) { m_choiceInfo = std::move(choiceInfo); }

    bool isInlineFullWidthImage() const;
    bool isOutsetImage() const;

    // baseId, imageInfo and gotoLocations take no part.
    friend bool operator==(const LvxParamView &left, const LvxParamView &right);

private:
    bool isImageAt(int position) const;

    QString m_id;
    QString m_baseId;
    QString m_displayName;
    QStringList m_groups;
    QString m_desc;
    QString m_value;
    bool m_visible = false;
    bool m_editable = false;
    int m_type = String;
    std::optional<bool> m_referenced;
    std::optional<LvxParamRangeView> m_rangeInfo;
    std::optional<LvxParamChoiceView> m_choiceInfo;
    std::optional<LvxCustomToolView> m_customToolInfo;
    std::optional<QString> m_docInfo;
    std::optional<LvxParamImageView> m_imageInfo;
    std::vector<LvxGotoLocation> m_gotoLocations;
};

} // namespace norda::config_toolkit

Q_DECLARE_METATYPE(norda::config_toolkit::LvxParamView)
