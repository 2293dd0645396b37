#pragma once

#include <QDir>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class ManifestDb;
class ManifestGroup;
class ManifestItem;
class QueryAPIErrorList;

// Where an asset's files live; the integer a request stores.
enum AssetLocationKind : qint32 {
    LocalLocation = 0,    // "$$LOCAL$$": the project's libs folder
    SharedLocation = 1,   // "$$ASSET_REPO$$": the workspace's shared folder
    GlobalLocation = 2,   // "$$GLOBAL$$": the global content folder
    AbsoluteLocation = 3, // "$$ABSOLUTE$$": the path as given
    ProjectLocation = 4,  // no macro: relative to the project folder
};

// The two kinds of request file: a project's ".lvx", a dependency's ".lvxx".
enum RequestFileKind : qint32 { ProjectRequestFile = 0, DependencyRequestFile = 1 };

// ".lvxx" for any kind but 0, ".lvx" for 0.
QString lvxFileSuffix(int requestFileKind);

class AssetRequest;
using AssetRequestPtr = std::shared_ptr<AssetRequest>;
using AssetRequestList = QList<AssetRequestPtr>;

// What an application asks for: which repository, which commit and where the
// asset lies on disk. Immutable after construction except for the source
// file, which the reader sets.
class AssetRequest
{
public:
    // The repository name comes from the URL; one leading "/" of the path is
    // dropped unless the kind is absolute.
    AssetRequest(const QUrl &url, const QString &commit, const QString &assetName, int locationKind,
                 const QString &path, bool direct);
    // The kind, the repository name and the path come from the location text.
    // Throws std::invalid_argument "Invalid asset location '<text>'" when the
    // text names no asset.
    AssetRequest(const QUrl &url, const QString &commit, const QString &location, bool direct);

    virtual AssetRequestPtr clone() const;
    virtual ~AssetRequest();

    // The location constructor over URL text ("lvx:<id>" keeps the id in the
    // fragment); empty instead of throwing.
    static AssetRequestPtr create(const QString &url, const QString &commit, const QString &location,
                                  bool direct);
    static AssetRequestPtr fromItem(const ManifestItem &item, int locationKind, bool direct);
    // An absolute-location, indirect request at `path`.
    static AssetRequestPtr fromItemAt(const ManifestItem &item, const QString &path);
    // A copy with another URL and commit; empty arguments keep the request's own.
    static AssetRequestPtr withCommit(const AssetRequest &request, const QString &url, const QString &commit);
    // Only shared-location paths carry the commit as their last part.
    static QString replaceCommitInPath(const QString &path, int locationKind, const QString &oldCommit,
                                       const QString &newCommit);
    static AssetRequestPtr withLocationKind(const AssetRequest &request, int locationKind);

    const QString &repoName() const { return m_repoName; }
    const QString &assetName() const { return m_assetName; }
    const QUrl &url() const { return m_url; }
    const QString &commit() const { return m_commit; }
    // True for a direct dependency of the project, false for an indirect one.
    bool dependencyType() const { return m_direct; }
    int locationKind() const { return m_locationKind; }
    const QString &path() const { return m_path; }
    const QString &sourceFile() const { return m_sourceFile; }
    void setSourceFile(const QString &path) { m_sourceFile = path; }
    // The manifest that listed the asset, for a request made from a manifest
    // item; empty otherwise.
    const QUrl &manifestUrl() const { return m_manifestUrl; }
    void setManifestUrl(const QUrl &url) { m_manifestUrl = url; }

    QString label() const;
    // The repository name without a leading "TARGET_".
    QString targetName() const;
    bool isBsp() const;

    // Repository name, commit, direct flag and location kind decide.
    friend bool operator==(const AssetRequest &a, const AssetRequest &b);

    static int locationKindOf(const QString &location);
    static QString nameFromLocation(int locationKind, const QString &location);
    // The path of a location text; `repoName` stands for "$$LOCAL$$" alone.
    static QString splitLocation(const QString &location, int locationKind, const QString &repoName);
    // "local", "shared", "global", "absolute", "project"; empty for other values.
    static QString locationKindName(int locationKind);
    // The macro of a kind; empty for the project kind and other values.
    static const QString &macroOf(int locationKind);
    static const QString &localMacro();
    static const QString &assetRepoMacro();
    static const QString &globalMacro();
    static const QString &absoluteMacro();

    // Whether the request may name files and folders: the repository name
    // is one safe segment and, for the local, shared and global kinds, the
    // path stays inside its base folder. Absolute and project locations are
    // the user's own and are taken as given.
    bool hasSafeLocation() const;
    // The same for the parts of a location text, before a request exists.
    static bool isSafeLocation(int locationKind, const QString &repoName, const QString &path);

    // The line of a request file.
    QString lvxLine(const ManifestDb &db) const;

    std::shared_ptr<ManifestGroup> manifestGroup(const std::shared_ptr<ManifestDb> &db) const;
    std::shared_ptr<ManifestItem> manifestItem(const ManifestDb &db) const;
    QUrl resolvedUrl(const std::shared_ptr<ManifestDb> &db) const;
    // Indirect requests for the direct dependencies of the requested item; a
    // dependency missing from the database is an ERROR and left out.
    AssetRequestList resolveDependencies(const std::shared_ptr<ManifestDb> &db, QueryAPIErrorList &errors) const;

    // The asset's folder; empty for an unknown kind or an unsafe location.
    QString resolvePath(const QDir &projectDir, const QDir &libsDir, const QDir &sharedDir,
                        const QDir &globalDir) const;
    QString resolveParentPath(const QDir &projectDir, const QDir &libsDir, const QDir &sharedDir,
                              const QDir &globalDir) const;
    QString resolveDirName(const QDir &projectDir, const QDir &libsDir, const QDir &sharedDir,
                           const QDir &globalDir) const;

    // Removes the request's file from `directory`, a folder of `tree` (the
    // project or board it belongs to); false (with "cannot delete file
    // '<path>'") when it cannot, when the name is not safe, or when the
    // folder leads out of the tree through a link.
    static bool deleteFile(const AssetRequest &request, const QDir &tree, const QDir &directory,
                           int requestFileKind, QueryAPIErrorList &errors);

private:
    QString m_repoName;
    QString m_assetName;
    QUrl m_url;
    QString m_commit;
    bool m_direct = false;
    int m_locationKind = ProjectLocation;
    QString m_path;
    QString m_sourceFile;
    QUrl m_manifestUrl;
};

} // namespace varentek::lvx::lvxqueryapi
