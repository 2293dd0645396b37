/*
 * Works on imported files and folders directly through Qt's file classes. The helpers share no
 * state, and only ImportLog keeps a file beyond one call.
 */
#include "queryapi/app/importer.h"

#include <QDir>
#include <QTemporaryFile>

#include <memory>

// The forms that reach Qt through a temporary, a factory, a subclass, a
// pointer or a member the header declares.

ImportLog::ImportLog(const QString &path)
    : m_log(path)
{
    m_log.open(QIODevice::WriteOnly | QIODevice::Append);
}

bool dropImportedFile(const QString &folder, const QString &name)
{
    // The second removal runs only when the first returns false, so true means one of them
    // succeeded.
    return QDir(folder).remove(name) || QFile(QDir(folder).filePath(name)).remove();
}

bool renameImportFolder(const QString &path, const QString &from, const QString &to)
{
    QDir root(path);
    return root.rename(from, to);
}

bool prepareScratch()
{
    return QDir::temp().mkpath(QStringLiteral("import"));
}

bool linkImported(const QString &pattern, const QString &target)
{
    QTemporaryFile scratch(pattern);
    // The chain stops at the first failure: no link without an open scratch file, no copy without
    // the link.
    return scratch.open() && scratch.link(target) && QTemporaryFile::copy(target, pattern);
}

bool openImported(const QString &path)
{
    const auto file = std::make_shared<ImportedFile>(path);
    return file->open(QIODevice::ReadOnly);
}

int countImports(const Project *project)
{
    return project->importDir().entryInfoList().size();
}
