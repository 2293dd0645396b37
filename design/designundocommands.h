#pragma once

#include "design/migrationresult.h"
#include "foundation/records/fixit.h"
#include "foundation/records/location.h"
#include "foundation/status.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

#include <memory>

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

protected:
    // Takes the user back to where the change was made.
    void emitGotoLocation();

    ZvDesignFileManager *m_manager;
    std::unique_ptr<ZvLocation> m_location;
    QString m_snapshot;
};

// Applies one fix-it batch.
class ZvFixitUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvFixitUndoCommand(ZvDesignFileManager *manager, std::unique_ptr<ZvLocation> location, ZvFixit batch);

    void redo() override;
    // A transport failure takes the manager's fatal path and fails the status.
    void applyFixit();
    const ZvStatus &status() const { return m_status; }

private:
    ZvFixit m_batch;
    ZvStatus m_status;
};

// Updates every personality of the design to its latest version.
class ZvPersonalityUpdateUndoCommand : public ZvDesignFileUndoCommand
{
public:
    ZvPersonalityUpdateUndoCommand(ZvDesignFileManager *manager, std::unique_ptr<ZvLocation> location, bool dryRun);

    void redo() override;
    QList<ZvMigrationResult> updatePersonalities();
    const QList<ZvMigrationResult> &results() const { return m_results; }

private:
    bool m_dryRun;
    QList<ZvMigrationResult> m_results;
};

// Migration statuses the configurator knows stay; any other is FAILED (3).
int knownMigrationStatus(int status);

} // namespace norda::config_toolkit
