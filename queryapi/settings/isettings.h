#pragma once

#include "queryapi/settings/settingdefinition.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace varentek::lvx::lvxqueryapi {

// The suite's user settings, named by id (see settingids.h).
class ISettings : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ISettings() override;

    // The current value; invalid for an unknown id.
    virtual QVariant value(int id) = 0;
    // A copy of the setting, re-read from the file when it changed; the empty
    // definition for an unknown id.
    virtual SettingDefinition definition(int id) = 0;
    virtual bool hasSetting(int id) const = 0;
    // Changes a value and writes the settings file; true also when unchanged.
    virtual bool setValue(int id, const QVariant &value) = 0;
    virtual void setChoices(int id, const QStringList &choices) = 0;
    virtual QStringList choices(int id) = 0;
    virtual SettingSource valueSource(int id) = 0;
    // Every setting in ascending id order.
    virtual QList<SettingDefinition> definitions() const = 0;

signals:
    // Somebody else changed the settings file.
    void settingsChanged();
};

} // namespace varentek::lvx::lvxqueryapi
