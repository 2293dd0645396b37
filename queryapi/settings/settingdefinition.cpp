/*
 * Builds settings and guards changes to their values. A value starts as the default text or as one
 * given by the caller, and later changes go through setValue(), where the read-only flag stops all
 * but forced ones.
 */
#include "queryapi/settings/settingdefinition.h"

namespace varentek::lvx::lvxqueryapi {

SettingDefinition::SettingDefinition(int id, int type, const QString &displayName, const QString &key,
                                     bool extraFlag, const QString &note, const QString &description,
                                     const QStringList &choices, const QString &defaultText,
                                     const QStringList &environmentVariables)
    : m_type(type)
    , m_id(id)
    , m_displayName(displayName)
    , m_key(key)
    , m_defaultText(defaultText)
    , m_choices(choices)
    , m_description(description)
    , m_environmentVariables(environmentVariables)
    , m_note(note)
    , m_extraFlag(extraFlag)
    , m_value(defaultText)
{
}

SettingDefinition::SettingDefinition(int id, int type, const QString &displayName, const QString &key,
                                     const QString &description, const QString &defaultText)
    : SettingDefinition(id, type, displayName, key, false, QString(), description, QStringList(),
                        defaultText, QStringList())
{
}

// Only name, value and flag are given, so the id stays NoSettingId, the key empty and the source
// Default.
SettingDefinition::SettingDefinition(const QString &displayName, const QVariant &value, bool readOnly)
    : m_displayName(displayName)
    , m_readOnly(readOnly)
    , m_value(value)
{
}

bool SettingDefinition::setValue(const QVariant &value, bool force)
{
    // Force changes the value but leaves the flag set, so the next unforced call is refused again.
    if (m_readOnly && !force)
        return false;
    m_value = value;
    return true;
}

bool SettingDefinition::assign(const QVariant &value, const SettingSource &source, bool force)
{
    m_source = source;
    return setValue(value, force);
}

} // namespace varentek::lvx::lvxqueryapi
