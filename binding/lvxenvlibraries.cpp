// The binding's device-support library lookup, its library messages, asset
// validation and the libraries' licence templates.
#include "binding/lvxenv.h"

#include "binding/excludeuserinputs.h"
#include "foundation/widgetapplication.h"
#include "queryapi/app/appinfo.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/devicepathsoverrider.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/tools/assetinstance.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <set>
#include <stdexcept>

namespace norda::config_toolkit {

using varentek::lvx::lvxqueryapi::AppInfo;
using varentek::lvx::lvxqueryapi::AssetInstance;
using varentek::lvx::lvxqueryapi::createEnvironment;
using varentek::lvx::lvxqueryapi::DeviceLibraryPaths;
using varentek::lvx::lvxqueryapi::EnvironmentPtr;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::IToolDb;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::Program;
using varentek::lvx::lvxqueryapi::ProjectInfo;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

// Texts of the free functions are looked up under the class's translation context, so translators
// find them beside those of its methods. Qt uses the source text as the key: a reworded text shows
// untranslated until its translations are updated.
QString libraryText(const char *text)
{
    return QCoreApplication::translate("ZvLvxEnv", text);
}

// A debug line of the lookup, logged and kept like the environment's own.
QueryAPIError lookupNote(const QString &text)
{
    return QueryAPIError(LoggingLevels::DEBUG, text);
}

// The casts are explicit because brace initialisation rejects a narrowing conversion. A negative
// part is carried over as it stands, not turned into 0.
ZvVersion fromQueryVersion(const varentek::lvx::lvxqueryapi::Version &version)
{
    return ZvVersion{qint32(version.major), qint32(version.minor), qint32(version.patch), qint32(version.build)};
}

// One text serves the failure exits of obtainLatestDeviceDb(), so its caller learns that the
// lookup failed but not at which step.
ZvStatus latestDeviceDbFailure()
{
    return failureStatus(libraryText("Failed to obtain latest device-db."));
}

// Undecided keeps an unlisted operating mode apart from a plain no: libraryErrorMessage() then
// words its note with an "if" instead of leaving it out.
enum class LocalContentUse { InUse, NotInUse, Undecided };

// No environment counts as NotInUse, not as Undecided, so no update note is given for it. A mode
// number added later falls to Undecided until it gets a case here.
LocalContentUse localContentUse(ILumivexEnv *environment)
{
    if (!environment)
        return LocalContentUse::NotInUse;
    // Mode 3 has no name of its own: switch on the number.
    switch (static_cast<int>(environment->operatingMode())) {
    case 0:
    case 2:
        return LocalContentUse::InUse;
    case 1:
    case 3:
        return LocalContentUse::NotInUse;
    default:
        return LocalContentUse::Undecided;
    }
}

} // namespace

