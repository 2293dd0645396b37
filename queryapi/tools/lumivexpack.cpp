/*
 * Builds a pack record by copying each value the caller has read into its member, without testing
 * any of them.
 */
#include "queryapi/tools/lumivexpack.h"

namespace varentek::lvx::lvxqueryapi {

// Ten of the arguments are strings, many side by side, so two swapped ones still compile: keep the
// order in step with the header. The attributes are no argument and start empty until
// setAttributes is called.
LumivexPack::LumivexPack(const QString &guid, const QString &featureId, const QString &title, const QDir &path,
                         const Version &version, int versionNumeric, const QString &exePath,
                         const QString &toolImage, const QString &uninstallPath, const QString &description,
                         const QString &tags, const QString &help, const QString &licenses, const QString &release,
                         bool earlyAccess, const QList<DocumentationEntry> &documentation)
    : m_guid(guid)
    , m_featureId(featureId)
    , m_title(title)
    , m_version(version)
    , m_versionNumeric(versionNumeric)
    , m_path(path)
    , m_exePath(exePath)
    , m_toolImage(toolImage)
    , m_uninstallPath(uninstallPath)
    , m_description(description)
    , m_tags(tags)
    , m_help(help)
    , m_licenses(licenses)
    , m_release(release)
    , m_earlyAccess(earlyAccess)
    , m_documentation(documentation)
{
}

LumivexPack::~LumivexPack() = default;

} // namespace varentek::lvx::lvxqueryapi
