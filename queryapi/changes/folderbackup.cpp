#include "queryapi/changes/folderbackup.h"

#include "queryapi/contentpathcheck.h"
#include "queryapi/filehelpers.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Unix modes in the high half of an entry's external attributes, as zip
// tools write and read them.
constexpr quint32 unixLinkType = 0120000;
constexpr quint32 unixLinkPermissions = 0777;
constexpr uint unixMadeBy = 3;

QString backupText(const char *text)
{
    return QCoreApplication::translate("FolderBackup", text);
}

QString freeBackupPath(const QString &folderPath)
{
    QString path = folderPath + QStringLiteral(".zip");
    for (int number = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++number)
        path = folderPath + QStringLiteral(".%1.zip").arg(number);
    return path;
}

// What a backup holds, as paths relative to the folder, each kind in the
// order it is written.
struct BackupEntries
{
    QStringList folders;
    QStringList files;
    QStringList links;
};

// A link is taken as a link and never entered: one that loops back into the
// tree would never end, and one leading out of it would archive what is not
// the folder's. Fifos, sockets and devices hold no content and are left out.
void collectBackupEntries(const QDir &root, const QString &relative, BackupEntries &entries)
{
    const QFileInfoList children = QDir(root.filePath(relative))
                                       .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                          | QDir::NoDotAndDotDot,
                                                      QDir::Name);
    for (const QFileInfo &child : children) {
        const QString name = relative.isEmpty() ? child.fileName() : relative + QLatin1Char('/') + child.fileName();
        if (child.isSymLink()) {
            entries.links.append(name);
        } else if (child.isDir()) {
            entries.folders.append(name);
            collectBackupEntries(root, name, entries);
        } else if (child.isFile()) {
            entries.files.append(name);
        }
    }
}

bool addFolderEntry(QuaZip &zip, const QDir &root, const QString &name)
{
    QuaZipFile entry(&zip);
    return entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name + QLatin1Char('/'), root.filePath(name)))
           && (entry.close(), entry.getZipError() == 0);
}

bool addFileEntry(QuaZip &zip, const QDir &root, const QString &name)
{
    RegularFile source(root.filePath(name));
    if (!openRegularFile(source).ok())
        return false;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name, source.fileName())))
        return false;
    char buffer[64 * 1024];
    for (qint64 read = 0; (read = source.read(buffer, sizeof buffer)) != 0;) {
        if (read < 0 || entry.write(buffer, read) != read)
            return false;
    }
    entry.close();
    return entry.getZipError() == 0;
}

// The link's target text as the entry's content, marked as a link.
bool addLinkEntry(QuaZip &zip, const QDir &root, const QString &name)
{
    const std::optional<QByteArray> target = linkTargetText(root.filePath(name));
    if (!target)
        return false;
    QuaZipNewInfo info(name);
    info.setFileDateTime(root.filePath(name));
    info.externalAttr = (unixLinkType | unixLinkPermissions) << 16;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, info) || entry.write(*target) != target->size())
        return false;
    entry.close();
    return entry.getZipError() == 0;
}

bool writeBackupArchive(const QString &archive, const QDir &root)
{
    BackupEntries entries;
    collectBackupEntries(root, QString(), entries);
    QuaZip zip(archive);
    zip.setOsCode(unixMadeBy);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    bool written = true;
    for (const QString &name : std::as_const(entries.folders))
        written = written && addFolderEntry(zip, root, name);
    for (const QString &name : std::as_const(entries.files))
        written = written && addFileEntry(zip, root, name);
    // Last, so that unpacking never writes a file through a link it made.
    for (const QString &name : std::as_const(entries.links))
        written = written && addLinkEntry(zip, root, name);
    zip.close();
    return written && zip.getZipError() == 0;
}

// One entry of a backup being restored into `folder`; false with `why`
// when it cannot be restored. Links are only noted in `links`.
bool restoreEntry(QuaZip &zip, const QDir &folder, QList<QPair<QString, QByteArray>> &links, QString &why)
{
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info)) {
        why = backupText("The backup cannot be read.");
        return false;
    }
    const bool isFolder = info.name.endsWith(QLatin1Char('/'));
    const QString relative = cleanInsidePath(info.name);
    if (relative.isEmpty()) {
        why = backupText("The backup entry %1 leaves the folder.").arg(info.name);
        return false;
    }
    const QString path = folder.absoluteFilePath(relative);
    const QString parent = isFolder ? path : QFileInfo(path).absolutePath();
    if (!mayMakeFolderInTree(folder.absolutePath(), parent) || !QDir().mkpath(parent)) {
        why = backupText("Cannot make the folder of %1.").arg(path);
        return false;
    }
    if (isFolder)
        return true;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly)) {
        why = backupText("The backup entry %1 cannot be read.").arg(info.name);
        return false;
    }
    const QByteArray content = entry.readAll();
    entry.close();
    if (entry.getZipError() != 0) {
        why = backupText("The backup entry %1 cannot be read.").arg(info.name);
        return false;
    }
    if (info.isSymbolicLink()) {
        links.append({path, content});
        return true;
    }
    WholeFileOptions options;
    if (const QFile::Permissions permissions = info.getPermissions())
        options.permissions = permissions;
    // Never through a link, nor out of the folder.
    const WholeFileResult written = writeWholeFileInTree(folder, path, content, options);
    if (!written.ok()) {
        why = written.describe(path);
        return false;
    }
    return true;
}

bool restoreEntries(const QString &archive, const QDir &folder, QString &why)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        why = backupText("Cannot open the backup %1.").arg(archive);
        return false;
    }
    QList<QPair<QString, QByteArray>> links;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (!restoreEntry(zip, folder, links, why))
            return false;
    }
    if (zip.getZipError() != 0) {
        why = backupText("The backup %1 cannot be read.").arg(archive);
        return false;
    }
    // Made last, once nothing more is written: a link leading out of the
    // folder is restored as the link it was, and nothing goes through it.
    for (const auto &[path, target] : std::as_const(links)) {
        if (!resolvesInsideFolder(folder.absolutePath(), QFileInfo(path).absolutePath())
            || !makeLinkWithText(target, path)) {
            why = backupText("Cannot restore the link %1.").arg(path);
            return false;
        }
    }
    return true;
}

} // namespace

QString backupDirectory(const QDir &folder)
{
    const QString folderPath = folder.absolutePath();
    if (!QFileInfo(folderPath).isDir())
        return {};
    const QString archive = freeBackupPath(folderPath);
    if (writeBackupArchive(archive, QDir(folderPath)))
        return archive;
    QFile::remove(archive);
    return {};
}

bool restoreDirectory(const QString &archive, const QDir &folder, QString &why)
{
    const QString folderPath = folder.absolutePath();
    if (QFileInfo::exists(folderPath) || QFileInfo(folderPath).isSymLink()) {
        why = backupText("%1 exists already.").arg(folderPath);
        return false;
    }
    if (!QDir().mkpath(folderPath)) {
        why = backupText("Cannot make the folder %1.").arg(folderPath);
        return false;
    }
    if (restoreEntries(archive, QDir(folderPath), why))
        return true;
    // Whole or not at all: what was made goes again.
    QDir(folderPath).removeRecursively();
    return false;
}

QString checksumFilePath(const QDir &folder)
{
    const QFileInfo info(folder.absolutePath());
    return info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".cksum");
}

QString readFirstLine(QIODevice &device)
{
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    if (!device.isReadable())
        return {};
    QByteArray line = device.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace varentek::lvx::lvxqueryapi
