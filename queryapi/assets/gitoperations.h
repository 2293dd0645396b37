#pragma once

#include <QDir>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// A reference's full name and the commit it finally names (either may be empty).
struct GitReferenceInfo
{
    QString name;
    QString commit;

    friend bool operator==(const GitReferenceInfo &, const GitReferenceInfo &) = default;
};

// The references of each asset's local repository, by repository name.
using GitReferenceTable = QHash<QString, QList<GitReferenceInfo>>;

struct GitSubmoduleInfo
{
    QString name;
    QString path;
    QString url;
    QString commit;

    friend bool operator==(const GitSubmoduleInfo &, const GitSubmoduleInfo &) = default;
};

// One repository opened in process. Failures go to the caller's error list
// as ERROR entries naming the repository's git directory and ending with
// libgit2's own text.
class GitRepository
{
public:
    virtual ~GitRepository();

    virtual QList<GitReferenceInfo> references() = 0;
    virtual GitReferenceInfo head() = 0;
    // The commit a revision names (peeled); a tree or blob revision gives
    // that object's id; empty when the revision is unknown.
    virtual QString resolveCommit(const QString &revision) = 0;
    virtual QString treeEntryId(const QString &revision, const QString &path) = 0;
    virtual void addRemote(const QString &name, const QString &url, QueryAPIErrorList &errors) = 0;
    virtual void setRemoteUrl(const QString &name, const QString &url, QueryAPIErrorList &errors) = 0;
    virtual bool hasRemote(const QString &name) = 0;
    // HEAD is at the revision and the working tree has no tracked changes.
    virtual bool isCleanAtRevision(const QString &revision) = 0;
    virtual QList<GitSubmoduleInfo> submodules() = 0;
    // The submodules that the revision's .gitmodules declares, by name.
    virtual QList<GitSubmoduleInfo> submodulesAtRevision(const QString &revision, QueryAPIErrorList &errors) = 0;
    // Writes the URL into .gitmodules and syncs it into the configuration.
    virtual void setSubmoduleUrl(const QString &name, const QString &url, QueryAPIErrorList &errors) = 0;
    // Removes the submodule's registration from the repository's own
    // configuration, so that "submodule update --init" makes it anew.
    virtual void removeSubmodule(const QString &name, QueryAPIErrorList &errors) = 0;
    // Forces the given paths (all for none) back to HEAD's content.
    virtual void checkoutHead(const QStringList &paths, QueryAPIErrorList &errors) = 0;
};

// In-process git: the library stays initialised while an instance lives.
class GitOperations
{
public:
    virtual ~GitOperations();

    // The directory must be a working tree's top folder or a git directory.
    virtual std::unique_ptr<GitRepository> openRepository(const QDir &directory, QueryAPIErrorList &errors) = 0;
    virtual std::unique_ptr<GitRepository> cloneRepository(const QString &url, const QString &localPath,
                                                           QueryAPIErrorList &errors) = 0;
    // Writes to `path` a configuration that includes the user's global one
    // and marks `directories` as safe; false when an ERROR stopped it.
    virtual bool createTemporaryGlobalConfig(const QString &path, const QStringList &directories,
                                             QueryAPIErrorList &errors) = 0;
};

// Throws a FATAL QueryAPIError when libgit2 cannot be initialised.
std::unique_ptr<GitOperations> createGitOperations();

} // namespace varentek::lvx::lvxqueryapi
