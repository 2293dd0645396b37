// Opening, creating and closing a design: starting or joining its server,
// the device modifiers, the catalog and the devices' memory models.
#include "design/designfilemanager.h"

#include "binding/lvxenv.h"
#include "codegen/memorymodel.h"
#include "design/designfileuserprompts.h"
#include "design/devicemodifier.h"
#include "design/scopedguards.h"
#include "devicedb/catalog/dccatalog.h"
#include "foundation/records/stringlists.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "queryapi/nativepath.h"
#include "queryapi/outsidetree.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/tool.h"
#include "server_client/designsavenames.h"
#include "server_client/timing.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <thrift/TApplicationException.h>
#include <thrift/Thrift.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;
namespace client = ::norda::config_hw::client;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;
using varentek::lvx::shared_toolkit::loggingCategoryPerformance;
using varentek::lvx::lvxqueryapi::OutsideTree;
using varentek::lvx::lvxqueryapi::TreeEntryType;
using varentek::lvx::lvxqueryapi::TreeRenameMode;
using varentek::lvx::lvxqueryapi::toNativePath;
using varentek::lvx::lvxqueryapi::TreeResult;

namespace {

// Handed to both ways of connecting in startServer, so the two always ask for the same server
// interface.
constexpr int serverApiVersion = 4;

const QString &serverToolName()
{
    // Built once and kept until the program ends, so the returned reference stays valid. The same
    // name finds the tool and then the program inside it.
    static const QString name = QStringLiteral("tesserad");
    return name;
}

// Keeps the order of the list, so the libraries reach the server in the order in which they were
// found.
std::vector<std::filesystem::path> toPaths(const QStringList &paths)
{
    std::vector<std::filesystem::path> converted;
    converted.reserve(paths.size());
    for (const QString &path : paths)
        converted.push_back(toNativePath(path));
    return converted;
}

// Nothing stands at the design's name, and a save that did not finish left
// the design hidden beside it.
bool designLeftHiddenBySave(const QString &path)
{
    // The cheap tests come first: the folder is searched for hidden copies only when a name is
    // given and nothing exists there.
    return !path.isEmpty() && !QFileInfo::exists(path) && !client::designCopiesLeftBySaves(toNativePath(path)).empty();
}

} // namespace

// Opening and closing -------------------------------------------------------

client::ServerConnectionResult ZvDesignFileManager::startServer(const QString &path, const QStringList &libraryPaths,
                                                                bool create, const QStringList &partNumbers)
{
    // Neither callback captures anything, so both are plain function pointers and remain valid
    // after this manager is destroyed.
    client::setThriftOutputCallback([](const char *line) { qDebug().noquote() << line; });
    client::setTimingCallback([](const char *line) { qCDebug(loggingCategoryPerformance).noquote() << line; });

    // The result starts as the "not found" error and is overwritten by the connect calls. The
    // early return for a tool without a program relies on this to report a failure.
    client::ServerConnectionResult result = client::HardwareConfigClientError(
        client::HardwareConfigClientErrc::SERVER_NOT_FOUND,
        tr("\"%1\" not found in tools directory").arg(serverToolName()).toStdString());
    // The logged time also includes the path and list conversions below, not just the tool lookup.
    QElapsedTimer elapsed;
    elapsed.start();
    const std::string displayName = QCoreApplication::applicationName().toStdString();
    const std::vector<std::filesystem::path> libraries = toPaths(libraryPaths);
    const std::vector<std::string> parts = toStdStringVector(partNumbers);
    const std::filesystem::path design = toNativePath(path);
    client::IHardwareConfigClientUserPrompts *clientPrompts = m_designPrompts;

    if (const auto tools = ZvLvxEnv::toolsDatabase()) {
        if (const auto tool = tools->findToolByName(serverToolName())) {
            const auto program = tool->findProgram(serverToolName());
            if (!program)
                return result;
            const QString executable = tool->directory().absoluteFilePath(program->exe);
            qCDebug(loggingCategoryPerformance).noquote()
                << QStringLiteral("findToolByName time=%1ms").arg(elapsed.elapsed());
            client::connectByServerPath(result, displayName, toNativePath(executable), serverApiVersion, design,
                                        libraries, create, parts, clientPrompts);
            return result;
        }
    }
    // Reached without a tools database or when it has no tool of that name. A tool that is found
    // but lacks the program has already returned its error and does not fall back to this
    // directory.
    const QString toolsDir = ZvLvxEnv::toolsDirectory().absolutePath();
    client::connectByToolsDir(result, displayName, toNativePath(toolsDir), serverApiVersion, design, libraries,
                              create, parts, clientPrompts);
    return result;
}

