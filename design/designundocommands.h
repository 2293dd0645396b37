#pragma once

#include "design/clipboardpersonality.h"
#include "design/memoryregion.h"
#include "design/migrationresult.h"
#include "foundation/records/fixit.h"
#include "foundation/records/location.h"
#include "foundation/records/rpcconversions.h"
#include "foundation/status.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

class QUndoStack;

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace norda::config_toolkit {

class ZvDesignFileManager;

// A change of the open design made through the server. It takes the
// server's snapshot when created; undo sends the snapshot back.
class ZvDesignFileUndoCommand : public QUndoCommand
{
public:
    ZvDesignFileUndoCommand(ZvDesignFileManager *manager, std::unique_ptr<ZvLocation> location);
    ~ZvDesignFileUndoCommand() override;

    void undo() override;
    // Makes the change again (redoChange), except while the stack drops its
    // oldest steps.
    void redo() final;
    virtual void redoChange() = 0;

    // The design before the change, as the server sent it (UTF-8).
    const QByteArray &snapshot() const { return m_snapshot; }

    // The service call alone, as the creator runs it when undo is off.
    virtual void runBody() = 0;

    // The outcome of the last execution. It outlives the command, so that
    // the creator learns it also when the stack deleted the command during
    // the push (a reset that failed).
    struct Outcome
    {
        ZvStatus status = successStatus();
        bool deleted = false;
    };
    const ZvStatus &status() const { return m_outcome->status; }
    std::shared_ptr<const Outcome> outcome() const { return m_outcome; }

protected:
    // Takes the user back to where the change was made.
    void emitGotoLocation();
    void setStatus(const ZvStatus &status) { m_outcome->status = status; }

    ZvDesignFileManager *m_manager;
    std::unique_ptr<ZvLocation> m_location;
    QByteArray m_snapshot;

private:
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
};

// Pushes the command (its redo makes the change) when undo is on, and drops
// it again when it failed; with undo off runs its body once and leaves a
// text-less command for a success, so that the design counts as modified.
ZvStatus pushOrRunDesignCommand(ZvDesignFileManager &manager, std::unique_ptr<ZvDesignFileUndoCommand> command);

// Drops the oldest steps of the design's undo history while its snapshots
// hold more than the undo byte budget; the newest step always stays.
void keepDesignUndoHistoryWithinBudget(QUndoStack &stack);

// Applies one fix-it batch.
class ZvFixitUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvFixitUndoCommand(ZvDesignFileManager *manager, std::unique_ptr<ZvLocation> location, ZvFixit batch);

    void redoChange() override;
    void runBody() override { applyFixit(); }
    // A transport failure takes the manager's fatal path and fails the status.
    void applyFixit();

private:
    ZvFixit m_batch;
};

// Updates every personality of the design to its latest version.
class ZvPersonalityUpdateUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvPersonalityUpdateUndoCommand(ZvDesignFileManager *manager, std::unique_ptr<ZvLocation> location, bool dryRun);

    void redoChange() override;
    void runBody() override { m_results = updatePersonalities(); }
    QList<ZvMigrationResult> updatePersonalities();
    const QList<ZvMigrationResult> &results() const { return m_results; }

private:
    bool m_dryRun;
    QList<ZvMigrationResult> m_results;
};

// Resets a location's parameters to their defaults.
class ZvResetParametersUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvResetParametersUndoCommand(ZvDesignFileManager *manager, QString deviceId, QString text,
                                 std::unique_ptr<ZvLocation> location, QString locationId, QString displayName,
                                 QString templateId);

    // A refused reset marks itself obsolete, so that the stack drops it.
    void redoChange() override;
    void runBody() override { resetParameters({}); }
    // The callback, when given, learns whether the reply was OK; without a
    // reply (no client, a transport failure) it is told true.
    void resetParameters(const std::function<void(bool)> &callback);

private:
    QString m_deviceId;
    QString m_locationId;
    QString m_displayName;
    // Kept, not sent.
    QString m_templateId;
};

// Locks the resources of one route.
class ZvRouteUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvRouteUndoCommand(ZvDesignFileManager *manager, QString deviceId, std::unique_ptr<ZvLocation> location,
                       ZvRouteUpdate update);

    void redoChange() override;
    void runBody() override { routeUpdate(); }
    ZvStatus routeUpdate();

private:
    QString m_deviceId;
    ZvRouteUpdate m_update;
};

// Replaces a device's memory regions.
class ZvSetMemoryRegionsUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvSetMemoryRegionsUndoCommand(ZvDesignFileManager *manager, QString deviceId,
                                  std::unique_ptr<ZvLocation> location, QList<ZvMemoryRegion> regions);

    void redoChange() override;
    void runBody() override { setMemoryRegions(); }
    ZvStatus setMemoryRegions();

private:
    QString m_deviceId;
    QList<ZvMemoryRegion> m_regions;
};

// Sets several parameters of a location at once.
class ZvSetParametersUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvSetParametersUndoCommand(ZvDesignFileManager *manager, QString deviceId, std::unique_ptr<ZvLocation> location,
                               QString locationId, QString displayName,
                               std::map<std::string, std::string> parameters);

    void redoChange() override;
    void runBody() override { setParameters(); }
    void setParameters();

private:
    QString m_deviceId;
    QString m_locationId;
    QString m_displayName;
    std::map<std::string, std::string> m_parameters;
};

// Replaces a location's aliases.
class ZvUpdateAliasesUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvUpdateAliasesUndoCommand(ZvDesignFileManager *manager, QString deviceId, std::unique_ptr<ZvLocation> location,
                               QString locationId, QString displayName, QStringList aliases);

    void redoChange() override;
    void runBody() override { setAliases(); }
    void setAliases();

private:
    QString m_deviceId;
    QString m_locationId;
    QString m_displayName;
    QStringList m_aliases;
};

// Puts a personality (pasted or of another template) at a location.
class ZvUpdateLocationUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvUpdateLocationUndoCommand(ZvDesignFileManager *manager, QString deviceId, QString text,
                                std::unique_ptr<ZvLocation> location, QString locationId, QString displayName,
                                ZvClipboardPersonality personality);

    void redoChange() override;
    void runBody() override { updateLocation(); }
    void updateLocation();

private:
    QString m_deviceId;
    QString m_locationId;
    QString m_displayName;
    ZvClipboardPersonality m_personality;
};

// Migration statuses the configurator knows stay; any other is FAILED (3).
int knownMigrationStatus(int status);

} // namespace norda::config_toolkit
