#include "design/designfilemanager.h"

#include "binding/lvxenv.h"
#include "codegen/memorymodel.h"
#include "design/designfixup.h"
#include "design/designfileuserprompts.h"
#include "design/designundocommands.h"
#include "design/devicemodifier.h"
#include "foundation/chiplocation.h"
#include "foundation/records/location.h"
#include "design/scopedguards.h"
#include "design/servicecalls.h"
#include "design/undotexts.h"
#include "devicedb/catalog/dccatalog.h"
#include "foundation/pathutils.h"
#include "foundation/records/fixit.h"
#include "foundation/records/noticeset.h"
#include "foundation/records/stringlists.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/tool.h"
#include "server_client/timing.h"
#include "toolkit/log.h"
#include "toolkit/logcategories.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <deque>
#include <type_traits>
#include <atomic>
#include <map>
#include <stdexcept>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;
namespace client = ::norda::config_hw::client;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;
using varentek::lvx::shared_toolkit::loggingCategoryPerformance;

namespace {

constexpr int serverApiVersion = 4;
constexpr int pollIntervalMs = 2000;
constexpr int shownCodeGenErrors = 3;

std::atomic<bool> fatalServerError{false};

const QString &serverToolName()
{
    static const QString name = QStringLiteral("tesserad");
    return name;
}

std::vector<std::filesystem::path> toPaths(const QStringList &paths)
{
    std::vector<std::filesystem::path> converted;
    converted.reserve(paths.size());
    for (const QString &path : paths)
        converted.emplace_back(path.toStdWString());
    return converted;
}

ZvNotice makeNotice(ZvDesignFileManager *manager, const rpc::Notice &notice, bool withBatches)
{
    ZvNoticeFixups fixups;
    for (const rpc::Fixit &fixit : notice.fixits)
        fixups.append(std::make_shared<ZvDesignFileFixup>(manager, fixit));
    if (withBatches && notice.__isset.fixitBatches) {
        for (const rpc::FixitBatch &batch : notice.fixitBatches)
            fixups.append(std::make_shared<ZvDesignFileFixup>(manager, batch));
    }
    return ZvNotice(notice, std::move(fixups));
}

// Equal multisets of exact texts: the same part numbers, each as often.
bool samePartNumbers(QStringList current, QStringList wanted)
{
    std::sort(current.begin(), current.end());
    std::sort(wanted.begin(), wanted.end());
    return current == wanted;
}

} // namespace

ILvxDesignFileManager::~ILvxDesignFileManager() = default;

ZvDesignFileManager::ZvDesignFileManager()
    : ZvDesignFileManager(std::nullopt, new ZvDesignFileUserPrompts, new QUndoStack, nullptr, false)
{}

ZvDesignFileManager::ZvDesignFileManager(const std::optional<ZvExpectedDevices> &expectedDevices,
                                         ZvDesignFileUserPrompts *prompts, QUndoStack *undoStack, QObject *parent,
                                         bool acquireEditPermission)
    : ILvxDesignFileManager(prompts, undoStack, parent, true)
    , m_designPrompts(prompts)
    , m_expectedDevices(expectedDevices)
    , m_acquireEditPermission(acquireEditPermission)
    , m_pollTimer(new QTimer(this))
{
    m_pollTimer->setInterval(pollIntervalMs);
    m_pollTimer->setSingleShot(false);
    connect(m_pollTimer, &QTimer::timeout, this, &ZvDesignFileManager::pollFromTimer);
    connect(this, &ILvxDesignFileManager::locationChanged, this, &ZvFileManager::fileModified);
}

ZvDesignFileManager::~ZvDesignFileManager()
{
    forgetDeviceMemories();
    m_catalog.reset();
    m_expectedDevices.reset();
    m_baselineNotices.clear();
    qDeleteAll(m_deviceModifiers);
    m_deviceModifiers.clear();
    m_client.reset();
}

// Undo and redo actions ----------------------------------------------------