// Builds the failure text in up to two parts: a note about local content, then advice that depends
// on what stands at the design path. An application there gets its make command, a design outside
// both an application and a board support folder gets the --library option, and one inside a board
// support folder gets neither. The binding is pointed at the design for the time of the check.
ZvStatus ZvLvxEnv::libraryErrorMessage(const QString &message, const QString &designPath)
{
    ZvLvxEnv *binding = instance();
    if (!binding)
        return failureStatus(libraryText("Internal error in ZvLvxEnv::libraryErrorMessage. No environment loaded"));

    QStringList suggestions;
    ILumivexEnv *environment = binding->m_environment.get();
    const QString toolsDir = environment ? environment->toolsDirOrEmpty() : QString();
    // With a tools folder of /opt/tools the command reads "/opt/tools/stockroom-cli/stockroom-cli
    // --update-existing"; without one just the bare program name is shown.
    const QString updateCommand =
        (toolsDir.isEmpty() ? QStringLiteral("stockroom-cli")
                            : QDir(toolsDir).absoluteFilePath(QStringLiteral("stockroom-cli/stockroom-cli")))
        + QStringLiteral(" --update-existing");
    switch (localContentUse(environment)) {
    case LocalContentUse::InUse:
        suggestions << libraryText("Note: Local content is being used. Run '%1' to update its content before "
                                   "attempting to update the libraries.")
                           .arg(updateCommand);
        break;
    case LocalContentUse::Undecided:
        suggestions << libraryText("Note: If local content is being used. Run '%1' to update its content before "
                                   "attempting to update the libraries.")
                           .arg(updateCommand);
        break;
    case LocalContentUse::NotInUse:
        break;
    }

    // Copied before setAppDir() changes it, so that the lookup for an error text does not leave
    // the binding on another application.
    const QString keptAppDir = binding->m_appDir;
    setAppDir(designPath);
    const bool hasApplication = binding->appInfo() != nullptr;
    const bool inBoardSupport = !varentek::lvx::lvxqueryapi::bspDirectoryFromPath(designPath).isEmpty();
    if (hasApplication) {
        // The quotes keep a directory with spaces as one argument when the user pastes the command
        // into a shell.
        const QString makeCommand =
            QStringLiteral("make -C \"%1\" getlibs").arg(QDir(binding->m_foundAppDir).absolutePath());
        // The plain name stands in when there is no tools database or it does not know the
        // program; otherwise the user sees the display name.
        QString tool = QStringLiteral("curator");
        if (const std::shared_ptr<IToolDb> tools = toolsDatabase()) {
            if (const std::shared_ptr<Program> program = tools->findProgram(QStringLiteral("curator")))
                tool = program->displayName;
        }
        // Both places are filled by one arg() call, so a percent sequence inside the tool name or
        // the path is not taken for a place marker.
        suggestions << libraryText("Use '%1' or run '%2' to update the libraries in the application.")
                           .arg(tool, makeCommand);
    } else if (!inBoardSupport) {
        // Hints "a" and "b" read from the design give "--library a,b", ready to be copied. Without
        // hints a placeholder shows the expected form.
        const QStringList hints = designLibraryHintPaths(designPath);
        const QString list =
            hints.isEmpty() ? QStringLiteral("<COMMA_SEPARATED_LIST_OF_LIBRARIES>") : hints.join(QLatin1Char(','));
        suggestions << libraryText("Use the 'library' command line option to manually provide the information "
                                   "needed.\n--library %1")
                           .arg(list);
    }
    // The make suggestion reads m_foundAppDir, so the former directory is put back only after the
    // suggestions are complete.
    if (!keptAppDir.isEmpty())
        setAppDir(keptAppDir);

    // Reached with nothing to suggest when, for example, local content is not in use and the
    // design lies in a board support folder. The message then goes out without the heading.
    if (suggestions.isEmpty())
        return failureStatus(message);
    return failureStatus(libraryText("%1 Suggested solution(s):\n\n%2"), message,
                         suggestions.join(QStringLiteral("\n\n")));
}

QStringList ZvLvxEnv::designLibraryHintPaths(const QString &designPath)
{
    // The stream reader stops at the root element and loads no DTD or
    // external entity: the design comes from outside.
    return varentek::lvx::lvxqueryapi::DevicePathsOverrider::readDesignLibraryHints(designPath);
}

// Turns library folders into the description files that stand for them, at most one per folder.
// The XML file wins where a folder has both, and a folder with neither adds nothing, so the result
// can be shorter than the list of folders.
QStringList ZvLvxEnv::deviceSupportFiles(const DeviceLibraryPaths &paths)
{
    // A set, because the device database can also be listed among the library folders and must not
    // appear twice. It compares the path texts, so two spellings of one folder count as two, and
    // it makes the result follow path order instead of putting the device database first.
    std::set<QString> folders;
    if (!paths.deviceDbDir().isEmpty())
        folders.insert(paths.deviceDbDir());
    for (const QString &folder : paths.libraryDirs())
        folders.insert(folder);

    QStringList files;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        if (dir.exists(devicesupportXmlName()))
            files << dir.absoluteFilePath(devicesupportXmlName());
        else if (dir.exists(propsJsonName()))
            files << dir.absoluteFilePath(propsJsonName());
    }
    return files;
}

// Loads the device database data if needed, then runs the ordinary library lookup for the current
// application directory. Success depends on that lookup giving a device database path; its status
// is not consulted here.
ZvResultOrError<QDir> ZvLvxEnv::obtainLatestDeviceDb()
{
    try {
        ZvLvxEnv *binding = instance();
        ILumivexEnv *environment = queryEnvironment();
        if (!binding || !environment)
            return latestDeviceDbFailure();
        if (!environment->isDataLoaded(LoadFlags::DEVICE_DB)) {
            bool loaded = false;
            {
                // The block ends the hold as soon as the load returns, so it does not stretch over
                // the logging and the lookup, which makes holds of its own where it needs them.
                ZvUserInputExclusion hold;
                loaded = loadData(LoadFlags::SYNCHRONOUS | LoadFlags::DEVICE_DB, hold.cancelToken());
            }
            // A failed load's errors are logged by the load.
            if (!loaded)
                return latestDeviceDbFailure();
            // Errors left in the environment by a load that succeeded are logged, but do not stop
            // the lookup.
            logErrors(environmentErrors());
        }
        const QString deviceDb = binding->libraryPaths(binding->m_appDir).paths.deviceDbDir();
        if (deviceDb.isEmpty())
            return latestDeviceDbFailure();
        return QDir(deviceDb);
    } catch (const std::runtime_error &exception) {
        qCDebug(loggingCategoryLocal()).noquote() << "Unexpected failure. " + QString::fromUtf8(exception.what());
        return latestDeviceDbFailure();
    }
}

