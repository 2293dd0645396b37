/*
 * Keeps the ordered list of properties and groups behind a property grid and passes each
 * property's change signals on under the container's own name. Reordering groups has to move two
 * lists in step: the groups themselves and the blocks of their properties in the flat list.
 */
#include "gui/propertygrid/properties.h"

#include "gui/propertygrid/typedproperties.h"

namespace norda::config_toolkit {

// The name property is a child of this object and is not put in the property list, so its own
// changes are not relayed.
ZvProperties::ZvProperties(const QString& id, const QString& name, QObject* parent)
    : QObject(parent)
    , m_nameProperty(new ZvPropertyString(id, name, QString(), this))
{
    m_nameProperty->setEditable(false);
}

ZvProperties::~ZvProperties() = default;

// Adding the same property twice would list it twice and relay each of its changes twice.
// Overrides of the two slots are reached through these connections as well.
void ZvProperties::addProperty(ZvProperty* property)
{
    m_properties.append(property);
    connect(property, &ZvProperty::valueChanged, this, &ZvProperties::onPropertyValueChanged);
    connect(property, &ZvProperty::senderValueChanged, this, &ZvProperties::onSenderPropertyValueChanged);
}

void ZvProperties::addGroup(ZvProperties* group)
{
    m_groups.append(group);
}

QString ZvProperties::propertiesName() const
{
    return m_nameProperty->name();
}

// With duplicate ids the first one added wins; an unknown id gives null.
ZvProperty* ZvProperties::findProperty(const QString& id) const
{
    for (ZvProperty* property : m_properties) {
        if (property->id() == id)
            return property;
    }
    return nullptr;
}

void ZvProperties::moveGroupUp(ZvProperties* group)
{
    const qsizetype i = m_groups.indexOf(group);
    if (i < 1)
        return;
    ZvProperties* previous = m_groups.at(i - 1);
    m_groups.swapItemsAt(i - 1, i);
    // An empty group has no block in the flat list, so swapping the group entries is all there is
    // to do.
    const QList<ZvProperty*>& moved = group->properties();
    const QList<ZvProperty*>& before = previous->properties();
    if (moved.isEmpty() || before.isEmpty())
        return;
    const qsizetype start = m_properties.indexOf(before.first());
    if (start < 0)
        return;
    // Swap the blocks only where they stand as the builder put them, so that
    // nothing outside them is overwritten.
    if (m_properties.mid(start, before.size()) != before
        || m_properties.mid(start + before.size(), moved.size()) != moved)
        return;
    // With properties a b c d e, previous group b c and moved group d, start is 1 and the list
    // becomes a d b c e.
    qsizetype at = start;
    for (ZvProperty* property : moved)
        m_properties[at++] = property;
    for (ZvProperty* property : before)
        m_properties[at++] = property;
}

// Moving a group down is the same swap as moving its successor up; the last group and an unlisted
// one stay put.
void ZvProperties::moveGroupDown(ZvProperties* group)
{
    const qsizetype i = m_groups.indexOf(group);
    if (i < 0 || i > m_groups.size() - 2)
        return;
    moveGroupUp(m_groups.at(i + 1));
}

// Announces every property as changed, with empty texts, so listeners refresh after a load; the
// container's own relay fires too.
void ZvProperties::onConfigLoaded()
{
    for (ZvProperty* property : m_properties)
        emit property->valueChanged(QString(), QString(), QString());
}

void ZvProperties::onPropertyValueChanged(QString propertyName, QString oldStrValue, QString newStrValue)
{
    emit propertyValueChanged(propertiesName(), propertyName, oldStrValue, newStrValue);
}

void ZvProperties::onSenderPropertyValueChanged(QString senderName, QString propertyName,
                                                QString senderStrValue, QString oldStrValue,
                                                QString newStrValue)
{
    emit senderPropertyValueChanged(propertiesName(), senderName, propertyName, senderStrValue,
                                    oldStrValue, newStrValue);
}

} // namespace norda::config_toolkit
