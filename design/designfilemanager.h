#pragma once

#include "design/designchanges.h"
#include "design/designfilemanagerinterface.h"
#include "design/migrationresult.h"
#include "design/selecteddevice.h"
#include "foundation/designdata.h"
#include "foundation/libraryinfo.h"
#include "foundation/records/notice.h"
#include "foundation/resultorerror.h"
#include "foundation/status.h"
#include "server_client/serverconnection.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class QTimer;
class QUndoStack;

namespace norda::config_toolkit {

class ZvDesignFileDeviceModifier;
class ZvDesignFileUserPrompts;
class ZvFixit;
class ZvFixitChange;
class ZvLocation;
class ZvLocationInfoLocation;

// The devices the command line expects in the design.
using ZvExpectedDevices = ZvDeviceChecks;

// Owns one open design and the connection to the configuration server that
// edits it: opening and creating (starting or joining the server), closing,
// saving, code generation, server messages, notices and edits as undo
// commands. It talks to the user only through its prompts.
class ZvDesignFileManager : public ILvxDesignFileManager
{
    Q_OBJECT

public:
    ZvDesignFileManager();
    ZvDesignFileManager(const std::optional<ZvExpectedDevices> &expectedDevices, ZvDesignFileUserPrompts *prompts,
                        QUndoStack *undoStack, QObject *parent, bool acquireEditPermission);
    ~ZvDesignFileManager() override;

    using ILvxDesignFileManager::createRedoAction;
    using ILvxDesignFileManager::createUndoAction;
    QAction *createUndoAction(QObject *parent) override;
    QAction *createRedoAction(QObject *parent) override;
    bool loadFile(const QString &path) override;
    std::unique_ptr<ZvOpenNewFileData> newDesignData(const QString &path) override;
    QString createFile(std::unique_ptr<ZvOpenNewFileData> data) override;
    bool closeDesign() override;
    bool saveFile(bool generateCode, bool force) override;

