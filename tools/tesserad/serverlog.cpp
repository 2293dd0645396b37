#include "tools/tesserad/serverlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lvx::standin {

ServerLog::ServerLog(QString path) : m_path(std::move(path)) {}

QString ServerLog::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("lvx/tesserad.log"));
}

void ServerLog::write(const QString& line) const
{
    // Logging must never stop the server: a log that cannot be written is
    // simply not written.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write(QStringLiteral("%1 [%2] %3\n")
                   .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                        QString::number(QCoreApplication::applicationPid()), line)
                   .toUtf8());
}

} // namespace lvx::standin
