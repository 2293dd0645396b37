// The binding's application location and its device-support library lookup.
#include "cli/binding/lvxenv.h"

#include "cli/binding/excludeuserinputs.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/environment/devicepathsoverrider.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/tool.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <set>
#include <stdexcept>

namespace norda::config_toolkit {

using varentek::lvx::lvxqueryapi::AppInfo;
using varentek::lvx::lvxqueryapi::createEnvironment;
using varentek::lvx::lvxqueryapi::DeviceLibraryPaths;
using varentek::lvx::lvxqueryapi::EnvironmentPtr;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::IToolDb;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::Program;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::lvxqueryapi::Tool;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

// Free functions have no tr(), so the class name is passed as the translation context. Without an
// installed translation the English source text comes back.
QString libraryText(const char *text)
{
    return QCoreApplication::translate("ZvLvxEnv", text);
}

// A debug line of the lookup, logged and kept like the environment's own.
QueryAPIError lookupNote(const QString &text)
{
    return QueryAPIError(LoggingLevels::DEBUG, text);
}

// Each failing path of obtainLatestDeviceDb() returns this same status, so a caller cannot tell
// the causes apart. Details go to the log only.
ZvStatus latestDeviceDbFailure()
{
    return failureStatus(libraryText("Failed to obtain latest device-db."));
}

// Undecided is kept apart so that libraryErrorMessage() can word its hint as a condition instead
// of a fact.
enum class LocalContentUse { InUse, NotInUse, Undecided };

// Modes 0 and 2 count as local content in use, 1 and 3 as not in use. A mode outside 0 to 3 gives
// Undecided. Without an environment the answer is NotInUse, which leaves the update hint out.
LocalContentUse localContentUse(ILumivexEnv *environment)
{
    if (!environment)
        return LocalContentUse::NotInUse;
    switch (environment->operatingMode()) {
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

// Records where the next application search starts and marks the loaded data stale; the search and
// load themselves wait for appInfo(). Without an environment the path is not even recorded.
void ZvLvxEnv::pointAt(const QString &path)
{
    if (!m_environment)
        return;
    // Only the first move away from a settled path does this work. Going from A to B sets the
    // flag; going on to C before appInfo() has run just replaces m_appDir. Setting the same path
    // again leaves the data valid.
    if (!m_appDataStale && path != m_appDir) {
        m_appDataStale = true;
        // No data of the old application may stay loaded.
        QString found;
        // This asks about the old path, so it must run before m_appDir is overwritten. The result
        // goes to a local, leaving m_foundAppDir as it was.
        if (m_environment->findApplicationDir(m_appDir, found))
            recreateEnvironment();
    }
    m_appDir = path;
}

// Static entry to pointAt() for callers without the binding at hand; it does nothing when no
// binding exists.
void ZvLvxEnv::setAppDir(const QString &path)
{
    if (ZvLvxEnv *binding = instance())
        binding->pointAt(path);
}

// Finds and loads the application around m_appDir on demand. The result is null when there is no
// environment, no application is found, loading fails or the environment throws
// std::runtime_error, so callers must test it.
std::shared_ptr<AppInfo> ZvLvxEnv::appInfo()
{
    if (!m_environment)
        return {};
    ILumivexEnv &environment = *m_environment;
    // Unchanged data that is already loaded is reused. While no application is loaded, each call
    // enters this branch and searches again.
    if (m_appDataStale || !environment.isDataLoaded(LoadFlags::APP_INFO)) {
        // An empty path means no application is wanted: the start directory is not tried either,
        // and data still loaded is dropped.
        if (m_appDir.isEmpty()) {
            m_foundAppDir.clear();
            if (environment.isDataLoaded(LoadFlags::APP_INFO))
                environment.flushApplicationData();
        } else {
            // Declared at branch level so that it spans both searches and the load below.
            ZvUserInputExclusion hold;
            bool found = environment.findApplicationDir(m_appDir, m_foundAppDir);
            // A path outside an application falls back to the one around the directory the program
            // was started in, so a result does not prove that m_appDir itself lies in an
            // application.
            if (!found)
                found = environment.findApplicationDir(startDirectory(), m_foundAppDir);
            if (found) {
                // Compared as QDir and not as text, so "/w/app" and "/w/app/" count as the same
                // application and are not loaded twice.
                const bool current = environment.isDataLoaded(LoadFlags::APP_INFO)
                                     && QDir(m_loadedAppDir) == QDir(m_foundAppDir);
                if (!current) {
                    clearOwnErrors();
                    // Set before the load is known to succeed. The test above also requires
                    // APP_INFO to be loaded, so the directory alone does not make the data
                    // current.
                    m_loadedAppDir = m_foundAppDir;
                    const bool loaded = environment.loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::APP_INFO,
                                                                        QDir(m_foundAppDir));
                    // Logged whether or not the load succeeded, and before a failed load is
                    // flushed. The flush drops partial data, so the check at the end returns null.
                    logErrors(environment.errors());
                    if (!loaded)
                        environment.flushApplicationData();
                }
            } else if (environment.isDataLoaded(LoadFlags::APP_INFO)) {
                // The new path has no application, so the previous one's data must go or it would
                // be returned as the answer for this path.
                environment.flushApplicationData();
            }
        }
        // Cleared after a failed search or load too; a later call still retries because APP_INFO
        // is then not loaded.
        m_appDataStale = false;
    }
    if (!environment.isDataLoaded(LoadFlags::APP_INFO))
        return {};
    try {
        return environment.appInfo();
    } catch (const std::runtime_error &) {
        return {};
    }
}

QStringList ZvLvxEnv::mpnList(const QString &designPath)
{
    if (!queryEnvironment())
        return {};
    if (varentek::lvx::lvxqueryapi::bspDirectoryFromPath(designPath).isEmpty())
        return projectMpnList();
    // Reading the board's own part numbers comes with the board support model.
    return {};
}

QStringList ZvLvxEnv::projectMpnList()
{
    // The project's part numbers come with the application data.
    return {};
}

// Builds a failure status from the message and the remedies that fit the design. To learn whether
// the design belongs to an application it points the binding at the design, which can load that
// application's data as a side effect.
ZvStatus ZvLvxEnv::libraryErrorMessage(const QString &message, const QString &designPath)
{
    ZvLvxEnv *binding = instance();
    if (!binding)
        return failureStatus(libraryText("Internal error in ZvLvxEnv::libraryErrorMessage. No environment loaded"));

    QStringList suggestions;
    ILumivexEnv *environment = binding->m_environment.get();
    const QString toolsDir = environment ? environment->toolsDirOrEmpty() : QString();
    // With a tools directory of "/opt/tools" this gives "/opt/tools/stockroom-cli/stockroom-cli
    // --update-existing". Without one the bare program name is shown, which the user's shell must
    // find by itself.
    const QString updateCommand =
        (toolsDir.isEmpty() ? QStringLiteral("stockroom-cli")
                            : QDir(toolsDir).absoluteFilePath(QStringLiteral("stockroom-cli/stockroom-cli")))
        + QStringLiteral(" --update-existing");
    // The last use of the environment pointer taken above. The setAppDir() call further down may
    // recreate the environment, so the pointer must not be used after it.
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

    const QString keptAppDir = binding->m_appDir;
    setAppDir(designPath);
    // The call also fills m_foundAppDir, which the make command below is built from, so it has to
    // come first.
    const bool hasApplication = binding->appInfo() != nullptr;
    // A design in a board support folder and outside an application gets neither the update hint
    // nor the '--library' one.
    const bool inBoardSupport = !varentek::lvx::lvxqueryapi::bspDirectoryFromPath(designPath).isEmpty();
    if (hasApplication) {
        // The quotes keep a path with spaces as one argument: make -C "/w/my app" getlibs.
        const QString makeCommand =
            QStringLiteral("make -C \"%1\" getlibs").arg(QDir(binding->m_foundAppDir).absolutePath());
        // The plain name stands in when the tool database or the program is not found; otherwise
        // the user sees its display name.
        QString tool = QStringLiteral("curator");
        if (const std::shared_ptr<IToolDb> tools = toolsDatabase()) {
            if (const std::shared_ptr<Program> program = tools->findProgram(QStringLiteral("curator")))
                tool = program->displayName;
        }
        suggestions << libraryText("Use '%1' or run '%2' to update the libraries in the application.")
                           .arg(tool, makeCommand);
    } else if (!inBoardSupport) {
        // Hints "a" and "b" read from the design become "--library a,b". Without hints a
        // placeholder shows the user the expected form.
        const QStringList hints = designLibraryHintPaths(designPath);
        const QString list =
            hints.isEmpty() ? QStringLiteral("<COMMA_SEPARATED_LIST_OF_LIBRARIES>") : hints.join(QLatin1Char(','));
        suggestions << libraryText("Use the 'library' command line option to manually provide the information "
                                   "needed.\n--library %1")
                           .arg(list);
    }
    if (!keptAppDir.isEmpty())
        setAppDir(keptAppDir);

    // With nothing to suggest, the message goes out alone, without the "Suggested solution(s)"
    // heading.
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

// Turns library folders into the description file of each. A folder holding neither file adds
// nothing, so the list can be shorter than the folders, or empty.
QStringList ZvLvxEnv::deviceSupportFiles(const DeviceLibraryPaths &paths)
{
    // The set drops repeated folders and sorts them by path, so the order does not depend on how
    // the paths were given. A device-db "/l/b" with libraries "/l/b" and "/l/a" gives "/l/a", then
    // "/l/b". Duplicates are matched by exact text.
    std::set<QString> folders;
    if (!paths.deviceDbDir().isEmpty())
        folders.insert(paths.deviceDbDir());
    for (const QString &folder : paths.libraryDirs())
        folders.insert(folder);

    QStringList files;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        // devicesupport.xml wins when a folder holds both files, so each folder contributes one
        // file at most.
        if (dir.exists(devicesupportXmlName()))
            files << dir.absoluteFilePath(devicesupportXmlName());
        else if (dir.exists(propsJsonName()))
            files << dir.absoluteFilePath(propsJsonName());
    }
    return files;
}

// Loads the device-db data if it is not yet loaded, then takes the folder from the ordinary
// library lookup for the current application path.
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
                // The inner scope ends the hold as soon as loading is done, before errors are
                // logged.
                ZvUserInputExclusion hold;
                loaded = loadData(LoadFlags::SYNCHRONOUS | LoadFlags::DEVICE_DB);
            }
            logErrors(environmentErrors());
            if (!loaded)
                return latestDeviceDbFailure();
        }
        // Passing the binding's own path means pointAt() sees no change and marks nothing stale.
        // Only an empty folder counts as failure here; the lookup's status is not consulted.
        const QString deviceDb = binding->libraryPaths(binding->m_appDir).paths.deviceDbDir();
        if (deviceDb.isEmpty())
            return latestDeviceDbFailure();
        return QDir(deviceDb);
    } catch (const std::runtime_error &exception) {
        // The exception's text is kept only in this debug line, as the caller gets the general
        // status.
        qCDebug(loggingCategoryLocal()).noquote() << "Unexpected failure. " + QString::fromUtf8(exception.what());
        return latestDeviceDbFailure();
    }
}

