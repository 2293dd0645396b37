#include "queryapi/changes/folderbackup.h"

#include <JlCompress.h>

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString freeBackupPath(const QString &folderPath)
{
    QString path = folderPath + QStringLiteral(".zip");
    for (int number = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++number)
        path = folderPath + QStringLiteral(".%1.zip").arg(number);
    return path;
}

} // namespace

QString backupDirectory(const QDir &folder)
{
    const QString folderPath = folder.absolutePath();
    if (!QFileInfo(folderPath).isDir())
        return {};
    const QString archive = freeBackupPath(folderPath);
    // Links are left out: one that loops back into the tree would never end,
    // and one leading out of it would archive what is not the folder's.
    if (JlCompress::compressDir(archive, folderPath, true, QDir::Hidden | QDir::System | QDir::NoSymLinks))
        return archive;
    QFile::remove(archive);
    return {};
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
