#pragma once

#include "foundation/records/paramview.h"
#include "foundation/records/personalitytemplate.h"
#include "foundation/records/protocolrecords.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace norda::config_toolkit {

// The configured instance of a block at a location of a device.
class ZvPersonality
{
public:
    // Throws std::runtime_error "Unknown parameter type." when a parameter
    // of the record has a type the parameter view rejects.
    explicit ZvPersonality(const ::norda::config_hw::rpcapi::Personality &record);
    // instanceId, allParameters and exposedMembers stay empty.
    ZvPersonality(QString id, QString parentId, QString locationId, ZvPersonalityTemplate personalityTemplate,
                  QList<LvxParamView> parameters, QString defaultName, QString identifierName, QString lockReason,
                  QString disableCodeGenReason);

    const QString &id() const { return m_id; }
    const QString &parentId() const { return m_parentId; }
    const QString &locationId() const { return m_locationId; }
    const QString &instanceId() const { return m_instanceId; }
    const ZvPersonalityTemplate &personalityTemplate() const { return m_personalityTemplate; }
    const QList<LvxParamView> &parameters() const { return m_parameters; }
    const QList<LvxParamView> &allParameters() const { return m_allParameters; }
    const QString &defaultName() const { return m_defaultName; }
    const QString &identifierName() const { return m_identifierName; }
    const QString &lockReason() const { return m_lockReason; }
    const QString &disableCodeGenReason() const { return m_disableCodeGenReason; }

    // A copy of the parameter of that id among allParameters (never
    // parameters); of two with one id, the later.
    std::optional<LvxParamView> findParameter(const QString &id) const;
    // As findParameter, then by the part of each id after its first '#'.
    std::optional<LvxParamView> findParameterRelaxed(const QString &id) const;

    // Empty when there is no such member.
    QString exposedMember(const QString &key) const;
    QHash<QString, QString> exposedMembers() const { return m_exposedMembers; }

private:
    std::optional<LvxParamView> lookUp(const QHash<QString, qint64> &index, const QString &id) const;

    QString m_id;
    QString m_parentId;
    QString m_locationId;
    QString m_instanceId;
    ZvPersonalityTemplate m_personalityTemplate;
    QList<LvxParamView> m_parameters;
    QList<LvxParamView> m_allParameters;
    QString m_defaultName;
    QString m_identifierName;
    QString m_lockReason;
    QString m_disableCodeGenReason;
    QHash<QString, QString> m_exposedMembers;
    // Positions in m_allParameters, built by the first lookup that needs them.
    mutable QHash<QString, qint64> m_indexById;
    mutable QHash<QString, qint64> m_indexByIdSuffix;
};

} // namespace norda::config_toolkit