// Looks up the libraries for a design while the binding is pointed at it for the time of the call.
// Overridden paths are answered at once; otherwise manifest data is loaded first. A binding
// without an environment uses a temporary one.
ZvLibraryPaths ZvLvxEnv::libraryPaths(const QString &designPath)
{
    ZvLibraryPaths result;
    // The status returned at the end is made from gathered errors, so those of earlier work are
    // dropped first.
    clearOwnErrors();
    const QString keptAppDir = m_appDir;
    // May recreate the environment, so m_environment must be read only after this call.
    pointAt(designPath);

    QueryAPIErrorList keptErrors;
    if (m_environment && m_environment->devicePathsOverridden()) {
        result.paths = m_environment->deviceLibraryPaths(designPath);
        result.overridden = true;
    } else {
        // Libraries of the design's application come with the application
        // data; until then every design is looked up as one outside.
        ILumivexEnv *environment = m_environment.get();
        EnvironmentPtr temporary;
        if (!environment) {
            QueryAPIErrorList factoryErrors;
            // Given the program's own arguments, so that library paths from the command line reach
            // it too. On failure no lookup is done, and the factory's errors form the status.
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
            // Stays true when nothing needs loading, because the paths are overridden or the
            // manifests are already there. After a failed load the result keeps empty paths, and
            // the errors tell why.
            bool manifestsReady = true;
            if (!environment->devicePathsOverridden() && !environment->isDataLoaded(LoadFlags::MANIFEST_DATA)) {
                ZvUserInputExclusion hold;
                // Works on the binding's own environment: a temporary one
                // answers only for paths given on the command line.
                manifestsReady = loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA);
            }
            if (manifestsReady) {
                result.paths = environment->deviceLibraryPaths(designPath);
                result.overridden = environment->devicePathsOverridden();
            }
            logErrors(environment->errors());
            // Copied before the temporary environment is destroyed, since its error list goes with
            // it.
            keptErrors.append(environment->errors());
            temporary.reset();
        }
    }

    if (keptAppDir.isEmpty())
        forgetAppDir();
    else
        pointAt(keptAppDir);
    // The binding's own environment still holds its errors, so the copies matter only when a
    // temporary one was used or could not be made.
    result.status = statusFromErrors(m_environment ? m_environment->errors() : keptErrors);
    return result;
}