// Takes the paths from the first source that applies: overridden paths, the application at the
// design path, or the environment's answer for a path without an application. Folders from the
// last source are then fetched if need be. The binding points at the design meanwhile and is set
// back before the status is formed, so an early return added in between would leave it on the
// wrong directory.
ZvLibraryPaths ZvLvxEnv::libraryPaths(const QString &designPath)
{
    ZvLibraryPaths result;
    clearOwnErrors();
    // A copy of its own is needed: obtainLatestDeviceDb() passes m_appDir itself, so designPath
    // can refer to the very member that is being changed.
    const QString keptAppDir = m_appDir;
    pointAt(designPath);

    // Collects the errors of the path without an application. They make up the status when the
    // binding has no environment to ask at the end.
    QueryAPIErrorList keptErrors;
    bool fromApplication = false;
    if (m_environment && m_environment->devicePathsOverridden()) {
        result.paths = m_environment->deviceLibraryPaths(designPath);
        result.overridden = true;
    } else if (const std::shared_ptr<AppInfo> app = appInfo()) {
        fromApplication = true;
        logErrors({lookupNote(
            libraryText("Loading library information for application located at: %1").arg(m_foundAppDir))});
        result.paths = varentek::lvx::lvxqueryapi::resolveAppDevicePaths(*app);
        // The manifests can name a default device database; only a graphical
        // host loads them for that.
        if (isGuiApplication() && result.paths.deviceDbDir().isEmpty() && !m_environment->devicePathsOverridden()
            && !m_environment->isDataLoaded(LoadFlags::MANIFEST_DATA)) {
            bool loaded = false;
            {
                ZvUserInputExclusion hold;
                loaded = loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA, hold.cancelToken());
            }
            // The same application is resolved again, now that the manifests can supply the
            // default. If the load failed, the first answer stands, possibly still without a
            // device database.
            if (loaded)
                result.paths = varentek::lvx::lvxqueryapi::resolveAppDevicePaths(*app);
        }
        // Asked again instead of taken as false, because the test above was made before the
        // application was looked up. The flag also decides how loadDeviceSupportInfo() builds its
        // result.
        result.overridden = m_environment->devicePathsOverridden();
        logErrors(m_environment->errors());
    } else {
        ILumivexEnv *environment = m_environment.get();
        EnvironmentPtr temporary;
        if (!environment && !m_creationErrors.isEmpty()) {
            // One made from the same arguments would fail the same way: the
            // failure, logged when it happened, is the lookup's answer.
            keptErrors.append(m_creationErrors);
        } else if (!environment) {
            QueryAPIErrorList factoryErrors;
            // The temporary environment belongs to this pointer, while the raw one below merely
            // refers to it. It must live until its paths and errors have been copied out.
            temporary.reset(createEnvironment(false, m_argc, m_argv.data(), factoryErrors));
            logErrors(factoryErrors);
            keptErrors.append(factoryErrors);
            environment = temporary.get();
        }
        if (environment) {
            const QueryAPIErrorList note{
                lookupNote(libraryText("Loading library information for non-app located at: %1").arg(m_appDir))};
            logErrors(note);
            keptErrors.append(note);
            // Starts as true because overridden paths and manifests that are already loaded need
            // no load. Only a failed load turns it false, and the result then keeps its empty
            // paths.
            bool manifestsReady = true;
            bool loadFailureLogged = false;
            if (!environment->devicePathsOverridden() && !environment->isDataLoaded(LoadFlags::MANIFEST_DATA)) {
                ZvUserInputExclusion hold;
                // Works on the binding's own environment: a temporary one
                // answers only for paths given on the command line.
                manifestsReady = loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA, hold.cancelToken());
                // The load logged its own failure.
                loadFailureLogged = !manifestsReady && environment == m_environment.get();
            }
            if (manifestsReady) {
                result.paths = environment->deviceLibraryPaths(designPath);
                result.overridden = environment->devicePathsOverridden();
            }
            // A failed load on the binding's own environment has been logged already, and logging
            // again would show the errors twice. The errors of a temporary environment are not
            // covered by that and are logged here.
            if (!loadFailureLogged)
                logErrors(environment->errors());
            // Copied before the temporary environment is dropped, since its error list goes with
            // it.
            keptErrors.append(environment->errors());
            temporary.reset();
        }
    }

    // Global libraries that are not there yet are fetched before use; one
    // whose fetch failed is no path of the answer, and its reason is the
    // answer's status.
    QueryAPIErrorList fetchErrors;
    // Paths named by an application or given as an override are taken as they are, without a
    // download or a check of the folder.
    if (!fromApplication && !result.overridden) {
        // The answer is rebuilt from the folders that proved whole. With a device database and two
        // libraries of which one fails, it keeps the device database and one library, and
        // fetchFailed is set.
        DeviceLibraryPaths fetched;
        if (const QString deviceDb = result.paths.deviceDbDir(); !deviceDb.isEmpty()) {
            if (fetchGlobalFolder(deviceDb, fetchErrors))
                fetched.setDeviceDbDir(deviceDb);
            else
                result.fetchFailed = true;
        }
        for (const QString &library : result.paths.libraryDirs()) {
            if (fetchGlobalFolder(library, fetchErrors))
                fetched.addLibraryDir(library);
            else
                result.fetchFailed = true;
        }
        result.paths = fetched;
        logErrors(fetchErrors);
    }

    // An empty former directory means that none was set, so the binding forgets the design's
    // instead of being pointed at an empty path.
    if (keptAppDir.isEmpty())
        forgetAppDir();
    else
        pointAt(keptAppDir);
    // The environment's errors come first, then those of the fetches.
    result.status = statusFromErrors(m_environment ? m_environment->errors() : keptErrors);
    if (result.fetchFailed && result.status.isSuccess())
        result.status = statusFromErrors(fetchErrors);
    // fetchGlobalFolder() can refuse without adding an error, for instance when there is no
    // content manager. This text keeps such a failure from passing as success, which
    // loadDeviceSupportInfo() relies on when it returns the status as its error.
    if (result.fetchFailed && result.status.isSuccess())
        result.status = failureStatus(libraryText("A library folder could not be fetched."));
    return result;
}

