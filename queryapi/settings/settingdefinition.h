#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace varentek::lvx::lvxqueryapi {

// Where a setting's current value came from.
struct SettingSource
{
    enum Kind : int {
        Default = 0,     // the default, or a value kept from earlier
        File = 1,        // the settings file; text is its path
        Environment = 2, // an environment variable; text is its name
    };

    int kind = Default;
    QString text;

    friend bool operator==(const SettingSource &a, const SettingSource &b)
    {
        return a.kind == b.kind && a.text == b.text;
    }
};

// One setting of the suite: its description, its current value and where
// that value came from.
class SettingDefinition
{
public:
    static constexpr int NoSettingId = 17;

    SettingDefinition() = default;
    SettingDefinition(int id, int type, const QString &displayName, const QString &key, bool extraFlag,
                      const QString &note, const QString &description, const QStringList &choices,
                      const QString &defaultText, const QStringList &environmentVariables);
    SettingDefinition(int id, int type, const QString &displayName, const QString &key,
                      const QString &description, const QString &defaultText);
    SettingDefinition(const QString &displayName, const QVariant &value, bool readOnly);

    int type() const { return m_type; }
    int id() const { return m_id; }
    const QString &displayName() const { return m_displayName; }
    const QString &key() const { return m_key; }
    const QString &defaultText() const { return m_defaultText; }
    const QStringList &choices() const { return m_choices; }
    const QString &description() const { return m_description; }
    const QStringList &environmentVariables() const { return m_environmentVariables; }
    const QString &note() const { return m_note; }
    bool isReadOnly() const { return m_readOnly; }
    bool extraFlag() const { return m_extraFlag; }
    const QVariant &value() const { return m_value; }
    const SettingSource &source() const { return m_source; }

    // False, and nothing changes, for a read-only setting unless forced.
    bool setValue(const QVariant &value, bool force);
    // Takes the source, then the value as setValue() does.
    bool assign(const QVariant &value, const SettingSource &source, bool force);
    // There is no way back: a read-only setting stays read-only.
    void setReadOnly() { m_readOnly = true; }
    void setChoices(const QStringList &choices) { m_choices = choices; }

private:
    int m_type = 0;
    int m_id = NoSettingId;
    QString m_displayName;
    QString m_key;
    QString m_defaultText;
    QStringList m_choices;
    QString m_description;
    QStringList m_environmentVariables;
    QString m_note;
    bool m_readOnly = false;
    bool m_extraFlag = false;
    QVariant m_value;
    SettingSource m_source;
};

} // namespace varentek::lvx::lvxqueryapi
