/*
 * Keeps an open design in step with its configuration server. Server calls go through callServer,
 * which remembers the first transport failure and refuses to use the connection after it. A timer
 * polls for server messages, which are passed on to the device modifiers or emitted as signals,
 * while history resets and refreshes wait until the whole reply is handled. An application
 * exception is logged and survived in the polling and log-name calls; a transport failure there
 * leads to the fatal path, which asks the event loop to end.
 */
#include "design/designfilemanager.h"

#include "design/designfileuserprompts.h"
#include "design/devicemodifier.h"
#include "design/scopedguards.h"
#include "devicedb/catalog/dccatalog.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "toolkit/log.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QUndoStack>

#include <thrift/TApplicationException.h>
#include <thrift/Thrift.h>

#include <atomic>
#include <map>
#include <set>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

constexpr int pollIntervalMs = 2000;

// Shared by all managers in the process and not cleared here, so the fatal path runs once per
// process, not once per design.
std::atomic<bool> fatalServerError{false};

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
    // The timer is only set up here; the constructor does not start it.
    m_pollTimer->setInterval(pollIntervalMs);
    m_pollTimer->setSingleShot(false);
    connect(m_pollTimer, &QTimer::timeout, this, &ZvDesignFileManager::pollFromTimer);
    connect(this, &ILvxDesignFileManager::locationChanged, this, &ZvFileManager::fileModified);
}

ZvDesignFileManager::~ZvDesignFileManager()
{
    // The binding's memory models point into the catalog, so they must go before it is reset. The
    // connection is released last, after the modifiers are deleted.
    forgetDeviceMemories();
    m_catalog.reset();
    m_expectedDevices.reset();
    m_baselineNotices.clear();
    qDeleteAll(m_deviceModifiers);
    m_deviceModifiers.clear();
    m_client.reset();
}

// Server messages ----------------------------------------------------------

void ZvDesignFileManager::pollFromTimer()
{
    // Only timer polls are held back by the flag; a direct call of pollServerMessages goes through
    // even while it is raised.
    if (m_busy)
        return;
    pollServerMessages();
}

void ZvDesignFileManager::pollServerMessages()
{
    if (!m_client)
        return;
    // Raised before the call and kept up while the signals below are emitted, so a dialog opened
    // by a slot does not let the timer start a second poll.
    ZvScopedFlag busy(m_busy);
    std::vector<rpc::ServerMessage> messages;
    try {
        callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.getServerMessages(messages); });
    } catch (const apache::thrift::TApplicationException &exception) {
        qWarning().noquote() << QStringLiteral("getServerMessages failed: ") + QString::fromUtf8(exception.what());
        return;
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
        return;
    }
    // A reset of the history and a refresh each stand for the whole design:
    // however many of them a reply holds, each is done once, after the
    // changes the other messages report.
    bool historyInvalid = false;
    bool refreshRequired = false;
    for (const rpc::ServerMessage &message : messages) {
        switch (message.type) {
        case rpc::ServerMessageType::STATE_CHANGED: {
            // Grouping gives each modifier one notification per message, with repeated ids
            // dropped: d1/a, d1/b and d2/a lead to two calls, {a, b} for d1 and {a} for d2.
            std::map<QString, std::set<QString>> changed;
            for (const rpc::LocationInfo &location : message.changedLocations)
                changed[QString::fromStdString(location.deviceId)].insert(QString::fromStdString(location.id));
            for (const auto &[deviceId, ids] : changed)
                applyToModifier(deviceId, ids);
            break;
        }
        case rpc::ServerMessageType::SNAPSHOTS_INVALID:
            historyInvalid = true;
            break;
        case rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED:
            refreshRequired = true;
            break;
        case rpc::ServerMessageType::DEVICES_CHANGED: {
            QMap<QString, QString> mapping;
            for (const auto &[from, to] : message.deviceMapping)
                mapping.insert(QString::fromStdString(from), QString::fromStdString(to));
            emit selectedDevicesChanged(mapping);
            break;
        }
        }
        // A slot or modifier may have closed the design. The remaining messages, and any pending
        // reset or refresh, belong to that design and are dropped with it.
        if (!m_client)
            return;
    }
    if (historyInvalid) {
        try {
            forgetHistoryOutOfStep();
        } catch (const apache::thrift::TException &exception) {
            onFatalServerException(exception);
            return;
        }
        // Clearing the history also notifies others, so the design may be gone by now.
        if (!m_client)
            return;
    }
    if (refreshRequired) {
        try {
            rebuildDeviceModifiers();
        } catch (const apache::thrift::TApplicationException &exception) {
            // The views refresh all the same, with the devices there are.
            qWarning().noquote() << QStringLiteral("getDevices failed: ") + QString::fromUtf8(exception.what());
        } catch (const apache::thrift::TException &exception) {
            onFatalServerException(exception);
            return;
        }
        emit completeRefreshRequired();
    }
}

void ZvDesignFileManager::applyToModifier(const QString &deviceId, const std::set<QString> &ids)
{
    // An id without a modifier yields null and its change is ignored.
    if (ZvDesignFileDeviceModifier *modifier = m_deviceModifiers.value(deviceId))
        modifier->notifyLocationsChanged(ids);
}

// An empty name can mean no open design, a call the server rejected, or a transport failure, which
// has then already taken the fatal path.
QString ZvDesignFileManager::serverLogFileName()
{
    if (!m_client)
        return QString();
    try {
        std::string name;
        callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.logFileName(name); });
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
    // The program's own log always comes first; the server's follows only when its name could be
    // read.
    QStringList files{varentek::lvx::shared_toolkit::Log::instance().fileName()};
    const QString server = serverLogFileName();
    if (!server.isEmpty())
        files.append(server);
    return files;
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
    // The exchange sets the flag and returns its old value in one step. It happens before the
    // error dialog opens, so a further failure during the dialog returns here instead of showing a
    // second one.
    if (fatalServerError.exchange(true))
        return;
    qCInfo(loggingCategoryLocal).noquote()
        << QStringLiteral("Fatal server exception: ") + QString::fromUtf8(exception.what());
    m_designPrompts->showError(tr("A fatal error has occurred.\nThe configurator will now exit."));
    // This only requests the end of the event loop and then returns, so callers must still leave
    // their own work cleanly.
    QCoreApplication::exit(1);
}

bool ZvDesignFileManager::fatalServerErrorOccurred()
{
    return fatalServerError.load();
}

void ZvDesignFileManager::endOnLostConnection()
{
    if (!m_transportFailure)
        return;
    try {
        // Rethrowing is the way to get at the stored exception. callServer stores only Thrift
        // exceptions, which derive from std::exception, so the handler below catches them.
        std::rethrow_exception(m_transportFailure);
    } catch (const std::exception &exception) {
        onFatalServerException(exception);
    }
}

// The one way to the server -------------------------------------------------

bool ZvDesignFileManager::callServer(const ServerCall &call)
{
    // Held for the call: what the call sets off may drop the design.
    const ::norda::config_hw::client::ServerConnection server = m_client;
    if (!server)
        return false;
    // A reply that never came may still come: whatever is read or written
    // on the connection now would be out of step with the server.
    if (m_transportFailure)
        std::rethrow_exception(m_transportFailure);
    try {
        call(*server);
    } catch (const apache::thrift::TApplicationException &) {
        throw; // the server answered: the connection is in step
    } catch (const apache::thrift::TException &) {
        // Only Thrift exceptions mark the connection as lost; any other type thrown by the call
        // passes through and leaves it in use.
        m_transportFailure = std::current_exception();
        throw;
    }
    return true;
}

} // namespace norda::config_toolkit