// Apart from a failed fetch, the device database path decides: if there is one, the result is
// given even when the lookup's status holds an error. deviceDbDirectory() is stricter and refuses
// on a failed status.
ZvResultOrError<ZvLibraryInfo> ZvLvxEnv::loadDeviceSupportInfo(const QString &designPath)
{
    ZvLvxEnv *binding = instance();
    if (!binding)
        return noDeviceSupportLibraryError(designPath);
    const ZvLibraryPaths found = binding->libraryPaths(designPath);
    // The reason a fetch gave is the one to show.
    if (found.fetchFailed)
        return found.status;
    if (found.paths.deviceDbDir().isEmpty())
        return noDeviceSupportLibraryError(designPath);
    const QStringList files = deviceSupportFiles(found.paths);
    ZvLibraryInfo info(found.overridden ? 0 : 1, files);
    setDeviceLibraryPathsVariable(files);
    return info;
}

ZvResultOrError<QString> ZvLvxEnv::deviceDbDirectory(const QString &designPath)
{
    ZvLvxEnv *binding = instance();
    if (!binding)
        return noDeviceSupportLibraryError(designPath);
    const ZvLibraryPaths found = binding->libraryPaths(designPath);
    if (!found.status.isSuccess())
        return found.status;
    // Set before the test for a device database, so library files that were found are made known
    // even when this call then reports an error.
    setDeviceLibraryPathsVariable(deviceSupportFiles(found.paths));
    if (found.paths.deviceDbDir().isEmpty())
        return noDeviceSupportLibraryError(designPath);
    return found.paths.deviceDbDir();
}

// Goes through libraryErrorMessage() so that the bare statement comes with the suggestions that
// fit this design path.
ZvStatus ZvLvxEnv::noDeviceSupportLibraryError(const QString &designPath)
{
    return libraryErrorMessage(libraryText("No 'device support library' information found."), designPath);
}

