#include "design/designundocommands.h"

#include "design/designfilemanager.h"
#include "design/servicecalls.h"
#include "protocol/ConfiguratorServerThrift.h"

#include <QCoreApplication>

#include <thrift/Thrift.h>
#include <thrift/TApplicationException.h>

namespace norda::config_toolkit {

namespace rpc = config_hw::rpcapi;

int knownMigrationStatus(int status)
{
    switch (status) {
    case rpc::MigrationStatus::PREVIEW:
    case rpc::MigrationStatus::NOT_SUPPORTED:
    case rpc::MigrationStatus::NO_CHANGE_REQUIRED:
    case rpc::MigrationStatus::PARTIAL:
    case rpc::MigrationStatus::COMPLETE:
        return status;
    default:
        return rpc::MigrationStatus::FAILED;
    }
}

ZvDesignFileUndoCommand::ZvDesignFileUndoCommand(ZvDesignFileManager *manager, std::unique_ptr<ZvLocation> location)
    : m_manager(manager)
    , m_location(std::move(location))
    , m_snapshot(manager->takeSnapshot())
{}

ZvDesignFileUndoCommand::~ZvDesignFileUndoCommand() = default;

void ZvDesignFileUndoCommand::undo()
{
    if (isObsolete())
        return;
    emitGotoLocation();
    m_manager->beginWaitCursor();
    m_manager->restoreState(m_snapshot);
    m_manager->endWaitCursor();
}

void ZvDesignFileUndoCommand::emitGotoLocation()
{
    if (m_location)
        emit m_manager->gotoLocation(m_location.get(), false);
}

ZvFixitUndoCommand::ZvFixitUndoCommand(ZvDesignFileManager *manager, std::unique_ptr<ZvLocation> location,
                                       ZvFixit batch)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_batch(std::move(batch))
    , m_status(successStatus())
{
    setText(m_batch.description());
}

void ZvFixitUndoCommand::redo()
{
    emitGotoLocation();
    applyFixit();
}

void ZvFixitUndoCommand::applyFixit()
{
    m_manager->beginWaitCursor();
    const rpc::FixitBatch batch = toRpcFixitBatch(m_batch);
    m_status = callService(*m_manager, QCoreApplication::translate("ZvFixitUndoCommand", "applyFixit: file not open"),
                           [&](rpc::ConfiguratorServerThriftIf &client, rpc::Response &response) {
                               client.applyFixits(response, batch.fixits);
                           });
    m_manager->endWaitCursor();
}

ZvPersonalityUpdateUndoCommand::ZvPersonalityUpdateUndoCommand(ZvDesignFileManager *manager,
                                                               std::unique_ptr<ZvLocation> location, bool dryRun)
    : ZvDesignFileUndoCommand(manager, std::move(location))
    , m_dryRun(dryRun)
{
    setText(QCoreApplication::translate("ZvPersonalityUpdateUndoCommand", "Update Personalities"));
}

void ZvPersonalityUpdateUndoCommand::redo()
{
    emitGotoLocation();
    m_results = updatePersonalities();
}

QList<ZvMigrationResult> ZvPersonalityUpdateUndoCommand::updatePersonalities()
{
    m_manager->beginWaitCursor();
    rpc::UpdatePersonalitiesResponse reply;
    reply.response.type = rpc::ResponseType::OK;
    if (!m_manager->client()) {
        reply.response.type = rpc::ResponseType::ERROR;
        reply.response.message =
            QCoreApplication::translate("ZvPersonalityUpdateUndoCommand", "applyFixit: file not open").toStdString();
    } else {
        try {
            m_manager->client()->updateAllPersonalities(reply, m_dryRun);
        } catch (const apache::thrift::TException &exception) {
            reply = {};
            reply.response.type = rpc::ResponseType::ERROR;
            reply.response.message = exception.what();
        }
    }
    QList<ZvMigrationResult> results;
    if (reply.response.type != rpc::ResponseType::OK) {
        results.append({QCoreApplication::translate("ZvPersonalityUpdateUndoCommand", "ALL"),
                        QString::fromStdString(reply.response.message), rpc::MigrationStatus::FAILED});
    } else {
        for (const rpc::MigrationItem &item : reply.migrationResults)
            results.append({QString::fromStdString(item.displayName), QString::fromStdString(item.message),
                            knownMigrationStatus(item.status)});
    }
    m_manager->endWaitCursor();
    return results;
}

} // namespace norda::config_toolkit
