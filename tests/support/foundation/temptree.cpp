/*
 * Turns relative paths into real files and folders under one temporary folder. A failure throws,
 * so a test stops while it is being set up.
 */
#include "tests/support/foundation/temptree.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace lvx_test {

TempTree::TempTree()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempTree::path(const QString &relative) const
{
    // QTemporaryDir::filePath accepts relative paths only and returns an empty text for an
    // absolute one.
    return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
}

QString TempTree::makeDir(const QString &relative) const
{
    const QString absolute = path(relative);
    if (!QDir().mkpath(absolute))
        throw std::runtime_error("cannot create folder " + absolute.toStdString());
    return absolute;
}

QString TempTree::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString absolute = path(relative);
    // The result is not checked here: when the folder is missing, the open below fails and throws.
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile file(absolute);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + absolute.toStdString());
    return absolute;
}

} // namespace lvx_test
