// The loaded manifest and pack databases and the content built on them: the
// SDK filters, global and local content, and the device libraries.
#include "queryapi/environment/lumivexenv.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/localcontentstorage.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/contentlocations.h"
#include "queryapi/environment/devicelibrarydiscovery.h"
#include "queryapi/environment/envtext.h"
#include "queryapi/environment/packlocations.h"
#include "queryapi/environment/toolsdirectory.h"
#include "queryapi/manifestdb/capabilityexpression.h"
#include "queryapi/manifestdb/imanifestwriter.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/sdkdefinitions.h"
#include "queryapi/manifests/manifestdblocmgr.h"
#include "queryapi/manifests/manifestwriter.h"

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

// Builds the services that rest on the loaded databases and narrows the manifest database to one
// SDK. The global content manager and the local content storage are made on first use and kept in
// members, while a device library search is set up anew for each call. An SDK filter is resolved
// against the groups of the loaded database and then applied, also when it came out null. Getters
// for a database throw when it is absent; globalContentMgr() instead reports an error and returns
// null, in this form through mErrors.
std::shared_ptr<GlobalContentMgr> LumivexEnv::globalContentMgr()
{
    return globalContentMgr(mErrors);
}

// Makes the manager on the first call that succeeds and returns that same one afterwards, with the
// operating mode set again each time. The member is filled only once setGlobalDir() has accepted
// the folder, so a failed call leaves no half-ready manager and the next call tries again.
std::shared_ptr<GlobalContentMgr> LumivexEnv::globalContentMgr(QueryAPIErrorList &errors)
{
    if (!isDataLoaded(LoadFlags::MANIFEST_DATA)) {
        errors.append(QueryAPIError(
            LoggingLevels::ERROR,
            envText("Unable to initialize global content directory because the manifest data is not loaded.")));
        return {};
    }
    if (!mGlobalContentMgr) {
        auto manager = std::make_shared<GlobalContentMgr>(&mLogger, mManifestDb, mGitJobCmdMgr, mSettings);
        connect(manager.get(), &GlobalContentMgr::standardOutReady, this, &ILumivexEnv::streamStdout);
        connect(manager.get(), &GlobalContentMgr::standardErrorReady, this, &ILumivexEnv::streamStderr);
        // The first project's folder comes before the one from the settings. The choice is made as
        // the manager is created; later calls return the kept manager without looking at the
        // projects again.
        const bool hasProject = mAppInfo && !mAppInfo->projects().isEmpty();
        const QDir dir = hasProject ? mAppInfo->projects().constFirst()->globalDir()
                                    : QDir(globalContentPathSetting(mSettings));
        if (!manager->setGlobalDir(dir)) {
            errors.append(QueryAPIError(LoggingLevels::ERROR, envText("Failed to initialize global content directory at %1")
                                                                  .arg(dir.absolutePath())));
            return {};
        }
        mGlobalContentMgr = std::move(manager);
    }
    mGlobalContentMgr->setOperatingMode(static_cast<int>(mOperatingMode));
    return mGlobalContentMgr;
}

// Always throws, and callers count on it: they go on to use the pointer they tested without a
// second check. Data that was requested but is absent means a failed load; otherwise it was not
// asked for, and the two get different texts.
void LumivexEnv::throwMissing(LoadFlags kind, const char *whenRequested, const char *whenNotRequested)
{
    throw std::runtime_error(isDataRequested(kind) ? whenRequested : whenNotRequested);
}

std::shared_ptr<ManifestDb> LumivexEnv::manifestDb()
{
    if (!mManifestDb)
        throwMissing(LoadFlags::MANIFEST_DATA, "The manifest database was not loaded successfully",
                     "Retrieving the manifest database, but it was not requested in the call to "
                     "loadEnvironmentData()");
    return mManifestDb;
}

ManifestDbMaker &LumivexEnv::loadedManifestDb()
{
    // Called for its check alone: it throws before the line below could dereference a null
    // pointer.
    manifestDb();
    return *mManifestDb;
}

// Both view operations throw through manifestDb() when no database is
// loaded; callers that may run without one check first.
void LumivexEnv::applyManifestDbFilter(std::shared_ptr<const SdkItem> filter)
{
    // The filter may be null: both SDK filter methods below pass on what they resolved, found or
    // not, and report null as no filtering.
    loadedManifestDb().applySdkFilter(filter);
}

void LumivexEnv::selectManifestDbView(bool filtered)
{
    manifestDb()->selectView(filtered);
}

// Takes the SDK identity from the first project, through a change manager made for the purpose.
// With no project or no manager it returns early and the present filter stays. With a manager but
// no usable identity it goes on and applies a null filter, so a filter from before does not
// linger.
void LumivexEnv::applyApplicationSdkFilter()
{
    const std::shared_ptr<AppInfo> app = appInfoInternal();
    const std::shared_ptr<ManifestDb> db = manifestDb();
    const ProjectInfoList projects = app->projects();
    if (projects.isEmpty())
        return;
    const std::shared_ptr<ProjectChangeMgr> manager
        = createProjectChangeMgr(projects.constFirst(), gitQuietPolicyFromSettings(mSettings));
    if (!manager)
        return;
    SdkItemPtr filter;
    const std::optional<SdkIdentity> identity = manager->sdkIdentity();
    // The identity is looked up in the groups only after the manager has checked it against this
    // same database; if that check fails, filter stays null.
    if (identity && manager->checkSdkIdentity(*db)) {
        filter = resolveSdkIdentity(identity->id(), identity->version(), db->sdkGroups(), mErrors,
                                    envText("SDK ID \"%1\" and version \"%2\", associated with the project, has no "
                                            "match in the manifest database"),
                                    {}, LoggingLevels::WARNING);
    }
    applyManifestDbFilter(filter);
    emit verboseOutput(0, filter ? envText("Filtered the contents of the manifest database based on the SDK identity "
                                           "associated with the application. SDK ID \"%1\" and version \"%2\"")
                                       .arg(filter->id(), filter->version().toString(true))
                                 : envText("No SDK-based filtering is applied to the manifest database contents."));
}

