#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {
class QueryAPIErrorList;
class ToolDb;
}

namespace lvxtest {

// Which of the suite's shell programs a fake tools folder gets.
enum ShellPrograms : int {
    NoShellPrograms = 0,
    ShellMake = 0x1,
    ShellBash = 0x2,
    AllShellPrograms = ShellMake | ShellBash,
    // Optional, beside make and bash.
    ShellSleep = 0x4,
    ShellGit = 0x8,
    // What git's shell-script commands (git submodule) run: sed, basename, uname.
    ShellGitScriptTools = 0x10,
};

// Lays out a tools folder `<parent>/<name>` as an installed suite would:
// norda-shell/bin/make and bash (and sleep, git, git's script tools when
// asked), each a link to the real program of this machine. Returns the
// folder's absolute path.
QString makeToolsFolder(const QString &parent, const QString &name, int programs = AllShellPrograms);

// Writes `text` to `path`, creating the folders above it.
void writeTextFile(const QString &path, const QByteArray &text);

// A make file whose get_app_info target prints `lines` with echo only, then
// runs `tail` (more recipe lines). The lines form one shell command: make
// would run a lone echo itself, and the tools' PATH has no echo.
QByteArray getAppInfoMakefile(const QList<QByteArray> &lines, const QByteArray &tail = {});

// A tool folder `<toolsDir>/<folder>` whose props.json holds `propsJson`.
// Returns the path of the props.json.
QString writeToolFolder(const QString &toolsDir, const QString &folder, const QByteArray &propsJson);

// The tool database of every tool folder in `toolsDir`, as a tools load
// scans it; problems go to `errors`.
std::shared_ptr<varentek::lvx::lvxqueryapi::ToolDb>
scanToolsFolder(const QString &toolsDir, varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors);

// Writes an executable shell script `text` to `path`.
void writeScript(const QString &path, const QByteArray &text);

// The props.json text of a tool with only its "core" members.
QByteArray coreOnlyProps(const QString &id, const QString &version = QStringLiteral("1.0"));

// A pack registry file: a content pack `featureId` titled `title` whose
// folder is `path`, an early-access pack when `earlyAccess` is set.
QByteArray contentPackRegistryFile(const QString &guid, const QString &featureId, const QString &title,
                                   const QString &path, bool earlyAccess = false);

// Points the two pack registry folders at `currentUser` and `allUsers` for
// the object's life; back to the platform's folders afterwards.
class ScopedPackRegistryDirs
{
public:
    ScopedPackRegistryDirs(const QString &currentUser, const QString &allUsers);
    ~ScopedPackRegistryDirs();

    ScopedPackRegistryDirs(const ScopedPackRegistryDirs &) = delete;
    ScopedPackRegistryDirs &operator=(const ScopedPackRegistryDirs &) = delete;
};

} // namespace lvxtest
