#pragma once

#include "foundation/records/personalitytemplate.h"
#include "foundation/records/protocolrecords.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace norda::config_toolkit {

// One change of a fix-it: an action (the protocol's FixitAction numbers) on
// the open design. An empty text stands for a value that is not given.
class ZvFixitChange
{
public:
    enum Action {
        EnableBlock = 0,
        DisableBlock = 1,
        ParameterValue = 2,
        SetDevices = 3,
        SetAlias = 4,
    };

    // Empty texts, an empty template and empty lists; action 0.
    ZvFixitChange() = default;
    ZvFixitChange(int action, const QString &deviceId, const QString &description,
                  const QString &locationId, const QString &locationDisplay,
                  const ZvPersonalityTemplate &personalityTemplate, const QString &paramId, const QString &armId,
                  const QString &paramDisplay, const QString &paramValue, const QStringList &devices,
                  const QStringList &aliases);
    // An action the configurator does not know becomes DisableBlock. Of the
    // template only its id is read.
    explicit ZvFixitChange(const ::norda::config_hw::rpcapi::Fixit &record);

    int action() const { return m_action; }
    QString deviceId() const { return m_deviceId; }
    QString description() const { return m_description; }
    QString locationId() const { return m_locationId; }
    QString locationDisplay() const { return m_locationDisplay; }
    ZvPersonalityTemplate personalityTemplate() const { return m_personalityTemplate; }
    QString paramId() const { return m_paramId; }
    QString armId() const { return m_armId; }
    QString paramDisplay() const { return m_paramDisplay; }
    QString paramValue() const { return m_paramValue; }
    QStringList devices() const { return m_devices; }
    QStringList aliases() const { return m_aliases; }

    friend bool operator==(const ZvFixitChange &, const ZvFixitChange &) = default;

private:
    int m_action = EnableBlock;
    QString m_deviceId;
    QString m_description;
    QString m_locationId;
    QString m_locationDisplay;
    ZvPersonalityTemplate m_personalityTemplate;
    QString m_paramId;
    QString m_armId;
    QString m_paramDisplay;
    QString m_paramValue;
    QStringList m_devices;
    QStringList m_aliases;
};

// Sends only what is given: the location only with a location id, the
// parameter fields only with a parameter id, the template only with its id
// (never its file), the device and alias lists only for their own actions.
::norda::config_hw::rpcapi::Fixit toRpcFixit(const ZvFixitChange &change);

// The changes of the configurator's own edits.
ZvFixitChange enableBlockChange(const QString &deviceId, const QString &locationId, const QString &locationDisplay,
                                const QString &templateId, const QString &description);
// Described as "'<name>' Disabled".
ZvFixitChange disableBlockChange(const QString &deviceId, const QString &locationId,
                                 const QString &locationDisplay, const QString &name);
ZvFixitChange parameterValueChange(const QString &deviceId, const QString &locationId,
                                   const QString &locationDisplay, const QString &paramId,
                                   const QString &paramValue, const QString &paramDisplay,
                                   const QString &description);
// Described as "Change devices to: <devices joined by ", ">".
ZvFixitChange setDevicesChange(const QStringList &devices);
ZvFixitChange setAliasChange(const QString &deviceId, const QString &locationId, const QString &locationDisplay,
                             const QStringList &aliases, const QString &description);

// A ready-made edit of the open design: a description for the user and the
// changes, in the order they are applied and sent.
class ZvFixit
{
public:
    explicit ZvFixit(const ZvFixitChange &change);
    explicit ZvFixit(const ::norda::config_hw::rpcapi::Fixit &record);
    explicit ZvFixit(const ::norda::config_hw::rpcapi::FixitBatch &batch);

    QString description() const { return m_description; }
    const std::vector<ZvFixitChange> &changes() const { return m_changes; }

    friend bool operator==(const ZvFixit &, const ZvFixit &) = default;

private:
    QString m_description;
    std::vector<ZvFixitChange> m_changes;
};

::norda::config_hw::rpcapi::FixitBatch toRpcFixitBatch(const ZvFixit &fixit);

} // namespace norda::config_toolkit