// Ends like applyApplicationSdkFilter(), but the identity comes from the settings and the
// operating mode, so no application has to be loaded. The manifest database must be: manifestDb()
// throws before a filter is touched.
void LumivexEnv::applySettingsSdkFilter()
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    const SdkItemPtr filter = sdkItemFromSettings(*mSettings, mOperatingMode, db->sdkGroups(), mErrors);
    applyManifestDbFilter(filter);
    emit verboseOutput(0, filter ? envText("Filtered the contents of the manifest database based on the SDK identity "
                                           "specified in Centralized Settings. SDK ID \"%1\", version \"%2\"")
                                       .arg(filter->id(), filter->version().toString(true))
                                 : envText("No SDK-based filtering is applied to the manifest database contents."));
}

void LumivexEnv::resolvePackLocations(const std::shared_ptr<ManifestGroup> &group)
{
    // The manifest database is required and throws when absent, while the pack database is handed
    // over as a plain pointer that may be null.
    PackLocationResolver(loadedManifestDb(), mPackDb.get(), mOperatingMode, mErrors).resolve(group);
}

void LumivexEnv::dropLocalFileItems(const std::shared_ptr<ManifestGroup> &group)
{
    // The namespace has to be named: inside the class the bare name would find this method, which
    // takes one argument, and hide the free function that does the work.
    lvxqueryapi::dropLocalFileItems(loadedManifestDb(), group);
}

// The storage is made once, so the version and the policy of the first call stay with it; a
// different policy in a later call has no effect.
std::shared_ptr<LocalContentStorage> LumivexEnv::localContentStorage(GitQuietPolicy policy)
{
    if (mLocalContentStorage)
        return mLocalContentStorage;
    Version version = mToolsVersion;
    // mToolsVersion is relied on only while mToolsDir is set. Otherwise the version is read from a
    // directory looked up here, into a local copy, and both members stay as they are.
    if (mToolsDir.isEmpty()) {
        // Resolved for the version only; a load establishes the directory.
        QString toolsDir;
        QString source;
        if (resolveToolsDir(toolsDir, source))
            ToolsDirLocator::parseToolsVersion(toolsDir, version);
    }
    mLocalContentStorage = std::make_shared<LocalContentStorage>(&mLogger, &mErrors, version,
                                                                 QDir(localContentPathSetting(mSettings)),
                                                                 &mDownloadManager, mGitJobCmdMgr, policy, mSettings);
    return mLocalContentStorage;
}

std::shared_ptr<ILumivexPackDb> LumivexEnv::packDb()
{
    if (!mPackDb)
        throwMissing(LoadFlags::LVX_PACKS, "The Lumivex Packs database was not loaded successfully",
                     "Retrieving the Lumivex database, but it was not requested in the call to loadEnvironmentData()");
    return mPackDb;
}

std::unique_ptr<IManifestWriter> LumivexEnv::createManifestWriter()
{
    return std::make_unique<ManifestWriter>(ManifestWriter::PlainMode);
}

DeviceLibraryPaths LumivexEnv::deviceLibraryPaths(const QString &path)
{
    DeviceLibraryPaths paths;
    // An override replaces the search completely: its folders are not merged with discovered ones,
    // and path is not looked at.
    if (devicePathsOverridden()) {
        paths.setDeviceDbDir(mDevicePathsOverrider.deviceDbDir());
        for (const QString &dir : mDevicePathsOverrider.libraryDirs())
            paths.addLibraryDir(dir);
        return paths;
    }
    return deviceLibraryDiscovery().searchFrom(path);
}

// Made anew for each call, so it works with the database and application held at that moment. They
// are passed without the throwing getters and may be null.
DeviceLibraryDiscovery LumivexEnv::deviceLibraryDiscovery()
{
    return DeviceLibraryDiscovery(mErrors, mLogger, mManifestDb, mAppInfo, QDir(globalContentPathSetting(mSettings)));
}

QList<std::shared_ptr<AssetRequest>> LumivexEnv::findDeviceSupportLibsInAssetFiles(const QStringList &files)
{
    return deviceLibraryDiscovery().findDeviceSupportLibsInAssetFiles(files);
}

std::shared_ptr<AssetRequest> LumivexEnv::findDeviceDbInAssetFiles(const QStringList &files)
{
    return deviceLibraryDiscovery().findDeviceDbInAssetFiles(files);
}

std::shared_ptr<LibItem> LumivexEnv::findDefaultDeviceDb()
{
    return deviceLibraryDiscovery().findDefaultDeviceDb();
}

bool LumivexEnv::devicePathsOverridden()
{
    return mDevicePathsOverrider.isOverridden();
}

// Returns without an answer; the result comes through the superManifestCheck signal.
void LumivexEnv::checkSuperManifest(LvxCancelToken::ptr_t token)
{
    // Made and connected once. Connecting again on every call would deliver each result several
    // times.
    if (!mManifestLocMgr) {
        mManifestLocMgr = std::make_unique<ManifestDbLocMgr>(mOperatingMode, QString(), mSettings);
        connect(mManifestLocMgr.get(), &ManifestDbLocMgr::superManifestCheckResult, this,
                &ILumivexEnv::superManifestCheck);
    }
    mManifestLocMgr->startSuperManifestCheck(mDownloadManager, std::move(token));
}

} // namespace varentek::lvx::lvxqueryapi