// Decides by the device-db folder alone: library folders without it are refused, and errors in the
// lookup's status do not matter while it is present. On success the files are also published in
// the device library paths variable.
ZvResultOrError<ZvLibraryInfo> ZvLvxEnv::loadDeviceSupportInfo(const QString &designPath)
{
    ZvLvxEnv *binding = instance();
    if (!binding)
        return noDeviceSupportLibraryError(designPath);
    const ZvLibraryPaths found = binding->libraryPaths(designPath);
    if (found.paths.deviceDbDir().isEmpty())
        return noDeviceSupportLibraryError(designPath);
    const QStringList files = deviceSupportFiles(found.paths);
    // The first argument is 0 for overridden paths and 1 for paths that were looked up.
    ZvLibraryInfo info(found.overridden ? 0 : 1, files);
    setDeviceLibraryPathsVariable(files);
    return info;
}

// Stricter than loadDeviceSupportInfo(): an error status from the lookup is returned as it is,
// before the folder is examined.
ZvResultOrError<QString> ZvLvxEnv::deviceDbDirectory(const QString &designPath)
{
    ZvLvxEnv *binding = instance();
    if (!binding)
        return noDeviceSupportLibraryError(designPath);
    const ZvLibraryPaths found = binding->libraryPaths(designPath);
    if (!found.status.isSuccess())
        return found.status;
    // Set before the folder check, so the variable follows this lookup even when the device-db
    // folder turns out to be missing.
    setDeviceLibraryPathsVariable(deviceSupportFiles(found.paths));
    if (found.paths.deviceDbDir().isEmpty())
        return noDeviceSupportLibraryError(designPath);
    return found.paths.deviceDbDir();
}

