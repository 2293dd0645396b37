/*
 * Lays out fake tools folders, scripts, make files and pack registry data on disk, and scans such
 * a folder into a tool database. The file writers all go through writeTextFile, which creates
 * missing folders and replaces old content, while the text builders only return bytes for the
 * caller to write. Pack registry folders are redirected through process-wide overrides held by a
 * scope object.
 */
#include "support/queryapi/toolsfolder.h"

#include "queryapi/logger.h"
#include "queryapi/platform.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/tools/toolscanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace lvxtest {

namespace {

void linkProgram(const QDir &bin, const QString &name)
{
    const QString program = QStandardPaths::findExecutable(name);
    // A program missing on this machine becomes a link to /bin/false, so that running it fails
    // with an exit status instead of the name being absent from the folder.
    const QString target = program.isEmpty() ? QStringLiteral("/bin/false") : program;
    QFile::link(target, bin.filePath(name));
}

} // namespace

QString makeToolsFolder(const QString &parent, const QString &name, int programs)
{
    const QDir tools(QDir(parent).filePath(name));
    QDir().mkpath(tools.absolutePath());
    // Without programs there is no norda-shell folder at all. Otherwise each bit adds its own
    // links: 0x3 gives make and bash, while 0x4 alone gives a bin folder holding only sleep.
    if (programs != NoShellPrograms) {
        const QDir bin(tools.filePath(QStringLiteral("norda-shell/bin")));
        QDir().mkpath(bin.absolutePath());
        if (programs & ShellMake)
            linkProgram(bin, QStringLiteral("make"));
        if (programs & ShellBash)
            linkProgram(bin, QStringLiteral("bash"));
        if (programs & ShellSleep)
            linkProgram(bin, QStringLiteral("sleep"));
        if (programs & ShellGit)
            linkProgram(bin, QStringLiteral("git"));
        if (programs & ShellGitScriptTools) {
            for (const char *name : {"sed", "basename", "uname"})
                linkProgram(bin, QString::fromLatin1(name));
        }
    }
    return tools.absolutePath();
}

void writeTextFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A file that cannot be opened is skipped without a report, so a test notices only when it
    // reads the file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

QString writeToolFolder(const QString &toolsDir, const QString &folder, const QByteArray &propsJson)
{
    const QString path = QDir(toolsDir).absoluteFilePath(folder + QStringLiteral("/props.json"));
    writeTextFile(path, propsJson);
    return path;
}

QByteArray coreOnlyProps(const QString &id, const QString &version)
{
    // The id also serves as the name. Both values go in unescaped, so they must not contain quotes
    // or backslashes.
    return QStringLiteral(R"({"core": {"id": "%1", "name": "%1", "version": "%2"}})").arg(id, version).toUtf8();
}

QByteArray contentPackRegistryFile(const QString &guid, const QString &featureId, const QString &title,
                                   const QString &path, bool earlyAccess)
{
    QJsonObject pack{{"type", "content-pack"}, {"featureId", featureId}, {"guid", guid}, {"path", path},
                     {"title", title}, {"version", "3.4"}, {"versionNumeric", 34}, {"tags", ""},
                     {"description", ""}, {"exePath", ""}, {"toolImage", ""}, {"uninstallPath", ""},
                     {"help", ""}, {"licenses", ""}, {"release", ""}};
    // The attributes member exists only for early-access packs; other packs lack the key rather
    // than holding an empty one.
    if (earlyAccess)
        pack.insert("attributes", QJsonObject{{"pack-type", "early-access-pack"}});
    return QJsonDocument(pack).toJson();
}

ScopedPackRegistryDirs::ScopedPackRegistryDirs(const QString &currentUser, const QString &allUsers)
{
    varentek::lvx::lvxqueryapi::setCurrentUserPackRegistryDirOverride(currentUser);
    varentek::lvx::lvxqueryapi::setAllUsersPackRegistryDirOverride(allUsers);
}

ScopedPackRegistryDirs::~ScopedPackRegistryDirs()
{
    // Clears the overrides instead of restoring earlier ones, so scopes must not be nested: the
    // end of an inner one would also end the redirection of the outer.
    varentek::lvx::lvxqueryapi::setCurrentUserPackRegistryDirOverride(QString());
    varentek::lvx::lvxqueryapi::setAllUsersPackRegistryDirOverride(QString());
}

QByteArray getAppInfoMakefile(const QList<QByteArray> &lines, const QByteArray &tail)
{
    QByteArrayList echoes;
    for (const QByteArray &line : lines)
        echoes.append("echo '" + line + "'");
    // Lines a and b become "@echo 'a'; \" and "echo 'b'", joined by the backslash into one recipe
    // command. Each line sits in single quotes and is read by make first, so it must hold no
    // single quote, and a literal dollar sign must be doubled. Recipe lines in tail need their own
    // leading tab.
    return "get_app_info:\n\t@" + echoes.join("; \\\n\t") + "\n" + tail;
}

std::shared_ptr<varentek::lvx::lvxqueryapi::ToolDb>
scanToolsFolder(const QString &toolsDir, varentek::lvx::lvxqueryapi::QueryAPIErrorList &errors)
{
    using namespace varentek::lvx::lvxqueryapi;
    Logger logger;
    auto db = std::make_shared<ToolDb>();
    ToolScanner(logger, errors, db, QString()).scan(QDir(toolsDir), ToolOrigin{}, true, ToolScanMode::ToolsDirectory);
    return db;
}

void writeScript(const QString &path, const QByteArray &text)
{
    writeTextFile(path, text);
    // Sets the mode to exactly 0700, after the write because a newly created file is not
    // executable.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace lvxtest
