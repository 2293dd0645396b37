#pragma once

#include "queryapi/environment/loadflags.h"
#include "queryapi/queryapierror.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <optional>

namespace varentek::lvx::lvxqueryapi {
class ILumivexEnv;
}

namespace varentek::lvx::shared_toolkit {

// A command-line option that is no longer supported: its long name without
// dashes, and the message shown when it is given.
struct DeprecatedOption
{
    QString name;
    QString message;
};

// An environment variable that is no longer supported; an error instead of a
// warning when `isError` is set.
struct DeprecatedVariable
{
    QString name;
    QString message;
    bool isError = false;
};

// Whether the output terminal takes ANSI escape sequences; decided once per
// process from TERM.
bool ansiEscapesSupported();
// The rule behind it: "xterm" or "xterm-256color", in any case.
bool terminalTakesAnsiEscapes(const QString &term);

// Appends an ERROR to `errors` for every entry whose option the arguments
// give (the first argument is the program). With `addDefaults`, the suite's
// own deprecated options are checked too. True when one was given.
bool checkDeprecatedOptions(int argc, const char *const *argv, lvxqueryapi::QueryAPIErrorList &errors,
                            const QList<DeprecatedOption> &entries, bool addDefaults);

// Appends a notice for every entry whose variable is set and not empty. With
// `addDefaults`, the suite's own deprecated variables are checked too. True
// when an entry marked as error is set.
bool checkDeprecatedEnvironment(lvxqueryapi::QueryAPIErrorList &errors, const QList<DeprecatedVariable> &entries,
                                bool addDefaults);

// A warning when the proxy settings cannot be loaded through the proxy
// helper; empty when they load. The process-wide proxy settings keep the
// helper of their first use.
lvxqueryapi::QueryAPIErrorList proxySettingsNotice(const std::optional<QFileInfo> &helper);

// What the status display says about the early-access pack that the
// enabled_eap setting names: INFO "<title> is enabled" when the pack is
// loaded, ERROR when it is not; nothing without an environment, settings
// store or setting. Packs that were never loaded throw (std::runtime_error).
std::optional<lvxqueryapi::QueryAPIError> earlyAccessPackNotice(lvxqueryapi::ILumivexEnv *environment);
// Whether the pack that the enabled_eap setting names is loaded; throws like
// earlyAccessPackNotice.
bool isEarlyAccessPackInstalled(lvxqueryapi::ILumivexEnv *environment);

// What the status display says about the super-manifest check: for an
// unreachable super-manifest an ERROR with the way out, otherwise an empty
// entry of level 0.
lvxqueryapi::QueryAPIError superManifestUnavailable(bool available);

// The information_level setting of the environment's settings store as the
// git quiet policy; 1 (medium) without environment or store.
lvxqueryapi::GitQuietPolicy gitQuietPolicyFromSettings(lvxqueryapi::ILumivexEnv *environment);
// Stores "low", "medium" or "high" (any other policy: "medium") as the
// information_level setting. False when there is no store or it refused.
bool setGitQuietPolicySetting(lvxqueryapi::ILumivexEnv *environment, lvxqueryapi::GitQuietPolicy policy);

} // namespace varentek::lvx::shared_toolkit
