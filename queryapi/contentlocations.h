#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class ISettings;
class IToolDb;

// Where the suite's content lives and what things are called.

// Default content folders in the per-user folder, fixed on first use for the
// rest of the process.
QString defaultGlobalContentDir();
QString defaultLocalContentDir();
QString defaultManifestLocPath();

// ZV_GETLIBS_OFFLINE_PATH when set, else "offline" in the per-user folder.
QString offlineContentPath();

// The configured folders (global_path, lcs_path, manifest_loc_path), or the
// defaults above when a setting is empty.
QString globalContentPathSetting(std::shared_ptr<ISettings> settings);
QString localContentPathSetting(std::shared_ptr<ISettings> settings);
QString manifestLocPathSetting(std::shared_ptr<ISettings> settings);

// The first existing folder of ZV_TOOLS_PATHS (entries separated by spaces),
// cleaned; empty when there is none or the variable is no UTF-8 text.
QString toolsDirFromEnvironment();
// The newest "tools_N.M" entry of the common install folder, or empty.
QString newestToolsDir();
// The name with the highest "tools_N.M" version (numbers compared as
// numbers; the earlier of equal ones), or empty.
QString newestToolsVersionName(const QStringList &names);

// Whether the cached result of `make get_app_info` must not be used.
bool isGetAppInfoCacheInvalid(const QString &cacheFile);

// The location of the first "help" document of the tool `toolId` whose
// location holds the id; empty without a database, tool or such document.
QString toolHelpLocation(const QString &toolId, std::shared_ptr<IToolDb> toolDb);

// The title of an HTML page, following one "location='...'" redirect when
// asked; the page's file name when it has no title or cannot be read.
QString parseRedirectHtml(const QString &path, bool followRedirect);

// "System", "Pack", "Local" for the manifest precedences 0, 1, 2; else "Unknown".
QString precedenceName(int precedence);

// The repository name of a URL: for "lvx:" URLs taken from the fragment,
// else the last path component without a trailing ".git".
QString repoNameFromUrl(const QUrl &url);

// An http(s) URL as written, or the local-file URL of a path (a "file://"
// URL or a path relative to `base`).
QUrl urlFromLocation(const QString &text, const QDir &base);

// "TARGET_": the prefix of a board folder's name and of a board's repository name.
const QString &boardFolderPrefix();

// A board name from its "TARGET_" folder name.
QString bspNameFromTargetDir(const QString &name);

// One process-wide flag, false at start: stores and returns a given value,
// else returns the stored one.
bool processWideFlag(std::optional<bool> value = std::nullopt);

} // namespace varentek::lvx::lvxqueryapi
