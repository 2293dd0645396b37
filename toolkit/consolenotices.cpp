/*
 * Builds the notices about deprecated options and variables, proxy loading, the early-access pack
 * and the super-manifest, and reads and stores the git quiet level. Results go back as
 * QueryAPIError values or lists for the caller to show. Both early-access functions use the same
 * setting reader and the same pack lookup, so they agree on which pack counts. The functions that
 * take an ILumivexEnv pointer accept null and treat it like a missing settings store.
 */
#include "toolkit/consolenotices.h"

#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/manifestdb/capabilityexpression.h"
#include "queryapi/proxyserver.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/ilumivexpackdb.h"
#include "queryapi/tools/lumivexpack.h"
#include "toolkit/proxysettings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::GitQuietPolicy;
using lvxqueryapi::ILumivexEnv;
using lvxqueryapi::LoggingLevels;
using lvxqueryapi::LumivexPack;
using lvxqueryapi::QueryAPIError;
using lvxqueryapi::QueryAPIErrorList;
using lvxqueryapi::unusableProxyServerText;

namespace {

// These entries carry no severity of their own; checkDeprecatedOptions() reports whatever it finds
// as an ERROR.
QList<DeprecatedOption> defaultDeprecatedOptions()
{
    return {
        {QStringLiteral("zorvik-tools"),
         QStringLiteral("The commandline option '--zorvik-tools' is deprecated. You must specify environment "
                        "variable ZV_TOOLS_PATHS or LVX_TOOLS_DIR instead.")},
        {QStringLiteral("offline"),
         QStringLiteral("The commandline option '--offline' has been deprecated. The Lumivex Offline Content package "
                        "is being replaced by a more flexible Local Content Storage. For more details, refer to the "
                        "user guide located in the stockroom-cli/docs directory.")},
    };
}

// Built anew on each call, so the texts follow the translator installed at that moment. Both
// entries are warnings and therefore never make checkDeprecatedEnvironment() return true.
QList<DeprecatedVariable> defaultDeprecatedVariables()
{
    return {
        {QStringLiteral("ZV_GETLIBS_OFFLINE_PATH"),
         QCoreApplication::translate(
             "shared_toolkit",
             "The environment variable ZV_GETLIBS_OFFLINE_PATH have been deprecated. The Lumivex Offline Content "
             "package has been replaced by a more flexible Local Content Storage feature. For more details, refer to "
             "the user guide located in the stockroom-cli/docs directory."),
         false},
        {QStringLiteral("ZV_GETLIBS_OFFLINE"),
         QCoreApplication::translate(
             "shared_toolkit",
             "The environment variable ZV_GETLIBS_OFFLINE have been deprecated. The Lumivex Offline Content package "
             "has been replaced by a more flexible Local Content Storage feature. For more details, refer to the "
             "user guide located in the stockroom-cli/docs directory."),
         false},
    };
}

// The enabled_eap setting, trimmed; empty without environment or store.
QString enabledEarlyAccessSetting(ILumivexEnv *environment)
{
    if (!environment)
        return {};
    const std::shared_ptr<lvxqueryapi::ISettings> settings = environment->settings();
    if (!settings)
        return {};
    // Trimming makes a setting of nothing but white space count as unset.
    return settings->value(lvxqueryapi::settingid::EnabledEarlyAccessPack).toString().trimmed();
}

// The pack that the setting names. The pack scanner enables an early-access
// pack whose featureId matches the setting in any letter case, so such a
// pack counts too; an exact match comes first.
std::shared_ptr<const LumivexPack> findEnabledPack(ILumivexEnv &environment, const QString &featureId)
{
    const std::shared_ptr<lvxqueryapi::ILumivexPackDb> packDb = environment.packDb();
    // An exact match is accepted whether or not the pack is marked as early access.
    if (std::shared_ptr<const LumivexPack> pack = packDb->findPackByFeatureId(featureId))
        return pack;
    for (const std::shared_ptr<const LumivexPack> &pack : packDb->packs()) {
        // An ordinary pack whose id differs only in case is passed over. Of several early-access
        // packs that match, the first in packs() order is taken.
        if (pack->earlyAccess() && pack->featureId().compare(featureId, Qt::CaseInsensitive) == 0)
            return pack;
    }
    return nullptr;
}

} // namespace