    ZvResultOrError<QList<ZvMemoryRegion>> getMemoryRegions(const QString &deviceId) override;
    ZvStatus setMemoryRegions(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                              QList<ZvMemoryRegion> regions) override;
    ZvLocationRecord getMemoryLocation(const QString &deviceId) override;
    QString devicePartNumber(const QString &deviceId) override;
    ZvStatus resetParameters(const QString &deviceId, std::unique_ptr<ZvLocation> location, const QString &locationId,
                             const QString &displayName) override;
    bool updateRoute(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                     const ZvRouteUpdate &update) override;
    bool updateRoute(const QString &deviceId, std::unique_ptr<ZvLocation> location, const ZvRouteUpdate &update,
                     bool showErrors) override;
    ZvStatus updateLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location, const QString &text,
                            const QString &locationId, const QString &displayName, const QMimeData *data) override;
    ZvStatus enableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location, const QString &locationId,
                            const QString &displayName) override;
    ZvStatus enableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location, const QString &locationId,
                            const QString &displayName, const QString &templateId) override;
    ZvStatus disableLocation(const QString &deviceId, std::unique_ptr<ZvLocation> location, const QString &locationId,
                             const QString &displayName) override;
    ZvStatus setAliases(const QString &deviceId, std::unique_ptr<ZvLocation> location, const QString &locationId,
                        const QString &displayName, QStringList aliases) override;
    ZvStatus setPersonalityTemplate(const QString &deviceId, std::unique_ptr<ZvLocation> location,
                                    const QString &locationId, const QString &displayName,
                                    const QString &templateId) override;
    ZvStatus setParameter(const QString &deviceId, std::unique_ptr<ZvLocation> location, const QString &locationId,
                          const QString &locationDisplay, const QString &paramId, const QString &paramDisplay,
                          const QString &value) override;
    ZvStatus setParameters(const QString &deviceId, std::unique_ptr<ZvLocation> location, const QString &locationId,
                           const QString &displayName, std::map<std::string, std::string> parameters) override;
    QString parentLocationId(const QString &deviceId, const QString &locationId) override;
    QString rootLocationId(const QString &deviceId, const QString &locationId) override;
    bool isLocationEnabled(const QString &deviceId, const QString &locationId) override;
    bool hasPersonalityTemplates(const QString &deviceId, const QString &locationId) override;
    bool canPaste(const QString &deviceId, const QMimeData *data, const QString &locationId) override;
    QMimeData *createMimeData(const QString &deviceId, const QString &locationId) override;
    std::vector<ZvLocationRecord> getAvailableLocations(const QString &deviceId) override;
    ZvResultOrError<ZvLocationRecord> getLocation(const QString &deviceId, const QString &locationId) override;
    QStringList getEnabledLocationsWithBehavior(const QString &deviceId, const QString &behaviorType) override;
    ZvRouteData getRouteData(const QString &deviceId) override;
    QString getCodePreview(const QString &deviceId, const QString &locationId) override;
    std::vector<LvxParamView> getParameters(const QString &deviceId, const QString &locationId) override;
    QStringList getAliases(const QString &deviceId, const QString &locationId) override;
    QString getDefaultName(const QString &deviceId, const QString &locationId) override;
    ZvLockReasons getLockReason(const QString &deviceId, const QString &locationId) override;
    QString personalityTemplateId(const QString &deviceId, const QString &locationId) override;
    QString personalityTemplateDisplayName(const QString &deviceId, const QString &locationId) override;
    std::vector<ZvPersonalityTemplate> getPersonalityTemplates(const QString &deviceId,
                                                               const QString &locationId) override;
    QList<ZvSelectableItem> personalityTemplateItems(const QString &deviceId, const QString &locationId) override;
    ZvResultOrError<ZvPersonality> getInstantiatedPersonality(const QString &deviceId,
                                                              const QString &locationId) override;
    QString parameterValue(const QString &deviceId, const QString &locationId, const QString &paramId) override;
    QString parameterDisplayValue(const QString &deviceId, const QString &locationId, const QString &name) override;
    QString getParameterChoiceDisplayName(const QString &deviceId, const QString &locationId, const QString &paramId,
                                          const QString &choiceId) override;
    void locationsWithBehaviors(const QString &deviceId, const QStringList &behaviorTypes,
                                std::vector<ZvLocationRecord> &out) override;
    void locationsWithBehaviors(const QString &deviceId, const QStringList &behaviorTypes,
                                std::vector<ZvLocationRecord> &out, bool checkLocks) override;
    void locationsWithBehavior(const QString &deviceId, const QString &behaviorType,
                               std::vector<ZvLocationRecord> &out) override;
    void locationsWithBehavior(const QString &deviceId, const QString &behaviorType,
                               std::vector<ZvLocationRecord> &out, bool checkLocks) override;
    ZvNotices deviceNotices(const QString &deviceId, const ZvNotices &notices) override;
    ZvNotices deviceNotices(const QString &deviceId) override;
    ZvNotices behaviorNotices(const QString &deviceId, const ZvNotices &notices,
                              const QStringList &behaviorTypes) override;
    ZvNotices behaviorNotices(const QString &deviceId, const ZvNotices &notices, const QString &behaviorType) override;
    ZvNotices behaviorNotices(const QString &deviceId, const QString &behaviorType) override;
    QStringList reservedListQuery(const QString &deviceId, bool first, bool second, const QString &argument) override;
    std::shared_ptr<ZvDiagramShapeData> getDiagramShapeData(const QString &deviceId, const QString &resourceId,
                                                            const QString &diagramType,
                                                            bool requiresRoutingData) override;
    ZvDiagramJson getDiagramJSON(const QString &deviceId, const QString &resourceId, const QString &diagramType,
                                 bool requiresRoutingData) override;
    devicedb::ZvDcCatalog *catalog() override;
    ZvDesignFileUserPrompts *prompts() override;

    virtual void beginWaitCursor();
    virtual void endWaitCursor();
    virtual ::norda::config_hw::client::ServerConnectionResult startServer(const QString &path, const QStringList &libraryPaths,
                                                                  bool create, const QStringList &partNumbers);
    virtual ZvResultOrError<ZvLibraryInfo> libraryInfo(const QString &path);

    // The design's devices; a read that fails gives none (a transport
    // failure takes the fatal path first).
    ZvSelectedDevices selectedDevices();
    // The same read with its failure: the application exception's text, or
    // the transport failure's after the fatal path.
    ZvResultOrError<ZvSelectedDevices> readSelectedDevices();
    ZvStatus setSelectedDevices(std::unique_ptr<ZvLocation> location, const QStringList &partNumbers);
    // An empty folder means the server's default folder.
    ZvStatus generateCode(const QString &outputFolder);
    ZvNotices notices();
    QString codeGenErrorDetails() const;
    QList<ZvMigrationResult> updatePersonalities(std::unique_ptr<ZvLocation> location, bool dryRun);
    ZvStatus applyFixit(std::unique_ptr<ZvLocation> location, const ZvFixitChange &fixit);
    ZvStatus applyFixitBatch(std::unique_ptr<ZvLocation> location, const ZvFixit &batch);
    // The design as the server serialises it (UTF-8), kept byte for byte;
    // empty without a server or when the call fails.
    QByteArray takeSnapshot();
    void restoreState(const QByteArray &snapshot);
    QString serverLogFileName();
    QStringList logFiles();

    // The device of the modifiers that support one of the behaviour types:
    // the only one, or the user's choice among several.
    ZvResultOrError<QString> promptForSpecificDeviceId(const QStringList &behaviorTypes);
    ZvResultOrError<QString> promptForSpecificDeviceId(const QString &behaviorType);
    // The location, searched device by device and level by level, whose
    // personality has this identifier name.
    std::unique_ptr<ZvLocation> findPersonalityLocation(const QString &identifierName);
    std::unique_ptr<ZvLocationInfoLocation> makeLocation(const QString &deviceId, const QString &locationId,
                                                         const QString &name);
    std::unique_ptr<ZvLocationInfoLocation> makeLocationFromPath(const QString &deviceId, const QString &path);

    // The modifier of a device of the open design; throws std::out_of_range
    // for any other id.
    ZvDesignFileDeviceModifier *deviceModifier(const QString &deviceId) const;

    // Tells the views of the change record's device what changed; nothing
    // for a record without device or changes.
    void notifyDesignChanges(const ZvDesignChanges &changes);

    // Whether a design is open on a connection to its server.
    bool isConnected() const { return bool(m_client); }
    // One call of the open design's server.
    using ServerCall = std::function<void(::norda::config_hw::rpcapi::ConfiguratorServerThriftIf &)>;
    // The one way to the server for the manager, its modifiers and its
    // commands: runs the call on the open connection; false without one.
    // A failure in the transport (any exception of the service client but an
    // application exception: the connection broke, the call limit passed,
    // the reply was garbage) leaves the connection out of step with the
    // server. It is kept, and every later call fails at once with it and
    // never reaches the server.
    bool callServer(const ServerCall &call);
    // The open's format-change warning; empty when the server gave none.
    QString formatChangeWarning() const { return m_formatChangeWarning; }

    // The fatal path of every service call: logs, tells the user once and
    // asks the event loop to end with 1.
    void onFatalServerException(const std::exception &exception);
    // Whether the fatal path was taken in this process; a program without
    // event loop ends on it itself.
    static bool fatalServerErrorOccurred();
    // Whether a call of the open connection failed in the transport: the
    // connection is then of no further use.
    bool connectionLost() const { return bool(m_transportFailure); }
    // Takes the fatal path for a lost connection that a design change
    // reported as its own result: for a program that cannot go on without
    // its server.
    void endOnLostConnection();
    // What broke on the transport after the server had written the design
    // in the last save (code generation or the notices that follow it);
    // empty when nothing did. That save still reports itself as failed.
    QString failureAfterSave() const { return m_failureAfterSave; }
    // Whether the reply of the last save's own call was lost (its connection
    // broke or the call limit passed while the server had it): the server
    // may or may not have written the design.
    bool saveReplyLost() const { return m_saveReplyLost; }

