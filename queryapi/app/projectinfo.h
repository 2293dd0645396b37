#pragma once

#include "queryapi/app/assetrequest.h"
#include "queryapi/app/uniquefilelist.h"
#include "queryapi/assets/gitoperations.h"
#include "queryapi/environment/loadflags.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <set>

namespace varentek::lvx::lvxqueryapi {

class AppInfo;
class AppProjectDataSet;
class AssetInstance;
class BspInstance;
class DocumentationEntry;
class GitJobCmdMgr;
class ILumivexEnv;
class ISettings;
class IToolDb;
class Logger;
class ManifestDb;
class ProjectChangeMgr;
class ProjectScanBudget;
class ProjectScanLoad;
class QueryAPIErrorList;

using AssetInstanceList = QList<std::shared_ptr<AssetInstance>>;
using BspInstanceList = QList<std::shared_ptr<BspInstance>>;

// One project of a user's application: its folders and build variables as
// `make get_app_info` reported them, its persistent id, and what the project
// scan found on disk (requests, boards, assets, search roots and ignore
// lists). Always held by a shared pointer; refers to its application weakly.
//
// The operations are spread over three files: projectinfo.cpp (identity,
// lookups, device support, documentation), projectsearch.cpp (walks and
// searches) and projectscan.cpp (the scan).
class ProjectInfo
{
public:
    // What `deviceSupportDirs` and `deviceSupportKind` answer.
    enum DeviceSupportKind : int {
        ConfiguratorSupport = 0, // props.json turns "configurator_support" on
        DeviceSupportXml = 1,    // a devicesupport.xml
        NoDeviceSupport = 2,
    };

    // Which roots a whole-project search starts from.
    enum RootSet : int {
        AllRoots = 0,     // search roots, then request folders
        SearchRoots = 1,
        RequestDirs = 2,
    };

    // Reads the project's id from its project_info.json.
    ProjectInfo(const std::shared_ptr<AppInfo> &application, const QDir &projectDir, int applicationKind,
                bool isApplicationDir);
    virtual ~ProjectInfo();

    ProjectInfo(const ProjectInfo &) = delete;
    ProjectInfo &operator=(const ProjectInfo &) = delete;

    // The id of every project that has no project_info.json.
    static const QString &sharedProjectId();
    static QString projectInfoFileName();

    // --- Identity -------------------------------------------------------
    std::weak_ptr<AppInfo> application() const { return m_application; }
    const QString &projectId() const { return m_projectId; }
    // Gives the project a new braced UUID and writes project_info.json whole.
    // False when it cannot be written; the id is then read from the file
    // again.
    bool createProjectId();
    // The application's LVX_TOOLS_DIR; empty once the application is gone.
    QString appToolsDir() const;
    bool isApplicationDir() const { return m_isApplicationDir; }
    int applicationKind() const { return m_applicationKind; }

    // --- Folders --------------------------------------------------------
    const QDir &projectDir() const { return m_projectDir; }
    const QDir &buildDir() const { return folder(BuildFolder); }
    const QDir &libsDir() const { return folder(LibsFolder); }
    const QDir &depsDir() const { return folder(DepsFolder); }
    const QDir &bspsDir() const { return folder(BspsFolder); }
    const QDir &sharedDir() const { return folder(SharedFolder); }
    const QDir &globalDir() const { return folder(GlobalFolder); }
    const QDir &importsDir() const { return folder(ImportsFolder); }
    const QDir &auxDir() const { return folder(AuxFolder); }
    void setBuildDir(const QDir &dir) { setFolder(BuildFolder, dir); }
    void setLibsDir(const QDir &dir) { setFolder(LibsFolder, dir); }
    void setDepsDir(const QDir &dir) { setFolder(DepsFolder, dir); }
    void setBspsDir(const QDir &dir) { setFolder(BspsFolder, dir); }
    void setSharedDir(const QDir &dir) { setFolder(SharedFolder, dir); }
    void setGlobalDir(const QDir &dir) { setFolder(GlobalFolder, dir); }
    void setImportsDir(const QDir &dir) { setFolder(ImportsFolder, dir); }
    void setAuxDir(const QDir &dir) { setFolder(AuxFolder, dir); }
    bool isBuildDirSet() const { return m_folders[BuildFolder].isSet; }
    bool isLibsDirSet() const { return m_folders[LibsFolder].isSet; }
    bool isDepsDirSet() const { return m_folders[DepsFolder].isSet; }
    bool isBspsDirSet() const { return m_folders[BspsFolder].isSet; }
    bool isSharedDirSet() const { return m_folders[SharedFolder].isSet; }
    bool isGlobalDirSet() const { return m_folders[GlobalFolder].isSet; }
    bool isImportsDirSet() const { return m_folders[ImportsFolder].isSet; }
    bool isAuxDirSet() const { return m_folders[AuxFolder].isSet; }