QAction *ZvDesignFileManager::createUndoAction(QObject *parent)
{
    // The stack's own action is never handed out: the manager keeps it.
    m_stackUndoAction = m_undoStack->createUndoAction(this, undoTitle());
    m_undoAction = new QAction(parent);
    m_undoAction->setEnabled(m_undoStack->canUndo());
    m_undoAction->setText(m_stackUndoAction->text());
    m_undoAction->setIcon(undoIcon());
    m_undoAction->setShortcuts(QKeySequence::Undo);
    m_undoAction->setStatusTip(undoActionTip());
    connect(m_undoStack, &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
    connect(m_undoStack, &QUndoStack::undoTextChanged, this, &ZvDesignFileManager::trampolineUndoPrefixedText);
    connect(m_undoAction, &QAction::triggered, this, &ZvDesignFileManager::trampolineUndo);
    return m_undoAction;
}

QAction *ZvDesignFileManager::createRedoAction(QObject *parent)
{
    m_stackRedoAction = m_undoStack->createRedoAction(this, redoTitle());
    m_redoAction = new QAction(parent);
    m_redoAction->setEnabled(m_undoStack->canRedo());
    m_redoAction->setText(m_stackRedoAction->text());
    m_redoAction->setIcon(redoIcon());
    m_redoAction->setShortcuts(QKeySequence::Redo);
    m_redoAction->setStatusTip(redoActionTip());
    connect(m_undoStack, &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
    connect(m_undoStack, &QUndoStack::redoTextChanged, this, &ZvDesignFileManager::trampolineRedoPrefixedText);
    connect(m_redoAction, &QAction::triggered, this, &ZvDesignFileManager::trampolineRedo);
    return m_redoAction;
}

void ZvDesignFileManager::trampolineUndoPrefixedText(const QString &)
{
    if (m_undoAction && m_stackUndoAction)
        m_undoAction->setText(m_stackUndoAction->text());
}

void ZvDesignFileManager::trampolineRedoPrefixedText(const QString &)
{
    if (m_redoAction && m_stackRedoAction)
        m_redoAction->setText(m_stackRedoAction->text());
}

void ZvDesignFileManager::trampolineUndo()
{
    trampoline(true);
}

void ZvDesignFileManager::trampolineRedo()
{
    trampoline(false);
}

// Only the holder of the server's edit permission may change the design.
void ZvDesignFileManager::trampoline(bool undo)
{
    ZvScopedFlag busy(m_busy);
    const client::ServerConnection connection = m_client;
    try {
        rpc::Response permission;
        if (connection)
            connection->acquireEditPermission(permission);
        if (!connection || permission.type != rpc::ResponseType::OK) {
            m_designPrompts->showError(
                undo ? tr("Another configurator has the edit lock. You cannot 'undo' an operation.")
                     : tr("Another configurator has the edit lock. You cannot 'redo' an operation."));
            return;
        }
        if (undo)
            m_undoStack->undo();
        else
            m_undoStack->redo();
        if (m_undoStack->isClean()) {
            rpc::Response ignored;
            connection->discardEdits(ignored);
        }
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
    }
}

// Opening and closing -------------------------------------------------------

client::ServerConnectionResult ZvDesignFileManager::startServer(const QString &path, const QStringList &libraryPaths,
                                                                bool create, const QStringList &partNumbers)
{
    client::setThriftOutputCallback([](const char *line) { qDebug().noquote() << line; });
    client::setTimingCallback([](const char *line) { qCDebug(loggingCategoryPerformance).noquote() << line; });

    client::ServerConnectionResult result = client::HardwareConfigClientError(
        client::HardwareConfigClientErrc::SERVER_NOT_FOUND,
        tr("\"%1\" not found in tools directory").arg(serverToolName()).toStdString());
    QElapsedTimer elapsed;
    elapsed.start();
    const std::string displayName = QCoreApplication::applicationName().toStdString();
    const std::vector<std::filesystem::path> libraries = toPaths(libraryPaths);
    const std::vector<std::string> parts = toStdStringVector(partNumbers);
    const std::filesystem::path design = path.toStdWString();
    client::IHardwareConfigClientUserPrompts *clientPrompts = m_designPrompts;

    if (const auto tools = ZvLvxEnv::toolsDatabase()) {
        if (const auto tool = tools->findToolByName(serverToolName())) {
            const auto program = tool->findProgram(serverToolName());
            if (!program)
                return result;
            const QString executable = tool->directory().absoluteFilePath(program->exe);
            qCDebug(loggingCategoryPerformance).noquote()
                << QStringLiteral("findToolByName time=%1ms").arg(elapsed.elapsed());
            client::connectByServerPath(result, displayName, executable.toStdWString(), serverApiVersion, design,
                                        libraries, create, parts, clientPrompts);
            return result;
        }
    }
    const QString toolsDir = ZvLvxEnv::toolsDirectory().absolutePath();
    client::connectByToolsDir(result, displayName, toolsDir.toStdWString(), serverApiVersion, design, libraries,
                              create, parts, clientPrompts);
    return result;
}

ZvResultOrError<ZvLibraryInfo> ZvDesignFileManager::libraryInfo(const QString &path)
{
    return ZvLvxEnv::loadDeviceSupportInfo(path);
}

bool ZvDesignFileManager::loadFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        m_designPrompts->showError(tr("Error loading file. File not found."), path);
        return false;
    }
    return openDesign(path, false, QStringList());
}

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
        if (started.error().code != client::HardwareConfigClientErrc::LOCK_REMOVAL_DECLINED) {
            m_designPrompts->showError(
                tr("Error loading file. %1 ").arg(QString::fromStdString(started.error().fullText())), path);
        }
        return false;
    }

    m_client = started.value();
    m_connectionLost = false;
    QStringList serverLibraryPaths;
    try {
        rebuildDeviceModifiers();
        rpc::FilePropertyMessages messages;
        m_client->getFilePropertyMessages(messages);
        if (messages.__isset.warningFormatChangeOnSaveMsg) {
            m_formatChangeWarning = QString::fromStdString(messages.warningFormatChangeOnSaveMsg);
            m_designPrompts->showWarning(m_formatChangeWarning, path, QString());
        }
        std::vector<std::string> serverPaths;
        m_client->getDeviceLibraryPaths(serverPaths);
        serverLibraryPaths = toQStringList(serverPaths);
    } catch (const std::exception &exception) {
        abandonOpen();
        m_designPrompts->showError(tr("Error loading file data. %1 ").arg(QString::fromUtf8(exception.what())), path);
        return false;
    }

    try {
        if (m_acquireEditPermission) {
            rpc::Response permission;
            m_client->acquireEditPermission(permission);
            if (permission.type != rpc::ResponseType::OK) {
                dropDesign();
                m_designPrompts->showError(tr("Error preparing to edit."),
                                           QString::fromStdString(permission.message));
                return false;
            }
        }
        if (m_expectedDevices) {
            rpc::Response ignored;
            m_client->setMpnsToVerify(ignored, toStdStringVector(m_expectedDevices->mpnList));
        }
    } catch (const apache::thrift::TApplicationException &exception) {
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
    m_catalog = std::make_unique<devicedb::ZvDcCatalog>(ZvLibraryInfo(0, serverLibraryPaths));

    // The device list is read again after the catalog: a server that fails
    // now fails the open as in its first calls, nothing escapes it.
    ZvSelectedDevices devices;
    try {
        devices = selectedDevices();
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

    loadDeviceMemories(path, devices);
    m_pollTimer->start();
    return true;
}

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
        if (getMemoryLocation(selected.deviceId).id().isEmpty())
            continue;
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

QString ZvDesignFileManager::createFile(std::unique_ptr<ZvOpenNewFileData> data)
{
    const auto *design = dynamic_cast<const ZvDesignData *>(data.get());
    if (!design)
        return QString();
    const QString path = design->path;

    // An existing design is moved aside, not deleted, until the new one is
    // open: a failed create puts it back.
    QString backup;
    if (QFileInfo::exists(path)) {
        if (QFileInfo::exists(path + QStringLiteral(".lock"))) {
            m_designPrompts->showError(tr("Cannot create \"%1\" because it already exists and is locked.").arg(path));
            return QString();
        }
        for (int attempt = 0; backup.isEmpty() && attempt < 1000; ++attempt) {
            const QString candidate = path + QStringLiteral(".backup-%1").arg(attempt);
            if (!QFileInfo::exists(candidate) && QFile::rename(path, candidate))
                backup = candidate;
        }
        if (backup.isEmpty()) {
            m_designPrompts->showError(tr("Cannot create \"%1\" because it already exists.").arg(path));
            return QString();
        }
    }
    const auto restoreBackup = [&] {
        if (!backup.isEmpty()) {
            QFile::remove(path);
            QFile::rename(backup, path);
        }
    };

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
    if (!backup.isEmpty())
        QFile::remove(backup);
    return path;
}

bool ZvDesignFileManager::closeDesign()
{
    ZvScopedFlag busy(m_busy);
    if (m_client) {
        try {
            m_client->discardEditsAsync();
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
    qDeleteAll(m_deviceModifiers);
    m_deviceModifiers.clear();
    for (const ZvSelectedDevice &device : selectedDevices()) {
        auto *modifier = new ZvDesignFileDeviceModifier(this, device);
        connect(modifier, &ZvDesignFileDeviceModifier::paramValueChanged, this,
                &ZvDesignFileManager::paramValueChanged);
        const QString deviceId = device.deviceId;
        connect(modifier, &ILvxDesignFileDeviceModifier::locationChanged, this,
                [this, deviceId](const std::set<QString> &ids) { emit locationChanged(deviceId, ids); });
        connect(modifier, &ZvDesignFileDeviceModifier::pollServerNotifications, this,
                &ZvDesignFileManager::pollServerMessages);
        delete m_deviceModifiers.value(deviceId);
        m_deviceModifiers.insert(deviceId, modifier);
    }
}

ZvDesignFileDeviceModifier *ZvDesignFileManager::deviceModifier(const QString &deviceId) const
{
    const auto found = m_deviceModifiers.constFind(deviceId);
    if (found == m_deviceModifiers.constEnd())
        throw std::out_of_range("No device modifier for device id " + deviceId.toStdString());
    return *found;
}

void ZvDesignFileManager::notifyDesignChanges(const ZvDesignChanges &changes)
{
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

ZvSelectedDevices ZvDesignFileManager::selectedDevices()
{
    ZvSelectedDevices devices;
    if (!m_client)
        return devices;
    std::vector<rpc::DeviceDesc> reply;
    m_client->getDevices(reply);
    std::map<std::string, int> occurrences;
    for (const rpc::DeviceDesc &device : reply)
        ++occurrences[device.mpn];
    std::map<std::string, int> running;
    for (const rpc::DeviceDesc &device : reply) {
        const QString partNumber = QString::fromStdString(device.mpn);
        QString displayName = partNumber;
        if (occurrences[device.mpn] > 1)
            displayName = QStringLiteral("%1 (%2)").arg(partNumber, QString::number(running[device.mpn]++));
        devices.push_back({partNumber, QString::fromStdString(device.id), displayName,
                           QString::fromStdString(device.category)});
    }
    return devices;
}

// Per-device operations ------------------------------------------------------

namespace {

ZvStatus deviceNotFound(const QString &deviceId)
{
    return failureStatus(QCoreApplication::translate("QObject", "Device id not found: %1.").arg(deviceId));
}

// The modifier's answer, or notFound without a modifier.
template<typename Call, typename Result = std::invoke_result_t<Call, ZvDesignFileDeviceModifier &>>
Result forwardToModifier(ZvDesignFileDeviceModifier *modifier, Call &&call, Result notFound = Result())
{
    if (!modifier)
        return notFound;
    return call(*modifier);
}

template<typename Call>
void forwardCallToModifier(ZvDesignFileDeviceModifier *modifier, Call &&call)
{
    if (modifier)
        call(*modifier);
}

} // namespace

ZvDesignFileDeviceModifier *ZvDesignFileManager::findModifier(const QString &deviceId, const char *operation) const
{
    if (ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId))
        return modifier;
    // The shell asks with ids of its own; a wrong one must not end it.
    qCWarning(loggingCategoryLocal).noquote()
        << QStringLiteral("%1: Device id not found: %2.").arg(QString::fromLatin1(operation), deviceId);
    return nullptr;
}

ZvResultOrError<QList<ZvMemoryRegion>> ZvDesignFileManager::getMemoryRegions(const QString &deviceId)
{
    if (ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId))
        return modifier->getMemoryRegions();
    return failureStatus(tr("Unable to read memory regions. Device id not found: %1.").arg(deviceId));
}

ZvStatus ZvDesignFileManager::setMemoryRegions(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                               QList<ZvMemoryRegion> regions)
{
    if (ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId))
        return modifier->changeMemoryRegions(std::move(location), std::move(regions));
    return failureStatus(tr("Unable to set memory regions. Device id not found: %1.").arg(deviceId));
}

ZvLocationRecord ZvDesignFileManager::getMemoryLocation(const QString &deviceId)
{
    ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId);
    return modifier ? modifier->getMemoryLocation() : ZvLocationRecord();
}

