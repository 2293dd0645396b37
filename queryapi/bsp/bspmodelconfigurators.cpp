// Design files and configurator runs of the query library's board model.

#include "queryapi/bsp/bspdatamodel.h"

#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/writetree.h"

#include <QCoreApplication>
#include <QFile>

namespace varentek::lvx::lvxqueryapi {

BspConfiguratorContext BSPDataModel::configuratorContext(const QStringList &mpns) const
{
    // The design folder is the one last stored by findDesignFiles, so a context made before that
    // call describes the previous scan.
    return {mpns, m_deviceSupportLibs, m_designDir};
}

bool BSPDataModel::findDesignFiles(const QStringList &mpns)
{
    // Cleared ahead of the scan: without a main design file the result is true with both lists
    // empty, and m_designDir keeps its earlier value.
    m_configurators.clear();
    m_newConfigurators.clear();
    const BspDesignFiles found = scanBspDesignFiles(m_bspDir);
    if (!found.mainFound)
        return true;
    // Must be set before configuratorContext is called below, which reads it.
    m_designDir = found.mainDir;
    // Throws when the tools were not loaded; the caller sees it.
    const std::shared_ptr<IToolDb> tools = m_env->toolDb();
    return collectBspConfigurators(*tools, tools->launchablePrograms(), m_configuratorShortNames, found.bySuffix,
                                   configuratorContext(mpns), m_configurators, m_newConfigurators, *m_errors);
}

QMap<QString, QString> BSPDataModel::configuratorMacros(const QString &argTemplate, const QString &designFile,
                                                        const QStringList &mpns) const
{
    return bspMacroTexts(bspConfiguratorMacros(argTemplate, designFile, configuratorContext(mpns)));
}

bool BSPDataModel::runConfigurator(const QString &shortName)
{
    // The idle check runs only for a loaded board.
    if (!requireLoaded() || !requireIdle())
        return false;
    const std::shared_ptr<BSPConfiguratorInfo> info =
        findBspConfigurator(m_configurators, m_newConfigurators, shortName, *m_errors);
    if (!info)
        return false;
    // Replaces the previous runner at once; when none can be made, m_runner is left null.
    m_runner = createBspConfiguratorRunner(*info, m_env, *m_errors);
    if (!m_runner)
        return false;
    // Connected before the start, so that no early output or finish is missed.
    connect(m_runner.get(), &ProgramRunner::finished, this, &BSPDataModel::runnerFinishedSlot);
    connect(m_runner.get(), &ProgramRunner::standardOutReady, this, &BSPDataModel::standardOutReadySlot);
    connect(m_runner.get(), &ProgramRunner::standardErrorReady, this, &BSPDataModel::standardErrorReadySlot);
    // The true returned next means only that the run was started; its outcome comes through
    // runnerFinishedSlot.
    m_runner->start(ProgramRunner::Asynchronous);
    return true;
}

void BSPDataModel::runnerFinishedSlot(const std::shared_ptr<const Program> &, bool success)
{
    // The callbacks are told apart by position. The last two have the same shape, so a swap would
    // go unnoticed. mpnList() is read when the callback runs, and so sees the makefile as it is
    // then.
    endBspConfiguratorRun(this, m_runner, success, m_configurators,
                          {[this](bool ok) { emit runnerFinished(ok); }, [this] { return findDesignFiles(mpnList()); },
                           [this] { emit errorDetected(); }, [this] { emit designFilesChanged(); }});
}

void BSPDataModel::standardOutReadySlot(const std::shared_ptr<const Program> &, const QString &text)
{
    emit standardOutReady(text);
}

void BSPDataModel::standardErrorReadySlot(const std::shared_ptr<const Program> &, const QString &text)
{
    emit standardErrorReady(text);
}

bool BSPDataModel::removeDesignFile(const QString &path)
{
    // Only a file of the package, through its application's tree: a link
    // goes itself, never what it names.
    TreeResult removed;
    const WriteTree board = openBoardWriteTree(m_bspDir.absolutePath(), false, removed);
    const std::optional<QByteArray> inside = OutsideTree::relativeNameOf(m_bspDir.absolutePath(), path);
    // The order matters: the name is used only once the tree is open and the path proved to lie
    // inside the package. All three cases give the same message.
    if (!board.isOpen() || !inside || board.tree.type(board.nameOf(*inside)) == TreeEntryType::Missing) {
        addError(QCoreApplication::translate("BSPDataModel", "File %1 did not exist.").arg(path));
        return false;
    }
    // Reuses the result object that the opening was given, so describe() tells of the removal.
    if (removed = board.tree.remove(board.nameOf(*inside)); !removed.ok()) {
        addError(removed.describe());
        return false;
    }
    // The lists are rebuilt before the signal, so its receivers find them current. The return
    // value is that of the new scan: false can also mean that the file is gone but the scan
    // failed.
    const bool found = findDesignFiles(mpnList());
    emit designFilesChanged();
    return found;
}

} // namespace varentek::lvx::lvxqueryapi