    // The name a project is reported under (its errors, its change
    // manager): the folder name of the project directory's canonical path,
    // so a project reached through a link is named after the real folder.
    // Empty for no project.
    static QString projectName(const std::shared_ptr<const ProjectInfo> &project);

    // --- Build variables (filled by the variable transfer) --------------
    const QString &projectName() const { return m_projectName; }
    void setProjectName(const QString &name) { m_projectName = name; }
    bool skipCodeGeneration() const { return m_skipCodeGeneration; }
    void setSkipCodeGeneration(bool skip) { m_skipCodeGeneration = skip; }
    const QString &target() const { return m_target; }
    void setTarget(const QString &target) { m_target = target; }
    const QString &device() const { return m_device; }
    void setDevice(const QString &device) { m_device = device; }
    const QStringList &additionalDevices() const { return m_additionalDevices; }
    void setAdditionalDevices(const QStringList &devices) { m_additionalDevices = devices; }
    const QStringList &mpnList() const { return m_mpnList; }
    void setMpnList(const QStringList &mpns) { m_mpnList = mpns; }
    const QStringList &components() const { return m_components; }
    void setComponents(const QStringList &components) { m_components = components; }
    const QString &toolchain() const { return m_toolchain; }
    void setToolchain(const QString &toolchain) { m_toolchain = toolchain; }
    const QString &config() const { return m_config; }
    void setConfig(const QString &config) { m_config = config; }
    bool hasBuildVariables() const { return m_hasBuildVariables; }
    void setHasBuildVariables(bool has) { m_hasBuildVariables = has; }
    const QString &appPath() const { return m_appPath; }
    void setAppPath(const QString &path) { m_appPath = path; }
    const QStringList &deviceProgramIds() const { return m_deviceProgramIds; }
    void setDeviceProgramIdList(const QStringList &ids) { m_deviceProgramIds = ids; }
    // From LVX_DEVICE_PROGRAM_IDS: empty text keeps the list, blanks only
    // empty it, anything else is split at each blank.
    void setDeviceProgramIds(const QString &text);
    const QString &buildSupport() const { return m_buildSupport; }
    void setBuildSupport(const QString &text) { m_buildSupport = text; }
    const QStringList &searchPaths() const { return m_searchPaths; }
    const QStringList &ignorePaths() const { return m_ignorePaths; }
    // The project's own copy of its variables; null until set.
    const std::shared_ptr<AppProjectDataSet> &dataSet() const { return m_dataSet; }
    // Stores a copy; the caller's set is not shared.
    void setDataSet(const AppProjectDataSet &dataSet);
    const std::shared_ptr<ISettings> &settings() const { return m_settings; }

    // --- Scan results ---------------------------------------------------
    const UniqueFileList &searchRoots() const { return m_searchRoots; }
    const UniqueFileList &requestDirs() const { return m_requestDirs; }
    const UniqueFileList &ignoreList() const { return m_ignoreList; }
    const UniqueFileList &addmeList() const { return m_addmeList; }
    const UniqueFileList &stopAtList() const { return m_stopAtList; }
    const AssetRequestList &requests() const { return m_requests; }
    const AssetInstanceList &assetInstances() const { return m_assetInstances; }
    const AssetRequestList &missingRequests() const { return m_missingRequests; }
    const BspInstanceList &bspInstances() const { return m_bspInstances; }

