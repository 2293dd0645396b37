#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace norda::config_toolkit {

class ZvProperty;
class ZvPropertyString;

// Gathers properties under a name and relays their change signals with that
// name in front. The top container of a grid also lists its groups; its
// properties hold each group's properties as one block, in group order.
// Properties and groups are not owned.
class ZvProperties : public QObject
{
    Q_OBJECT

public:
    ZvProperties(const QString& id, const QString& name, QObject* parent = nullptr);
    ~ZvProperties() override;

    virtual void addProperty(ZvProperty* property);
    void addGroup(ZvProperties* group);

    ZvPropertyString* nameProperty() const { return m_nameProperty; }
    const QList<ZvProperty*>& properties() const { return m_properties; }
    const QList<ZvProperties*>& groups() const { return m_groups; }
    QString propertiesName() const;
    ZvProperty* findProperty(const QString& id) const;

    void moveGroupUp(ZvProperties* group);
    void moveGroupDown(ZvProperties* group);

public slots:
    virtual void onConfigLoaded();
    virtual void onPropertyValueChanged(QString propertyName, QString oldStrValue, QString newStrValue);
    // The texts travel by position: a property's (old, sender) arrive here
    // as (sender, old).
    virtual void onSenderPropertyValueChanged(QString senderName, QString propertyName,
                                              QString senderStrValue, QString oldStrValue,
                                              QString newStrValue);

signals:
    void propertyValueChanged(QString propertiesName, QString propertyName, QString oldStrValue,
                              QString newStrValue);
    void senderPropertyValueChanged(QString propertiesName, QString senderName, QString propertyName,
                                    QString senderStrValue, QString oldStrValue, QString newStrValue);

private:
    ZvPropertyString* m_nameProperty;
    QList<ZvProperty*> m_properties;
    QList<ZvProperties*> m_groups;
};

// The container class for groups of a top container.
class ZvPropertyGroup : public ZvProperties
{
    Q_OBJECT

public:
    using ZvProperties::ZvProperties;
};

} // namespace norda::config_toolkit