ZvResultOrError<ZvLibraryInfo> ZvDesignFileManager::libraryInfo(const QString &path)
{
    return ZvLvxEnv::loadDeviceSupportInfo(path);
}

// Opens existing designs only. The path is tested first, so a mistyped name gives a clear message
// before any server is started, and no part numbers are passed because nothing is created.
bool ZvDesignFileManager::loadFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        m_designPrompts->showError(tr("Error loading file. File not found."), path);
        return false;
    }
    return openDesign(path, false, QStringList());
}

// Opens in stages: find the libraries, start the server, build the modifiers, ask for edit
// permission, replace the catalog, export the memories. Until the server has started, a failure
// leaves the current client, modifiers and catalog as they are. Later failures have to undo what
// was set up, and how much depends on the stage.
bool ZvDesignFileManager::openDesign(const QString &path, bool create, const QStringList &partNumbers)
{
    ZvScopedFlag busy(m_busy);
    m_formatChangeWarning.clear();
    const ZvResultOrError<ZvLibraryInfo> libraries = libraryInfo(path);
    if (!libraries.hasValue()) {
        m_designPrompts->showError(tr("Error loading file. %1 ").arg(libraries.status().message()), path);
        return false;
    }
    const QStringList libraryPaths = libraries.value().paths();
    client::ServerConnectionResult started = startServer(path, libraryPaths, create, partNumbers);
    if (!started) {
        // A declined lock removal ends the open without an error message; each other error code is
        // shown with its full text.
        if (started.error().code != client::HardwareConfigClientErrc::LOCK_REMOVAL_DECLINED) {
            m_designPrompts->showError(
                tr("Error loading file. %1 ").arg(QString::fromStdString(started.error().fullText())), path);
        }
        return false;
    }

    // From here on the manager holds the connection, so each return of false below first lets go
    // of it through abandonOpen or dropDesign.
    m_client = started.value();
    m_transportFailure = nullptr;
    QStringList serverLibraryPaths;
    try {
        rebuildDeviceModifiers();
        rpc::FilePropertyMessages messages;
        callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.getFilePropertyMessages(messages); });
        // The message is an optional field. Without it m_formatChangeWarning keeps the empty text
        // set at the start, so a warning from an earlier design cannot linger.
        if (messages.__isset.warningFormatChangeOnSaveMsg) {
            m_formatChangeWarning = QString::fromStdString(messages.warningFormatChangeOnSaveMsg);
            m_designPrompts->showWarning(m_formatChangeWarning, path, QString());
        }
        std::vector<std::string> serverPaths;
        callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.getDeviceLibraryPaths(serverPaths); });
        serverLibraryPaths = toQStringList(serverPaths);
    } catch (const std::exception &exception) {
        abandonOpen();
        m_designPrompts->showError(tr("Error loading file data. %1 ").arg(QString::fromUtf8(exception.what())), path);
        return false;
    }

    try {
        // A refusal arrives as an ordinary response and not as an exception, so the type has to be
        // tested. The catalog has not been replaced yet, which is why dropDesign is used here and
        // not abandonOpen.
        if (m_acquireEditPermission) {
            rpc::Response permission;
            callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.acquireEditPermission(permission); });
            if (permission.type != rpc::ResponseType::OK) {
                dropDesign();
                m_designPrompts->showError(tr("Error preparing to edit."),
                                           QString::fromStdString(permission.message));
                return false;
            }
        }
        // The content of the response is not looked at, so only an exception fails the open here.
        // The list must be sent before any dropDesign, which resets m_expectedDevices.
        if (m_expectedDevices) {
            rpc::Response ignored;
            const std::vector<std::string> expected = toStdStringVector(m_expectedDevices->mpnList);
            callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.setMpnsToVerify(ignored, expected); });
        }
    } catch (const apache::thrift::TApplicationException &exception) {
        // An application exception is shown to the user right here. It derives from TException, so
        // this handler has to stand before the general one, which leaves the failure to
        // onFatalServerException.
        dropDesign();
        m_designPrompts->showError(tr("Error loading file data. %1 ").arg(QString::fromUtf8(exception.what())), path);
        return false;
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
        dropDesign();
        return false;
    }

    // The cached memory models point into the catalog that is replaced.
    forgetDeviceMemories();
    // Uses the library paths the server reported, not those found by libraryInfo for starting it,
    // so that the catalog looks where the server looks.
    m_catalog = std::make_unique<devicedb::ZvDcCatalog>(ZvLibraryInfo(0, serverLibraryPaths));

    // The device list is read again after the catalog: a server that fails
    // now fails the open as in its first calls, nothing escapes it.
    ZvSelectedDevices devices;
    try {
        // Calls the throwing variant on purpose: selectedDevices would turn a failure into an
        // empty list, and a broken open would pass for a design without devices.
        devices = fetchSelectedDevices();
    } catch (const std::exception &exception) {
        abandonOpen();
        m_designPrompts->showError(tr("Error loading file data. %1 ").arg(QString::fromUtf8(exception.what())), path);
        return false;
    }
    QStringList partNumbersOfDesign;
    for (const ZvSelectedDevice &device : devices)
        partNumbersOfDesign.append(device.partNumber);
    qCInfo(loggingCategoryLocal).noquote() << "Server log file=" + serverLogFileName();
    qCInfo(loggingCategoryLocal).noquote() << "Opened file=" + path;
    qCInfo(loggingCategoryLocal).noquote() << "MPN list=" + ZvLvxEnv::mpnList(path).join(QLatin1Char(','));
    qCInfo(loggingCategoryLocal).noquote() << "MPN(s)=" + partNumbersOfDesign.join(QLatin1Char(','));
    qCInfo(loggingCategoryLocal).noquote() << "Libraries=" + libraryPaths.join(QLatin1Char(','));

    // Needs both the modifiers, for the memory locations, and the new catalog, for the devices, so
    // it cannot move further up. Polling starts last, once nothing in the open can fail by a
    // return any more.
    loadDeviceMemories(path, devices);
    m_pollTimer->start();
    return true;
}

