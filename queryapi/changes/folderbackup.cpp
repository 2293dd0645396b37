#include "queryapi/changes/folderbackup.h"

#include "queryapi/outsidetree.h"
#include "queryapi/wholefilewrite.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Unix modes in the high half of an entry's external attributes, as zip
// tools write and read them.
constexpr quint32 unixLinkType = 0120000;
constexpr quint32 unixLinkPermissions = 0777;
constexpr uint unixMadeBy = 3;
// Entry names are the folder's names as raw bytes: a codec that maps each
// byte to one character and back keeps a name that is not UTF-8 as it is,
// and writes a UTF-8 name as the same bytes as ever.
constexpr char rawNameCodec[] = "ISO-8859-1";
// The general-purpose flag of an entry whose name is marked UTF-8.
constexpr quint16 utf8NameFlag = 0x0800;
constexpr qint64 zipChunkSize = 64 * 1024;
// A link's target text is far shorter; more is no link of ours.
constexpr qint64 linkTargetCap = 64 * 1024;

QString backupText(const char *text)
{
    return QCoreApplication::translate("FolderBackup", text);
}

QString zipEntryName(const QByteArray &raw)
{
    return QString::fromLatin1(raw);
}

QByteArray rawEntryName(const QuaZipFileInfo64 &info)
{
    return (info.flags & utf8NameFlag) ? info.name.toUtf8() : info.name.toLatin1();
}

// The hidden name a backup of the folder `folderName` is written under
// before it takes its own name: fixed per folder, so that the leftover of a
// run killed in between is found and cleared by the next backup.
QByteArray backupWorkName(const QByteArray &folderName)
{
    const QByteArray prefix = ".lvx-backup-";
    // A name near the file system's limit is stood for by its hash.
    constexpr qsizetype nameLimit = 255;
    if (prefix.size() + folderName.size() <= nameLimit)
        return prefix + folderName;
    return prefix + QCryptographicHash::hash(folderName, QCryptographicHash::Sha256).toHex();
}

