#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QTemporaryDir;

namespace varentek::lvx::shared_toolkit {

// Keeps the temporary folders in which a board support package is made from a
// part number, until the caller gives one back or the storage goes; a folder
// that is let go is removed with everything in it.
class TemporaryStorageBSPs : public QObject
{
    Q_OBJECT

public:
    explicit TemporaryStorageBSPs(QObject *parent = nullptr);
    ~TemporaryStorageBSPs() override;

    // A new, empty folder under the system's temporary folder; empty when it
    // cannot be made.
    QString createDirectory();
    // Removes the kept folder whose path is exactly `path` (no normalisation,
    // letter case counts); false when none is.
    bool removeDirectory(const QString &path);
    void removeAll();

    // The board folder the creation tool left in `folder`: its only
    // sub-folder (links not counted), named "TARGET_..."; empty otherwise.
    static QString findBspDirectory(const QString &folder);

    QString creatorToolPath() const;
    void setCreatorTool(const QFileInfo &tool);

private:
    QFileInfo m_creatorTool;
    std::vector<std::unique_ptr<QTemporaryDir>> m_directories;
};

// Gives a folder back to its storage when it goes out of scope, unless
// released.
class TemporaryBSPGuard
{
public:
    TemporaryBSPGuard() = default;
    TemporaryBSPGuard(TemporaryStorageBSPs *storage, const QString &path);
    ~TemporaryBSPGuard();
    TemporaryBSPGuard(const TemporaryBSPGuard &) = delete;
    TemporaryBSPGuard &operator=(const TemporaryBSPGuard &) = delete;

    // Guards another folder; the one guarded so far stays in the storage.
    void reset(TemporaryStorageBSPs *storage, const QString &path);
    // The folder stays in the storage.
    void release();

private:
    TemporaryStorageBSPs *m_storage = nullptr;
    QString m_path;
};

} // namespace varentek::lvx::shared_toolkit
