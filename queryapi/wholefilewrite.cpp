#include "queryapi/wholefilewrite.h"

#include "queryapi/contentpathcheck.h"
#include "queryapi/outsidetree.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace varentek::lvx::lvxqueryapi {

namespace {

constexpr qint64 wholeFileChunkSize = 64 * 1024;

WholeFileResult wholeFileFailure(WholeFileStep step, QString cause)
{
    return WholeFileResult{step, std::move(cause)};
}

// The device's own error text, or `fallback` when it recorded none: after a
// short write or a failed commit QSaveFile may be left saying "Unknown error".
QString wholeFileCause(const QFileDevice &file, const QString &fallback)
{
    return file.error() == QFileDevice::NoError ? fallback : file.errorString();
}

// Writes all of `data`. The file is unbuffered, so a write that stops short
// is tried again for the rest, and that try fails with the real cause.
bool wholeFileWriteAll(QSaveFile &file, const char *data, qint64 size, QString &cause)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 written = file.write(data + done, size - done);
        if (written <= 0) {
            cause = wholeFileCause(
                file, QStringLiteral("the write stopped after %1 of %2 bytes (disk full?)")
                          .arg(QString::number(done), QString::number(size)));
            return false;
        }
        done += written;
    }
    return true;
}

bool exceedsReadCap(qint64 size, const WholeFileOptions &options)
{
    return options.readCap && size > *options.readCap;
}

// One save: open, `fill`, flush, commit. `fill` writes the content and names
// the cause when it fails.
template<typename Fill>
WholeFileResult saveWholeFile(const QString &path, const WholeFileOptions &options, Fill fill)
{
    const bool isNewFile = !QFileInfo::exists(path);
    QSaveFile file(path);
    // Unbuffered: every write reaches the file at once and reports its own
    // failure. A buffered write that fails only on flush is not remembered by
    // QSaveFile, whose commit() would then put a cut-off file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return wholeFileFailure(WholeFileStep::Open,
                                wholeFileCause(file, QStringLiteral("the file cannot be opened for writing")));
    // Set before any content is written, so it is never readable with a wider mode.
    if (options.permissions)
        file.setPermissions(*options.permissions);
    else if (isNewFile && options.newFilePermissions)
        file.setPermissions(*options.newFilePermissions);

    QString cause;
    if (!fill(file, cause) || !file.flush()) {
        if (cause.isEmpty())
            cause = wholeFileCause(file, QStringLiteral("the content could not be flushed"));
        file.cancelWriting(); // the destructor drops the temporary file
        return wholeFileFailure(WholeFileStep::Write, cause);
    }
    if (options.beforeCommit)
        options.beforeCommit();
    if (!file.commit())
        return wholeFileFailure(WholeFileStep::Commit,
                                wholeFileCause(file, QStringLiteral("the new content could not replace the file")));
    return {};
}

} // namespace