// The adjacent literals join into a single source text, so an edit to one line changes the
// translation key of the whole help.
QString ZvLvxEnv::libraryPathsHelpText()
{
    return libraryText(
        "Pre-Lumivex 3.0 designs:\n"
        "Enter a single path to a 'devicesupport.xml' file found in the device support library folder.\n\n"
        "Post-Lumivex 3.0 designs:\n"
        "Two library paths are required. One to the 'props.json' file found in the device support library folder, "
        "and one to the 'props.json' file in the global 'device-db' folder.\n\n"
        "By default the device support library folder is in the shared folder of the workspace, beside the "
        "applications.\n\n"
        "Which library folder serves which device family:\n"
        "General-purpose microcontroller families: the library folder whose name ends in '-mcu'\n"
        "Wireless microcontroller families: the library folder whose name ends in '-wireless'\n"
        "Automotive and industrial microcontroller families: the library folder whose name ends in '-industrial'\n"
        "Power and motor-control device families: the library folder whose name ends in '-power'\n\n"
        "Note: Some applications may contain a private copy of the device support library in the 'libs' "
        "subfolder.");
}

void ZvLvxEnv::setDeviceLibraryPathsVariable(const QStringList &files)
{
    varentek::lvx::lvxqueryapi::setDeviceLibraryPathsEnvironment(files);
}

// Uses the assets of the loaded application's projects once application data are there, and
// otherwise builds assets from the library folders found for the design. The second way may load
// manifests and fetch folders, so it can take much longer.
QSet<QString> ZvLvxEnv::licenseTemplateFiles(const QString &designPath)
{
    ZvLvxEnv *binding = instance();
    if (!binding)
        return {};
    QList<std::shared_ptr<AssetInstance>> assets;
    ILumivexEnv *environment = binding->m_environment.get();
    if (environment && environment->isDataLoaded(LoadFlags::APP_INFO)) {
        if (const std::shared_ptr<AppInfo> app = binding->loadedApplication()) {
            for (const std::shared_ptr<ProjectInfo> &project : app->projects())
                assets.append(project->assetInstances());
        }
    } else {
        for (const QString &folder : binding->libraryPaths(designPath).paths.libraryDirs()) {
            // Fresh for each folder, so that errors from one do not rule out the next. A folder
            // with errors is logged and left out, and the others still count.
            QueryAPIErrorList errors;
            const std::shared_ptr<AssetInstance> asset =
                varentek::lvx::lvxqueryapi::makeAssetInstance(errors, QDir(folder));
            if (asset && errors.errorCount() == 0)
                assets.append(asset);
            else
                logErrors(errors);
        }
    }
    return varentek::lvx::lvxqueryapi::licenseTemplateFiles(assets, logErrors);
}

// Asks the sources in a fixed order and takes the first that answers: the device-support XML, the
// loaded project's assets, then props.json.
ZvResultOrError<ZvLibraryDescription> ZvLvxEnv::validateAsset(const QDir &folder)
{
    // Without a binding the library's own files describe it, either way.
    if (!instance())
        return describeByFiles(folder);
    if (std::optional<ZvResultOrError<ZvLibraryDescription>> description = describeByDeviceSupportXml(folder))
        return std::move(*description);
    // An application-type project's own asset describes the folder, whatever
    // its props.json on disk says.
    ZvLvxEnv *binding = instance();
    if (const std::shared_ptr<AppInfo> app = binding->loadedApplication()) {
        const std::shared_ptr<ProjectInfo> project = binding->loadedProject();
        if (project && app->appType() == 2) {
            for (const std::shared_ptr<AssetInstance> &asset : project->assetInstances()) {
                // QDir compares filter and sort settings along with the path, so a folder object
                // with changed settings does not match its asset.
                if (asset->directory() != folder)
                    continue;
                // A matching asset without a core name ends the search with an error; props.json
                // is not tried in its place.
                const std::optional<QString> name = coreName(asset->property(QStringLiteral("core")));
                if (!name)
                    return missingCoreNameStatus(folder);
                return ZvLibraryDescription{*name, fromQueryVersion(asset->version())};
            }
        }
    }
    return describeByPropsJson(folder);
}

// No binding or no loaded project gives an empty list as a success, so callers cannot tell it from
// a project without assets.
ZvResultOrError<QList<std::shared_ptr<AssetInstance>>> ZvLvxEnv::assetInstances()
{
    ZvLvxEnv *binding = instance();
    if (const std::shared_ptr<ProjectInfo> project = binding ? binding->loadedProject() : nullptr)
        return project->assetInstances();
    return QList<std::shared_ptr<AssetInstance>>();
}

} // namespace norda::config_toolkit