QByteArray hiddenWorkName(const char *purpose)
{
    return QByteArray(".lvx-") + purpose + '-' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// The archive being written, on the descriptor of its temporary file. Keeps
// the system's error number of the first failure, which QuaZip does not.
class ArchiveDevice : public QIODevice
{
public:
    explicit ArchiveDevice(int descriptor) : m_descriptor(descriptor) {}

    int error() const { return m_error; }

    bool isSequential() const override { return false; }
    qint64 size() const override
    {
        struct stat info {};
        return ::fstat(m_descriptor, &info) == 0 ? qint64(info.st_size) : 0;
    }
    bool seek(qint64 position) override
    {
        if (::lseek(m_descriptor, position, SEEK_SET) < 0) {
            m_error = errno;
            return false;
        }
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t written = ::write(m_descriptor, data + done, size_t(size - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                m_error = written < 0 ? errno : ENOSPC;
                return -1;
            }
            done += written;
        }
        return done;
    }

private:
    int m_descriptor;
    int m_error = 0;
};

// What a backup holds, as raw names relative to the folder, each kind in
// the order it is written.
struct BackupEntries
{
    QList<QByteArray> folders;
    QList<QByteArray> files;
    QList<QByteArray> links;
};

// A link is taken as a link and never entered: one that loops back into the
// tree would never end, and one leading out of it would archive what is not
// the folder's. Fifos, sockets and devices hold no content and are left out.
// A loop over a stack of the folders being listed, each folder before what
// it holds: the nesting is the folder's to choose, so a folder past
// outsideTreeDepthLimit levels fails the backup.
TreeResult collectBackupEntries(const OutsideTree &tree, BackupEntries &entries)
{
    struct Level
    {
        QByteArray relative;
        QList<TreeEntry> children;
        qsizetype next = 0;
    };
    TreeResult listed;
    std::vector<Level> open;
    open.push_back({{}, tree.list({}, &listed), 0});
    if (!listed.ok())
        return listed;
    while (!open.empty()) {
        Level &level = open.back();
        if (level.next == level.children.size()) {
            open.pop_back();
            continue;
        }
        const TreeEntry &child = level.children[level.next++];
        const QByteArray name = OutsideTree::join(level.relative, child.name);
        switch (child.type) {
        case TreeEntryType::Link:
            entries.links.append(name);
            break;
        case TreeEntryType::Folder: {
            entries.folders.append(name);
            if (qsizetype(open.size()) > outsideTreeDepthLimit)
                return TreeResult::failure(tree.pathOf(name), outsideTreeDepthText());
            QList<TreeEntry> below = tree.list(name, &listed);
            if (!listed.ok())
                return listed;
            // Nothing of `level` is used past this push, which may move it.
            open.push_back({name, std::move(below), 0});
            break;
        }
        case TreeEntryType::File:
            entries.files.append(name);
            break;
        case TreeEntryType::Other:
        case TreeEntryType::Missing:
            break;
        }
    }
    return {};
}

// Writes one entry of the archive; a failure of the folder's side is told in
// `failure`, one of the archive's own by a false return.
class BackupWriter
{
public:
    BackupWriter(QuaZip &zip, const OutsideTree &tree, TreeResult &failure)
        : m_zip(zip), m_tree(tree), m_failure(failure)
    {
    }

    bool addFolder(const QByteArray &name)
    {
        QuaZipNewInfo info(zipEntryName(name + '/'));
        info.externalAttr = (S_IFDIR | m_tree.status(name).mode) << 16;
        QuaZipFile entry(&m_zip);
        if (!entry.open(QIODevice::WriteOnly, info))
            return false;
        entry.close();
        return entry.getZipError() == 0;
    }

    bool addFile(const QByteArray &name)
    {
        const TreeFile source = m_tree.openForReading(name, &m_failure);
        struct stat status {};
        if (!source.isOpen())
            return false;
        if (::fstat(source.descriptor(), &status) != 0) {
            m_failure = TreeResult::systemFailure(m_tree.pathOf(name), errno);
            return false;
        }
        QuaZipNewInfo info(zipEntryName(name));
        info.dateTime = QDateTime::fromSecsSinceEpoch(status.st_mtime);
        info.externalAttr = (S_IFREG | (status.st_mode & 07777)) << 16;
        QuaZipFile entry(&m_zip);
        if (!entry.open(QIODevice::WriteOnly, info))
            return false;
        QByteArray buffer(zipChunkSize, Qt::Uninitialized);
        for (;;) {
            const ssize_t read = ::read(source.descriptor(), buffer.data(), size_t(buffer.size()));
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0) {
                m_failure = TreeResult::systemFailure(m_tree.pathOf(name), errno);
                return false;
            }
            if (read == 0)
                break;
            if (entry.write(buffer.constData(), read) != read)
                return false;
        }
        entry.close();
        return entry.getZipError() == 0;
    }

    // The link's target text as the entry's content, marked as a link.
    bool addLink(const QByteArray &name)
    {
        const std::optional<QByteArray> target = m_tree.linkTarget(name);
        if (!target) {
            m_failure = TreeResult::failure(m_tree.pathOf(name), QStringLiteral("the link's target cannot be read"));
            return false;
        }
        QuaZipNewInfo info(zipEntryName(name));
        info.externalAttr = (unixLinkType | unixLinkPermissions) << 16;
        QuaZipFile entry(&m_zip);
        if (!entry.open(QIODevice::WriteOnly, info) || entry.write(*target) != target->size())
            return false;
        entry.close();
        return entry.getZipError() == 0;
    }

private:
    QuaZip &m_zip;
    const OutsideTree &m_tree;
    TreeResult &m_failure;
};

// Writes the archive into the open temporary file `descriptor`; 0, or the
// error number of the failure (that of the folder's side in `failure`).
int writeBackupArchive(int descriptor, const OutsideTree &tree, const BackupEntries &entries, TreeResult &failure)
{
    ArchiveDevice device(descriptor);
    device.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    QuaZip zip(&device);
    zip.setOsCode(unixMadeBy);
    zip.setFileNameCodec(rawNameCodec);
    if (!zip.open(QuaZip::mdCreate))
        return device.error() != 0 ? device.error() : EIO;
    BackupWriter writer(zip, tree, failure);
    bool written = true;
    for (const QByteArray &name : entries.folders)
        written = written && writer.addFolder(name);
    for (const QByteArray &name : entries.files)
        written = written && writer.addFile(name);
    // Last, so that unpacking never writes a file through a link it made.
    for (const QByteArray &name : entries.links)
        written = written && writer.addLink(name);
    zip.close();
    if (written && zip.getZipError() == 0)
        return 0;
    if (!failure.ok())
        return failure.error != 0 ? failure.error : EIO;
    return device.error() != 0 ? device.error() : EIO;
}