bool terminalTakesAnsiEscapes(const QString &term)
{
    // The whole name is compared, not its start: "xterm-color" and "screen-256color" are refused,
    // and so is the empty text of an unset TERM.
    return term.compare(QLatin1String("xterm"), Qt::CaseInsensitive) == 0
        || term.compare(QLatin1String("xterm-256color"), Qt::CaseInsensitive) == 0;
}

bool ansiEscapesSupported()
{
    // A change of TERM after the first call has no effect. To apply the rule to another value,
    // call terminalTakesAnsiEscapes() directly.
    static const bool supported = terminalTakesAnsiEscapes(qEnvironmentVariable("TERM"));
    return supported;
}

bool checkDeprecatedOptions(int argc, const char *const *argv, QueryAPIErrorList &errors,
                            const QList<DeprecatedOption> &entries, bool addDefaults)
{
    // Works on a copy, so the caller's list stays as it is and its entries come before the
    // defaults.
    QList<DeprecatedOption> checked = entries;
    if (addDefaults)
        checked += defaultDeprecatedOptions();

    QStringList arguments;
    // A null argv gives an empty list. A null element becomes an empty argument, which keeps the
    // others at their positions and the program name first.
    for (int i = 0; i < argc && argv; ++i)
        arguments << (argv[i] ? QString::fromLocal8Bit(argv[i]) : QString());

    QCommandLineParser parser;
    // Without a value name the option is a plain switch: in "--zorvik-tools /opt" the path is not
    // consumed but left as a positional argument. The switch alone is enough to trigger the
    // message.
    for (const DeprecatedOption &entry : checked)
        parser.addOption(QCommandLineOption(QStringList{entry.name}, entry.message));
    // Only the deprecated options matter; anything else the program takes is
    // unknown here.
    parser.parse(arguments);

    bool given = false;
    // Notices follow the order of the entries, not that of the command line, and an option given
    // twice is handled once per entry.
    for (const DeprecatedOption &entry : checked) {
        if (parser.isSet(entry.name)) {
            errors.append(QueryAPIError(LoggingLevels::ERROR, entry.message), true);
            given = true;
        }
    }
    return given;
}

bool checkDeprecatedEnvironment(QueryAPIErrorList &errors, const QList<DeprecatedVariable> &entries,
                                bool addDefaults)
{
    QList<DeprecatedVariable> checked = entries;
    if (addDefaults)
        checked += defaultDeprecatedVariables();

    bool errorSet = false;
    for (const DeprecatedVariable &entry : checked) {
        // The temporary byte array lives until the end of this condition, long enough for
        // qgetenv() to read the name.
        if (qgetenv(entry.name.toLatin1().constData()).isEmpty())
            continue;
        errors.append(QueryAPIError(entry.isError ? LoggingLevels::ERROR : LoggingLevels::WARNING, entry.message),
                      true);
        // Once set, the flag stays set, whatever warnings follow. A false result can still come
        // with new warnings in `errors`.
        errorSet = errorSet || entry.isError;
    }
    return errorSet;
}

