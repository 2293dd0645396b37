#pragma once

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class BspItem;
class ProjectChangeMgr;
class QueryAPIErrorList;

// Queues a board into one project's change manager and makes it the active
// target; the caller commits. The result is final when acquire() returns.
class BspSource : public QObject
{
    Q_OBJECT

public:
    BspSource() = default;

    virtual bool acquire(const std::shared_ptr<ProjectChangeMgr> &manager) = 0;
    // Names the board in log lines; never shows a URL's user info.
    virtual QString description() const = 0;
};

// A local board folder, imported under `bspName` or, when that is empty,
// under its folder name without "TARGET_".
class BspSourceFolder : public BspSource
{
    Q_OBJECT

public:
    // The failures go to the change manager's error list, which is the
    // creator's `errors`.
    BspSourceFolder(QueryAPIErrorList *errors, const QDir &bspDir, const QString &bspName);

    bool acquire(const std::shared_ptr<ProjectChangeMgr> &manager) override;
    QString description() const override;

private:
    QDir m_bspDir;
    QString m_bspName;
};

// A board version of the manifest, added as an asset of the project.
class BspSourceGit : public BspSource
{
    Q_OBJECT

public:
    // As BspSourceFolder.
    BspSourceGit(QueryAPIErrorList *errors, std::shared_ptr<const BspItem> bspItem, const QString &bspName);
    ~BspSourceGit() override;

    bool acquire(const std::shared_ptr<ProjectChangeMgr> &manager) override;
    QString description() const override;

private:
    std::shared_ptr<const BspItem> m_bspItem;
    QString m_bspName;
};

} // namespace varentek::lvx::lvxqueryapi