mode_t unixModeOf(QFileDevice::Permissions permissions)
{
    static constexpr std::pair<QFileDevice::Permissions, mode_t> bits[] = {
        {QFileDevice::ReadOwner | QFileDevice::ReadUser, S_IRUSR},
        {QFileDevice::WriteOwner | QFileDevice::WriteUser, S_IWUSR},
        {QFileDevice::ExeOwner | QFileDevice::ExeUser, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP},
        {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},
        {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    mode_t mode = 0;
    for (const auto &[permission, bit] : bits) {
        if (permissions & permission)
            mode |= bit;
    }
    return mode;
}

namespace {

WholeFileStep wholeFileStep(TreeWriteStep step)
{
    switch (step) {
    case TreeWriteStep::None:
        return WholeFileStep::None;
    case TreeWriteStep::Refused:
        return WholeFileStep::Refused;
    case TreeWriteStep::Open:
        return WholeFileStep::Open;
    case TreeWriteStep::Write:
        return WholeFileStep::Write;
    case TreeWriteStep::Replace:
        break;
    }
    return WholeFileStep::Commit;
}

// Why the layer refused `target`, in the words callers report: a link on
// the way is told apart by where it leads, for the message only.
QString treeWriteRefusal(const QString &root, const QString &target, const TreeResult &refused)
{
    if (refused.error != ELOOP)
        return refused.cause;
    if (!resolvesInsideFolder(root, QFileInfo(target).absolutePath()))
        return QStringLiteral("refused, its folder leads out of %1 through a link").arg(root);
    return QStringLiteral("refused, its folder is reached through a link; a file in %1 is never written through a "
                          "link")
        .arg(root);
}

} // namespace

QString WholeFileResult::describe(const QString &path) const
{
    if (cause.contains(path))
        return cause;
    return QStringLiteral("%1: %2").arg(path, cause);
}

QString readCapRefusal(qint64 size, qint64 readCap)
{
    return QStringLiteral("it would hold %1 bytes, more than the %2 bytes it is read back with; the file is left as "
                          "it was")
        .arg(QString::number(size), QString::number(readCap));
}

WholeFileResult writeWholeFile(const QString &path, const QByteArray &bytes, const WholeFileOptions &options)
{
    if (exceedsReadCap(bytes.size(), options))
        return wholeFileFailure(WholeFileStep::Refused, readCapRefusal(bytes.size(), *options.readCap));
    return saveWholeFile(path, options, [&bytes](QSaveFile &file, QString &cause) {
        return wholeFileWriteAll(file, bytes.constData(), bytes.size(), cause);
    });
}

WholeFileResult writeWholeFile(const QString &path, QIODevice &source, const WholeFileOptions &options)
{
    return saveWholeFile(path, options, [&source, &options](QSaveFile &file, QString &cause) {
        QByteArray buffer(wholeFileChunkSize, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const qint64 read = source.read(buffer.data(), buffer.size());
            if (read == 0)
                return true;
            if (read < 0) {
                const auto *sourceFile = qobject_cast<const QFileDevice *>(&source);
                cause = QStringLiteral("cannot read %1: %2")
                            .arg(sourceFile ? sourceFile->fileName() : QStringLiteral("the source"),
                                 source.errorString());
                return false;
            }
            total += read;
            // A stream's length is known only once read: the temporary is dropped.
            if (exceedsReadCap(total, options)) {
                cause = readCapRefusal(total, *options.readCap);
                return false;
            }
            if (!wholeFileWriteAll(file, buffer.constData(), read, cause))
                return false;
        }
    });
}

WholeFileResult writeWholeFileInTree(const QDir &tree, const QString &path, const QByteArray &bytes,
                                     const WholeFileOptions &options)
{
    // The path checked is the path written: ".." is taken by its text.
    const QString root = QDir::cleanPath(tree.absolutePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const std::optional<QByteArray> relative = OutsideTree::relativeNameOf(root, target);
    if (!relative)
        return wholeFileFailure(WholeFileStep::Refused, QStringLiteral("refused, the path lies outside %1").arg(root));
    if (exceedsReadCap(bytes.size(), options))
        return wholeFileFailure(WholeFileStep::Refused, readCapRefusal(bytes.size(), *options.readCap));
    TreeResult opened;
    const OutsideTree outside = OutsideTree::open(root, &opened);
    if (!outside.isOpen())
        return wholeFileFailure(WholeFileStep::Open, opened.describe());

    TreeWriteOptions treeOptions;
    if (options.permissions)
        treeOptions.mode = unixModeOf(*options.permissions);
    if (options.newFilePermissions)
        treeOptions.newFileMode = unixModeOf(*options.newFilePermissions);
    treeOptions.beforeReplace = options.beforeCommit;
    // A fifo where a generated file goes is replaced, never opened.
    treeOptions.replaceSpecialFile = true;
    TreeWriteStep step = TreeWriteStep::None;
    treeOptions.failedStep = &step;
    const QByteArray name = *relative;
    const TreeResult written = outside.writeWhole(name, bytes, treeOptions);
    if (written.ok())
        return {};
    // A folder in the file's place is no refusal of the tree's: the file
    // cannot be opened there.
    if (step == TreeWriteStep::Refused && outside.type(name) == TreeEntryType::Folder)
        return wholeFileFailure(WholeFileStep::Open, written.cause);
    const WholeFileStep failedStep = wholeFileStep(step);
    return wholeFileFailure(failedStep, failedStep == WholeFileStep::Refused
                                            ? treeWriteRefusal(root, target, written)
                                            : written.cause);
}

} // namespace varentek::lvx::lvxqueryapi