// Goes through three cases in order, helper missing, load failed, server value unusable, and
// reports the first that applies, so the list holds at most one notice. The call with the helper
// path has to come first: it loads the settings that the later instance() call asks about.
QueryAPIErrorList proxySettingsNotice(const std::optional<QFileInfo> &helper)
{
    QueryAPIErrorList notices;
    if (!helper) {
        notices.append(QueryAPIError(
            LoggingLevels::WARNING,
            QCoreApplication::translate("shared_toolkit", "Failed to load proxy settings. Proxy-helper not found.")));
    } else if (!ProxySettings::instance(helper->filePath()).load()) {
        notices.append(QueryAPIError(
            LoggingLevels::WARNING,
            QCoreApplication::translate("shared_toolkit",
                                        "Failed to load proxy settings using proxy-helper located at %1.")
                .arg(helper->filePath())));
    } else if (const QString problem = ProxySettings::instance().serverProblem(); !problem.isEmpty()) {
        // Settings that loaded can still lead to a warning, namely when serverProblem() returns a
        // text.
        notices.append(QueryAPIError(
            LoggingLevels::WARNING,
            unusableProxyServerText(QStringLiteral("The proxy helper's setting 'proxy'"), problem)));
    }
    return notices;
}

std::optional<QueryAPIError> earlyAccessPackNotice(ILumivexEnv *environment)
{
    // A non-empty id also proves that the environment is not null, which the dereference below
    // relies on.
    const QString featureId = enabledEarlyAccessSetting(environment);
    if (featureId.isEmpty())
        return std::nullopt;
    if (const std::shared_ptr<const LumivexPack> pack = findEnabledPack(*environment, featureId)) {
        // The plain message stays empty; the text is set as display text, so code that shows this
        // notice has to read that.
        QueryAPIError notice(LoggingLevels::INFO, QString());
        // The display text is markup; the title is a plain value of the pack's manifest.
        notice.setDisplayText(
            QStringLiteral("%1 is enabled<lifetime>reset</lifetime>").arg(pack->title().toHtmlEscaped()));
        return notice;
    }
    // No pack means no title, so the id from the setting is shown instead, escaped for the same
    // reason.
    QueryAPIError notice(LoggingLevels::ERROR, QString());
    notice.setDisplayText(
        QStringLiteral("Early Access Pack %1 is enabled but not found on disk").arg(featureId.toHtmlEscaped()));
    return notice;
}

QueryAPIError superManifestUnavailable(bool available)
{
    // The result is a plain value, not an optional, so a caller must look at the level to tell
    // "nothing to say" from an error.
    if (available)
        return QueryAPIError(LoggingLevels::NONE, QString());
    return QueryAPIError(LoggingLevels::ERROR,
                         QCoreApplication::translate("shared_toolkit",
                                                     "Cannot load the super-manifest. Please check your Internet "
                                                     "connection or switch to an alternate Manifest DB by using the "
                                                     "Lumivex Settings tool."));
}

bool isEarlyAccessPackInstalled(ILumivexEnv *environment)
{
    const QString featureId = enabledEarlyAccessSetting(environment);
    // The order matters: with an empty id the lookup is skipped, so a null environment is not
    // dereferenced and packs that were never loaded cause no exception.
    return !featureId.isEmpty() && findEnabledPack(*environment, featureId) != nullptr;
}

GitQuietPolicy gitQuietPolicyFromSettings(ILumivexEnv *environment)
{
    // The qualified name selects the queryapi function that takes a settings store, not this one
    // of the same name. A missing environment and a missing store both arrive there as a null
    // pointer.
    return lvxqueryapi::gitQuietPolicyFromSettings(environment ? environment->settings() : nullptr);
}

bool setGitQuietPolicySetting(ILumivexEnv *environment, GitQuietPolicy policy)
{
    const std::shared_ptr<lvxqueryapi::ISettings> settings = environment ? environment->settings() : nullptr;
    if (!settings)
        return false;
    // Starting from the middle level covers policy 1 and any unexpected number, such as 7, without
    // a branch of their own.
    QString level = QStringLiteral("medium");
    if (policy == 0)
        level = QStringLiteral("low");
    else if (policy == 2)
        level = QStringLiteral("high");
    return settings->setValue(lvxqueryapi::settingid::InformationLevel, level);
}

} // namespace varentek::lvx::shared_toolkit