ZvResultOrError<ZvLocationRecord> ZvDesignFileManager::getLocation(const QString &deviceId, const QString &locationId)
{
    if (deviceId.isEmpty())
        return failureStatus(QCoreApplication::translate("QObject", "Location not found. Device id not provided."));
    return forwardToModifier(
        findModifier(deviceId, "getLocation"),
        [&](ZvDesignFileDeviceModifier &modifier) { return modifier.getLocation(locationId); },
        ZvResultOrError<ZvLocationRecord>(deviceNotFound(deviceId)));
}

QStringList ZvDesignFileManager::getAliases(const QString &deviceId, const QString &locationId)
{
    if (deviceId.isEmpty())
        return {};
    return forwardToModifier(findModifier(deviceId, "getAliases"),
                             [&](ZvDesignFileDeviceModifier &modifier) { return modifier.getAliases(locationId); });
}

QStringList ZvDesignFileManager::getEnabledLocationsWithBehavior(const QString &deviceId, const QString &behaviorType)
{
    QStringList ids;
    if (deviceId.isEmpty() || !m_client)
        return ids;
    std::set<std::string> reply;
    m_client->getEnabledLocationsWithBehavior(reply, deviceId.toStdString(), behaviorType.toStdString());
    for (const std::string &id : reply)
        ids.append(QString::fromStdString(id));
    return ids;
}

