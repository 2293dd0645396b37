#pragma once

#include "foundation/status.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace norda::config_toolkit {

// One choice of a property: the value that choosing it assigns, and the
// label that combo boxes show.
struct ZvEnumItem
{
    ZvEnumItem(const QVariant& itemValue = QVariant())
        : value(itemValue)
        , name(itemValue.toString())
        , label(itemValue.toString())
    {}
    ZvEnumItem(const QVariant& itemValue, const QString& itemName, const QString& itemLabel)
        : value(itemValue)
        , name(itemName)
        , label(itemLabel)
    {}

    QVariant value;
    QString name;
    QString label;
};

// A named, typed value shown and edited by the property grid. Every change of
// value is announced through valueChanged with the value texts before and
// after.
class ZvProperty : public QObject
{
    Q_OBJECT

public:
    ZvProperty(const QString& id, const QString& name, QObject* parent);

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }

    const QString& description() const { return m_description; }
    void setDescription(const QString& text) { m_description = text; }
    // Replaces the value text of a read-only property in the grid.
    const QString& displayText() const { return m_displayText; }
    void setDisplayText(const QString& text) { m_displayText = text; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool flagA() const { return m_flagA; }
    void setFlagA(bool flag) { m_flagA = flag; }
    bool flagB() const { return m_flagB; }
    void setFlagB(bool flag) { m_flagB = flag; }
    // A property with items is edited with a combo box of them.
    const QList<ZvEnumItem>& enumItems() const { return m_enumItems; }
    void setEnumItems(const QList<ZvEnumItem>& items) { m_enumItems = items; }
    // With items, a non-empty list makes the property a multiple choice: the
    // labels of the checked items.
    const QStringList& checkedValues() const { return m_checkedValues; }
    void setCheckedValues(const QStringList& values) { m_checkedValues = values; }

    ZvStatus status() const { return m_status; }
    void setStatus(ZvStatus status) { m_status = std::move(status); }
    void resetStatus();
    bool hasError() const { return m_status.code() != 0; }

    virtual bool setFromVariant(const QVariant& value) = 0;
    virtual QVariant variantValue() const = 0;
    virtual QVariant variantDefaultValue() const = 0;
    virtual void setRawValue(unsigned raw) = 0;
    virtual unsigned rawValue() const = 0;
    virtual QString codeString() const = 0;
    virtual QString valueString() const;
    virtual void resetToDefault();
    virtual QString defaultValueString() const;
    virtual bool isDefault() const = 0;
    // Copies value, default and the type's own options from a property of
    // the same concrete type (std::bad_cast for another type).
    virtual void copyValueFrom(const ZvProperty& other) = 0;

    // The settings every property class copies: texts, flags, choices, then
    // the value. Id, name and status stay.
    void assign(const ZvProperty& other);

signals:
    void valueChanged(QString propertyName, QString oldStrValue, QString newStrValue) const;
    void senderValueChanged(QString sender, QString propertyName, QString oldStrValue,
                            QString senderStrValue, QString newStrValue) const;

private:
    QString m_id;
    QString m_name;
    QString m_description;
    QString m_displayText;
    bool m_visible = true;
    bool m_editable = true;
    bool m_flagA = true;
    bool m_flagB = false;
    QList<ZvEnumItem> m_enumItems;
    QStringList m_checkedValues;
    ZvStatus m_status;
};

namespace property_detail {
// Unequal or unordered: storing NaN always counts as a change.
template <typename T>
bool differs(const T& a, const T& b)
{
    return !(a == b);
}
} // namespace property_detail

// A property holding a value and a default of type T.
template <typename T>
class ZvPropertyImpl : public ZvProperty
{
public:
    using ValueArg = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

    ZvPropertyImpl(const QString& id, const QString& name, ValueArg initial, QObject* parent)
        : ZvProperty(id, name, parent)
        , m_value(initial)
        , m_defaultValue(initial)
    {}

    const T& value() const { return m_value; }
    const T& defaultValue() const { return m_defaultValue; }

    void resetToDefault() override { setValue(m_defaultValue); }
    bool isDefault() const override { return m_value == m_defaultValue; }
    void copyValueFrom(const ZvProperty& other) override
    {
        const auto& same = dynamic_cast<const ZvPropertyImpl<T>&>(other);
        m_value = same.m_value;
        m_defaultValue = same.m_defaultValue;
    }
    QVariant variantValue() const override { return {}; }
    QVariant variantDefaultValue() const override { return {}; }

    virtual void setValue(ValueArg newValue)
    {
        const QString oldText = valueString();
        const T oldValue = m_value;
        m_value = newValue;
        if (property_detail::differs(oldValue, m_value))
            emit valueChanged(name(), oldText, valueString());
    }

protected:
    T m_value;
    T m_defaultValue;
};

} // namespace norda::config_toolkit

Q_DECLARE_METATYPE(norda::config_toolkit::ZvEnumItem)
