/*
 * Holds the type-independent part of a property: the success status it starts with, value texts
 * taken from its variants, and the copying of settings between properties.
 */
#include "gui/propertygrid/property.h"

namespace norda::config_toolkit {

ZvProperty::ZvProperty(const QString& id, const QString& name, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_name(name)
    , m_status(successStatus())
{}

void ZvProperty::resetStatus()
{
    m_status = successStatus();
}

QString ZvProperty::valueString() const
{
    return variantValue().toString();
}

void ZvProperty::resetToDefault() {}

QString ZvProperty::defaultValueString() const
{
    return variantDefaultValue().toString();
}

void ZvProperty::assign(const ZvProperty& other)
{
    m_displayText = other.m_displayText;
    m_visible = other.m_visible;
    m_editable = other.m_editable;
    m_enumItems = other.m_enumItems;
    m_checkedValues = other.m_checkedValues;
    m_flagA = other.m_flagA;
    m_flagB = other.m_flagB;
    m_description = other.m_description;
    // For ZvPropertyImpl this writes the members directly, so no valueChanged is sent; a type
    // mismatch throws after the settings above have been copied.
    copyValueFrom(other);
}

} // namespace norda::config_toolkit
