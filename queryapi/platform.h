#pragma once

#include <QDir>
#include <QStandardPaths>
#include <QNetworkProxy>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// Where the suite's things live on this platform, and its names.

// Machine-wide and per-user folders in which installed packs register.
// The test overrides, when set, win for every environment of the process.
QDir allUsersPackRegistryDir();
QDir currentUserPackRegistryDir();
void setAllUsersPackRegistryDirOverride(const QString &dir);
void setCurrentUserPackRegistryDirOverride(const QString &dir);

// The user's home folder, as HOME names it; empty when HOME is unset,
// relative or named in bytes that are no text (Qt would read another
// folder's name in their place, a sibling of the home). Nothing is made in
// a home folder this does not give.
QString homeFolderPath();
// Why homeFolderPath() is empty, for a message.
QString missingHomeFolderText();

// "<home>/Lumivex": where the suite's tools folders are installed.
QDir commonInstallDir();
// "<home>/.lumivex": the settings file and the default content folders;
// below the root without a home folder, where nothing is made.
QDir userDotDir();

// The folder for temporary files, as TMPDIR names it (else /tmp); empty when
// that is no folder or is named in bytes that are no text. Qt's own answer
// is then an empty path, to which a file name joins as a name in the
// current folder, or at the root: every temporary file or folder is made
// in the folder this gives, and nowhere when it is empty.
QString temporaryFolder();
// Why temporaryFolder() is empty, for a message.
QString missingTemporaryFolderText();

// The user's folder of that kind (data, configuration, cache) as Qt names
// it from HOME and the XDG_ variables; empty when HOME gives no home folder
// (see homeFolderPath) or one of those variables is relative or named in
// bytes that are no text: Qt would read another folder's name.
QString userStandardFolder(QStandardPaths::StandardLocation location);

// Absolute path of "norda-shell/bin" in `toolsDir`, empty when it is no folder.
QString nordaShellBinDir(const QDir &toolsDir);

// Whether `folder` can be one of the folders PATH lists: PATH separates them
// by ':', and no quoting keeps one in a folder's name, so such a folder
// would be searched as two others, the first outside it and the second
// relative to wherever a program runs. Every folder put on a PATH is
// asked first.
bool isSearchPathFolder(const QString &folder);
// Why `folder` cannot be on PATH, for a message.
QString unsearchableFolderText(const QString &folder);

QString executableSuffix();
QString currentPlatformName();

void setEnvironmentVariable(const QString &name, const QString &value);
void unsetEnvironmentVariable(const QString &name);

// HTTP for "", "http", "https" and any scheme with a dot (a bare host),
// SOCKS5 for "socks5"/"socks5h", the default proxy type otherwise.
QNetworkProxy::ProxyType proxyTypeFromScheme(const QString &scheme);

} // namespace varentek::lvx::lvxqueryapi
