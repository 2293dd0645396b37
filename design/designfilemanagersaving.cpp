// Saving and code generation, and the notices whose errors code generation
// reports.
#include "design/designfilemanager.h"

#include "design/designfileuserprompts.h"
#include "design/designfixup.h"
#include "design/scopedguards.h"
#include "design/servicecalls.h"
#include "foundation/records/noticeset.h"
#include "foundation/records/noticetype.h"
#include "protocol/ConfiguratorServerThrift.h"

#include <thrift/TApplicationException.h>
#include <thrift/Thrift.h>

#include <memory>
#include <vector>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

namespace {

// Limit codeGenErrorDetails passes to ZvNoticeSet::toText; the sentence added after that text
// points the user to the notice list for the rest.
constexpr int shownCodeGenErrors = 3;

// Converts one server notice and gives it a fixup for each repair the server offers: single fixits
// first, then batches, in the server's order. saveFile builds the baseline without batches, while
// notices() asks for them. Each fixup is handed the manager, because applying it goes back through
// the manager to the server.
ZvNotice makeNotice(ZvDesignFileManager *manager, const rpc::Notice &notice, bool withBatches)
{
    ZvNoticeFixups fixups;
    for (const rpc::Fixit &fixit : notice.fixits)
        fixups.append(std::make_shared<ZvDesignFileFixup>(manager, fixit));
    // __isset tells whether the reply carried the field at all; an unset one adds no fixups.
    if (withBatches && notice.__isset.fixitBatches) {
        for (const rpc::FixitBatch &batch : notice.fixitBatches)
            fixups.append(std::make_shared<ZvDesignFileFixup>(manager, batch));
    }
    return ZvNotice(notice, std::move(fixups));
}

// What the window offers once the save of its close was refused: the
// changes stay open, and the save question has a way to leave without them.
QString closeRefusedWayOut()
{
    return ZvDesignFileManager::tr("Your changes are still open. To close without them, close again and answer No: "
                                   "the file stays as it is on disk, and opening it again shows it as it is now.");
}

} // namespace

// Saving and code generation -----------------------------------------------