// Undoes an open that failed after the server had started. When closeDesign succeeds it has
// already cleared everything; when it returns false it has stopped before its own clean-up, and
// the same three steps are done here in the same order.
void ZvDesignFileManager::abandonOpen()
{
    // A connection that broke cannot be told to discard: drop it anyway,
    // with the catalog and the models that point into it.
    if (!closeDesign()) {
        dropDesign();
        forgetDeviceMemories();
        m_catalog.reset();
    }
}

void ZvDesignFileManager::loadDeviceMemories(const QString &path, const ZvSelectedDevices &devices)
{
    // Runs each device's memory export now, so that code generation finds
    // its result; what the export reports is the model's to keep.
    const QFileInfo designFile(path);
    for (const ZvSelectedDevice &selected : devices) {
        // A device without a memory location has nothing to export. Devices that the catalog does
        // not know, or that get no memory model, are passed over as well, and none of these cases
        // fails the open.
        if (getMemoryLocation(selected.deviceId).id().isEmpty())
            continue;
        // The catalog is searched by part number while the modifier was asked by device id: two
        // devices with the same part number are looked up under one catalog name but have their
        // own memory locations.
        const devicedb::ZvDcDevice *device = m_catalog->findDevice(selected.partNumber);
        if (!device)
            continue;
        if (const auto model = ZvLvxEnv::memoryModel(*device, designFile))
            model->loadMemories();
    }
}