// A name of the archive as a name inside the folder, or empty when it is
// absolute or leaves the folder.
QByteArray nameInsideFolder(const QByteArray &entryName)
{
    if (entryName.startsWith('/') || entryName.startsWith('\\'))
        return {};
    QList<QByteArray> parts;
    for (const QByteArray &part : entryName.split('/')) {
        if (part == "..")
            return {};
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    const QByteArray name = parts.join('/');
    return OutsideTree::isRelativeName(name) ? name : QByteArray();
}

// Unpacks the archive into `folder`, shown to the user as `shownPath`; false
// with `why` when an entry cannot be restored.
class BackupRestore
{
public:
    BackupRestore(QuaZip &zip, const OutsideTree &folder, const QString &shownPath)
        : m_zip(zip), m_folder(folder), m_shownPath(shownPath)
    {
    }

    bool restoreEntry(QString &why)
    {
        QuaZipFileInfo64 info;
        if (!m_zip.getCurrentFileInfo(&info)) {
            why = backupText("The backup cannot be read.");
            return false;
        }
        const QByteArray raw = rawEntryName(info);
        const QByteArray name = nameInsideFolder(raw);
        if (name.isEmpty()) {
            why = backupText("The backup entry %1 leaves the folder.").arg(info.name);
            return false;
        }
        const bool isFolder = raw.endsWith('/');
        const qsizetype slash = name.lastIndexOf('/');
        const QByteArray folder = isFolder ? name : slash < 0 ? QByteArray() : name.left(slash);
        if (!folder.isEmpty()) {
            if (const TreeResult made = m_folder.makeFolders(folder); !made.ok()) {
                why = backupText("Cannot make the folder of %1: %2").arg(shown(name), made.cause);
                return false;
            }
        }
        if (isFolder)
            return true;
        QuaZipFile entry(&m_zip);
        if (!entry.open(QIODevice::ReadOnly)) {
            why = backupText("The backup entry %1 cannot be read.").arg(info.name);
            return false;
        }
        bool entryRead = true;
        TreeResult written;
        if (info.isSymbolicLink()) {
            const QByteArray target = entry.read(linkTargetCap);
            entryRead = entry.atEnd();
            m_links.append({name, target});
        } else {
            TreeWriteOptions options;
            if (const QFile::Permissions permissions = info.getPermissions())
                options.mode = unixModeOf(permissions);
            written = m_folder.writeWhole(name, TreeFill([&](int descriptor) {
                                              return copyEntry(entry, descriptor, entryRead);
                                          }),
                                          options);
        }
        entry.close();
        if (!entryRead || entry.getZipError() != 0) {
            why = backupText("The backup entry %1 cannot be read.").arg(info.name);
            return false;
        }
        if (!written.ok()) {
            why = backupText("Cannot restore %1: %2").arg(shown(name), written.cause);
            return false;
        }
        return true;
    }

    // Made last, once nothing more is written: a link leading out of the
    // folder is restored as the link it was, and nothing goes through it.
    bool restoreLinks(QString &why) const
    {
        for (const auto &[name, target] : m_links) {
            if (const TreeResult made = m_folder.makeLink(target, name); !made.ok()) {
                why = backupText("Cannot restore the link %1: %2").arg(shown(name), made.cause);
                return false;
            }
        }
        return true;
    }

private:
    QString shown(const QByteArray &name) const { return m_shownPath + QLatin1Char('/') + QFile::decodeName(name); }

    // Copies the entry into the file being restored; 0 or the error number.
    static int copyEntry(QuaZipFile &entry, int descriptor, bool &entryRead)
    {
        QByteArray buffer(zipChunkSize, Qt::Uninitialized);
        for (;;) {
            const qint64 read = entry.read(buffer.data(), buffer.size());
            if (read < 0) {
                entryRead = false;
                return EIO;
            }
            if (read == 0)
                return 0;
            for (qint64 done = 0; done < read;) {
                const ssize_t written = ::write(descriptor, buffer.constData() + done, size_t(read - done));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return written < 0 ? errno : ENOSPC;
                done += written;
            }
        }
    }

    QuaZip &m_zip;
    const OutsideTree &m_folder;
    QString m_shownPath;
    QList<std::pair<QByteArray, QByteArray>> m_links;
};

bool restoreEntries(QuaZip &zip, const OutsideTree &folder, const QString &shownPath, const QString &archive,
                    QString &why)
{
    BackupRestore restore(zip, folder, shownPath);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (!restore.restoreEntry(why))
            return false;
    }
    if (zip.getZipError() != 0) {
        why = backupText("The backup %1 cannot be read.").arg(archive);
        return false;
    }
    return restore.restoreLinks(why);
}

} // namespace

QString backupDirectory(const QDir &folder)
{
    TreeResult ignored;
    return backupDirectory(folder, ignored);
}

