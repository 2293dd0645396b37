/*
 * Turns a personality record of the protocol into a Qt-side value and answers lookups by parameter
 * id. Construction converts the texts, wraps the parameter records in views and copies the exposed
 * members. Lookups go through two hash indexes that map an id, or its suffix, to a position in
 * m_allParameters. The relaxed lookup asks the exact index before the suffix one, so a full match
 * takes precedence.
 */
#include "foundation/records/personality.h"

#include "protocol/configurator_server_types.h"

#include <utility>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

QList<LvxParamView> paramViewsOf(const std::vector<rpc::Param> &records)
{
    QList<LvxParamView> views;
    views.reserve(qsizetype(records.size()));
    for (const rpc::Param &record : records)
        views.append(LvxParamView(record));
    return views;
}

// The id without everything up to and including its first '#'.
QString idSuffix(const QString &id)
{
    const qsizetype hash = id.indexOf(QLatin1Char('#'));
    return hash < 0 ? id : id.mid(hash + 1);
}

// QHash::insert replaces the value of an existing key, so the highest position wins: with the ids
// "a#X" and "b#X" in that order, the suffix key "X" leads to the second.
template <class KeyOf>
void fillIndex(QHash<QString, qint64> &index, const QList<LvxParamView> &parameters, KeyOf keyOf)
{
    index.reserve(parameters.size());
    for (qsizetype i = 0; i < parameters.size(); ++i)
        index.insert(keyOf(parameters[i].id()), i);
}

} // namespace

ZvPersonality::ZvPersonality(const rpc::Personality &record)
    : m_id(QString::fromStdString(record.id))
    , m_parentId(QString::fromStdString(record.parentId))
    , m_locationId(QString::fromStdString(record.locationId.id))
    , m_instanceId(QString::fromStdString(record.instanceId))
    , m_personalityTemplate(record.personalityTemplate)
    , m_parameters(paramViewsOf(record.parameters))
    , m_allParameters(paramViewsOf(record.allParameters))
    , m_defaultName(QString::fromStdString(record.defaultName))
    , m_identifierName(QString::fromStdString(record.identifierName))
    , m_lockReason(QString::fromStdString(record.lockReason))
    , m_disableCodeGenReason(QString::fromStdString(record.disableCodeGenReason))
{
    for (const auto &[key, value] : record.exposedMembers)
        m_exposedMembers.insert(QString::fromStdString(key), QString::fromStdString(value));
}

// m_allParameters stays empty here, so both find methods return nothing on such an object, even
// for an id held in m_parameters.
ZvPersonality::ZvPersonality(QString id, QString parentId, QString locationId,
                             ZvPersonalityTemplate personalityTemplate, QList<LvxParamView> parameters,
                             QString defaultName, QString identifierName, QString lockReason,
                             QString disableCodeGenReason)
    : m_id(std::move(id))
    , m_parentId(std::move(parentId))
    , m_locationId(std::move(locationId))
    , m_personalityTemplate(std::move(personalityTemplate))
    , m_parameters(std::move(parameters))
    , m_defaultName(std::move(defaultName))
    , m_identifierName(std::move(identifierName))
    , m_lockReason(std::move(lockReason))
    , m_disableCodeGenReason(std::move(disableCodeGenReason))
{}

std::optional<LvxParamView> ZvPersonality::lookUp(const QHash<QString, qint64> &index, const QString &id) const
{
    const auto found = index.constFind(id);
    if (found == index.constEnd())
        return std::nullopt;
    // The stored positions hold because no method alters m_allParameters after construction; code
    // that changes the list must also clear both indexes.
    return m_allParameters.at(found.value());
}

std::optional<LvxParamView> ZvPersonality::findParameter(const QString &id) const
{
    // An empty index counts as not yet built; without parameters it stays empty and the fill
    // simply runs again.
    if (m_indexById.isEmpty())
        fillIndex(m_indexById, m_allParameters, [](const QString &parameterId) { return parameterId; });
    return lookUp(m_indexById, id);
}

std::optional<LvxParamView> ZvPersonality::findParameterRelaxed(const QString &id) const
{
    if (std::optional<LvxParamView> exact = findParameter(id))
        return exact;
    if (m_indexByIdSuffix.isEmpty())
        fillIndex(m_indexByIdSuffix, m_allParameters, &idSuffix);
    // Only the stored ids are cut, not the sought one: "WIDTH" finds "core#WIDTH", but
    // "other#WIDTH" does not.
    return lookUp(m_indexByIdSuffix, id);
}

QString ZvPersonality::exposedMember(const QString &key) const
{
    return m_exposedMembers.value(key);
}

} // namespace norda::config_toolkit