bool ZvDesignFileManager::saveFile(bool generateCode, bool force)
{
    ZvScopedFlag busy(m_busy);
    rpc::Response saved;
    // Starting as a refusal lets a missing client skip the server block and still take the common
    // path below: an error prompt, the saveFileAttempted signal and a false result.
    saved.type = rpc::ResponseType::ERROR;
    saved.message = tr("Cannot save because the design file is not open.").toStdString();
    bool codeGenAttempted = false;
    // A generation that an exception interrupted did not succeed.
    rpc::Response generated;
    generated.type = rpc::ResponseType::ERROR;
    // Both members describe the latest save alone, so they are reset before anything can fail. At
    // most one is set again, in the TException branch: the text if the save had already been
    // confirmed, the flag if its own reply never came.
    m_failureAfterSave.clear();
    m_saveReplyLost = false;
    // The step after the written save that a transport failure would break.
    QString stepAfterSave;
    if (m_client) {
        // A connection lost before refuses the save at once: nothing reached
        // the server, so nothing was saved.
        const bool lostBefore = connectionLost();
        // TApplicationException derives from TException, so its handler has to come first. It is
        // an error the server answered with, whereas the handler after it treats the connection as
        // broken.
        try {
            callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.saveFile(saved, force); });
            // Generation follows only a confirmed save. From here on stepAfterSave is not empty,
            // which is how the TException handler knows that the file had been written before the
            // failure.
            if (saved.type == rpc::ResponseType::OK && generateCode) {
                codeGenAttempted = true;
                stepAfterSave = tr("Code generation after the save failed: %1");
                callServer([&](rpc::ConfiguratorServerThriftIf &server) {
                    server.generateCode(generated, std::string());
                });
                stepAfterSave = tr("Reading the notices after the save failed: %1");
                std::vector<rpc::Notice> reply;
                callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.getNotices(reply); });
                // Cleared only once the new notices have arrived, so a failed read leaves the old
                // baseline whole. The new one is stored even when generation answered with an
                // error, since codeGenErrorDetails takes its errors from here.
                m_baselineNotices.clear();
                for (const rpc::Notice &notice : reply)
                    m_baselineNotices.append(makeNotice(this, notice, false));
            }
        } catch (const apache::thrift::TApplicationException &exception) {
            saved.type = rpc::ResponseType::ERROR;
            saved.message = exception.what();
        } catch (const apache::thrift::TException &exception) {
            // If getNotices breaks the connection, the step text is set and m_failureAfterSave
            // gets the reason. If saveFile itself breaks a connection that was still up, the step
            // is empty and m_saveReplyLost becomes true, because the server may have written the
            // file without being able to say so.
            if (!stepAfterSave.isEmpty())
                m_failureAfterSave = stepAfterSave.arg(QString::fromUtf8(exception.what()));
            else
                m_saveReplyLost = !lostBefore;
            onFatalServerException(exception);
            emit saveFileAttempted(false, QString::fromUtf8(exception.what()), false, std::nullopt, std::nullopt);
            return false;
        }
    }

    const bool saveOk = saved.type == rpc::ResponseType::OK;
    const QString saveMessage = QString::fromStdString(saved.message);
    if (!saveOk) {
        if (m_savingToClose)
            m_designPrompts->showError(saveMessage, closeRefusedWayOut());
        else
            m_designPrompts->showError(saveMessage);
    } else if (codeGenAttempted && generated.type != rpc::ResponseType::OK) {
        // The error notices of the refreshed baseline tell more than the reply; the server's own
        // message serves only when there are none.
        QString details = codeGenErrorDetails();
        if (details.isEmpty())
            details = QString::fromStdString(generated.message);
        emit codeGenerationFailed(
            tr("<p>File successfully saved but there were errors generating the configuration code.</p>"), QString(),
            details);
    }
    // Generation has its own outcome and does not turn a good save into a failed one. A written
    // file whose generation was refused is reported as true, no message, attempted true, generated
    // false, and the method still returns true.
    emit saveFileAttempted(saveOk, saveOk ? std::nullopt : std::optional<QString>(saveMessage), codeGenAttempted,
                           codeGenAttempted ? std::optional<bool>(generated.type == rpc::ResponseType::OK)
                                            : std::nullopt,
                           std::nullopt);
    return saveOk;
}

// Generates without saving first and without rereading the baseline here; the outcome goes back to
// the caller as a status.
ZvStatus ZvDesignFileManager::generateCode(const QString &outputFolder)
{
    ZvScopedFlag busy(m_busy);
    const std::string folder = outputFolder.toStdString();
    return callService(*this, tr("generateCode: design file is not open"),
                       [&](rpc::ConfiguratorServerThriftIf &connection, rpc::Response &response) {
                           connection.generateCode(response, folder);
                       });
}

// Notices -------------------------------------------------------------------

ZvNotices ZvDesignFileManager::notices()
{
    // With no file name or no client the list is empty and the baseline stays untouched, as it
    // also does when the call below fails.
    ZvNotices result;
    if (m_fileName.isEmpty() || !m_client)
        return result;
    try {
        std::vector<rpc::Notice> reply;
        callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.getNotices(reply); });
        for (const rpc::Notice &notice : reply)
            result.append(makeNotice(this, notice, true));
    } catch (const apache::thrift::TApplicationException &exception) {
        m_designPrompts->showError(QString::fromUtf8(exception.what()));
        return result;
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
        return result;
    }
    // The baseline can only shrink here; saveFile alone fills it. With baseline A and B and a
    // reply of B and C, it becomes B: B keeps its error type, while C, if an error, is demoted to
    // a task. An error that disappears and comes back later is therefore demoted too, until a save
    // with code generation stores a new baseline.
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

// Reads the baseline that saveFile has just stored, so it has to run after that refresh. An empty
// result means the baseline has no errors and tells the caller to use the server's message
// instead.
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