signals:
    void selectedDevicesChanged(const QMap<QString, QString> &migrationMap);
    void completeRefreshRequired();
    void paramValueChanged(const std::set<std::pair<QString, QString>> &paramIds);
    void codeGenerationFailed(const QString &failureMsg, const QString &failureInfo, const QString &failureDetails);
    bool gotoLocation(norda::config_toolkit::ZvLocation *location, bool notifyUserOnFailure);
    void snapshotsInvalid();
    void saveFileAttempted(bool saveSucceeded, const std::optional<QString> &saveErrorMessage,
                           bool codeGenAttempted, const std::optional<bool> &codeGenSucceeded,
                           const std::optional<QString> &codeGenErrorMessage);

public slots:
    void trampolineUndoPrefixedText(const QString &text);
    void trampolineRedoPrefixedText(const QString &text);
    void trampolineUndo();
    void trampolineRedo();
    // Also run by the device modifiers and after each applied fix-it. Does
    // at most one history reset and one refresh, after the other messages.
    void pollServerMessages();

private:
    bool openDesign(const QString &path, bool create, const QStringList &partNumbers);
    // Has the binding build each device's memory model and load its
    // memories, which runs the device's memory export.
    void loadDeviceMemories(const QString &path, const ZvSelectedDevices &devices);
    // Has the binding drop its memory models: they point into the catalog.
    void forgetDeviceMemories();
    void rebuildDeviceModifiers();
    // The device list as the server gives it; throws what the call throws.
    ZvSelectedDevices fetchSelectedDevices();
    void dropDesign();
    // Ends an open that failed after the server started: closes the design,
    // or drops it when the server cannot be told.
    void abandonOpen();
    void pollFromTimer();
    void handleServerMessages();
    void trampoline(bool undo);
    // For a history that no longer leads to the server's design (a step it
    // did not restore, snapshots it called invalid): clears the history, and
    // the design counts as modified while the server holds unsaved edits,
    // and snapshotsInvalid tells the window. Throws what a transport failure
    // of the server call throws.
    void forgetHistoryOutOfStep();
    void applyToModifier(const QString &deviceId, const std::set<QString> &ids);
    // Null, with a warning in the log, for an id that names no device.
    ZvDesignFileDeviceModifier *findModifier(const QString &deviceId, const char *operation) const;

    ::norda::config_hw::client::ServerConnection m_client;
    ZvDesignFileUserPrompts *m_designPrompts;
    QHash<QString, ZvDesignFileDeviceModifier *> m_deviceModifiers;
    ZvNotices m_baselineNotices;
    std::optional<ZvExpectedDevices> m_expectedDevices;
    bool m_acquireEditPermission;
    QTimer *m_pollTimer;
    std::unique_ptr<devicedb::ZvDcCatalog> m_catalog;
    QAction *m_undoAction = nullptr;
    QAction *m_stackUndoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_stackRedoAction = nullptr;
    QString m_formatChangeWarning;
    // The first transport failure of the open connection, thrown again by
    // every later call.
    std::exception_ptr m_transportFailure;
    QString m_failureAfterSave;
    bool m_saveReplyLost = false;
    // Set by a restore the server refused or never got.
    bool m_restoreFailed = false;
    // Raised while an operation or a poll talks to the server, so that a
    // timer poll from a nested event loop (a dialog) waits for the next turn.
    bool m_busy = false;
};

} // namespace norda::config_toolkit

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