QString ZvDesignFileManager::getParameterChoiceDisplayName(const QString &deviceId, const QString &locationId,
                                                           const QString &paramId, const QString &choiceId)
{
    if (!m_client)
        return {};
    rpc::LocationInfo location;
    location.deviceId = deviceId.toStdString();
    location.id = locationId.toStdString();
    std::string reply;
    m_client->getParameterChoiceDisplayName(reply, location, paramId.toStdString(), choiceId.toStdString());
    return QString::fromStdString(reply);
}

QString ZvDesignFileManager::devicePartNumber(const QString &deviceId)
{
    return forwardToModifier(findModifier(deviceId, "devicePartNumber"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.device().partNumber;
                             });
}

ZvStatus ZvDesignFileManager::resetParameters(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                              const QString &locationId, const QString &displayName)
{
    return forwardToModifier(findModifier(deviceId, "resetParameters"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.resetParameters(std::move(location), locationId, displayName);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

bool ZvDesignFileManager::updateRoute(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                      const ZvRouteUpdate &update)
{
    return forwardToModifier(findModifier(deviceId, "updateRoute"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 return modifier.changeRoute(std::move(location), update);
                             });
}

bool ZvDesignFileManager::updateRoute(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                      const ZvRouteUpdate &update, bool showErrors)
{
    return forwardToModifier(findModifier(deviceId, "updateRoute"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 return modifier.changeRoute(std::move(location), update, showErrors);
                             });
}

ZvStatus ZvDesignFileManager::updateLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                             const QString &text, const QString &locationId,
                                             const QString &displayName, const QMimeData *data)
{
    return forwardToModifier(findModifier(deviceId, "updateLocation"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.pastePersonality(std::move(location), text, locationId, displayName,
                                                                  data);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::enableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                             const QString &locationId, const QString &displayName)
{
    return forwardToModifier(findModifier(deviceId, "enableLocation"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.enableLocation(std::move(location), locationId, displayName);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::enableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                             const QString &locationId, const QString &displayName,
                                             const QString &templateId)
{
    return forwardToModifier(findModifier(deviceId, "enableLocation"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.enableLocation(std::move(location), locationId, displayName,
                                                                templateId);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::disableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                              const QString &locationId, const QString &displayName)
{
    return forwardToModifier(findModifier(deviceId, "disableLocation"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.disableLocation(std::move(location), locationId, displayName);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::setAliases(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                         const QString &locationId, const QString &displayName, QStringList aliases)
{
    return forwardToModifier(findModifier(deviceId, "setAliases"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.changeAliases(std::move(location), locationId, displayName,
                                                               std::move(aliases));
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::setPersonalityTemplate(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                                     const QString &locationId, const QString &displayName,
                                                     const QString &templateId)
{
    return forwardToModifier(findModifier(deviceId, "setPersonalityTemplate"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.changePersonality(std::move(location), locationId, displayName,
                                                                   templateId);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::setParameter(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                           const QString &locationId, const QString &locationDisplay,
                                           const QString &paramId, const QString &paramDisplay, const QString &value)
{
    return forwardToModifier(findModifier(deviceId, "setParameter"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.changeParameter(std::move(location), locationId, locationDisplay,
                                                                 paramId, paramDisplay, value);
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

ZvStatus ZvDesignFileManager::setParameters(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                            const QString &locationId, const QString &displayName,
                                            std::map<std::string, std::string> parameters)
{
    return forwardToModifier(findModifier(deviceId, "setParameters"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvStatus {
                                 return modifier.changeParameters(std::move(location), locationId, displayName,
                                                                  std::move(parameters));
                             },
                             ZvStatus(deviceNotFound(deviceId)));
}

QString ZvDesignFileManager::parentLocationId(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "parentLocationId"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.parentLocationId(locationId);
                             });
}

QString ZvDesignFileManager::rootLocationId(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "rootLocationId"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.rootLocationId(locationId);
                             });
}

bool ZvDesignFileManager::isLocationEnabled(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "isLocationEnabled"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 return modifier.hasInstantiatedPersonality(locationId);
                             });
}

bool ZvDesignFileManager::hasPersonalityTemplates(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "hasPersonalityTemplates"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 return modifier.hasPersonalityTemplates(locationId);
                             });
}

bool ZvDesignFileManager::canPaste(const QString &deviceId, const QMimeData *data, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "canPaste"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> bool {
                                 return modifier.canPaste(data, locationId);
                             });
}

QMimeData *ZvDesignFileManager::createMimeData(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "createMimeData"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QMimeData * {
                                 return modifier.createMimeData(locationId);
                             });
}

std::vector<ZvLocationRecord> ZvDesignFileManager::getAvailableLocations(const QString &deviceId)
{
    return forwardToModifier(findModifier(deviceId, "getAvailableLocations"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> std::vector<ZvLocationRecord> {
                                 return modifier.getAvailableLocations();
                             });
}

ZvRouteData ZvDesignFileManager::getRouteData(const QString &deviceId)
{
    return forwardToModifier(findModifier(deviceId, "getRouteData"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvRouteData {
                                 return modifier.getRouteData();
                             });
}

QString ZvDesignFileManager::getCodePreview(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getCodePreview"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getCodePreview(locationId);
                             });
}

std::vector<LvxParamView> ZvDesignFileManager::getParameters(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getParameters"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> std::vector<LvxParamView> {
                                 return modifier.getParameters(locationId);
                             });
}

QString ZvDesignFileManager::getDefaultName(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getDefaultName"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getDefaultName(locationId);
                             });
}

ZvLockReasons ZvDesignFileManager::getLockReason(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getLockReason"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvLockReasons {
                                 return modifier.getLockReason(locationId);
                             });
}

QString ZvDesignFileManager::personalityTemplateId(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "personalityTemplateId"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getPersonalityTemplateId(locationId);
                             });
}

QString ZvDesignFileManager::personalityTemplateDisplayName(const QString &deviceId, const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "personalityTemplateDisplayName"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getPersonalityTemplateFile(locationId);
                             });
}

std::vector<ZvPersonalityTemplate> ZvDesignFileManager::getPersonalityTemplates(const QString &deviceId,
    const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getPersonalityTemplates"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> std::vector<ZvPersonalityTemplate> {
                                 return modifier.getPersonalityTemplates(locationId);
                             });
}