// More than a fixed text: the suggestions depend on the design, and gathering them points the
// binding at it for a while.
ZvStatus ZvLvxEnv::noDeviceSupportLibraryError(const QString &designPath)
{
    return libraryErrorMessage(libraryText("No 'device support library' information found."), designPath);
}

QString ZvLvxEnv::libraryPathsHelpText()
{
    // The adjacent literals form one string, which is the translation key as a whole; changing a
    // single word detaches existing translations.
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

ZvResultOrError<ZvLibraryDescription> ZvLvxEnv::validateAsset(const QDir &folder)
{
    // Describing a folder by the application's loaded assets comes with the
    // application data; until then the library's own files describe it.
    return describeByFiles(folder);
}

// A missing environment, a missing tool database and an unknown name all give the same status,
// prepared up front.
ZvResultOrError<QDir> ZvLvxEnv::findTool(const QString &name)
{
    const ZvStatus notFound = failureStatus(libraryText("Tool not found: %1."), name);
    if (!queryEnvironment())
        return notFound;
    if (const std::shared_ptr<IToolDb> tools = toolsDatabase()) {
        if (const std::shared_ptr<Tool> tool = tools->findToolByName(name))
            return tool->directory();
    }
    return notFound;
}

ZvResultOrError<QString> ZvLvxEnv::findToolExecutable(const QString &name)
{
    // The database is asked for only once an environment exists; either one missing ends in the
    // same message.
    const std::shared_ptr<IToolDb> tools = queryEnvironment() ? toolsDatabase() : nullptr;
    if (!tools)
        return failureStatus(libraryText("Tool not found: %1."), name);
    // Searches programs, where findTool() searches tools, so a name known to one need not be known
    // to the other. The separate message below tells a missing program from a missing database.
    const std::shared_ptr<Program> program = tools->findProgram(name);
    if (!program)
        return failureStatus(libraryText("Tool 'EXE' not found for: %1."), name);
    return program->exe;
}

} // namespace norda::config_toolkit
