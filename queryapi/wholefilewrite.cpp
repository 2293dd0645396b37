#include "queryapi/wholefilewrite.h"

#include "queryapi/contentpathcheck.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <utility>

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

// Why `path` may not be written as a file of `tree`, empty when it may.
QString treeWriteRefusal(const QDir &tree, const QString &path)
{
    const QString root = QDir::cleanPath(tree.absolutePath());
    if (path == root || !liesInFolderByText(root, path))
        return QStringLiteral("refused, the path lies outside %1").arg(root);
    // QSaveFile would resolve a link and write to wherever it leads.
    if (QFileInfo(path).isSymLink())
        return QStringLiteral("refused, it is a link; a file in %1 is never written through a link").arg(root);
    if (!resolvesInsideFolder(root, QFileInfo(path).absolutePath()))
        return QStringLiteral("refused, its folder leads out of %1 through a link").arg(root);
    return {};
}

} // namespace

QString WholeFileResult::describe(const QString &path) const
{
    if (cause.contains(path))
        return cause;
    return QStringLiteral("%1: %2").arg(path, cause);
}

WholeFileResult writeWholeFile(const QString &path, const QByteArray &bytes, const WholeFileOptions &options)
{
    return saveWholeFile(path, options, [&bytes](QSaveFile &file, QString &cause) {
        return wholeFileWriteAll(file, bytes.constData(), bytes.size(), cause);
    });
}

WholeFileResult writeWholeFile(const QString &path, QIODevice &source, const WholeFileOptions &options)
{
    return saveWholeFile(path, options, [&source](QSaveFile &file, QString &cause) {
        QByteArray buffer(wholeFileChunkSize, Qt::Uninitialized);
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
            if (!wholeFileWriteAll(file, buffer.constData(), read, cause))
                return false;
        }
    });
}

WholeFileResult writeWholeFileInTree(const QDir &tree, const QString &path, const QByteArray &bytes,
                                     const WholeFileOptions &options)
{
    // The path checked is the path written: ".." is taken by its text in both.
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QString refusal = treeWriteRefusal(tree, target); !refusal.isEmpty())
        return wholeFileFailure(WholeFileStep::Refused, std::move(refusal));
    return writeWholeFile(target, bytes, options);
}

} // namespace varentek::lvx::lvxqueryapi
