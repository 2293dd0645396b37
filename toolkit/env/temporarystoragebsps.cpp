/*
 * Ties the life of each temporary folder to a QTemporaryDir held in m_directories, so dropping the
 * object deletes the folder. TemporaryBSPGuard keeps a plain pointer and calls removeDirectory
 * from its destructor, so the storage must outlive an armed guard.
 */
#include "toolkit/env/temporarystoragebsps.h"

#include "queryapi/platform.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

namespace varentek::lvx::shared_toolkit {

TemporaryStorageBSPs::TemporaryStorageBSPs(QObject *parent)
    : QObject(parent)
{
}

TemporaryStorageBSPs::~TemporaryStorageBSPs()
{
    removeAll();
}

QString TemporaryStorageBSPs::createDirectory()
{
    const QString temporary = lvxqueryapi::temporaryFolder();
    if (temporary.isEmpty())
        return {};
    // Qt replaces the six X's with random characters, so several folders can exist side by side.
    auto directory = std::make_unique<QTemporaryDir>(temporary + QStringLiteral("/BSPfromMPN-XXXXXX"));
    if (!directory->isValid())
        return {};
    // This exact string is the key that removeDirectory compares with later.
    const QString path = directory->path();
    m_directories.push_back(std::move(directory));
    return path;
}

bool TemporaryStorageBSPs::removeDirectory(const QString &path)
{
    for (auto it = m_directories.begin(); it != m_directories.end(); ++it) {
        if ((*it)->path() == path) {
            m_directories.erase(it); // QTemporaryDir removes the folder with its content
            return true;
        }
    }
    return false;
}

void TemporaryStorageBSPs::removeAll()
{
    // In creation order, as each entry removes its own folder.
    for (auto &directory : m_directories)
        directory.reset();
    m_directories.clear();
}

// A lone TARGET_A gives folder/TARGET_A; TARGET_A beside a hidden .git gives an empty result in
// either order. Plain files are not looked at.
QString TemporaryStorageBSPs::findBspDirectory(const QString &folder)
{
    QString found;
    QDirIterator entries(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    while (entries.hasNext()) {
        entries.next();
        if (!found.isEmpty())
            return {}; // a second folder
        const QString name = entries.fileName();
        if (!name.startsWith(QStringLiteral("TARGET_")))
            return {};
        found = folder + QLatin1Char('/') + name;
    }
    return found;
}

QString TemporaryStorageBSPs::creatorToolPath() const
{
    return m_creatorTool.absoluteFilePath();
}

void TemporaryStorageBSPs::setCreatorTool(const QFileInfo &tool)
{
    m_creatorTool = tool;
}

TemporaryBSPGuard::TemporaryBSPGuard(TemporaryStorageBSPs *storage, const QString &path)
    : m_storage(storage)
    , m_path(path)
{
}

// The result is ignored: a folder already removed through the storage is simply no longer found.
TemporaryBSPGuard::~TemporaryBSPGuard()
{
    if (m_storage && !m_path.isEmpty())
        m_storage->removeDirectory(m_path);
}

void TemporaryBSPGuard::reset(TemporaryStorageBSPs *storage, const QString &path)
{
    m_storage = storage;
    m_path = path;
}

void TemporaryBSPGuard::release()
{
    m_storage = nullptr;
    m_path.clear();
}

} // namespace varentek::lvx::shared_toolkit
