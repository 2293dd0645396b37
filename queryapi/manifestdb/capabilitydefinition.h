#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

// One capability of a capabilities manifest. The default record, with every
// text and the type list empty, stands for "no definition".
struct CapabilityDefinition
{
    QString name;
    QString token; // the identifier used in capability expressions
    QString category;
    QString description;
    QStringList types;

    bool isEmpty() const
    {
        return name.isEmpty() && token.isEmpty() && category.isEmpty() && description.isEmpty()
               && types.isEmpty();
    }

    friend bool operator==(const CapabilityDefinition &, const CapabilityDefinition &) = default;
};

using CapabilityDefinitions = QList<CapabilityDefinition>;

} // namespace varentek::lvx::lvxqueryapi