QString backupDirectory(const QDir &folder, TreeResult &failure)
{
    // The folder and the one that holds it are named by the caller and taken
    // as they resolve; below them everything is read on the layer.
    const QFileInfo folderInfo(QDir::cleanPath(folder.absolutePath()));
    const OutsideTree parent = OutsideTree::open(folderInfo.absolutePath(), &failure);
    if (!parent.isOpen())
        return {};
    // The folder itself is opened from its parent: a link there is refused,
    // so that nothing where it leads is archived into the tree.
    const OutsideTree tree = parent.folder(QFile::encodeName(folderInfo.fileName()), &failure);
    if (!tree.isOpen())
        return {};
    BackupEntries entries;
    if (failure = collectBackupEntries(tree, entries); !failure.ok())
        return {};

    const QByteArray name = QFile::encodeName(folderInfo.fileName());
    const auto candidate = [&name](int number) {
        return number == 0 ? name + ".zip" : name + '.' + QByteArray::number(number) + ".zip";
    };
    // Written whole under a hidden name first, so that no broken archive
    // ever stands under a backup's name.
    const QByteArray temporary = backupWorkName(name);
    if (failure = parent.remove(temporary); !failure.ok())
        return {};
    TreeResult sourceFailure;
    const TreeResult written = parent.writeWhole(temporary, TreeFill([&](int descriptor) {
                                                     return writeBackupArchive(descriptor, tree, entries,
                                                                               sourceFailure);
                                                 }));
    if (!written.ok()) {
        parent.remove(temporary);
        failure = !sourceFailure.ok() ? sourceFailure
                                      : TreeResult{parent.pathOf(candidate(0)),
                                                   QStringLiteral("the backup cannot be written: %1").arg(written.cause),
                                                   written.error};
        return {};
    }
    // The first free name: whatever stands at one, a dangling link too, is
    // someone's and stays as it is.
    for (int number = 0;; ++number) {
        failure = parent.rename(temporary, candidate(number), TreeRenameMode::NoReplace);
        if (failure.ok())
            return parent.pathOf(candidate(number));
        if (failure.error != EEXIST) {
            parent.remove(temporary);
            return {};
        }
    }
}

bool restoreDirectory(const QString &archive, const QDir &folder, QString &why)
{
    const QFileInfo folderInfo(QDir::cleanPath(folder.absolutePath()));
    const QString folderPath = folderInfo.absoluteFilePath();
    TreeResult result;
    const OutsideTree parent = OutsideTree::openMade(folderInfo.absolutePath(), &result);
    if (!parent.isOpen()) {
        why = backupText("Cannot make the folder %1.").arg(folderPath);
        return false;
    }
    const QByteArray name = QFile::encodeName(folderInfo.fileName());
    if (parent.type(name) != TreeEntryType::Missing) {
        why = backupText("%1 exists already.").arg(folderPath);
        return false;
    }

    const QFileInfo archiveInfo(archive);
    const OutsideTree archiveFolder = OutsideTree::open(archiveInfo.absolutePath(), &result);
    const TreeFile archiveFile = archiveFolder.isOpen()
                                     ? archiveFolder.openForReading(QFile::encodeName(archiveInfo.fileName()), &result)
                                     : TreeFile();
    QFile archiveDevice;
    if (!archiveFile.isOpen()
        || !archiveDevice.open(archiveFile.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        why = backupText("Cannot open the backup %1.").arg(archive);
        return false;
    }
    QuaZip zip(&archiveDevice);
    zip.setFileNameCodec(rawNameCodec);
    if (!zip.open(QuaZip::mdUnzip)) {
        why = backupText("Cannot open the backup %1.").arg(archive);
        return false;
    }

    // Unpacked under a hidden name and put in place whole, or not at all.
    const QByteArray staging = hiddenWorkName("restore");
    if (result = parent.makeFolder(staging); !result.ok()) {
        why = backupText("Cannot make the folder %1.").arg(folderPath);
        return false;
    }
    const OutsideTree staged = parent.folder(staging, &result);
    bool restored = staged.isOpen() && restoreEntries(zip, staged, folderPath, archive, why);
    if (!staged.isOpen())
        why = backupText("Cannot make the folder %1.").arg(folderPath);
    if (restored) {
        result = parent.rename(staging, name, TreeRenameMode::NoReplace);
        restored = result.ok();
        if (!restored)
            why = result.error == EEXIST ? backupText("%1 exists already.").arg(folderPath) : result.describe();
    }
    if (!restored)
        parent.removeTree(staging);
    return restored;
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