QList<ZvSelectableItem> ZvDesignFileManager::personalityTemplateItems(const QString &deviceId,
                                                                      const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "personalityTemplateItems"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QList<ZvSelectableItem> {
                                 return modifier.getPersonalityTemplateItems(locationId);
                             });
}

ZvResultOrError<ZvPersonality> ZvDesignFileManager::getInstantiatedPersonality(const QString &deviceId,
    const QString &locationId)
{
    return forwardToModifier(findModifier(deviceId, "getInstantiatedPersonality"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvResultOrError<ZvPersonality> {
                                 return modifier.getInstantiatedPersonality(locationId);
                             },
                             ZvResultOrError<ZvPersonality>(deviceNotFound(deviceId)));
}

QString ZvDesignFileManager::parameterValue(const QString &deviceId, const QString &locationId, const QString &paramId)
{
    return forwardToModifier(findModifier(deviceId, "parameterValue"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getParameterValue(locationId, paramId);
                             });
}

QString ZvDesignFileManager::parameterDisplayValue(const QString &deviceId, const QString &locationId,
                                                   const QString &name)
{
    return forwardToModifier(findModifier(deviceId, "parameterDisplayValue"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QString {
                                 return modifier.getExposedMember(locationId, name);
                             });
}

void ZvDesignFileManager::locationsWithBehaviors(const QString &deviceId, const QStringList &behaviorTypes,
                                                 std::vector<ZvLocationRecord> &out)
{
    forwardCallToModifier(findModifier(deviceId, "locationsWithBehaviors"),
                          [&](ZvDesignFileDeviceModifier &modifier) { modifier.findLocations(behaviorTypes, out); });
}

void ZvDesignFileManager::locationsWithBehaviors(const QString &deviceId, const QStringList &behaviorTypes,
                                                 std::vector<ZvLocationRecord> &out, bool checkLocks)
{
    forwardCallToModifier(findModifier(deviceId, "locationsWithBehaviors"),
                          [&](ZvDesignFileDeviceModifier &modifier) {
                              modifier.findLocations(behaviorTypes, out, checkLocks);
                          });
}

void ZvDesignFileManager::locationsWithBehavior(const QString &deviceId, const QString &behaviorType,
                                                std::vector<ZvLocationRecord> &out)
{
    forwardCallToModifier(findModifier(deviceId, "locationsWithBehavior"),
                          [&](ZvDesignFileDeviceModifier &modifier) { modifier.findLocations(behaviorType, out); });
}

void ZvDesignFileManager::locationsWithBehavior(const QString &deviceId, const QString &behaviorType,
                                                std::vector<ZvLocationRecord> &out, bool checkLocks)
{
    forwardCallToModifier(findModifier(deviceId, "locationsWithBehavior"),
                          [&](ZvDesignFileDeviceModifier &modifier) {
                              modifier.findLocations(behaviorType, out, checkLocks);
                          });
}

ZvNotices ZvDesignFileManager::deviceNotices(const QString &deviceId, const ZvNotices &notices)
{
    return forwardToModifier(findModifier(deviceId, "deviceNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getDeviceNotices(notices);
                             });
}

ZvNotices ZvDesignFileManager::deviceNotices(const QString &deviceId)
{
    return forwardToModifier(findModifier(deviceId, "deviceNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getDeviceNotices();
                             });
}

ZvNotices ZvDesignFileManager::behaviorNotices(const QString &deviceId, const ZvNotices &notices,
                                               const QStringList &behaviorTypes)
{
    return forwardToModifier(findModifier(deviceId, "behaviorNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getLocationNotices(notices, behaviorTypes);
                             });
}

ZvNotices ZvDesignFileManager::behaviorNotices(const QString &deviceId, const ZvNotices &notices,
                                               const QString &behaviorType)
{
    return forwardToModifier(findModifier(deviceId, "behaviorNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getLocationNotices(notices, behaviorType);
                             });
}

ZvNotices ZvDesignFileManager::behaviorNotices(const QString &deviceId, const QString &behaviorType)
{
    return forwardToModifier(findModifier(deviceId, "behaviorNotices"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvNotices {
                                 return modifier.getLocationNotices(behaviorType);
                             });
}

QStringList ZvDesignFileManager::reservedListQuery(const QString &deviceId, bool first, bool second,
                                                   const QString &argument)
{
    return forwardToModifier(findModifier(deviceId, "reservedListQuery"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> QStringList {
                                 return modifier.reservedListQuery(first, second, argument);
                             });
}

std::shared_ptr<ZvDiagramShapeData> ZvDesignFileManager::getDiagramShapeData(const QString &deviceId,
    const QString &resourceId, const QString &diagramType, bool requiresRoutingData)
{
    return forwardToModifier(findModifier(deviceId, "getDiagramShapeData"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> std::shared_ptr<ZvDiagramShapeData> {
                                 return modifier.getDiagramShapeData(resourceId, diagramType, requiresRoutingData);
                             });
}

ZvDiagramJson ZvDesignFileManager::getDiagramJSON(const QString &deviceId, const QString &resourceId,
                                                  const QString &diagramType, bool requiresRoutingData)
{
    return forwardToModifier(findModifier(deviceId, "getDiagramJSON"),
                             [&](ZvDesignFileDeviceModifier &modifier) -> ZvDiagramJson {
                                 return modifier.getDiagramJSON(resourceId, diagramType, requiresRoutingData);
                             });
}

ZvResultOrError<QString> ZvDesignFileManager::promptForSpecificDeviceId(const QStringList &behaviorTypes)
{
    if (m_fileName.isEmpty())
        return failureStatus(tr("promptForSpecificDeviceId: file not open"));
    ZvSelectedDevices candidates;
    for (const ZvSelectedDevice &device : selectedDevices()) {
        ZvDesignFileDeviceModifier *modifier = findModifier(device.deviceId, "promptForSpecificDeviceId");
        if (!modifier)
            continue;
        for (const QString &behaviorType : behaviorTypes) {
            std::vector<ZvLocationRecord> locations;
            modifier->findLocations(behaviorType, locations);
            if (!locations.empty() && std::find(candidates.begin(), candidates.end(), device) == candidates.end())
                candidates.push_back(device);
        }
    }
    if (candidates.empty())
        return failureStatus(tr("No devices found that support this feature."));
    if (candidates.size() == 1)
        return candidates.front().deviceId;
    return m_designPrompts->promptForDeviceId(candidates);
}

ZvResultOrError<QString> ZvDesignFileManager::promptForSpecificDeviceId(const QString &behaviorType)
{
    return promptForSpecificDeviceId(QStringList{behaviorType});
}

std::unique_ptr<ZvLocation> ZvDesignFileManager::findPersonalityLocation(const QString &identifierName)
{
    for (const ZvSelectedDevice &device : selectedDevices()) {
        ZvDesignFileDeviceModifier *modifier = findModifier(device.deviceId, "findPersonalityLocation");
        if (!modifier)
            continue;
        std::deque<ZvLocationRecord> queue;
        for (ZvLocationRecord &location : modifier->getAvailableLocations())
            queue.push_back(std::move(location));
        while (!queue.empty()) {
            const ZvLocationRecord location = std::move(queue.front());
            queue.pop_front();
            for (ZvLocationRecord &child : location.children())
                queue.push_back(std::move(child));
            const ZvResultOrError<ZvPersonality> personality = modifier->getInstantiatedPersonality(location.id());
            if (personality.hasValue() && personality.value().identifierName() == identifierName) {
                return std::make_unique<ZvLocationInfoLocation>(device.deviceId, location.id(),
                                                                personality.value().personalityTemplate().id(),
                                                                QString(), QString());
            }
        }
    }
    return nullptr;
}

std::unique_ptr<ZvLocationInfoLocation> ZvDesignFileManager::makeLocation(const QString &deviceId,
                                                                          const QString &locationId,
                                                                          const QString &name)
{
    return std::make_unique<ZvLocationInfoLocation>(deviceId, locationId, QString(), name, QString());
}

std::unique_ptr<ZvLocationInfoLocation> ZvDesignFileManager::makeLocationFromPath(const QString &deviceId,
                                                                                  const QString &path)
{
    QString parentPart;
    QString lastElement;
    const ZvResultOrError<fitter::fitlib::ZvFitChipLocation> parsed = fitter::fitlib::ZvFitChipLocation::parse(path);
    if (parsed.hasValue() && parsed.value().levelCount() > 0) {
        const fitter::fitlib::ZvFitChipLocation &location = parsed.value();
        const int last = int(location.levelCount()) - 1;
        lastElement = fitter::fitlib::makeIndexedName(location.nameAt(last), location.indexAt(last));
        parentPart = location.parent().text();
    }
    return std::make_unique<ZvLocationInfoLocation>(deviceId, parentPart, QString(), lastElement, QString());
}

devicedb::ZvDcCatalog *ZvDesignFileManager::catalog()
{
    return m_catalog.get();
}

ZvDesignFileUserPrompts *ZvDesignFileManager::prompts()
{
    return m_designPrompts;
}

void ZvDesignFileManager::beginWaitCursor()
{
    m_designPrompts->beginWaitCursor();
}

void ZvDesignFileManager::endWaitCursor()
{
    m_designPrompts->endWaitCursor();
}

// The fatal path ------------------------------------------------------------

void ZvDesignFileManager::onFatalServerException(const std::exception &exception)
{
    m_connectionLost = true;
    if (fatalServerError.exchange(true))
        return;
    qCInfo(loggingCategoryLocal).noquote()
        << QStringLiteral("Fatal server exception: ") + QString::fromUtf8(exception.what());
    m_designPrompts->showError(tr("A fatal error has occurred.\nThe configurator will now exit."));
    QCoreApplication::exit(1);
}

bool ZvDesignFileManager::fatalServerErrorOccurred()
{
    return fatalServerError.load();
}

// Saving, code generation and server messages --------------------------------

bool ZvDesignFileManager::saveFile(bool generateCode, bool force)
{
    ZvScopedFlag busy(m_busy);
    rpc::Response saved;
    saved.type = rpc::ResponseType::ERROR;
    saved.message = tr("Cannot save because the design file is not open.").toStdString();
    bool codeGenAttempted = false;
    // A generation that an exception interrupted did not succeed.
    rpc::Response generated;
    generated.type = rpc::ResponseType::ERROR;
    if (m_client) {
        try {
            m_client->saveFile(saved, force);
            if (saved.type == rpc::ResponseType::OK && generateCode) {
                codeGenAttempted = true;
                m_client->generateCode(generated, std::string());
                std::vector<rpc::Notice> reply;
                m_client->getNotices(reply);
                m_baselineNotices.clear();
                for (const rpc::Notice &notice : reply)
                    m_baselineNotices.append(makeNotice(this, notice, false));
            }
        } catch (const apache::thrift::TApplicationException &exception) {
            saved.type = rpc::ResponseType::ERROR;
            saved.message = exception.what();
        } catch (const apache::thrift::TException &exception) {
            onFatalServerException(exception);
            emit saveFileAttempted(false, QString::fromUtf8(exception.what()), false, std::nullopt, std::nullopt);
            return false;
        }
    }

    const bool saveOk = saved.type == rpc::ResponseType::OK;
    const QString saveMessage = QString::fromStdString(saved.message);
    if (!saveOk) {
        m_designPrompts->showError(saveMessage);
    } else if (codeGenAttempted && generated.type != rpc::ResponseType::OK) {
        QString details = codeGenErrorDetails();
        if (details.isEmpty())
            details = QString::fromStdString(generated.message);
        emit codeGenerationFailed(
            tr("<p>File successfully saved but there were errors generating the configuration code.</p>"), QString(),
            details);
    }
    emit saveFileAttempted(saveOk, saveOk ? std::nullopt : std::optional<QString>(saveMessage), codeGenAttempted,
                           codeGenAttempted ? std::optional<bool>(generated.type == rpc::ResponseType::OK)
                                            : std::nullopt,
                           std::nullopt);
    return saveOk;
}

ZvStatus ZvDesignFileManager::generateCode(const QString &outputFolder)
{
    ZvScopedFlag busy(m_busy);
    const std::string folder = outputFolder.toStdString();
    return callService(*this, tr("generateCode: design file is not open"),
                       [&](rpc::ConfiguratorServerThriftIf &connection, rpc::Response &response) {
                           connection.generateCode(response, folder);
                       });
}

void ZvDesignFileManager::pollFromTimer()
{
    if (m_busy)
        return;
    pollServerMessages();
}

void ZvDesignFileManager::pollServerMessages()
{
    if (!m_client)
        return;
    ZvScopedFlag busy(m_busy);
    std::vector<rpc::ServerMessage> messages;
    try {
        m_client->getServerMessages(messages);
    } catch (const apache::thrift::TApplicationException &exception) {
        qWarning().noquote() << QStringLiteral("getServerMessages failed: ") + QString::fromUtf8(exception.what());
        return;
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
        return;
    }
    for (const rpc::ServerMessage &message : messages) {
        switch (message.type) {
        case rpc::ServerMessageType::STATE_CHANGED: {
            std::map<QString, std::set<QString>> changed;
            for (const rpc::LocationInfo &location : message.changedLocations)
                changed[QString::fromStdString(location.deviceId)].insert(QString::fromStdString(location.id));
            for (const auto &[deviceId, ids] : changed)
                applyToModifier(deviceId, ids);
            break;
        }
        case rpc::ServerMessageType::SNAPSHOTS_INVALID:
            m_undoStack->clear();
            emit snapshotsInvalid();
            break;
        case rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED:
            try {
                rebuildDeviceModifiers();
            } catch (const apache::thrift::TException &exception) {
                onFatalServerException(exception);
                return;
            }
            emit completeRefreshRequired();
            break;
        case rpc::ServerMessageType::DEVICES_CHANGED: {
            QMap<QString, QString> mapping;
            for (const auto &[from, to] : message.deviceMapping)
                mapping.insert(QString::fromStdString(from), QString::fromStdString(to));
            emit selectedDevicesChanged(mapping);
            break;
        }
        }
        if (!m_client)
            return;
    }
}

void ZvDesignFileManager::applyToModifier(const QString &deviceId, const std::set<QString> &ids)
{
    if (ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId))
        modifier->notifyLocationsChanged(ids);
}

QString ZvDesignFileManager::serverLogFileName()
{
    if (!m_client)
        return QString();
    try {
        std::string name;
        m_client->logFileName(name);
        return QString::fromStdString(name);
    } catch (const apache::thrift::TApplicationException &exception) {
        qCWarning(loggingCategoryLocal).noquote()
            << QStringLiteral("Server call to 'logFileName' failed: ") + QString::fromUtf8(exception.what());
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
    }
    return QString();
}

QStringList ZvDesignFileManager::logFiles()
{
    QStringList files{varentek::lvx::shared_toolkit::Log::instance().fileName()};
    const QString server = serverLogFileName();
    if (!server.isEmpty())
        files.append(server);
    return files;
}

QString ZvDesignFileManager::takeSnapshot()
{
    if (!m_client)
        return QString();
    try {
        std::string snapshot;
        m_client->takeSnapshot(snapshot);
        return QString::fromStdString(snapshot);
    } catch (const apache::thrift::TApplicationException &exception) {
        m_designPrompts->showError(QString::fromUtf8(exception.what()));
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
    }
    return QString();
}

void ZvDesignFileManager::restoreState(const QString &snapshot)
{
    if (m_client) {
        try {
            rpc::Response response;
            m_client->restoreSnapshot(response, snapshot.toStdString());
            if (response.type != rpc::ResponseType::OK)
                m_designPrompts->showError(QString::fromStdString(response.message));
        } catch (const apache::thrift::TApplicationException &exception) {
            m_designPrompts->showError(QString::fromUtf8(exception.what()));
        } catch (const apache::thrift::TException &exception) {
            onFatalServerException(exception);
        }
        return;
    }
    m_designPrompts->showError(tr("restoreState: design file is not open"));
}

// Edits ---------------------------------------------------------------------

QList<ZvMigrationResult> ZvDesignFileManager::updatePersonalities(std::unique_ptr<ZvLocation> location, bool dryRun)
{
    ZvScopedFlag busy(m_busy);
    auto command = std::make_unique<ZvPersonalityUpdateUndoCommand>(this, std::move(location), dryRun);
    if (dryRun)
        return command->updatePersonalities();
    if (isUndoEnabled()) {
        ZvPersonalityUpdateUndoCommand *pushed = command.get();
        m_undoStack->push(command.release());
        return pushed->results();
    }
    QList<ZvMigrationResult> results = command->updatePersonalities();
    command.reset();
    m_undoStack->push(new QUndoCommand);
    return results;
}

ZvStatus ZvDesignFileManager::applyFixit(std::unique_ptr<ZvLocation> location, const ZvFixitChange &fixit)
{
    return applyFixitBatch(std::move(location), ZvFixit(fixit));
}

ZvStatus ZvDesignFileManager::applyFixitBatch(std::unique_ptr<ZvLocation> location, const ZvFixit &batch)
{
    ZvStatus status = successStatus();
    {
        ZvScopedFlag busy(m_busy);
        status = pushOrRunDesignCommand(*this, std::make_unique<ZvFixitUndoCommand>(this, std::move(location), batch));
    }
    pollServerMessages();
    return status;
}

ZvStatus ZvDesignFileManager::setSelectedDevices(std::unique_ptr<ZvLocation> location, const QStringList &partNumbers)
{
    QStringList current;
    try {
        for (const ZvSelectedDevice &device : selectedDevices())
            current.append(device.partNumber);
    } catch (const apache::thrift::TApplicationException &exception) {
        return failureStatus(QString::fromUtf8(exception.what()));
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
        return failureStatus(QString::fromUtf8(exception.what()));
    }
    if (samePartNumbers(current, partNumbers))
        return successStatus();
    return applyFixit(std::move(location), setDevicesChange(partNumbers));
}

// Notices -------------------------------------------------------------------

ZvNotices ZvDesignFileManager::notices()
{
    ZvNotices result;
    if (m_fileName.isEmpty() || !m_client)
        return result;
    try {
        std::vector<rpc::Notice> reply;
        m_client->getNotices(reply);
        for (const rpc::Notice &notice : reply)
            result.append(makeNotice(this, notice, true));
    } catch (const apache::thrift::TApplicationException &exception) {
        m_designPrompts->showError(QString::fromUtf8(exception.what()));
        return result;
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
        return result;
    }
    ZvNotices baseline;
    for (const ZvNotice &entry : std::as_const(m_baselineNotices)) {
        if (result.contains(entry))
            baseline.append(entry);
    }
    m_baselineNotices = baseline;
    for (ZvNotice &entry : result) {
        if (entry.type() == errorNoticeType() && !m_baselineNotices.contains(entry))
            entry.demoteErrorToTask();
    }
    return result;
}

QString ZvDesignFileManager::codeGenErrorDetails() const
{
    ZvNoticeSet errors;
    ZvNotices selected;
    for (const ZvNotice &entry : m_baselineNotices) {
        if (entry.type() == errorNoticeType())
            selected.append(entry);
    }
    if (selected.isEmpty())
        return QString();
    errors.setNotices(selected);
    return errors.toText(shownCodeGenErrors) + tr("See the 'Notice List' for a detailed list.");
}

} // namespace norda::config_toolkit
