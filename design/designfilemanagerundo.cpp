// The manager's undo and redo actions, which act only while it holds the
// server's edit permission, and the snapshots the undo commands restore.
#include "design/designfilemanager.h"

#include "design/designfileuserprompts.h"
#include "design/scopedguards.h"
#include "design/undotexts.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "toolkit/logcategories.h"

#include <QAction>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QTextDocument>
#include <QUndoStack>

#include <thrift/TApplicationException.h>
#include <thrift/Thrift.h>

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

// Gives the action the text of the stack's own one. A step's text names items
// of the design, and a toolbar shows the tool tip as rich text where it looks
// like markup: the tip is the text as typed, without the mnemonic.
void followStackText(QAction *action, const QAction *stackAction, const QString &label, const QString &stepText)
{
    action->setText(stackAction->text());
    const QString tip = stepText.isEmpty() ? label : label + QLatin1Char(' ') + stepText;
    action->setToolTip(Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap) : tip);
}

} // namespace

// Undo and redo actions ----------------------------------------------------

QAction *ZvDesignFileManager::createUndoAction(QObject *parent)
{
    // The stack's own action is never handed out: the manager keeps it.
    m_stackUndoAction = m_undoStack->createUndoAction(this, undoTitle());
    m_undoAction = new QAction(parent);
    m_undoAction->setEnabled(m_undoStack->canUndo());
    followStackText(m_undoAction, m_stackUndoAction, undoLabel(), m_undoStack->undoText());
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
    followStackText(m_redoAction, m_stackRedoAction, redoLabel(), m_undoStack->redoText());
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
        followStackText(m_undoAction, m_stackUndoAction, undoLabel(), m_undoStack->undoText());
}

void ZvDesignFileManager::trampolineRedoPrefixedText(const QString &)
{
    if (m_redoAction && m_stackRedoAction)
        followStackText(m_redoAction, m_stackRedoAction, redoLabel(), m_undoStack->redoText());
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
    try {
        // A permission the server refused with an application exception is
        // no permission either.
        rpc::Response permission;
        permission.type = rpc::ResponseType::ERROR;
        try {
            callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.acquireEditPermission(permission); });
        } catch (const apache::thrift::TApplicationException &) {
            permission.type = rpc::ResponseType::ERROR;
        }
        if (permission.type != rpc::ResponseType::OK) {
            m_designPrompts->showError(
                undo ? tr("Another configurator has the edit lock. You cannot 'undo' an operation.")
                     : tr("Another configurator has the edit lock. You cannot 'redo' an operation."));
            return;
        }
        m_restoreFailed = false;
        if (undo) {
            m_undoStack->undo();
        } else {
            // A redo repeats its change over the design as it is now, and only
            // the server's messages tell that the design moved since the undo:
            // read before the step, they take the history with them.
            const bool couldRedo = m_undoStack->canRedo();
            pollServerMessages();
            if (!m_client)
                return;
            if (couldRedo && !m_undoStack->canRedo())
                m_designPrompts->showError(tr("The design changed after this step was undone (saved by another "
                                              "client, or read again from its file); redoing it would undo that "
                                              "change."));
            m_undoStack->redo();
        }
        // The server kept the design as it was, so the history no longer
        // leads to it: a refused step would only be refused again, and one
        // past it would put back what someone else changed meanwhile.
        if (m_restoreFailed)
            forgetHistoryOutOfStep();
        if (m_undoStack->isClean()) {
            // Its reply is not looked at: a refusal leaves the edits as they are.
            rpc::Response ignored;
            try {
                callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.discardEdits(ignored); });
            } catch (const apache::thrift::TApplicationException &exception) {
                qCWarning(loggingCategoryLocal).noquote()
                    << QStringLiteral("discardEdits failed: ") + QString::fromUtf8(exception.what());
            }
        }
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
    }
}

void ZvDesignFileManager::forgetHistoryOutOfStep()
{
    m_undoStack->clear();
    // Edits the server still holds stay unsaved: no Undo reaches them now,
    // and only a save or a discard ends them.
    bool modified = false;
    try {
        callServer([&](rpc::ConfiguratorServerThriftIf &server) { modified = server.isFileModified(); });
    } catch (const apache::thrift::TApplicationException &exception) {
        qCWarning(loggingCategoryLocal).noquote()
            << QStringLiteral("isFileModified failed: ") + QString::fromUtf8(exception.what());
        modified = true;
    }
    if (modified)
        m_undoStack->resetClean();
    emit snapshotsInvalid();
}

// Snapshots ----------------------------------------------------------------

QByteArray ZvDesignFileManager::takeSnapshot()
{
    if (!m_client)
        return QByteArray();
    try {
        std::string snapshot;
        callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.takeSnapshot(snapshot); });
        return QByteArray::fromStdString(snapshot);
    } catch (const apache::thrift::TApplicationException &exception) {
        m_designPrompts->showError(QString::fromUtf8(exception.what()));
    } catch (const apache::thrift::TException &exception) {
        onFatalServerException(exception);
    }
    return QByteArray();
}

void ZvDesignFileManager::restoreState(const QByteArray &snapshot)
{
    if (m_client) {
        try {
            rpc::Response response;
            const std::string text = snapshot.toStdString();
            callServer([&](rpc::ConfiguratorServerThriftIf &server) { server.restoreSnapshot(response, text); });
            if (response.type != rpc::ResponseType::OK) {
                m_restoreFailed = true;
                m_designPrompts->showError(QString::fromStdString(response.message));
            }
        } catch (const apache::thrift::TApplicationException &exception) {
            m_restoreFailed = true;
            m_designPrompts->showError(QString::fromUtf8(exception.what()));
        } catch (const apache::thrift::TException &exception) {
            onFatalServerException(exception);
        }
        return;
    }
    m_restoreFailed = true;
    m_designPrompts->showError(tr("restoreState: design file is not open"));
}

} // namespace norda::config_toolkit