    // The git references of the project's assets present on disk, as the
    // last asset-reference load found them.
    const GitReferenceTable &assetReferences() const { return m_assetReferences; }
    void setAssetReferences(const GitReferenceTable &references) { m_assetReferences = references; }
    const std::set<QString> &conflictingAssets() const { return m_conflictingAssets; }
    QList<QFileInfo> obsoleteRequestFiles() const { return m_obsoleteRequestFiles; }
    const QStringList &ignoredDirNames() const { return m_ignoredDirNames; }

    // --- Boards ---------------------------------------------------------
    // The first board named exactly `target`, or null.
    std::shared_ptr<BspInstance> currentBspInstance() const;
    // Whether a board's folder is the folder `path`.
    bool hasBspInstanceAt(const QString &path) const;
    // The requests of the ".lvxx" files below the board's folder.
    bool readBspRequestFiles(const BspInstance &instance, AssetRequestList &requests, QueryAPIErrorList &errors) const;

    // --- Asset locations ------------------------------------------------
    QString assetParentDir(const AssetRequest &request) const;
    QString assetPath(const AssetRequest &request) const;
    // The same for callers without a project. The settings do not change
    // where an asset lies.
    static QString assetParentDirIn(const AssetRequest &request, const QString &projectDir, const QString &libsDir,
                                    const QString &sharedDir, const QString &globalDir,
                                    const std::shared_ptr<ISettings> &settings);
    static QString assetNameIn(const AssetRequest &request, const QString &projectDir, const QString &libsDir,
                               const QString &sharedDir, const QString &globalDir,
                               const std::shared_ptr<ISettings> &settings);
    static QString assetPathIn(const AssetRequest &request, const QString &projectDir, const QString &libsDir,
                               const QString &sharedDir, const QString &globalDir,
                               const std::shared_ptr<ISettings> &settings);
    // The first request whose folder is exactly `dir`'s absolute path.
    AssetRequestPtr requestForDir(const QDir &dir) const;
    // The asset path (or its parent) of the first request of that repository
    // name; empty when none.
    QString requestPathByName(const QString &name) const;
    QString requestParentByName(const QString &name) const;

    // --- Device support and documentation -------------------------------
    // The folders of the assets that provide device support; which kind of
    // evidence was found (NoDeviceSupport leaves `dirs` unchanged).
    int deviceSupportDirs(QList<QDir> &dirs) const;
    // The device database folder: an asset that says "devicedb": true, else
    // the newest global "device-db" version; empty when neither.
    QString deviceDbDir() const;
    static int deviceSupportKind(const QDir &dir);
    // The documents that an asset or board lists, else its HTML start pages.
    static QList<DocumentationEntry> documentationOf(const AssetInstance &instance);
    // The index.html and index.htm pages of `dir` with their titles.
    static QList<DocumentationEntry> htmlDocumentation(const QDir &dir, bool recursive);
    // The documents of the whole project that apply to its components.
    QList<DocumentationEntry> documentation() const;

    // --- Manifest database ----------------------------------------------
    AssetRequestList unresolvedRequests(const ManifestDb &db) const;
    QStringList requiredPackIds(const ManifestDb &db) const;

    // --- Change manager -------------------------------------------------
    // Made once, and only for the tools environment's own implementation;
    // `manifestDb` and `toolDb` are not used.
    std::shared_ptr<ProjectChangeMgr> changeManager(Logger &logger, QueryAPIErrorList &errors,
                                                   ILumivexEnv *environment, std::shared_ptr<ManifestDb> manifestDb,
                                                   std::shared_ptr<IToolDb> toolDb,
                                                   std::shared_ptr<GitJobCmdMgr> gitJobMgr,
                                                   GitQuietPolicy gitQuietPolicy);
    // The manager made by changeManager(), or null; makes none.
    const std::shared_ptr<ProjectChangeMgr> &existingChangeManager() const { return m_changeMgr; }

    // --- Searches (projectsearch.cpp) ------------------------------------
    // The existing paths of `texts`, each resolved against the project folder.
    UniqueFileList resolvePathList(const QStringList &texts) const;
    // Search roots, then the request folders not among them.
    UniqueFileList allSearchRoots() const;
    // Replaces a "$(SEARCH_<name>)" reference of an ignore-file line by the
    // asset path of that request; false when the reference is not closed.
    bool expandSearchReference(const QString &line, QString &output) const;