void ZvDesignFileManager::forgetDeviceMemories()
{
    // The models point at the catalog's devices: they go before the catalog.
    ZvLvxEnv::clearMemoryModels();
}

std::unique_ptr<ZvOpenNewFileData> ZvDesignFileManager::newDesignData(const QString &path)
{
    // Nothing new is asked for where a save that did not finish left the
    // design hidden beside its name: createFile opens what stands there.
    if (designLeftHiddenBySave(path))
        return std::make_unique<ZvDesignData>(ZvOpenNewFileData::accepted, path, QStringList(), QStringList());
    // An unset optional means that no devices are expected, which differs from an empty list.
    // Expected devices A, B, C give A as main device and B, C as additional ones; A alone gives A
    // and a list that is set but empty.
    std::optional<QString> mainDevice;
    std::optional<QStringList> additionalDevices;
    if (m_expectedDevices) {
        QStringList devices = m_expectedDevices->deviceList();
        if (!devices.isEmpty()) {
            mainDevice = devices.takeFirst();
            additionalDevices = devices;
        }
    }
    return m_designPrompts->promptForNewDesignData(path, mainDevice, additionalDevices);
}

// Returns the path on success and an empty string on failure. The order matters: refuse links and
// locked designs first, then move an existing design aside, then create, and at the end either put
// the old design back or delete it.
QString ZvDesignFileManager::createFile(std::unique_ptr<ZvOpenNewFileData> data)
{
    // Null data and data of another type both give a null pointer here, and the call ends without
    // touching the disk.
    const auto *design = dynamic_cast<const ZvDesignData *>(data.get());
    if (!design)
        return QString();
    const QString path = design->path;
    // The server puts such a design back as it opens it, or refuses naming
    // each hidden copy: one rule wherever the design is opened.
    if (design->devices.isEmpty() && designLeftHiddenBySave(path))
        return openDesign(path, false, QStringList()) ? path : QString();

    // An existing design is moved aside, not deleted, until the new one is
    // open: a failed create puts it back. Through the design folder's tree
    // and by renames that replace nothing: a dangling link at a candidate
    // name is skipped, never written through.
    const QFileInfo designFile(path);
    const OutsideTree folder = OutsideTree::open(designFile.absolutePath());
    const QByteArray name = QFile::encodeName(designFile.fileName());
    // Stays empty unless a design was moved aside; the restore and the final removal both test it
    // to know whether there is anything to handle.
    QByteArray backup;
    // A link may lead anywhere, or nowhere yet: neither it nor what it
    // names is the manager's to move, replace or write through.
    if (folder.isOpen() && folder.type(name) == TreeEntryType::Link) {
        m_designPrompts->showError(
            tr("Cannot create \"%1\" because a link stands there (to \"%2\"); a design is created only where no file "
               "or link stands.")
                .arg(path, QFile::decodeName(folder.linkTarget(name).value_or(QByteArray()))));
        return QString();
    }
    if (folder.isOpen() && folder.type(name) != TreeEntryType::Missing) {
        // For a design a.x this looks for a.x.lock beside it. The test comes before the rename, so
        // a locked design keeps its name.
        if (folder.type(name + ".lock") != TreeEntryType::Missing) {
            m_designPrompts->showError(tr("Cannot create \"%1\" because it already exists and is locked.").arg(path));
            return QString();
        }
        // Declared outside the loop so that the message below can describe the last rename that
        // failed.
        TreeResult moved;
        // Tries .backup-0 to .backup-999 in turn. If a.x.backup-0 is taken, the rename fails with
        // EEXIST and a.x.backup-1 is next; other errors, such as a missing write permission, would
        // fail for each number, so they end the loop at once.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const QByteArray candidate = name + ".backup-" + QByteArray::number(attempt);
            moved = folder.rename(name, candidate, TreeRenameMode::NoReplace);
            if (moved.ok())
                backup = candidate;
            if (moved.error != EEXIST && moved.error != ENOTEMPTY)
                break;
        }
        if (backup.isEmpty()) {
            m_designPrompts->showError(tr("Cannot create \"%1\" because it already exists.").arg(path)
                                       + QLatin1Char('\n') + moved.describe());
            return QString();
        }
    }
    // Whatever a failed create left is not the user's: the design takes its
    // place again in one rename.
    const auto restoreBackup = [&] {
        // Nothing was moved aside, so there is nothing to put back; going on would rename an empty
        // name.
        if (backup.isEmpty())
            return;
        if (const TreeResult restored = folder.rename(backup, name, TreeRenameMode::Replace); !restored.ok())
            m_designPrompts->showError(tr("The former \"%1\" stays as \"%2\": %3")
                                           .arg(path, folder.pathOf(backup), restored.describe()));
    };

    // By now an existing design may have been moved aside, so it has to be put back before the
    // user reads that no devices were given.
    if (design->devices.isEmpty()) {
        restoreBackup();
        m_designPrompts->showError(
            tr("File not found on disk; the provided path may be incorrect.\n\nAttempt to create new file at "
               "provided path failed: %1\nCreating a new configuration file requires the following command line "
               "options:\n--design <DESIGN_FILE> --check-mpn-list <COMMA_SEPARATED_MPN_LIST> [--library "
               "<COMMA_SEPARATED_LIST_OF_LIBRARIES>]")
                .arg(tr("No MPN information provided.")),
            path);
        return QString();
    }
    if (!openDesign(path, true, design->devices)) {
        // The server never writes over a design; whatever a failed create
        // left is not the user's.
        restoreBackup();
        return QString();
    }
    // The old design is deleted only after the new one has opened; until this point the backup is
    // the sole copy of it.
    if (!backup.isEmpty())
        folder.remove(backup);
    return path;
}

