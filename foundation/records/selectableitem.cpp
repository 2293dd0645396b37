/*
 * Builds the entries of choice lists and adjusts lists of them. A protocol entry becomes an item
 * through fromChoiceEntry, which maps its guidance to the item's own numbers; these later select
 * the state icon. Id, text, availability and guidance have no setters, so a change to them goes
 * through a copy or a newly built item.
 */
#include "foundation/records/selectableitem.h"

#include "protocol/configurator_server_types.h"
#include "shell/shellicons.h"

#include <utility>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

int guidanceOf(const rpc::ParamChoiceEntry &entry)
{
    // Without the presence flag the field holds only its default, which must not pass for guidance
    // the server sent.
    if (!entry.__isset.guidance)
        return ZvSelectableItem::GuidanceNone;
    switch (entry.guidance) {
    case rpc::ChoiceGuidance::PREFERRED:
        return ZvSelectableItem::GuidancePreferred;
    case rpc::ChoiceGuidance::VALID:
        return ZvSelectableItem::GuidanceValid;
    case rpc::ChoiceGuidance::CONSTRAINED:
        return ZvSelectableItem::GuidanceConstrained;
    }
    // Reached when the number received matches none of the cases above.
    return ZvSelectableItem::GuidanceNone;
}

} // namespace

ZvSelectableItem::ZvSelectableItem(QString id, QString text, bool available, int guidance, QString deviceId,
                                   QString locationId)
    : m_id(std::move(id))
    , m_text(std::move(text))
    , m_available(available)
    , m_guidance(guidance)
    , deviceId(std::move(deviceId))
    , locationId(std::move(locationId))
{}

ZvSelectableItem ZvSelectableItem::fromChoiceEntry(const rpc::ParamChoiceEntry &entry)
{
    // The location is read whatever its presence flag says: an absent one
    // holds empty texts.
    return ZvSelectableItem(QString::fromStdString(entry.id), QString::fromStdString(entry.displayName), true,
                            guidanceOf(entry), QString::fromStdString(entry.location.deviceId),
                            QString::fromStdString(entry.location.id));
}

ZvSelectableItem ZvSelectableItem::asAvailable() const
{
    ZvSelectableItem copy = *this;
    copy.m_available = true;
    return copy;
}

QIcon itemStateIconOf(const ZvSelectableItem &item)
{
    return itemStateIcon(item.guidance());
}

void prependChoice(QList<ZvSelectableItem> &choices, const ZvSelectableItem &entry)
{
    choices.prepend(entry);
}

void relabelChoices(QList<ZvSelectableItem> &choices, const ChoiceLabelFunction &label)
{
    for (ZvSelectableItem &entry : choices) {
        // The label is made before the entry is overwritten, since the function receives
        // references into that entry. For a location id "J5" and an empty label the text becomes
        // "J5"; without a location id it ends up empty.
        QString text = label(entry.deviceId, entry.locationId, entry.text());
        if (text.isEmpty())
            text = entry.locationId;
        entry = ZvSelectableItem(entry.id(), text, entry.available(), entry.guidance(), entry.deviceId,
                                 entry.locationId);
    }
}

} // namespace norda::config_toolkit
