/*
 * Converts fix-its between the configurator's own form and the protocol records, and builds the
 * changes for its own edits. Reading copies the optional fields whose set flag is on; writing sets
 * a flag only for what the change gives, so an absent field and an empty text come to mean the
 * same. Single records and batches both end up as a fix-it with a list of changes, and each goes
 * out again through toRpcFixit inside a batch.
 */
#include "foundation/records/fixit.h"

#include "foundation/records/stringlists.h"
#include "protocol/configurator_server_types.h"

#include <QObject>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

// An action this side does not know is taken as disabling a block, in
// both directions.
int knownAction(int action)
{
    // DisableBlock itself also takes the default branch, with the same result. A new action must
    // be listed here, or it is turned into DisableBlock when read and when sent.
    switch (action) {
    case ZvFixitChange::EnableBlock:
    case ZvFixitChange::ParameterValue:
    case ZvFixitChange::SetDevices:
    case ZvFixitChange::SetAlias:
        return action;
    default:
        return ZvFixitChange::DisableBlock;
    }
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

// The action is stored as given, even an unknown one; only toRpcFixit maps it when the change is
// sent.
ZvFixitChange::ZvFixitChange(int action, const QString &deviceId, const QString &description,
                             const QString &locationId, const QString &locationDisplay,
                             const ZvPersonalityTemplate &personalityTemplate, const QString &paramId,
                             const QString &armId, const QString &paramDisplay, const QString &paramValue,
                             const QStringList &devices, const QStringList &aliases)
    : m_action(action)
    , m_deviceId(deviceId)
    , m_description(description)
    , m_locationId(locationId)
    , m_locationDisplay(locationDisplay)
    , m_personalityTemplate(personalityTemplate)
    , m_paramId(paramId)
    , m_armId(armId)
    , m_paramDisplay(paramDisplay)
    , m_paramValue(paramValue)
    , m_devices(devices)
    , m_aliases(aliases)
{}

ZvFixitChange::ZvFixitChange(const rpc::Fixit &record)
    : m_action(knownAction(record.action))
    , m_description(fromUtf8(record.description))
{
    // The device id exists only inside the location, so a record without one leaves both ids
    // empty.
    if (record.__isset.location) {
        m_deviceId = fromUtf8(record.location.deviceId);
        m_locationId = fromUtf8(record.location.id);
    }
    // Taken from the record's own field; a display name inside the location is not read.
    if (record.__isset.locationDisplay)
        m_locationDisplay = fromUtf8(record.locationDisplay);
    if (record.__isset.paramId)
        m_paramId = fromUtf8(record.paramId);
    if (record.__isset.armId)
        m_armId = fromUtf8(record.armId);
    if (record.__isset.paramDisplay)
        m_paramDisplay = fromUtf8(record.paramDisplay);
    if (record.__isset.paramValue)
        m_paramValue = fromUtf8(record.paramValue);
    if (record.__isset.devices)
        m_devices = toQStringList(record.devices);
    if (record.__isset.aliases)
        m_aliases = toQStringList(record.aliases);
    if (record.__isset.personalityTemplate)
        m_personalityTemplate = ZvPersonalityTemplate(fromUtf8(record.personalityTemplate.id), QString(), QString());
}

rpc::Fixit toRpcFixit(const ZvFixitChange &change)
{
    rpc::Fixit record;
    // Mapped once, so that the lists chosen below and the action sent agree.
    const int action = knownAction(change.action());
    // Without a location id the device id is not sent either, even when the change has one.
    if (!change.locationId().isEmpty()) {
        rpc::LocationInfo location;
        location.deviceId = change.deviceId().toStdString();
        location.id = change.locationId().toStdString();
        if (!change.locationDisplay().isEmpty()) {
            // The display text goes out twice, in the location and beside it. An empty one leaves
            // both fields unset.
            location.__set_displayName(change.locationDisplay().toStdString());
            record.__set_locationDisplay(change.locationDisplay().toStdString());
        }
        // Must come after the location is filled, because the setter copies it.
        record.__set_location(location);
    }
    if (!change.paramId().isEmpty()) {
        record.__set_paramId(change.paramId().toStdString());
        // Sent even when empty, so that a parameter can be given an empty value. The parameter id
        // alone decides.
        record.__set_paramValue(change.paramValue().toStdString());
        record.__set_paramDisplay(change.paramDisplay().toStdString());
    }
    if (!change.armId().isEmpty())
        record.__set_armId(change.armId().toStdString());
    const ZvPersonalityTemplate personalityTemplate = change.personalityTemplate();
    if (!personalityTemplate.id().isEmpty()) {
        rpc::PersonalityTemplate sent;
        sent.id = personalityTemplate.id().toStdString();
        sent.__set_displayName(personalityTemplate.displayName().toStdString());
        record.__set_personalityTemplate(sent);
    }
    // The action decides here, not the content: an empty list is still sent for its own action,
    // and a filled one is left out for other actions.
    if (action == ZvFixitChange::SetDevices)
        record.__set_devices(toStdStringVector(change.devices()));
    if (action == ZvFixitChange::SetAlias)
        record.__set_aliases(toStdStringVector(change.aliases()));
    // The cast gets only 0 to 4, since knownAction has replaced other numbers.
    record.__set_action(rpc::FixitAction::type(action));
    record.__set_description(change.description().toStdString());
    return record;
}

ZvFixitChange enableBlockChange(const QString &deviceId, const QString &locationId, const QString &locationDisplay,
                                const QString &templateId, const QString &description)
{
    // The four empty texts after the template are, in order, the parameter id, arm id, parameter
    // display and parameter value.
    return ZvFixitChange(ZvFixitChange::EnableBlock, deviceId, description, locationId, locationDisplay,
                         ZvPersonalityTemplate(templateId, QString(), QString()), QString(), QString(), QString(),
                         QString(), QStringList(), QStringList());
}

ZvFixitChange disableBlockChange(const QString &deviceId, const QString &locationId,
                                 const QString &locationDisplay, const QString &name)
{
    return ZvFixitChange(ZvFixitChange::DisableBlock, deviceId, QObject::tr("'%1' Disabled").arg(name),
                         locationId, locationDisplay, ZvPersonalityTemplate(), QString(), QString(), QString(),
                         QString(), QStringList(), QStringList());
}

ZvFixitChange parameterValueChange(const QString &deviceId, const QString &locationId,
                                   const QString &locationDisplay, const QString &paramId,
                                   const QString &paramValue, const QString &paramDisplay,
                                   const QString &description)
{
    // The constructor takes the display text before the value, the reverse of this function's own
    // parameters. All are strings, so the compiler would not notice a swap.
    return ZvFixitChange(ZvFixitChange::ParameterValue, deviceId, description, locationId, locationDisplay,
                         ZvPersonalityTemplate(), paramId, QString(), paramDisplay, paramValue, QStringList(),
                         QStringList());
}

ZvFixitChange setDevicesChange(const QStringList &devices)
{
    // With devices A and B the untranslated text reads "Change devices to: A, B". The separator is
    // translated too.
    const QString description = QObject::tr("Change devices to: %1").arg(devices.join(QObject::tr(", ")));
    // Device and location stay empty, so toRpcFixit sends this change without a location.
    return ZvFixitChange(ZvFixitChange::SetDevices, QString(), description, QString(), QString(),
                         ZvPersonalityTemplate(), QString(), QString(), QString(), QString(), devices,
                         QStringList());
}

ZvFixitChange setAliasChange(const QString &deviceId, const QString &locationId, const QString &locationDisplay,
                             const QStringList &aliases, const QString &description)
{
    return ZvFixitChange(ZvFixitChange::SetAlias, deviceId, description, locationId, locationDisplay,
                         ZvPersonalityTemplate(), QString(), QString(), QString(), QString(), QStringList(),
                         aliases);
}

// A fix-it made of one change takes that change's description as its own, as does one read from a
// single record.
ZvFixit::ZvFixit(const ZvFixitChange &change)
    : m_description(change.description())
    , m_changes{change}
{}

ZvFixit::ZvFixit(const rpc::Fixit &record)
    : m_description(fromUtf8(record.description))
    , m_changes{ZvFixitChange(record)}
{}

// The batch has its own description, and each change keeps the one from its record. An empty batch
// gives a fix-it without changes.
ZvFixit::ZvFixit(const rpc::FixitBatch &batch)
    : m_description(fromUtf8(batch.description))
{
    m_changes.reserve(batch.fixits.size());
    for (const rpc::Fixit &record : batch.fixits)
        m_changes.emplace_back(record);
}

rpc::FixitBatch toRpcFixitBatch(const ZvFixit &fixit)
{
    rpc::FixitBatch batch;
    batch.__set_description(fixit.description().toStdString());
    std::vector<rpc::Fixit> records;
    records.reserve(fixit.changes().size());
    // Keeps the order of the changes, which is the order they are applied in.
    for (const ZvFixitChange &change : fixit.changes())
        records.push_back(toRpcFixit(change));
    batch.__set_fixits(records);
    return batch;
}

} // namespace norda::config_toolkit
