#pragma once

#include "queryapi/queryapierror.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <optional>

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

} // namespace varentek::lvx::shared_toolkit
