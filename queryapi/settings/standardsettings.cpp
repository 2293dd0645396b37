/*
 * Builds the definitions of the suite's standard settings and hands them to a Settings store one
 * by one. makeDefinition() turns the literals of an entry into a SettingDefinition and translates
 * its description on the way; registerStandardSettings() gathers the results in a local array and
 * passes them on in that order. The two URL functions supply choices for those entries. Translated
 * texts and default paths are worked out during the call, so a translator must be installed before
 * registration to have an effect on them.
 */
#include "queryapi/settings/standardsettings.h"

#include "queryapi/contentlocations.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/settings.h"

#include <QCoreApplication>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The descriptions belong to the environment's translation context; the
// texts are marked where they stand with QT_TRANSLATE_NOOP.
QString tr(const char *text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks below, or the lookup misses.
    // On a miss Qt returns the source text itself, so an untranslated description still reads as
    // English.
    return QCoreApplication::translate("LumivexEnv", text);
}

// Settings that use this list write their default out again as "Turn On", so a change of wording
// here must be made there too, or the default is no longer one of the choices.
const QStringList onOffChoices{QStringLiteral("Turn On"), QStringLiteral("Turn Off")};

// Translates `description` itself but stores `note` as given, so a caller with a note must
// translate it first. An entry with environment variables but no fixed choices passes {} to hold
// the place of the choices, as operating_mode does.
SettingDefinition makeDefinition(int id, int type, const char *displayName, const char *key,
                                 const char *description, const QString &defaultText,
                                 const QStringList &choices = {},
                                 const QStringList &environmentVariables = {},
                                 const QString &note = QString())
{
    // The display name and the key are read as Latin-1, one byte per character, so their literals
    // must stay within that set.
    return SettingDefinition(id, type, QString::fromLatin1(displayName), QString::fromLatin1(key),
                             false, note, tr(description), choices, defaultText, environmentVariables);
}

} // namespace

QString publicSuperManifestUrl()
{
    return QStringLiteral(
        "https://manifests.varentek.com/manifests/lvx-super-manifest/v2.X/lvx-super-manifest-fv2.xml");
}

// Used twice, as a choice of manifestdb_system_url and as the first field of the Git replacement
// text, so a changed address reaches both.
QString mirrorSuperManifestUrl()
{
    return QStringLiteral(
        "https://git.mirror.varentek.com/raw/Varentek/lvx-super-manifest/main/lvx-super-manifest-fv2-mirror.xml");
}