// Without a client the server call is skipped and only the clean-up runs, so closing with nothing
// open succeeds. False means that the discard call threw a Thrift exception; modifiers, memory
// models and catalog have then not been cleared here, and the caller must do it, as abandonOpen
// does.
bool ZvDesignFileManager::closeDesign()
{
    ZvScopedFlag busy(m_busy);
    if (m_client) {
        try {
            callServer([](rpc::ConfiguratorServerThriftIf &server) { server.discardEditsAsync(); });
        } catch (const apache::thrift::TException &exception) {
            onFatalServerException(exception);
            return false;
        }
    }
    dropDesign();
    forgetDeviceMemories();
    m_catalog.reset();
    return true;
}

// Releases the connection and what depends on it, but not the catalog or the memory models, which
// the caller clears if they must go too. It also forgets the expected devices, so they serve one
// design and have to be set again for the next open. The timer stops first, before the client it
// polls through is gone.
void ZvDesignFileManager::dropDesign()
{
    m_pollTimer->stop();
    m_expectedDevices.reset();
    m_baselineNotices.clear();
    qDeleteAll(m_deviceModifiers);
    m_deviceModifiers.clear();
    m_client.reset();
}

void ZvDesignFileManager::rebuildDeviceModifiers()
{
    // The map is emptied before the server is asked. If fetchSelectedDevices throws, no pointer to
    // a deleted modifier is left behind.
    qDeleteAll(m_deviceModifiers);
    m_deviceModifiers.clear();
    for (const ZvSelectedDevice &device : fetchSelectedDevices()) {
        auto *modifier = new ZvDesignFileDeviceModifier(this, device);
        connect(modifier, &ZvDesignFileDeviceModifier::paramValueChanged, this,
                &ZvDesignFileManager::paramValueChanged);
        const QString deviceId = device.deviceId;
        // The lambda holds its own copy of the id, as it is called long after the loop and its
        // device list have ended.
        connect(modifier, &ILvxDesignFileDeviceModifier::locationChanged, this,
                [this, deviceId](const std::set<QString> &ids) { emit locationChanged(deviceId, ids); });
        connect(modifier, &ZvDesignFileDeviceModifier::pollServerNotifications, this,
                &ZvDesignFileManager::pollServerMessages);
        // If the server lists one id twice, the later entry wins and the earlier modifier is
        // deleted, since insert would merely overwrite the pointer. For a new id value() gives
        // null, and deleting null does nothing.
        delete m_deviceModifiers.value(deviceId);
        m_deviceModifiers.insert(deviceId, modifier);
    }
}

