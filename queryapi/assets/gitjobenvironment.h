#pragma once

#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

// The proxy as a URL for git's proxy variables (`proxyServerUrl`): "socks5h"
// when the proxy looks names up, as Qt does through it.
QString gitProxyUrl(const QNetworkProxy &proxy);

// The environment of one git process: `base` with the temporary global
// configuration (when `globalConfigPath` is set), the proxy (when neither
// proxy variable is set), no terminal prompts, no SHELLOPTS and, when the
// tools directory has one, a PATH of only "norda-shell/bin".
QProcessEnvironment gitJobEnvironment(const QProcessEnvironment &base, const QString &toolsDir,
                                      const QString &globalConfigPath, const QNetworkProxy &proxy);

// How long one git job may run, in milliseconds: for the rare clone that
// takes longer over a slow link, or tests that cannot wait an hour.
inline constexpr char gitJobTimeLimitVariable[] = "LVX_GIT_TIMEOUT";
inline constexpr int defaultGitJobTimeLimitMs = 60 * 60 * 1000;
// The limit the variable asks for now (a positive base-10 number), else the
// default: a typing mistake never removes the limit.
int gitJobTimeLimitMs();
// The line a job's output gets when the job was ended at that limit.
QString gitJobTimedOutText(int limitMs);
// The line it gets when it was ended, or never started, at the time limit of
// the operation it belongs to (`GitCmdJob::deadline`).
QString gitJobPastOwnersDeadlineText();

// An HTTP transfer slower than this many bytes a second for this many
// seconds fails, unless GIT_HTTP_LOW_SPEED_LIMIT or _TIME say otherwise: a
// server that drips or stalls is left long before the job's time limit.
// A clone that averages under 1 KiB a second for a minute is no clone that
// will end.
inline constexpr int defaultGitLowSpeedLimit = 1024;
inline constexpr int defaultGitLowSpeedTimeSeconds = 60;

// The transports a git job may use, by git's names: https, http, ssh and
// git, and "file" too when `withFile`. Never another of git's remote
// helpers: "fd::" waits for ever on a descriptor, "ext::" runs any command.
QStringList allowedGitTransports(bool withFile);

// The transport git takes for `url`, by the name its protocol rules use:
// the helper of "<helper>::<address>", "ssh" for "ssh://", "git+ssh://",
// "ssh+git://" and "host:path", "file" for "file://" and a local path, else
// the scheme of "<scheme>://" (whose helper git would run).
QString gitTransportOf(const QString &url);

// Why a git job may not reach `url` (naming it without its user info, and
// its transport), or nothing when its transport is allowed.
std::optional<QString> refusedGitUrl(const QString &url, bool allowFile);

// `environment` with the transfer rules of one job: the allowed transports
// (GIT_ALLOW_PROTOCOL; a list the environment holds already can only
// narrow them) and the HTTP low-speed limit, each of GIT_HTTP_LOW_SPEED_LIMIT
// and _TIME unless already set.
QProcessEnvironment withGitTransferRules(const QProcessEnvironment &environment, bool allowFile);

} // namespace varentek::lvx::lvxqueryapi
