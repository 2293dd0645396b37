/*
 * Derives the display name, base name and version text of a template from its id. The display name
 * is composed once at construction, while the two id parts are split out anew on each call.
 */
#include "foundation/records/personalitytemplate.h"

#include "foundation/textutils.h"
#include "foundation/version.h"
#include "protocol/configurator_server_types.h"

namespace norda::config_toolkit {

namespace {

// An id that does not split yields an empty text instead of an error, so the id "adc" with the
// display base "Converter" gives the display name "Converter-".
QString versionTextOf(const QString &id)
{
    const ZvResultOrError<ZvNameAndVersion> parts = splitNameAndVersion(id);
    return parts.hasValue() ? versionToString(parts.value().version, true) : QString();
}

} // namespace

ZvPersonalityTemplate::ZvPersonalityTemplate(const ::norda::config_hw::rpcapi::PersonalityTemplate &record)
    : ZvPersonalityTemplate(QString::fromStdString(record.id), QString::fromStdString(record.displayName),
                            QString::fromStdString(record.file))
{}

ZvPersonalityTemplate::ZvPersonalityTemplate(const QString &id, const QString &displayBase, const QString &file)
    : m_id(id)
    , m_file(file)
    , m_displayName(joinWithDash(displayBase, versionTextOf(id)))
{}

QString ZvPersonalityTemplate::baseName() const
{
    // The split is at the last dash, so "my-adc-1.0" has the base name "my-adc".
    const ZvResultOrError<ZvNameAndVersion> parts = splitNameAndVersion(m_id);
    return parts.hasValue() ? parts.value().name : QString();
}

QString ZvPersonalityTemplate::versionText() const
{
    return versionTextOf(m_id);
}

ZvSelectableItem ZvPersonalityTemplate::toSelectableItem() const
{
    return ZvSelectableItem(m_id, m_displayName, true, ZvSelectableItem::GuidanceNone, QString(), QString());
}

} // namespace norda::config_toolkit