void registerStandardSettings(Settings &settings)
{
    using namespace settingid;
    // Three fields joined by '|': the mirror's super-manifest URL, the GitHub address and the
    // address of the mirror's Git host. The fields can be told apart only while none of them holds
    // a '|' itself.
    const QString gitReplacement = mirrorSuperManifestUrl() + QStringLiteral("|https://github.com")
                                   + QStringLiteral("|https://git.mirror.varentek.com");

    // Built ahead of the array because setReadOnly() has to modify it and the array's elements are
    // const. The description is passed as marked source text, while the note goes through tr()
    // here because makeDefinition() leaves it alone.
    SettingDefinition toolsPaths = makeDefinition(
        ToolsPaths, 0, "Tools Paths", "tools_paths", QT_TRANSLATE_NOOP("LumivexEnv", "Specifies the path to the tools"), QString(), {},
        {QStringLiteral("ZV_TOOLS_PATHS")},
        tr(QT_TRANSLATE_NOOP("LumivexEnv",
                             "This setting is controlled by the environment variable 'ZV_TOOLS_PATHS' and cannot "
                             "be changed using the Settings tool. To change this setting, you must change the "
                             "environment variable.")));
    // Must come before the array is built: the array takes a copy, which a later call on
    // toolsPaths would not reach.
    toolsPaths.setReadOnly();

    // The order of the rows is the order of registration, so a new setting goes in at the place of
    // its id; this is why toolsPaths stands in the middle although it was built first. Default and
    // choices are separate arguments that nothing here compares.
    const SettingDefinition definitions[] = {
        makeDefinition(OperatingMode, 0, "Operating Mode", "operating_mode",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Switch between online and local content"), QStringLiteral("direct"), {},
                       {QStringLiteral("LVX_USE_LOCAL_CONTENT")}),
        makeDefinition(ProxyMode, 0, "Proxy Mode", "proxy_mode", QT_TRANSLATE_NOOP("LumivexEnv", "Sets up proxy mode"),
                       QStringLiteral("direct")),
        makeDefinition(ProxyServer, 0, "Proxy Server", "proxy_server", QT_TRANSLATE_NOOP("LumivexEnv", "Sets up proxy server"), QString()),
        makeDefinition(LocalContentPath, 0, "Local Content Storage Location", "lcs_path",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Specifies location of Local Content Storage"), defaultLocalContentDir(), {},
                       {QStringLiteral("TEST_LCS_DIR"), QStringLiteral("LVX_LOCAL_CONTENT_PATH")}),
        makeDefinition(InformationLevel, 0, "Information Level", "information_level",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Sets the level of messages for Git commands"), QString()),
        makeDefinition(SystemManifestUrl, 0, "System super-manifest URL", "manifestdb_system_url",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Sets alternate location for manifests"), QString(),
                       {publicSuperManifestUrl(), mirrorSuperManifestUrl()},
                       {QStringLiteral("ZvRemoteManifestOverride")}),
        makeDefinition(GitInsteadOf, 0, "Git URL Replacement", "git_insteadof", QT_TRANSLATE_NOOP("LumivexEnv", "Sets alternate git server"),
                       QString(), {QString(), gitReplacement}),
        makeDefinition(EnabledEarlyAccessPack, 2, "Enabled EAP", "enabled_eap",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Enables early access pack, if installed"), QString(), {},
                       {QStringLiteral("LVX_ENABLE_EARLY_ACCESS")}),
        makeDefinition(GlobalContentPath, 0, "Global content path", "global_path",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Specifies global content path"), defaultGlobalContentDir(), {},
                       {QStringLiteral("ZV_GETLIBS_GLOBAL_PATH")}),
        makeDefinition(ManifestLocPath, 0, "manifest.loc file path", "manifest_loc_path",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Specifies manifest.loc file path"), defaultManifestLocPath(), {},
                       {QStringLiteral("ZvManifestLocOverride")}),
        toolsPaths,
        makeDefinition(SdkId, 0, "Default SDK ID", "sdk_id",
                       QT_TRANSLATE_NOOP("LumivexEnv", "This default value will be pre-selected in scaffolder"), QString()),
        makeDefinition(SdkVersion, 0, "Default SDK version", "sdk_version",
                       QT_TRANSLATE_NOOP("LumivexEnv", "This default value will be pre-selected in scaffolder"), QString()),
        makeDefinition(GitSafeDirectory, 2, "Git safe.directory configuration", "git_safe_directory",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Manage the Git auto-safe directories configuration"), QStringLiteral("Turn On"),
                       onOffChoices),
        makeDefinition(CheckEarlyAccessOnAppLoad, 2, "Check EAP on app load", "check_eap_on_app_load",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Enables a check when opening an application created "
                                                       "without any EAP while an EAP is currently enabled"),
                       QStringLiteral("Turn On"), onOffChoices),
        makeDefinition(CustomGitPath, 0, "Custom Git executable", "custom_git_path",
                       QT_TRANSLATE_NOOP("LumivexEnv", "Specifies a custom path to the Git executable"), QString()),
    };
    // Runs only once the whole array exists, so all texts are translated and all defaults computed
    // before the store sees the first definition.
    for (const SettingDefinition &definition : definitions)
        settings.registerDefinition(definition);
}

} // namespace varentek::lvx::lvxqueryapi