    // Walks below `dir`, at most `depth` levels (a folder deeper is left out
    // with a warning), leaving out what `ignore` holds (unless the project's
    // addme list brings it back) and folders already in `visited`, by any
    // spelling. With `filterActive`, TARGET_, TOOLCHAIN_, COMPONENT_ and
    // CONFIG_ folders of other builds are not entered. A link is followed
    // only where it stays in the project folder, the application folder or
    // `dir`; one leading elsewhere is left out with a warning, and nothing in
    // /proc, /sys or /dev is walked. The walk lists at most `entryLimit`
    // entries of folders: a folder that would take it past them is not
    // listed, and the walk stops there with an error. While the project is
    // scanned, the entries are charged to the load's budget as well.
    void scanTree(bool filterActive, const QFileInfo &dir, const UniqueFileList &ignore, UniqueFileList &result,
                  QueryAPIErrorList &errors, int depth, UniqueFileList &visited,
                  qsizetype entryLimit = searchEntryLimit) const;
    // The same, collecting the files (`wantFiles`) or folders whose names
    // `pattern` matches.
    void searchTree(bool filterActive, const QRegularExpression &pattern, bool wantFiles, const QFileInfo &dir,
                    const UniqueFileList &ignore, UniqueFileList &result, QueryAPIErrorList &errors, int depth,
                    UniqueFileList &visited, qsizetype entryLimit = searchEntryLimit) const;

    QList<QFileInfo> allFiles(bool filterActive, int rootSet, QueryAPIErrorList &errors) const;
    // With a non-empty `within`, only the roots inside that folder.
    QList<QFileInfo> searchEntries(bool filterActive, int rootSet, const QRegularExpression &pattern, bool wantFiles,
                                   const QString &within, QueryAPIErrorList &errors) const;
    QList<QFileInfo> findBspFiles(const QRegularExpression &pattern, QueryAPIErrorList &errors) const;
    // Leaves out the current board's folder.
    QList<QFileInfo> findProjectFiles(const QRegularExpression &pattern, QueryAPIErrorList &errors) const;
    // Past `mostFound` folders found, a search stops: one more is all a
    // caller that can take no more needs to know.
    QList<QFileInfo> findProjectDirectories(const QRegularExpression &pattern, QueryAPIErrorList &errors,
                                            qsizetype mostFound = std::numeric_limits<qsizetype>::max()) const;
    QList<QFileInfo> findBspsDirDirectories(const QRegularExpression &pattern, QueryAPIErrorList &errors,
                                            qsizetype mostFound = std::numeric_limits<qsizetype>::max()) const;

    // The depth a search starts with.
    static constexpr int searchDepth = 20;
    // How many folder entries one search lists at most, all its roots
    // together: far more than a project and the trees it names hold.
    static constexpr qsizetype searchEntryLimit = 1024 * 1024;
    // The bound the searches above use (a test's smaller one).
    void setSearchEntryLimit(qsizetype limit) { m_searchEntryLimit = limit; }
    // Whether a search's errors say it stopped at its entry bound: what lay
    // past it, anywhere in the tree, was never looked at. (The depth bound
    // leaves out only the branch below it, with a warning.)
    bool searchStoppedAtEntryLimit(const QueryAPIErrorList &errors) const;

    // --- The scan (projectscan.cpp) --------------------------------------
    // The load the next createDepsDir belongs to: its scan shares that
    // load's budget and reads. Without one, the scan is a load of its own.
    void setScanLoad(std::shared_ptr<ProjectScanLoad> load) { m_scanLoad = std::move(load); }
    // The load of the scan under way; valid only while a scan runs.
    ProjectScanLoad &scanLoad() const { return *m_scanLoad; }
    // The first scan: keeps the two lists, makes the deps folder and scans.
    bool createDepsDir(QueryAPIErrorList &errors, const QStringList &searchPaths, const QStringList &ignorePaths);
    // Scans again after the project changed.
    bool rescan(QueryAPIErrorList &errors);