// Throws std::out_of_range for an unknown id and so never returns a missing entry as null. Code
// that must go on with an unknown id looks into m_deviceModifiers with value() and tests for null,
// as notifyDesignChanges does.
ZvDesignFileDeviceModifier *ZvDesignFileManager::deviceModifier(const QString &deviceId) const
{
    const auto found = m_deviceModifiers.constFind(deviceId);
    if (found == m_deviceModifiers.constEnd())
        throw std::out_of_range("No device modifier for device id " + deviceId.toStdString());
    return *found;
}

void ZvDesignFileManager::notifyDesignChanges(const ZvDesignChanges &changes)
{
    // Changes without a device id or without content are dropped silently; an id that matches no
    // modifier is logged below, because it does name a device.
    if (changes.deviceId.empty() || changes.isEmpty())
        return;
    const QString deviceId = QString::fromStdString(changes.deviceId);
    ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId);
    if (!modifier) {
        qCWarning(loggingCategoryLocal).noquote() << QStringLiteral("Device id not found: %1.").arg(deviceId);
        return;
    }
    modifier->emitDesignChanges(changes);
}

// For callers that can live with an empty list when the server fails: the error is only logged.
// Use readSelectedDevices where a failure must be told apart from a design without devices.
ZvSelectedDevices ZvDesignFileManager::selectedDevices()
{
    const ZvResultOrError<ZvSelectedDevices> devices = readSelectedDevices();
    if (!devices.hasValue()) {
        qCWarning(loggingCategoryLocal).noquote() << QStringLiteral("getDevices failed: ") + devices.status().message();
        return {};
    }
    return devices.value();
}

// Turns Thrift exceptions into a failed result. An application exception leaves the connection
// alone, while other Thrift exceptions also go to onFatalServerException; the more derived type
// has to be caught first. Exceptions that are not Thrift's pass through to the caller.
ZvResultOrError<ZvSelectedDevices> ZvDesignFileManager::readSelectedDevices()
{
    try {
        return fetchSelectedDevices();
    } catch (const apache::thrift::TApplicationException &exception) {
        return failureStatus(QString::fromUtf8(exception.what()));
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
        return failureStatus(QString::fromUtf8(exception.what()));
    }
}

// Lets exceptions from the server call escape, which openDesign relies on to fail. If callServer
// answers false, the list is empty.
ZvSelectedDevices ZvDesignFileManager::fetchSelectedDevices()
{
    ZvSelectedDevices devices;
    std::vector<rpc::DeviceDesc> reply;
    if (!callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.getDevices(reply); }))
        return devices;
    // Counted in a pass of its own, since the first device of a part number must already know
    // whether another one follows.
    std::map<std::string, int> occurrences;
    for (const rpc::DeviceDesc &device : reply)
        ++occurrences[device.mpn];
    std::map<std::string, int> running;
    for (const rpc::DeviceDesc &device : reply) {
        const QString partNumber = QString::fromStdString(device.mpn);
        QString displayName = partNumber;
        // Only repeated part numbers get a number, counted from 0 in the server's order: X, Y, X
        // become "X (0)", "Y" and "X (1)". The plain part number is stored separately and stays
        // usable for catalog lookups.
        if (occurrences[device.mpn] > 1)
            displayName = QStringLiteral("%1 (%2)").arg(partNumber, QString::number(running[device.mpn]++));
        devices.push_back({partNumber, QString::fromStdString(device.id), displayName,
                           QString::fromStdString(device.category)});
    }
    return devices;
}

} // namespace norda::config_toolkit
