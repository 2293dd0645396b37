/*
 * Reads look the id up in a map fixed at construction, while writes and choices are dropped, so
 * the answers stay the same for the object's whole life.
 */
#pragma once

#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingdefinition.h"

#include <QMap>
#include <QVariant>

namespace lvxtest {

// A settings store that answers fixed values by id and changes nothing.
class MapSettings : public varentek::lvx::lvxqueryapi::ISettings
{
public:
    explicit MapSettings(QMap<int, QVariant> values)
        : m_values(std::move(values))
    {
    }

    // An id missing from the map gives an invalid QVariant, just like an id stored with one;
    // hasSetting() tells the two apart.
    QVariant value(int id) override { return m_values.value(id); }
    varentek::lvx::lvxqueryapi::SettingDefinition definition(int) override { return {}; }
    bool hasSetting(int id) const override { return m_values.contains(id); }
    bool setValue(int, const QVariant &) override { return false; }
    void setChoices(int, const QStringList &) override { }
    QStringList choices(int) override { return {}; }
    varentek::lvx::lvxqueryapi::SettingSource valueSource(int) override { return {}; }
    QList<varentek::lvx::lvxqueryapi::SettingDefinition> definitions() const override { return {}; }

private:
    QMap<int, QVariant> m_values;
};

} // namespace lvxtest
