#pragma once

#include "queryapi/app/assetrequest.h"
#include "queryapi/tools/assetinstance.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace varentek::lvx::lvxqueryapi {

class BspJson;
class CapabilitiesProvider;
class ILumivexEnv;
class LatestLockMgr;
class ManifestDb;
class QueryAPIErrorList;

enum BspInstanceKind : qint32 {
    BspWithoutMakefile = 0, // props.json or bsp.mk missing
    BspComplete = 1,        // both props.json and bsp.mk
    BspUnread = 2,          // not made from a folder
};

// How cloneFromDownload removes the copy's ".git" folder and how long it
// waits before it tries a busy folder again.
struct BspCloneOptions
{
    std::chrono::milliseconds retryWait{1000};
    std::function<int(const QDir &, QString &)> removeTree;
};

// A board support package in an application: a "TARGET_<name>" folder with
// its props.json, make file and deps folder of ".lvxx" request files.
class BspInstance : public AssetInstance
{
public:
    // Every message of the instance goes to `errors`, which must outlive it.
    explicit BspInstance(QueryAPIErrorList &errors);
    ~BspInstance() override;

    // From another board also its capabilities, description reader, kind and
    // name; never the error list or the request files.
    void assignFrom(const Instance &other) override;
    virtual std::shared_ptr<BspInstance> cloneWithName(const QString &name) const;

    // The board in `directory`, or empty when its asset data or props.json
    // cannot be read (the reasons are in `errors`).
    static std::shared_ptr<BspInstance> fromDirectory(QueryAPIErrorList &errors, const QDir &directory);

    const QString &name() const { return m_name; }
    int kind() const { return m_kind; }
    QStringList requestFiles() const { return m_requestFiles; }
    std::shared_ptr<const CapabilitiesProvider> providedCapabilities() const { return m_capabilities; }
    std::shared_ptr<BspJson> bspJson() const { return m_bspJson; }

    // Finishes a freshly downloaded copy of the board requested by `request`:
    // drops its ".git" folder, renames its make file for `newName` (the
    // folder's board name when empty) and writes the dependency requests
    // into its deps folder, latest-locked through `lockManager` (one for the
    // deps folder when empty). False at the first failed step.
    bool cloneFromDownload(const AssetRequest &request, ILumivexEnv *environment,
                           std::shared_ptr<LatestLockMgr> lockManager, bool record, QString newName,
                           const BspCloneOptions &options = {});

private:
    bool removeDownloadedGitFolder(const BspCloneOptions &options);

    std::shared_ptr<const CapabilitiesProvider> m_capabilities;
    std::shared_ptr<BspJson> m_bspJson;
    QueryAPIErrorList &m_errors;
    int m_kind = BspUnread;
    QString m_name;
    QStringList m_requestFiles;
};

// The name after "TARGET_" of the folder, else of its parent, else the
// folder's own name.
QString bspNameOfDirectory(const QDir &directory);

// The absolute path of the board folder that holds `path`: below the nearest
// "TARGET_<N>" ancestor, the nearest folder with a bsp.mk or <N>.mk. Empty
// when there is none; the file-system root is never examined.
QString bspDirectoryFromPath(const QString &path);

// Writes each request, latest-locked, as a ".lvxx" file into `directory` of
// the board folder `tree` (never out of it through a link); stops at the
// first request whose lock or write reports an ERROR.
bool writeAssetRequestFiles(const AssetRequestList &requests, const QDir &tree, const QDir &directory,
                            LatestLockMgr &lockManager, const ManifestDb &db, bool record, QueryAPIErrorList &errors);

} // namespace varentek::lvx::lvxqueryapi
