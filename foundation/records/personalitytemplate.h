#pragma once

#include "foundation/records/protocolrecords.h"
#include "foundation/records/selectableitem.h"

#include <QString>

namespace norda::config_toolkit {

// The kind of block that can be instantiated at a location, identified by a
// name, a dash and a version ("adc-1.0").
class ZvPersonalityTemplate
{
public:
    // Three empty texts.
    ZvPersonalityTemplate() = default;
    // The display name is the server's display name, a dash and the id's
    // version text; the file is taken as the server names it.
    explicit ZvPersonalityTemplate(const ::norda::config_hw::rpcapi::PersonalityTemplate &record);
    // The display name is displayBase, a dash and the id's version text.
    ZvPersonalityTemplate(const QString &id, const QString &displayBase, const QString &file);

    QString id() const { return m_id; }
    QString file() const { return m_file; }
    QString displayName() const { return m_displayName; }

    // The parts of the id before and after its last dash; both empty unless
    // the part after the dash is a version.
    QString baseName() const;
    QString versionText() const;

    // Offered, without guidance or location.
    ZvSelectableItem toSelectableItem() const;

    friend bool operator==(const ZvPersonalityTemplate &left, const ZvPersonalityTemplate &right)
    {
        return left.m_id == right.m_id && left.m_displayName == right.m_displayName && left.m_file == right.m_file;
    }

private:
    QString m_id;
    QString m_file;
    QString m_displayName;
};

} // namespace norda::config_toolkit