    // Steps of the scan, in the order it runs them.
    bool collectAssetRequests(QueryAPIErrorList &errors);
    // Null when a folder holds more than `room`.
    std::optional<QList<QFileInfo>> listRequestFiles(qsizetype room) const;
    AssetRequestPtr readRequestFile(const QString &path, QueryAPIErrorList &errors) const;
    void collectRequestDirs();
    bool loadBspInstances(QueryAPIErrorList &errors);
    bool addBspInstance(const QFileInfo &path, QueryAPIErrorList &errors);
    // Charges the board folder `path` to the load's budget; false when refused.
    bool takeBoardFolder(const QFileInfo &path, QueryAPIErrorList &errors);
    qsizetype boardFoldersLeft() const;
    bool loadAssetInstances(QueryAPIErrorList &errors);
    void readBspIgnoreRules(UniqueFileList &ignore, QueryAPIErrorList &errors);

private:
    enum Folder : int {
        BuildFolder,
        LibsFolder,
        DepsFolder,
        BspsFolder,
        SharedFolder,
        GlobalFolder,
        ImportsFolder,
        AuxFolder,
        FolderCount
    };
    struct ProjectFolder
    {
        QDir dir;
        bool isSet = false;
    };

    const QDir &folder(Folder which) const { return m_folders[which].dir; }
    void setFolder(Folder which, const QDir &dir)
    {
        m_folders[which].dir = dir;
        m_folders[which].isSet = true;
    }
    void readProjectInfoFile();
    bool scanWithinLoad(QueryAPIErrorList &errors);
    bool scan(QueryAPIErrorList &errors);
    void resetScanLists();
    void addRequest(const AssetRequestPtr &request);
    bool readRootIgnoreFiles(const UniqueFileList &roots, UniqueFileList &ignore, QueryAPIErrorList &errors) const;
    void filterAddmeList(QueryAPIErrorList &errors);
    ProjectScanBudget *scanBudget() const;
    QList<QFileInfo> searchFrom(const QList<QFileInfo> &roots, bool filterActive, const QRegularExpression *pattern,
                                bool wantFiles, const UniqueFileList &ignore, QueryAPIErrorList &errors,
                                qsizetype mostFound = std::numeric_limits<qsizetype>::max()) const;

    std::weak_ptr<AppInfo> m_application;
    QString m_projectName;
    int m_applicationKind;
    QDir m_projectDir;
    std::array<ProjectFolder, FolderCount> m_folders;
    bool m_skipCodeGeneration = false;
    QString m_target;
    QString m_device;
    QStringList m_additionalDevices;
    QStringList m_mpnList;
    UniqueFileList m_searchRoots;
    UniqueFileList m_requestDirs;
    UniqueFileList m_ignoreList;
    UniqueFileList m_addmeList;
    QStringList m_searchPaths;
    QStringList m_ignorePaths;
    QStringList m_components;
    QString m_toolchain;
    QString m_config = QStringLiteral("Debug");
    AssetRequestList m_requests;
    AssetInstanceList m_assetInstances;
    AssetRequestList m_missingRequests;
    BspInstanceList m_bspInstances;
    // The folders of m_bspInstances, each by the file it names.
    UniqueFileList m_bspFolders;
    GitReferenceTable m_assetReferences;
    std::shared_ptr<ProjectChangeMgr> m_changeMgr;
    QStringList m_ignoredDirNames{QStringLiteral(".git")};
    qsizetype m_searchEntryLimit = searchEntryLimit;
    bool m_hasBuildVariables = false;
    bool m_isApplicationDir;
    UniqueFileList m_stopAtList;
    QString m_appPath;
    QStringList m_deviceProgramIds;
    std::shared_ptr<AppProjectDataSet> m_dataSet;
    std::shared_ptr<ProjectScanLoad> m_scanLoad;
    QString m_buildSupport;
    std::set<QString> m_conflictingAssets;
    QList<QFileInfo> m_obsoleteRequestFiles;
    std::shared_ptr<ISettings> m_settings;
    QString m_projectId;
};

} // namespace varentek::lvx::lvxqueryapi
